#include "platform/http/web_dav.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "platform/http/curl_library.h"
#include "platform/http/traffic_log.h"
#include "platform/http/url_encode.h"

namespace qb::http {

namespace {

using Clock = std::chrono::steady_clock;

// Where the system's certificate store lives: libcurl's built-in defaults, read once.
struct SystemStore {
  std::string File;
  std::string Dir;
};

const SystemStore& SystemCertificateStore() {
  static const SystemStore store = [] {
    SystemStore s;
    if (CURL* probe = Curl().easy_init()) {
      char* file = nullptr;
      char* dir = nullptr;
      Curl().easy_getinfo(probe, CURLINFO_CAINFO, &file);
      Curl().easy_getinfo(probe, CURLINFO_CAPATH, &dir);
      if (file) s.File = file;
      if (dir) s.Dir = dir;
      Curl().easy_cleanup(probe);
    }
    return s;
  }();
  return store;
}

std::string_view TrimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "HTTP/1.1 207 Multi-Status" -> 207; 0 when the line holds no code.
int StatusCodeOf(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
  int code = 0;
  for (size_t i = blank + 1; i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

bool IsHttps(const std::string& url) { return url.size() >= 8 && SameName(url.substr(0, 8), "https://"); }

// Whether credentials given for CredentialsOrigin may go with a request for url: to their own
// origin, and over https to the hosts of the same registered domain.
bool CredentialsMayGoTo(const std::string& url, const std::string& credentialsOrigin) {
  if (URLOrigin(url) == credentialsOrigin) return true;
  return IsHttps(url) && RegisteredDomain(URLHostName(url)) == RegisteredDomain(URLHostName(credentialsOrigin));
}

// The methods that change nothing on the server, whose request may be given up at any moment.
bool IsSafeMethod(std::string_view method) {
  for (const char* safe : {"GET", "HEAD", "OPTIONS", "PROPFIND", "REPORT"})
    if (SameName(method, safe)) return true;
  return false;
}

// "300 ms", "1800 seconds".
std::string DurationText(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

// The scheme that libcurl answers a challenge with, of those a server offered: the strongest.
std::string ChosenScheme(const std::vector<std::string>& offered) {
  for (const char* scheme : {"negotiate", "ntlm", "digest", "basic"})
    for (const std::string& name : offered)
      if (SameName(name, scheme)) return scheme;
  return {};
}

}  // namespace

std::string TAuthSchemes::SchemeOf(const std::string& origin) const {
  std::lock_guard lock(lock_);
  const auto found = schemes_.find(origin);
  return found == schemes_.end() ? std::string() : found->second;
}

void TAuthSchemes::Learn(const std::string& origin, std::string scheme) {
  std::lock_guard lock(lock_);
  schemes_[origin] = std::move(scheme);
}

std::string HeaderValue(const THeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (SameName(n, name)) return v;
  return {};
}

void TIdHTTPRequest::SetCustomHeader(std::string name, std::string value) {
  RemoveCustomHeader(name);
  CustomHeaders.emplace_back(std::move(name), std::move(value));
}

void TIdHTTPRequest::RemoveCustomHeader(std::string_view name) {
  std::erase_if(CustomHeaders, [&](const auto& h) { return SameName(h.first, name); });
}

bool TIdHTTPRequest::HasCustomHeader(std::string_view name) const {
  for (const auto& h : CustomHeaders)
    if (SameName(h.first, name)) return true;
  return false;
}

// The state of one request while libcurl runs it, and libcurl's callbacks into it.
struct TIdWebDAV::Transfer {
  CURL* Handle = Curl().easy_init();
  TIdWebDAV* Owner = nullptr;
  unsigned Generation = 0;
  curl_slist* Headers = nullptr;
  TIdHTTPResponse Response;
  std::string Body;
  std::string PendingHeadersIn;  // received header lines not yet handed to the hook
  TLoggedBody SentBody;          // what the log gets of the bodies, each up to its head
  TLoggedBody ReceivedBody;
  std::vector<std::string> Challenges;  // the schemes the last 401 of this request offered
  char Error[CURL_ERROR_SIZE] = {};
  Clock::time_point Started = Clock::now();
  Clock::time_point LastActivity = Started;
  curl_off_t LastMoved = -1;
  curl_socket_t Socket = CURL_SOCKET_BAD;  // of the connection the answer comes over
  bool TimedOut = false;
  bool OverTime = false;  // TotalTimeout passed
  bool TooLarge = false;
  bool Disconnected = false;
  bool Cancellable = false;  // a safe method, which the owner's Cancelled may end
  bool CancelledByOwner = false;
  bool ViaSocks = false;
  bool BasicOnly = false;  // answer a challenge in Basic even when stronger schemes are offered
  long Auth = 0;           // the schemes libcurl may answer a challenge with
  bool BasicOffered = false;     // by a challenge of this request
  bool StrongerOffered = false;  // Digest, NTLM or Negotiate, likewise

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    Curl().easy_cleanup(Handle);
    Curl().slist_free_all(Headers);
  }

  void AddHeader(const std::string& line) { Headers = Curl().slist_append(Headers, line.c_str()); }

  // A byte of an answer arrived; the connections sharing the activity learn it too.
  void Received() {
    LastActivity = Clock::now();
    if (Owner->SharedActivity) Owner->SharedActivity->Touch(LastActivity);
  }

  void NoteChallenge(std::string_view challenge) {
    const std::string_view scheme = challenge.substr(0, challenge.find(' '));
    Challenges.emplace_back(scheme);
    if (SameName(scheme, "Basic"))
      BasicOffered = true;
    else if (SameName(scheme, "Digest") || SameName(scheme, "NTLM") || SameName(scheme, "Negotiate"))
      StrongerOffered = true;
  }

  void Log(TTraffic kind, std::string_view bytes) {
    if (Owner->OnTraffic) Owner->OnTraffic(kind, TrafficLogLine(bytes));
  }
  void LogBody(TTraffic kind, std::string_view block) {
    const std::string_view head = (kind == TTraffic::Sent ? SentBody : ReceivedBody).Take(block);
    if (!head.empty() || block.empty()) Log(kind, head);
  }
  // Before the headers of the next request or answer: the bodies so far are complete.
  void EndBodies() {
    for (TTraffic kind : {TTraffic::Sent, TTraffic::Received})
      if (const std::string note = (kind == TTraffic::Sent ? SentBody : ReceivedBody).End(); !note.empty())
        Log(kind, note);
  }
  void FlushHeadersIn() {
    if (PendingHeadersIn.empty()) return;
    Log(TTraffic::Received, PendingHeadersIn);
    PendingHeadersIn.clear();
  }
  // After the request's last block.
  void EndTraffic() {
    FlushHeadersIn();
    EndBodies();
    if (Owner->OnTraffic) Owner->OnTraffic(TTraffic::RequestEnd, std::string());
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line = TrimLineEnd(std::string_view(data, size * count));
    t.Received();
    if (line.starts_with("HTTP/")) {
      // A new answer (after a redirect, a challenge or an interim 100) replaces the one before.
      t.Response.Status = {StatusCodeOf(line), std::string(line)};
      t.Response.Headers.clear();
      t.Body.clear();
      if (t.Response.Status.IsUnauthorized()) t.Challenges.clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      t.Response.Headers.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                                      std::string(TrimBlanks(line.substr(colon + 1))));
      if (SameName(t.Response.Headers.back().first, "WWW-Authenticate")) t.NoteChallenge(t.Response.Headers.back().second);
    }
    return size * count;
  }

  // Each new connection of the request (a redirect and each authentication pass make one).
  static int OnSocket(void* user, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer*>(user)->Socket = socket;
    return CURL_SOCKOPT_OK;
  }
  // Its number may soon belong to another file.
  static int OnCloseSocket(void* user, curl_socket_t socket) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.Socket == socket) t.Socket = CURL_SOCKET_BAD;
    return ::close(socket) == 0 ? 0 : 1;
  }

