#include "tests/support/real_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qb::test {

namespace {

const std::string kLauncher = std::string(QB_SOURCE_DIR) + "/scripts/servers";

// Runs the launcher with its arguments; returns its standard output and exit status.
std::string RunLauncher(const std::string& arguments, int& status) {
  const std::string command = "'" + kLauncher + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + kLauncher);
  std::string output;
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

}  // namespace

std::string RealServer::ProgramName(ServerKind kind) {
  switch (kind) {
    case ServerKind::Radicale: return "radicale";
    case ServerKind::Xandikos: return "xandikos";
    case ServerKind::Cyrus: return "cyrus";
  }
  return "";
}

std::string RealServer::Name(ServerKind kind) {
  std::string name = ProgramName(kind);
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

bool RealServer::Installed(ServerKind kind) {
  // Cyrus's programs are not on the PATH; its master process stands for the package.
  if (kind == ServerKind::Cyrus) return access("/usr/lib/cyrus/bin/master", X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + ProgramName(kind)).c_str(), X_OK) == 0) return true;
  return false;
}

RealServer::RealServer(ServerKind kind, bool authentication, bool settableClock, const TlsFiles* tls)
    : kind_(kind) {
  int status = 0;
  const std::string output =
      RunLauncher("start " + ProgramName(kind) + (authentication ? "" : " --no-auth") +
                      (settableClock ? " --clock" : "") +
                      (tls ? " --tls '" + tls->CertificateFile + "' '" + tls->KeyFile + "'" : std::string()),
                  status);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "pid") pid_ = std::atoi(value.c_str());
    if (key == "port") port_ = std::atoi(value.c_str());
    if (key == "url") url_ = value;
    if (key == "dir") dir_ = value;
    if (key == "user") user_ = value;
    if (key == "password") password_ = value;
    if (key == "clock") clock_ = value;
  }
  if (status != 0 || pid_ <= 0 || port_ <= 0)
    throw std::runtime_error(ProgramName(kind) + " did not start: " + output);
}

void RealServer::SetClock(std::chrono::system_clock::time_point now) const {
  if (clock_.empty()) throw std::runtime_error(ProgramName(kind_) + " was started without a settable clock");
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  // Written beside and renamed over, so that the server never reads half a time.
  const std::string next = clock_ + ".next";
  std::ofstream(next, std::ios::trunc) << text;
  if (std::rename(next.c_str(), clock_.c_str()) != 0) throw std::runtime_error("cannot set the clock " + clock_);
}

RealServer::~RealServer() {
  int status = 0;
  RunLauncher("stop " + std::to_string(pid_) + " '" + dir_ + "'", status);
}

// Radicale keeps both kinds in the user's one home; the others have a home for each kind.
std::string RealServer::Home(const std::string& xandikosName, const std::string& cyrusName) const {
  switch (kind_) {
    case ServerKind::Radicale: return url_ + user_ + "/";
    case ServerKind::Xandikos: return url_ + "user/" + xandikosName + "/";
    case ServerKind::Cyrus: return url_ + "dav/" + cyrusName + "/user/" + user_ + "/";
  }
  return "";
}

std::string RealServer::Default(const std::string& home, const std::string& xandikosName) const {
  switch (kind_) {
    case ServerKind::Radicale: return "";
    case ServerKind::Xandikos: return home + xandikosName + "/";
    case ServerKind::Cyrus: return home + "Default/";
  }
  return "";
}

std::string RealServer::CalendarHomeURL() const { return Home("calendars", "calendars"); }
std::string RealServer::AddressbookHomeURL() const { return Home("contacts", "addressbooks"); }
std::string RealServer::DefaultCalendarURL() const { return Default(CalendarHomeURL(), "calendar"); }
std::string RealServer::DefaultAddressbookURL() const { return Default(AddressbookHomeURL(), "addressbook"); }

}  // namespace qb::test
