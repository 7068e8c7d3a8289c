/*
 * Sits between a client and an upstream HTTP server on the loopback interface, forwarding each
 * request over a connection of its own and changing the exchange by rules tests set per method,
 * target part or resource name. The setters only record rules in maps under lock_. Forward reads
 * those rules once per request, then in turn may hold the request, answer with a login page, delay
 * it, fail it with a status, or send it upstream. It then edits the upstream answer: it drops
 * headers, rewrites redirects, blanks data, holds the answer or cuts it in half, and sets
 * trickling. Every answered exchange is logged with its status, and forwarding_ and lastActivity_
 * let WaitUntilIdle tell when traffic has stopped. Held requests wait until ClearFaults removes
 * the hold rules of their method.
 */
#include "tests/sync/support/fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qb::test {
namespace {

// The whole answer of the upstream server to one request sent on a connection of its own.
std::string RoundTrip(int port, const std::string& request) {
  // A socket that cannot be created, or a connection that fails, gives an empty answer, which
  // StatusOf reads as status 0.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    for (size_t sent = 0; sent < request.size();) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; on a failed send the loop stops
      // sending but still reads whatever arrived.
      const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    char buffer[65536];
    // Reads until the upstream closes; Forward sends "Connection: close" so that this loop ends.
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

// The answer with its body replaced by Body (a chunked body is sent whole, with its length).
std::string WithBody(const std::string& answer, const std::string& body) {
  const size_t end = answer.find("\r\n\r\n");
  if (end == std::string::npos) return answer;
  std::string head;
  size_t at = 0;
  while (at < end) {
    // Bounded by end so the last header line stops at the blank line and does not run into the
    // body.
    const size_t next = std::min(answer.find("\r\n", at), end);
    const std::string line = answer.substr(at, next - at);
    // Both length headers are matched case-insensitively and dropped, while the status line and
    // other headers are kept; a chunked answer whose new body is "abc" goes out with
    // "Content-Length: 3".
    if (strncasecmp(line.c_str(), "Content-Length:", 15) != 0 && strncasecmp(line.c_str(), "Transfer-Encoding:", 18) != 0)
      head += line + "\r\n";
    at = next + 2;
  }
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The body of a whole answer, its chunks joined when it was sent in chunks.
std::string BodyOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  if (end == std::string::npos) return {};
  std::string body = answer.substr(end + 4);
  const std::string head = answer.substr(0, end);
  // Any occurrence of "chunked" in the head counts as chunked transfer.
  if (head.find("chunked") == std::string::npos) return body;
  std::string joined;
  for (size_t at = 0; at < body.size();) {
    const size_t line = body.find("\r\n", at);
    if (line == std::string::npos) break;
    // Chunk sizes are hexadecimal, and strtoul stops at a ';' extension. "5\r\nhello\r\n0\r\n\r\n"
    // joins to "hello", and the zero-size chunk ends the loop.
    const size_t size = std::strtoul(body.c_str() + at, nullptr, 16);
    if (size == 0) break;
    joined += body.substr(line + 2, size);
    at = line + 2 + size + 2;
  }
  return joined;
}

// Empties the content of the first element named *calendar-data or *address-data after the
// href that ends with Name, in a multistatus body.
std::string BlankData(std::string body, const std::string& name) {
  // Matching the name followed by '<' finds an href whose text ends with that name right before
  // its closing tag.
  const size_t href = body.find(name + "<");
  if (href == std::string::npos) return body;
  for (const char* element : {"calendar-data", "address-data"}) {
    const size_t open = body.find(element, href);
    if (open == std::string::npos) continue;
    const size_t content = body.find('>', open) + 1;
    const size_t close = body.find("</", content);
    // When no '>' follows, find returns npos and npos + 1 wraps to 0, which this test catches.
    if (content == 0 || close == std::string::npos) continue;
    body.erase(content, close - content);
    break;
  }
  return body;
}

int StatusOf(const std::string& answer) {
  const size_t blank = answer.find(' ');
  // The number after the first space of the status line; an empty answer gives 0.
  return blank == std::string::npos ? 0 : std::atoi(answer.c_str() + blank + 1);
}

std::string ReasonOf(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 412: return "Precondition Failed";
    case 500: return "Internal Server Error";
    case 507: return "Insufficient Storage";
    default: return "Error";
  }
}

// The answer without the header lines of that name.
void DropHeader(std::string& answer, const std::string& name) {
  const size_t head = answer.find("\r\n\r\n");
  if (head == std::string::npos) return;
  std::string kept;
  // Runs through head + 2 so that the last header line's CRLF is included; the status line, at
  // position 0, is always kept.
  for (size_t at = 0; at < head + 2;) {
    const size_t end = answer.find("\r\n", at) + 2;
    const std::string line = answer.substr(at, end - at);
    // A case-insensitive prefix match on the name plus ':', so "ETag" drops "etag: ..." but not
    // "ETagX: ...".
    if (at == 0 || strncasecmp(line.c_str(), (name + ":").c_str(), name.size() + 1) != 0) kept += line;
    at = end;
  }
  // Resuming at head + 2 keeps the blank line that ends the head, and the body after it.
  answer = kept + answer.substr(head + 2);
}

}  // namespace

