#include "foundation/http_setup.h"

#include <cstdint>
#include <limits>

#include "foundation/product.h"
#include "platform/rtl/text.h"
#include "platform/win/registry.h"

namespace qb {
namespace {

std::string AddInSetting(const std::string& Name) {
  win::TRegistry registry;
  return registry.OpenKeyReadOnly(AddInRegistryKey) ? Trim(registry.ReadString(Name)) : std::string();
}

std::string TrustedCAFileSetting() { return AddInSetting("CAFile"); }

// A positive whole number no larger than Maximum, else Default.
int64_t PositiveSetting(const std::string& Name, int64_t Default, int64_t Maximum) {
  const int64_t value = StrToInt64Def(AddInSetting(Name), 0);
  return value > 0 && value <= Maximum ? value : Default;
}

}  // namespace

void SetupTLS(http::TIdWebDAV& HTTP) { HTTP.TrustedCAFile = TrustedCAFileSetting; }

void SetupRequestLimits(http::TIdWebDAV& HTTP) {
  constexpr int64_t kMaxSeconds = std::numeric_limits<int>::max() / 1000;
  constexpr int64_t kMaxMiB = int64_t{1} << 30;
  HTTP.TotalTimeout = static_cast<int>(PositiveSetting("RequestTimeLimit", kDefaultRequestTimeLimit, kMaxSeconds) * 1000);
  HTTP.MaxAnswerSize = static_cast<size_t>(PositiveSetting("AnswerSizeLimit", kDefaultAnswerSizeLimit, kMaxMiB)) << 20;
}

void SetupWebDAV(http::TIdWebDAV& HTTP, TProxyType ProxyType, const std::string& Server,
                 uint16_t Port, const std::string& User, const std::string& Password) {
  HTTP.Request.UserAgent = kWebDAVUserAgent;
  SetupTLS(HTTP);
  SetupRequestLimits(HTTP);
  HTTP.ProxyParams = {};
  HTTP.SocksInfo = {};
  if (ProxyType == TProxyType::ptNone || Trim(Server).empty() || Port == 0) return;

  const bool withUser = !Trim(User).empty();
  if (ProxyType == TProxyType::ptHTTP) {
    HTTP.ProxyParams.ProxyServer = Server;
    HTTP.ProxyParams.ProxyPort = Port;
    if (withUser) {
      HTTP.ProxyParams.ProxyUsername = User;
      HTTP.ProxyParams.ProxyPassword = Password;
      HTTP.ProxyParams.BasicAuthentication = true;
    }
    return;
  }
  HTTP.SocksInfo.Version =
      ProxyType == TProxyType::ptSocks4 ? http::TSocksVersion::svSocks4 : http::TSocksVersion::svSocks5;
  HTTP.SocksInfo.Host = Server;
  HTTP.SocksInfo.Port = Port;
  if (withUser) {
    HTTP.SocksInfo.Username = User;
    HTTP.SocksInfo.Password = Password;
    HTTP.SocksInfo.Authentication = http::TSocksAuthentication::saUsernamePassword;
  }
}

}  // namespace qb
