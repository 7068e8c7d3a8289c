#include "tests/support/dns_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qb::test {

namespace {

constexpr uint16_t kTypeCName = 5;
constexpr uint16_t kTypeTxt = 16;
constexpr uint16_t kTypeSrv = 33;
constexpr size_t kHeaderSize = 12;

void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value >> 16));
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
}

uint16_t Get16(const std::string& packet, size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(packet[at]) << 8) | static_cast<unsigned char>(packet[at + 1]));
}

// A name as labels; "" and "." are the root.
std::string EncodeName(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    out += static_cast<char>(dot - start);
    out += name.substr(start, dot - start);
    start = dot + 1;
  }
  out += '\0';
  return out;
}

// Reads the question's name (no compression in queries); false when the packet ends first.
bool DecodeName(const std::string& packet, size_t& at, std::string& name) {
  while (at < packet.size()) {
    const size_t length = static_cast<unsigned char>(packet[at++]);
    if (length == 0) return true;
    if (at + length > packet.size()) return false;
    if (!name.empty()) name += '.';
    name += packet.substr(at, length);
    at += length;
  }
  return false;
}

}  // namespace

DnsRecord DnsRecord::Srv(uint16_t priority, uint16_t weight, uint16_t port, const std::string& target) {
  std::string data;
  Put16(data, priority);
  Put16(data, weight);
  Put16(data, port);
  return {kTypeSrv, data + EncodeName(target)};
}

DnsRecord DnsRecord::CName(const std::string& target) { return {kTypeCName, EncodeName(target)}; }

DnsRecord DnsRecord::Txt(const std::string& text) {
  return {kTypeTxt, static_cast<char>(text.size()) + text};
}

std::string DnsAnswer(const DnsQuery& query, const std::vector<DnsRecord>& records, int returnCode) {
  std::string out;
  Put16(out, query.Id);
  Put16(out, static_cast<uint16_t>(0x8180 | (returnCode & 0xF)));  // answer, recursion desired and available
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(records.size()));
  Put16(out, 0);
  Put16(out, 0);
  const std::string name = EncodeName(query.Name);
  out += name;
  Put16(out, query.Type);
  Put16(out, 1);  // IN
  for (const DnsRecord& record : records) {
    out += name;
    Put16(out, record.Type);
    Put16(out, 1);
    Put32(out, 300);
    Put16(out, static_cast<uint16_t>(record.Data.size()));
    out += record.Data;
  }
  return out;
}

DnsResponder::DnsResponder(Handler handler) : handler_(std::move(handler)) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (socket_ < 0) throw std::runtime_error("DNS responder: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(socket_);
    throw std::runtime_error("DNS responder: cannot bind");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

DnsResponder::~DnsResponder() {
  stopping_ = true;
  thread_.join();
  ::close(socket_);
}

std::vector<DnsQuery> DnsResponder::Queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

void DnsResponder::Run() {
  while (!stopping_) {
    pollfd fd{socket_, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0) continue;
    char buffer[1500];
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerSize);
    if (n < static_cast<ssize_t>(kHeaderSize)) continue;
    DnsQuery query;
    query.Packet.assign(buffer, static_cast<size_t>(n));
    query.Id = Get16(query.Packet, 0);
    size_t at = kHeaderSize;
    if (!DecodeName(query.Packet, at, query.Name) || at + 4 > query.Packet.size()) continue;
    query.Type = Get16(query.Packet, at);
    {
      std::lock_guard lock(mutex_);
      queries_.push_back(query);
    }
    const std::string reply = handler_(query);
    if (!reply.empty())
      ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerSize);
  }
}

}  // namespace qb::test
