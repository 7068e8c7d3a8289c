/*
 * Resolves a name's SRV records with c-ares, one query at a time on the calling thread.
 * ResolveServices initialises the library, builds a TChannel from the resolver's settings and
 * starts the query, with Answered as its callback writing into a TQuery. Wait then drives the
 * channel's sockets with poll until Answered or a cancel marks the query done. The query's final
 * status decides between returning records, returning none and raising EIdDnsResolverError.
 */
#include "platform/dns/dns_resolver.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <poll.h>

#include <algorithm>

namespace qb::dns {

namespace {

// How often a running query looks at the cancel flag (ms).
constexpr int kCancelPollInterval = 100;

void CheckAres(int status, const char* what) {
  if (status != ARES_SUCCESS) throw EIdDnsResolverError(std::string(what) + ": " + ares_strerror(status));
}

// The status is a function-local static, so ares_library_init runs only on the first call; a
// failed init is kept and raised again on every later call.
void InitLibrary() {
  static const int status = ares_library_init(ARES_LIB_INIT_ALL);
  CheckAres(status, "DNS resolver");
}

// The address of a DNS server as c-ares reads it: "a.b.c.d:port" or "[v6]:port".
std::string ServerAddress(const std::string& host, uint16_t port) {
  // Any colon means an IPv6 literal, which needs brackets so that the port's colon stays apart
  // from the address.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// One channel for one query, destroyed however the query ends.
class TChannel {
 public:
  TChannel(const TIdDNSResolver& resolver) {
    ares_options options{};
    // A WaitingTime or Tries of zero or less is raised to 1, so each try waits at least 1 ms and
    // the query is sent at least once.
    options.timeout = std::max(resolver.WaitingTime, 1);
    options.tries = std::max(resolver.Tries, 1);
    CheckAres(ares_init_options(&channel_, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES), "DNS resolver");
    if (!resolver.Host.empty()) {
      const int status = ares_set_servers_ports_csv(channel_, ServerAddress(resolver.Host, resolver.Port).c_str());
      // The constructor throws here, so the destructor will not run; the channel is destroyed by
      // hand before the error is raised.
      if (status != ARES_SUCCESS) {
        ares_destroy(channel_);
        CheckAres(status, "DNS server address");
      }
    }
  }
  ~TChannel() { ares_destroy(channel_); }
  TChannel(const TChannel&) = delete;
  TChannel& operator=(const TChannel&) = delete;

  ares_channel Get() const { return channel_; }

 private:
  ares_channel channel_ = nullptr;
};

struct TQuery {
  bool Done = false;
  int Status = ARES_SUCCESS;
  std::vector<TSRVRecord> Records;
};

std::string WithoutRootDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// Marks the query done before anything else, so even a failed answer ends Wait. On success the
// parse result replaces the status, so a malformed answer becomes the query's failure.
void Answered(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
  auto& query = *static_cast<TQuery*>(arg);
  query.Done = true;
  query.Status = status;
  if (status != ARES_SUCCESS) return;
  ares_srv_reply* replies = nullptr;
  query.Status = ares_parse_srv_reply(answer, length, &replies);
  // A record without a host name gets an empty Target.
  for (const ares_srv_reply* r = replies; r; r = r->next)
    query.Records.push_back({r->priority, r->weight, r->port, WithoutRootDot(r->host ? r->host : "")});
  ares_free_data(replies);
}

// Runs the channel until the query has its answer, handing c-ares its sockets and time-outs.
void Wait(ares_channel channel, TQuery& query, const std::atomic<bool>& cancelled) {
  // Each turn first checks the cancel flag, so a cancel is seen within one turn, at most about
  // kCancelPollInterval ms after it is set.
  while (!query.Done) {
    if (cancelled) {
      ares_cancel(channel);  // answers the query with ARES_ECANCELLED
      query.Done = true;
      query.Status = ARES_ECANCELLED;
      break;
    }
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events) fds[count++] = {sockets[i], events, 0};
    }
    // ares_timeout gives the sooner of the channel's own next time-out and this 100 ms cap.
    timeval limit{0, kCancelPollInterval * 1000};
    timeval left{};
    const timeval* wait = ares_timeout(channel, &limit, &left);
    // Microseconds are rounded up so that a short wait does not become 0 and spin: 1500 us gives
    // (1500 + 999) / 1000 = 2 ms.
    const int ms = static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
    const int ready = poll(fds, count, ms);
    // Zero is a time-out and a negative value a poll error; both let c-ares run its time-outs and
    // resends without a socket, and the loop then checks the cancel flag again.
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs and retries
      continue;
    }
    // Stops handing sockets over once the answer has come, since the loop ends then.
    for (nfds_t i = 0; i < count && !query.Done; ++i) {
      // Errors and hang-ups count as readable, so c-ares reads the socket and learns of the
      // failure.
      const bool readable = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
      const bool writable = fds[i].revents & POLLOUT;
      if (readable || writable)
        ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD, writable ? fds[i].fd : ARES_SOCKET_BAD);
    }
  }
}

}  // namespace

std::vector<TSRVRecord> TIdDNSResolver::ResolveServices(const std::string& Name) {
  InitLibrary();
  if (cancelled_) throw EIdDnsResolverError("DNS query cancelled");
  TQuery query;  // outlives the channel, whose end may still answer it
  TChannel channel(*this);
  ares_query(channel.Get(), Name.c_str(), ns_c_in, ns_t_srv, Answered, &query);
  Wait(channel.Get(), query, cancelled_);
  // The status is either the callback's or the ARES_ECANCELLED that Wait set.
  switch (query.Status) {
    case ARES_SUCCESS:
      return std::move(query.Records);
    case ARES_ENOTFOUND:  // the name does not exist
    case ARES_ENODATA:    // it has no service record
      return {};
    case ARES_ECANCELLED:
      throw EIdDnsResolverError("DNS query cancelled");
    default:
      throw EIdDnsResolverError("DNS query for " + Name + " failed: " + ares_strerror(query.Status));
  }
}

}  // namespace qb::dns
