#include "caldav/caldav_client.h"

#include "dav/dav_request.h"
#include "dav/url_helpers.h"
#include "platform/http/url_encode.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace qb {

TCDCalendar::TCDCalendar() : FHTTP(std::make_unique<http::TIdWebDAV>()) {
  FHTTP->ConnectTimeout = kConnectTimeout;
  FHTTP->ReadTimeout = kReadTimeout;
  FHTTP->Request.UserAgent = kUserAgent;
  FHTTP->InProcessAuth = true;
  SetupTLS(*FHTTP);
  SetupRequestLimits(*FHTTP);
  FHTTP->OnTraffic = [this](http::TTraffic kind, const std::string& text) { HTTPLogHandler(kind, text); };
}

TCDCalendar::~TCDCalendar() {
  // No worker may outlive the lists, the lock and the log hook it uses.
  StopAllThreads();
  FMultigetThreads.JoinAll();
  FStoreThreads.JoinAll();
}

std::string TCDCalendar::BaseURLOf(const std::string& Value) {
  if (Trim(Value).empty()) return Value;
  return WithTrailingSlash(Value.find('%') == std::string::npos ? http::URLEncode(Value) : Value);
}

namespace {

bool IsiCloudURL(const std::string& URL) { return http::RegisteredDomain(http::URLHostName(URL)) == "icloud.com"; }

}  // namespace

void TCDCalendar::SelectAuthentication(http::TIdWebDAV& HTTP, const std::string& URL) {
  const bool iCloud = IsiCloudURL(URL);
  HTTP.InProcessAuth = !iCloud;
  HTTP.Request.BasicAuthentication = iCloud;
}

void TCDCalendar::SetBaseURL(const std::string& Value) {
  FBaseURL = BaseURLOf(Value);
  SelectAuthentication(*FHTTP, FBaseURL);
}

bool TCDCalendar::IsiCloud() const { return IsiCloudURL(FBaseURL); }

void TCDCalendar::ApplyProxy() {
  SetupWebDAV(*FHTTP, FProxyType, FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

TProxySettings TCDCalendar::ProxySettings() const {
  return {FProxyType, FProxyServer, FProxyPort, FProxyUsername, FProxyPassword};
}

void TCDCalendar::SetProxyServer(const std::string& Value) {
  if (Value == FProxyServer) return;
  FProxyServer = Value;
  ApplyProxy();
}

void TCDCalendar::SetProxyPort(uint16_t Value) {
  if (Value == FProxyPort) return;
  FProxyPort = Value;
  ApplyProxy();
}

void TCDCalendar::SetProxyType(TProxyType Value) {
  if (Value == FProxyType) return;
  FProxyType = Value;
  ApplyProxy();
}

void TCDCalendar::SetProxyUsername(const std::string& Value) {
  if (Value == FProxyUsername) return;
  FProxyUsername = Value;
  ApplyProxy();
}

void TCDCalendar::SetProxyPassword(const std::string& Value) {
  if (Value == FProxyPassword) return;
  FProxyPassword = Value;
  ApplyProxy();
}

const TBundledTimeZone* TCDCalendar::DefaultTimeZone() const {
  std::call_once(FDefaultTZChosen, [this] { FDefaultTZ = LocalTimeZone(); });
  return FDefaultTZ;
}

void TCDCalendar::SetDefaultTimeZone(const TBundledTimeZone* Value) {
  std::call_once(FDefaultTZChosen, [] {});
  FDefaultTZ = Value ? Value : UTCTimeZone();
}

void TCDCalendar::HTTPLogHandler(http::TTraffic Kind, const std::string& Text) {
  ReportTraffic(OnLog, OnRequestLogged, this, Kind, Text);
}

void TCDCalendar::CheckBaseURL() const {
  if (Trim(FBaseURL).empty()) throw Exception("Base URL can not be empty");
}

std::string TCDCalendar::SendXML(http::TIdWebDAV& HTTP, std::string_view Method,
                                 const std::string& URL, const std::string& Body,
                                 std::string_view Depth) {
  return qb::SendXML(HTTP, kXMLContentType, Method, URL, Body, Depth);
}

std::unique_ptr<TXMLDocument> TCDCalendar::SendListing(http::TIdWebDAV& HTTP,
                                                       std::string_view Method,
                                                       const std::string& URL,
                                                       const std::string& Body,
                                                       std::string_view Depth) {
  return qb::SendListing(HTTP, kXMLContentType, Method, URL, Body, Depth);
}

}  // namespace qb
