#include "tests/support/fake_http_server.h"

#include <strings.h>

#include <cstdlib>

namespace qb::test {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads one request from the stream; false when the stream ended before a whole one came.
// "pending" carries bytes read past the end of one request into the next.
bool ReadRequest(LoopbackStream& stream, std::string& pending, FakeRequest& request) {
  size_t headerEnd;
  while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    char buffer[4096];
    const size_t got = stream.Read(buffer, sizeof buffer);
    if (got == 0) return false;
    pending.append(buffer, got);
  }
  std::string_view head(pending.data(), headerEnd);
  const size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
  request.Method = std::string(requestLine.substr(0, firstBlank));
  request.Target = std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
  for (size_t pos = lineEnd; pos != std::string_view::npos && pos < head.size();) {
    const size_t start = pos + 2;
    const size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    if (const size_t colon = line.find(':'); colon != std::string_view::npos)
      request.Headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                   std::string(Trim(line.substr(colon + 1))));
    pos = end;
  }
  const size_t length = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
  pending.erase(0, headerEnd + 4);
  if (pending.size() < length) {
    std::string rest(length - pending.size(), '\0');
    if (!stream.ReadExact(rest.data(), rest.size())) return false;
    pending += rest;
  }
  request.Body = pending.substr(0, length);
  pending.erase(0, length);
  return true;
}

// Sends the reply's bytes, the body byte by byte when it trickles; false when the stream ended.
bool Send(LoopbackStream& stream, const FakeReply& reply) {
  std::string_view bytes = reply.Bytes;
  if (reply.ByteInterval.count() == 0) return bytes.empty() || stream.Write(bytes);
  const size_t head = bytes.find("\r\n\r\n");
  const size_t body = head == std::string_view::npos ? 0 : head + 4;
  if (!stream.Write(bytes.substr(0, body))) return false;
  for (size_t i = body; i < bytes.size(); ++i)
    if (!stream.Wait(reply.ByteInterval) || !stream.Write(bytes.substr(i, 1))) return false;
  return true;
}

}  // namespace

bool FakeRequest::HasHeader(std::string_view name) const {
  for (const auto& h : Headers)
    if (SameName(h.first, name)) return true;
  return false;
}

std::string FakeRequest::Header(std::string_view name) const {
  for (const auto& h : Headers)
    if (SameName(h.first, name)) return h.second;
  return {};
}

FakeReply FakeReply::Answer(int code, std::string_view reason, std::vector<std::string> headers,
                            std::string_view body) {
  FakeReply reply;
  reply.Bytes = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason) + "\r\n";
  for (const auto& h : headers) reply.Bytes += h + "\r\n";
  reply.Bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  reply.Bytes += body;
  return reply;
}

FakeReply FakeReply::Redirect(int code, std::string_view location) {
  return Answer(code, code == 301 ? "Moved Permanently" : "Found",
                {"Location: " + std::string(location)});
}

FakeReply FakeReply::MultiStatus(std::string_view body) {
  return Answer(207, "Multi-Status", {"Content-Type: application/xml; charset=utf-8"}, body);
}

FakeHttpServer::FakeHttpServer(Handler handler, const TlsFiles* tls, bool concurrent)
    : handler_(std::move(handler)), tls_(tls != nullptr) {
  server_ = std::make_unique<LoopbackServer>([this](LoopbackStream& s) { Serve(s); }, tls, concurrent);
}

std::string FakeHttpServer::URL(std::string_view path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(Port()) +
         std::string(path);
}

std::vector<FakeRequest> FakeHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FakeRequest> FakeHttpServer::Requests(std::string_view method) const {
  std::vector<FakeRequest> found;
  for (FakeRequest& r : Requests())
    if (r.Method == method) found.push_back(std::move(r));
  return found;
}

void FakeHttpServer::Serve(LoopbackStream& stream) {
  int connection;
  {
    std::lock_guard lock(mutex_);
    connection = ++connections_;
  }
  std::string pending;
  for (;;) {
    FakeRequest request;
    request.Connection = connection;
    if (!ReadRequest(stream, pending, request)) return;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const FakeReply reply = handler_(request);
    if (!stream.Wait(reply.Delay)) return;
    if (!Send(stream, reply)) return;
    if (reply.Close || reply.Bytes.empty()) return;
  }
}

}  // namespace qb::test
