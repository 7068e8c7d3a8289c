#include "foundation/http_setup.h"

#include "foundation/product.h"
#include "platform/rtl/text.h"
#include "platform/win/registry.h"

namespace qb {
namespace {

std::string TrustedCAFileSetting() {
  win::TRegistry registry;
  return registry.OpenKeyReadOnly(AddInRegistryKey) ? Trim(registry.ReadString("CAFile")) : std::string();
}

}  // namespace

void SetupTLS(http::TIdWebDAV& HTTP) { HTTP.TrustedCAFile = TrustedCAFileSetting; }

void SetupWebDAV(http::TIdWebDAV& HTTP, TProxyType ProxyType, const std::string& Server,
                 uint16_t Port, const std::string& User, const std::string& Password) {
  HTTP.Request.UserAgent = kWebDAVUserAgent;
  SetupTLS(HTTP);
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