FaultProxy::FaultProxy(int upstreamPort, bool upstreamChallenges)
    : upstreamPort_(upstreamPort),
      upstreamChallenges_(upstreamChallenges),
      http_([this](const FakeRequest& r) { return Forward(r); }, nullptr, /*concurrent=*/true) {}

std::string FaultProxy::Through(const std::string& upstreamURL) const {
  const std::string port = ":" + std::to_string(upstreamPort_);
  const size_t at = upstreamURL.find(port);
  if (at == std::string::npos) throw std::invalid_argument("not a URL of the upstream server: " + upstreamURL);
  return upstreamURL.substr(0, at) + ":" + std::to_string(http_.Port()) + upstreamURL.substr(at + port.size());
}

void FaultProxy::FailNth(const std::string& method, int n, int status) {
  std::lock_guard lock(lock_);
  // Each call adds an entry of its own with its own countdown; a status of 0 marks a cut, which is
  // how CutNth records it.
  faults_[method].push_back({n, status});
}

void FaultProxy::CutNth(const std::string& method, int n) { FailNth(method, n, 0); }

void FaultProxy::DropAnswerHeader(const std::string& method, const std::string& header) {
  std::lock_guard lock(lock_);
  droppedHeaders_[method].push_back(header);
}

void FaultProxy::Trickle(const std::string& method, const std::string& path, std::chrono::milliseconds interval) {
  std::lock_guard lock(lock_);
  trickles_[{method, path}] = interval;
}

void FaultProxy::AnswerWithLoginPage(const std::string& method) {
  std::lock_guard lock(lock_);
  loginPages_.insert(method);
}

void FaultProxy::BlankDataOf(const std::string& name) {
  std::lock_guard lock(lock_);
  blanked_.insert(name);
}

void FaultProxy::Serialise(const std::string& method, std::chrono::milliseconds delay) {
  std::lock_guard lock(lock_);
  // A pace with Serial true lets one request of the method through at a time; SlowUnderLoad's pace
  // scales with the load instead.
  paces_[method] = {delay, true};
}

void FaultProxy::SlowUnderLoad(const std::string& method, std::chrono::milliseconds delay) {
  std::lock_guard lock(lock_);
  paces_[method] = {delay, false};
}

void FaultProxy::FailEvery(const std::string& method, const std::string& part, int status) {
  std::lock_guard lock(lock_);
  targetFaults_[method].emplace_back(part, status);
}

void FaultProxy::Delay(const std::string& method, std::chrono::milliseconds delay) {
  std::lock_guard lock(lock_);
  delays_[method] = delay;
}

void FaultProxy::HoldAfter(const std::string& method, int n) {
  std::lock_guard lock(lock_);
  // passes_ holds how many more requests of the method pass before each later one is held.
  passes_[method] = n;
}

void FaultProxy::HoldAnswersAfter(const std::string& method, int n) {
  std::lock_guard lock(lock_);
  passes_[method] = n;
  // Same countdown as HoldAfter, but the request is forwarded first and its answer held.
  answersHeld_.insert(method);
}

void FaultProxy::HoldEvery(const std::string& method, const std::string& part) {
  std::lock_guard lock(lock_);
  targetHolds_[method].push_back(part);
}

// The number of requests of the method held now: raised when a hold starts and lowered when it is
// released.
int FaultProxy::Held(const std::string& method) const {
  std::lock_guard lock(lock_);
  const auto found = held_.find(method);
  return found == held_.end() ? 0 : found->second;
}