  // What arrived is acknowledged at once. A server that holds back a short write until its
  // previous one is acknowledged (Nagle's algorithm) would otherwise wait out the delayed
  // acknowledgement, 40 ms, now and then in the middle of a long answer.
  void AcknowledgeAtOnce() const {
    if (Socket == CURL_SOCKET_BAD) return;
    const int on = 1;
    ::setsockopt(Socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.Received();
    t.AcknowledgeAtOnce();
    if (t.Owner->MaxAnswerSize && t.Body.size() + size * count > t.Owner->MaxAnswerSize) {
      t.TooLarge = true;
      return 0;  // ends the transfer
    }
    t.Body.append(data, size * count);
    return size * count;
  }

  // Ends the request when Disconnect was called, when the owner cancelled a safe request, when
  // it has run for TotalTimeout ms, or when no byte has moved for ReadTimeout ms since the
  // connection was made (the connect phase is bounded by ConnectTimeout), nor arrived on a
  // connection that shares its activity.
  static int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.Owner->disconnects_.load() != t.Generation) {
      t.Disconnected = true;
      return 1;
    }
    if (t.Cancellable && t.Owner->Cancelled && t.Owner->Cancelled()) {
      t.CancelledByOwner = true;
      return 1;
    }
    const auto now = Clock::now();
    if (t.Owner->TotalTimeout && now - t.Started >= std::chrono::milliseconds(t.Owner->TotalTimeout)) {
      t.OverTime = true;
      return 1;
    }
    curl_off_t connected = 0;
    Curl().easy_getinfo(t.Handle, CURLINFO_PRETRANSFER_TIME_T, &connected);
    const std::shared_ptr<TSharedActivity>& shared = t.Owner->SharedActivity;
    const auto timeout = std::chrono::milliseconds(t.Owner->ReadTimeout);
    if (connected == 0 || dlnow + ulnow != t.LastMoved) {
      t.LastMoved = dlnow + ulnow;
      t.LastActivity = now;
    } else if (now - t.LastActivity >= timeout && (!shared || now - shared->Last() >= timeout)) {
      t.TimedOut = true;
      return 1;
    }
    return 0;
  }

  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view bytes(data, size);
    switch (type) {
      case CURLINFO_HEADER_OUT:
        t.FlushHeadersIn();
        t.EndBodies();
        t.Log(TTraffic::Sent, RedactHeaderLines(bytes));
        break;
      case CURLINFO_DATA_OUT:
        t.FlushHeadersIn();
        t.LogBody(TTraffic::Sent, bytes);
        break;
      case CURLINFO_HEADER_IN:
        // libcurl hands received headers over line by line; the log gets them as one block.
        if (t.PendingHeadersIn.empty()) t.EndBodies();
        t.PendingHeadersIn += RedactHeaderLines(bytes);
        if (TrimLineEnd(bytes).empty()) t.FlushHeadersIn();
        break;
      case CURLINFO_DATA_IN:
        t.FlushHeadersIn();
        t.LogBody(TTraffic::Received, bytes);
        break;
      default:
        break;
    }
    return 0;
  }
};

