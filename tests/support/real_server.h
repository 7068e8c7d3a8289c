#pragma once
// A reference DAV server (Radicale, Xandikos or Cyrus) for one test or one test suite, started
// on a free loopback port with temporary storage through scripts/servers and stopped by its PID.
//
//   QB_SKIP_UNLESS_INSTALLED(qb::test::ServerKind::Radicale);
//   qb::test::RealServer server(qb::test::ServerKind::Radicale);
//   ... server.URL() ...

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/loopback_server.h"

namespace qb::test {

enum class ServerKind { Radicale, Xandikos, Cyrus };

// The three kinds, for the tests that run against every server.
inline constexpr ServerKind kAllServers[] = {ServerKind::Radicale, ServerKind::Xandikos, ServerKind::Cyrus};

class RealServer {
 public:
  // Whether the server's program is on the PATH; tests skip only when it is not.
  static bool Installed(ServerKind kind);
  static std::string ProgramName(ServerKind kind);  // the launcher's name: "radicale"
  static std::string Name(ServerKind kind);         // for test names: "Radicale"

  // Starts the server; Radicale asks for the credentials of User() unless authentication is
  // off, Cyrus always asks, Xandikos never. Throws std::runtime_error with the launcher's output when the
  // server does not come up.
  // With settableClock (Cyrus only), the server's clock stands where SetClock last put it.
  // With tls (Radicale only), the server speaks https with that certificate; its URL then names
  // "localhost".
  explicit RealServer(ServerKind kind, bool authentication = true, bool settableClock = false,
                      const TlsFiles* tls = nullptr);
  ~RealServer();
  RealServer(const RealServer&) = delete;
  RealServer& operator=(const RealServer&) = delete;

  ServerKind Kind() const { return kind_; }
  std::string URL() const { return url_; }  // "http://127.0.0.1:<port>/", "https://localhost:<port>/"
  int Port() const { return port_; }
  std::string User() const { return user_; }  // empty when the server asks for none
  std::string Password() const { return password_; }
  std::string StorageDir() const { return dir_; }
  // Dates the server's next writes (a server started with a settable clock).
  void SetClock(std::chrono::system_clock::time_point now) const;

  // Where the user's calendars and address books live (one home on Radicale, two elsewhere).
  std::string CalendarHomeURL() const;
  std::string AddressbookHomeURL() const;
  // The calendar and the address book the server starts with; empty on Radicale, which starts
  // without collections.
  std::string DefaultCalendarURL() const;
  std::string DefaultAddressbookURL() const;

 private:
  std::string Home(const std::string& xandikosName, const std::string& cyrusName) const;
  std::string Default(const std::string& home, const std::string& xandikosName) const;

  ServerKind kind_;
  int pid_ = 0;
  int port_ = 0;
  std::string url_;
  std::string dir_;
  std::string user_;
  std::string password_;
  std::string clock_;  // the file the server reads its time from; '' when it keeps its own
};

// Names a test of a parameterised suite after its server: "…/Radicale".
inline std::string ServerTestName(const ::testing::TestParamInfo<ServerKind>& info) {
  return RealServer::Name(info.param);
}

}  // namespace qb::test

#define QB_SKIP_UNLESS_INSTALLED(kind)                                                    \
  if (!::qb::test::RealServer::Installed(kind))                                           \
  GTEST_SKIP() << ::qb::test::RealServer::ProgramName(kind)                               \
               << " is not installed (scripts/deps.sh installs it); this test needs it"