// Clearing passes_ and targetHolds_ releases every held request, since WaitForRelease polls those
// two maps. log_ and held_ are left as they are.
void FaultProxy::ClearFaults() {
  std::lock_guard lock(lock_);
  passes_.clear();
  answersHeld_.clear();
  faults_.clear();
  droppedHeaders_.clear();
  trickles_.clear();
  paces_.clear();
  loginPages_.clear();
  blanked_.clear();
  targetFaults_.clear();
  targetHolds_.clear();
  delays_.clear();
}

std::vector<FaultProxy::Exchange> FaultProxy::Log() const {
  std::lock_guard lock(lock_);
  return log_;
}

int FaultProxy::Count(const std::string& method) const {
  int count = 0;
  for (const Exchange& exchange : Log())
    if (exchange.Method == method && exchange.Status != 401) ++count;
  return count;
}

void FaultProxy::ResetLog() {
  std::lock_guard lock(lock_);
  log_.clear();
}

void FaultProxy::WaitUntilIdle() {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(lock_);
      // Requests held before forwarding, or holding their answers, do not count in forwarding_.
      // Idle also needs 500 ms since the last recorded exchange; the check polls every 20 ms and
      // throws after 60 s.
      if (forwarding_ == 0 && std::chrono::steady_clock::now() - lastActivity_ >= 500ms) return;
    }
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("the proxy's requests did not end");
}

void FaultProxy::Record(const FakeRequest& request, int status) {
  std::lock_guard lock(lock_);
  log_.push_back({request.Method, request.Target, status});
  // Every recorded exchange restarts WaitUntilIdle's quiet period.
  lastActivity_ = std::chrono::steady_clock::now();
}