TIdWebDAV::TIdWebDAV() {
  SystemCertificateStore();
  share_ = Curl().share_init();
  if (!share_) throw EIdException("The HTTP library could not create a connection.");
  Curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

TIdWebDAV::~TIdWebDAV() { Curl().share_cleanup(share_); }

void TIdWebDAV::Disconnect() { ++disconnects_; }

void TIdWebDAV::Configure(Transfer& t, std::string_view method, const std::string& url,
                          const std::string* body, std::string_view depth) {
  // Every request gets a handle of its own, so that nothing of the previous request carries
  // over, not even the authentication scheme a server picked (else credentials would go unasked
  // over http); only the cookies live on, in the connection's share.
  CURL* c = t.Handle;
  const TCurl& curl = Curl();
  curl.easy_setopt(c, CURLOPT_SHARE, share_);
  curl.easy_setopt(c, CURLOPT_COOKIEFILE, "");
  curl.easy_setopt(c, CURLOPT_URL, url.c_str());
  curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl.easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl.easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(kRedirectMaximum));
  curl.easy_setopt(c, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  curl.easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout));
  curl.easy_setopt(c, CURLOPT_BUFFERSIZE, kBufferSize);
  // An answer that announces a length beyond the limit fails before its body is read.
  curl.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxAnswerSize));
  curl.easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kBufferSize);
  curl.easy_setopt(c, CURLOPT_ERRORBUFFER, t.Error);

  curl.easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl.easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl.easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocket);
  curl.easy_setopt(c, CURLOPT_SOCKOPTDATA, &t);
  curl.easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnCloseSocket);
  curl.easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &t);
  curl.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl.easy_setopt(c, CURLOPT_VERBOSE, OnTraffic ? 1L : 0L);
  curl.easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Transfer::OnDebug);
  curl.easy_setopt(c, CURLOPT_DEBUGDATA, &t);

  // TLS: the system's store, plus the trusted CA file when one is set.
  const SystemStore& store = SystemCertificateStore();
  const std::string extraCA = TrustedCAFile ? TrustedCAFile() : std::string();
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(c, CURLOPT_CAINFO, extraCA.empty() ? store.File.c_str() : extraCA.c_str());
  curl.easy_setopt(c, CURLOPT_CAPATH, store.Dir.empty() ? nullptr : store.Dir.c_str());
  curl.easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);

  // Method and body. A body is set as in-memory data, which libcurl sends in full again on
  // every redirect (POSTREDIR) and authentication pass.
  curl.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                   body ? static_cast<curl_off_t>(body->size()) : curl_off_t{-1});
  curl.easy_setopt(c, CURLOPT_POSTFIELDS, body ? body->data() : nullptr);
  if (!body) curl.easy_setopt(c, CURLOPT_HTTPGET, 1L);
  const std::string methodText(method);
  curl.easy_setopt(c, CURLOPT_CUSTOMREQUEST,
                   methodText == (body ? "POST" : "GET") ? nullptr : methodText.c_str());

  curl.easy_setopt(c, CURLOPT_USERAGENT,
                   Request.UserAgent.empty() ? nullptr : Request.UserAgent.c_str());
  t.AddHeader("Accept: " + Request.Accept);
  if (body)
    t.AddHeader(Request.ContentType.empty() ? "Content-Type:" : "Content-Type: " + Request.ContentType);
  if (!depth.empty()) t.AddHeader("Depth: " + std::string(depth));
  for (const auto& [name, value] : Request.CustomHeaders) t.AddHeader(name + ": " + value);
  t.AddHeader("Expect:");  // no 100-continue round: the body goes with the request
  curl.easy_setopt(c, CURLOPT_HTTPHEADER, t.Headers);

  // Credentials: only to their own origin, or over https to their registered domain. Sent
  // unasked only over https (to an origin that asked for Basic before, or always when told so);
  // otherwise only in answer to a challenge. libcurl never hands them on to another host, port
  // or scheme after a redirect.
  long auth = CURLAUTH_NONE;
  const std::string origin = URLOrigin(url);
  if ((!Request.Username.empty() || !Request.Password.empty()) && CredentialsMayGoTo(url, Request.CredentialsOrigin)) {
    // An origin that took Basic before (also where a stronger scheme failed, see Perform) is
    // answered in Basic at once, without a failing pass first.
    const bool tookBasic = InProcessAuth && AuthSchemes && AuthSchemes->SchemeOf(origin) == "basic";
    if (Request.BasicAuthentication && IsHttps(url))
      auth = CURLAUTH_BASIC;
    else if (tookBasic && IsHttps(url))
      auth = CURLAUTH_BASIC;
    else if (InProcessAuth)
      auth = t.BasicOnly || tookBasic ? CURLAUTH_BASIC | CURLAUTH_ONLY
                                      : CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;
    else if (Request.BasicAuthentication)
      auth = CURLAUTH_BASIC | CURLAUTH_ONLY;
  }
  t.Auth = auth;
  curl.easy_setopt(c, CURLOPT_HTTPAUTH, auth);
  curl.easy_setopt(c, CURLOPT_USERNAME, auth == CURLAUTH_NONE ? nullptr : Request.Username.c_str());
  curl.easy_setopt(c, CURLOPT_PASSWORD, auth == CURLAUTH_NONE ? nullptr : Request.Password.c_str());

  // Proxy. An empty proxy also keeps libcurl from taking one from the environment.
  long proxyAuth = CURLAUTH_NONE;
  std::string proxyUser;
  std::string proxyPassword;
  t.ViaSocks = SocksInfo.Version != TSocksVersion::svNoSocks;
  if (t.ViaSocks) {
    curl.easy_setopt(c, CURLOPT_PROXY, SocksInfo.Host.c_str());
    curl.easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(SocksInfo.Port));
    curl.easy_setopt(c, CURLOPT_PROXYTYPE,
                     static_cast<long>(SocksInfo.Version == TSocksVersion::svSocks4
                                           ? CURLPROXY_SOCKS4
                                           : CURLPROXY_SOCKS5_HOSTNAME));
    if (SocksInfo.Authentication == TSocksAuthentication::saUsernamePassword) {
      proxyUser = SocksInfo.Username;
      proxyPassword = SocksInfo.Password;
    }
  } else if (!ProxyParams.ProxyServer.empty()) {
    curl.easy_setopt(c, CURLOPT_PROXY, ProxyParams.ProxyServer.c_str());
    curl.easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(ProxyParams.ProxyPort));
    curl.easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!ProxyParams.ProxyUsername.empty()) {
      proxyUser = ProxyParams.ProxyUsername;
      proxyPassword = ProxyParams.ProxyPassword;
      proxyAuth = ProxyParams.BasicAuthentication
                      ? CURLAUTH_BASIC
                      : CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;
    }
  } else {
    curl.easy_setopt(c, CURLOPT_PROXY, "");
  }
  curl.easy_setopt(c, CURLOPT_PROXYAUTH, proxyAuth);
  curl.easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.empty() ? nullptr : proxyUser.c_str());
  curl.easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyUser.empty() ? nullptr : proxyPassword.c_str());
}