void FaultProxy::WaitForRelease(const std::string& method) {
  for (;;) {
    {
      std::lock_guard lock(lock_);
      // Polls every 10 ms; the release comes only when neither hold rule for the method is left.
      if (!passes_.contains(method) && !targetHolds_.contains(method)) {
        --held_[method];
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FakeReply FaultProxy::Forward(const FakeRequest& request) {
  bool cut = false;
  int failWith = 0;
  bool loginPage = false;
  bool hold = false;
  bool holdAnswer = false;
  std::set<std::string> blanked;
  std::chrono::milliseconds delay{0};
  // When the upstream challenges, a request without Authorization skips every rule, so its 401
  // round passes untouched and uses up no countdown.
  if (!upstreamChallenges_ || request.HasHeader("Authorization")) {
    std::lock_guard lock(lock_);
    loginPage = loginPages_.contains(request.Method);
    blanked = blanked_;
    for (Fault& fault : faults_[request.Method]) {
      // An entry fires once, on the request that takes it to zero; when several fire, the last
      // status wins, and a status takes precedence over a cut because it is answered before
      // forwarding.
      if (fault.Remaining <= 0 || --fault.Remaining > 0) continue;
      if (fault.Status == 0)
        cut = true;
      else
        failWith = fault.Status;
    }
    // Target faults apply to every matching request, not once; the last matching part sets the
    // status.
    for (const auto& [part, status] : targetFaults_[request.Method])
      if (request.Target.find(part) != std::string::npos) failWith = status;
    if (const auto found = delays_.find(request.Method); found != delays_.end()) delay = found->second;
    // Compares the value before the decrement: with HoldAfter(m, 2) the first two requests pass (2
    // to 1, 1 to 0) and the third and every later one are held, because the count stays at or
    // below 0.
    if (const auto found = passes_.find(request.Method); found != passes_.end() && found->second-- <= 0) {
      (answersHeld_.contains(request.Method) ? holdAnswer : hold) = true;
      ++held_[request.Method];
    }
    // A target hold applies only when the countdown has not already held the request, so held_ is
    // raised once per request.
    if (const auto found = targetHolds_.find(request.Method); found != targetHolds_.end() && !hold && !holdAnswer) {
      for (const std::string& part : found->second) {
        if (request.Target.find(part) == std::string::npos) continue;
        hold = true;
        ++held_[request.Method];
        break;
      }
    }
  }
  // A held request is never sent upstream; once released it answers 503, and that 503 is logged.
  if (hold) {
    WaitForRelease(request.Method);
    Record(request, 503);
    return FakeReply::Answer(503, ReasonOf(503), {"Content-Type: text/plain"}, "held and never forwarded");
  }
  // The login page takes precedence over the delay and the injected status, and is logged as 200.
  if (loginPage) {
    Record(request, 200);
    return FakeReply::Answer(200, "OK", {"Content-Type: text/html; charset=utf-8"},
                             "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><form method=\"post\">"
                             "<input name=\"user\"><input name=\"password\" type=\"password\"></form></body></html>\n");
  }
  // The delay applies before an injected status as well.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (failWith != 0) {
    Record(request, failWith);
    return FakeReply::Answer(failWith, ReasonOf(failWith), {"Content-Type: text/plain"}, "injected fault");
  }

  // Host, Connection and Keep-Alive are replaced with the upstream host and "Connection: close",
  // so the request reaches the upstream's port and RoundTrip's read ends when the connection
  // closes. All other headers, Authorization included, pass through.
  std::string out = request.Method + " " + request.Target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request.Headers) {
    if (strcasecmp(name.c_str(), "Host") == 0 || strcasecmp(name.c_str(), "Connection") == 0 ||
        strcasecmp(name.c_str(), "Keep-Alive") == 0)
      continue;
    out += name + ": " + value + "\r\n";
  }
  out += "Host: 127.0.0.1:" + std::to_string(upstreamPort_) + "\r\nConnection: close\r\n\r\n" + request.Body;
  std::optional<Pace> pace;
  {
    std::lock_guard lock(lock_);
    ++forwarding_;
    // holding_ counts this method's requests in flight and is the load that SlowUnderLoad scales
    // by.
    ++holding_[request.Method];
    if (const auto found = paces_.find(request.Method); found != paces_.end()) pace = found->second;
  }
  std::unique_lock<std::mutex> turn(serial_, std::defer_lock);
  // Serial: serial_ is held across the delay and the round trip, so n requests take at least n
  // times the delay.
  if (pace && pace->Serial) {
    turn.lock();
    std::this_thread::sleep_for(pace->Delay);
  } else if (pace) {
    const auto arrived = std::chrono::steady_clock::now();
    for (;;) {
      int load;
      {
        std::lock_guard lock(lock_);
        load = holding_[request.Method];
      }
      if (std::chrono::steady_clock::now() - arrived >= pace->Delay * load) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string answer = RoundTrip(upstreamPort_, out);
  if (turn.owns_lock()) turn.unlock();
  {
    std::lock_guard lock(lock_);
    --forwarding_;
    --holding_[request.Method];
  }
  // Logs the upstream's status before any edit, even when the answer is then held or cut.
  Record(request, StatusOf(answer));
  {
    std::lock_guard lock(lock_);
    for (const std::string& header : droppedHeaders_[request.Method]) DropHeader(answer, header);
  }
  // A redirect to an absolute URL of the server (Cyrus's well-known addresses) leads back
  // through the proxy, as it leads to the same host for a client that reaches the server itself.
  const std::string upstream = "http://127.0.0.1:" + std::to_string(upstreamPort_) + "/";
  // Only the exact "Location: " spelling is matched, and only inside the head.
  const size_t location = answer.find("\r\nLocation: " + upstream);
  if (location != std::string::npos && location < answer.find("\r\n\r\n"))
    answer.replace(location + 12, upstream.size(), "http://127.0.0.1:" + std::to_string(http_.Port()) + "/");
  for (const std::string& name : blanked)
    if (answer.find(name + "<") != std::string::npos) answer = WithBody(answer, BlankData(BodyOf(answer), name));
  if (holdAnswer) {
    WaitForRelease(request.Method);
    // The answer is dropped once released: the client gets a closed connection and no reply.
    return FakeReply::CloseWithoutAnswer();
  }
  if (cut) {
    const size_t head = answer.find("\r\n\r\n");
    // Keeps the head and the first half of the body, rounded down (101 body bytes keep 50), while
    // the head still declares the full length.
    if (head != std::string::npos) answer.resize(head + 4 + (answer.size() - head - 4) / 2);
  }
  FakeReply reply;
  reply.Bytes = std::move(answer);
  // Trickling is matched by the exact method and target, not by a part of the target.
  reply.Close = true;
  {
    std::lock_guard lock(lock_);
    if (const auto trickle = trickles_.find({request.Method, request.Target}); trickle != trickles_.end())
      reply.ByteInterval = trickle->second;
  }
  return reply;
}

}  // namespace qb::test