void TIdWebDAV::DoRequest(std::string_view Method, const std::string& URL, const std::string* Body,
                          std::string* Answer, std::string_view Depth) {
  if (!Perform(Method, URL, Body, Answer, Depth, false)) Perform(Method, URL, Body, Answer, Depth, true);
}

bool TIdWebDAV::Perform(std::string_view Method, const std::string& URL, const std::string* Body,
                        std::string* Answer, std::string_view Depth, bool BasicOnly) {
  Transfer t;
  if (!t.Handle) throw EIdException("The HTTP library could not create a connection.");
  t.Owner = this;
  t.Generation = disconnects_.load();
  t.BasicOnly = BasicOnly;
  t.Cancellable = IsSafeMethod(Method);
  response_ = {};
  if (t.Cancellable && Cancelled && Cancelled()) throw EIdCancelled();
  if (Request.CredentialsOrigin.empty()) Request.CredentialsOrigin = URLOrigin(URL);
  Configure(t, Method, URL, Body, Depth);
  const CURLcode rc = Curl().easy_perform(t.Handle);
  t.EndTraffic();
  response_ = std::move(t.Response);
  char* effective = nullptr;
  Curl().easy_getinfo(t.Handle, CURLINFO_EFFECTIVE_URL, &effective);
  response_.URL = effective ? effective : URL;

  // libcurl answers a challenge in the strongest scheme offered and gives up when that fails.
  // A server may offer Basic beside a scheme it cannot complete with this client (Cyrus offers
  // Digest computed as its SASL library does, which HTTP clients do not match): the credentials
  // are then sent once more, in Basic, which the same challenge asked for.
  if (rc == CURLE_OK && response_.Status.IsUnauthorized() && !BasicOnly && (t.Auth & CURLAUTH_DIGEST) &&
      t.BasicOffered && t.StrongerOffered)
    return false;

  switch (rc) {
    case CURLE_OK:
      if (!response_.Status.IsSuccess()) throw EIdHTTPProtocolException(response_.Status);
      if (!t.Challenges.empty() && AuthSchemes) {
        // The credentials answered a challenge: the scheme holds for the origin that asked.
        char* answered = nullptr;
        Curl().easy_getinfo(t.Handle, CURLINFO_EFFECTIVE_URL, &answered);
        const std::string scheme = t.Auth & CURLAUTH_ONLY ? std::string("basic") : ChosenScheme(t.Challenges);
        if (answered && !scheme.empty())
          AuthSchemes->Learn(URLOrigin(answered), scheme);
      }
      if (Answer) *Answer = std::move(t.Body);
      return true;
    case CURLE_TOO_MANY_REDIRECTS:  // the last redirect is the answer that was not followed
      throw EIdHTTPProtocolException(response_.Status);
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      // After an interim answer (1xx) that no final answer followed, that answer is the error.
      if (response_.Status.Code / 100 == 1) throw EIdHTTPProtocolException(response_.Status);
      throw EIdConnClosedGracefully();
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      if (t.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw EIdException("The server's answer is larger than the limit of " + std::to_string(MaxAnswerSize) +
                           " bytes.");
      throw EIdException(t.Error[0] ? t.Error : Curl().easy_strerror(rc));
    case CURLE_ABORTED_BY_CALLBACK:
      if (t.CancelledByOwner) throw EIdCancelled();
      if (t.OverTime)
        throw EIdReadTimeout("The request took longer than its time limit of " + DurationText(TotalTimeout) + ".");
      if (t.TimedOut) throw EIdReadTimeout();
      throw EIdException("Disconnected.");
    default: {
      const std::string message = t.Error[0] ? t.Error : Curl().easy_strerror(rc);
      if (rc == CURLE_PROXY && t.ViaSocks) throw EIdSocksError(message);
      throw EIdException(message);
    }
  }
}

}  // namespace qb::http
