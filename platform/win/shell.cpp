#include "platform/win/shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <vector>

extern char** environ;

namespace qb::win {
namespace {

std::mutex gMutex;
TMessageBoxSink gSink;
std::string gOpenProgram;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The program's full path by the PATH search that execvp would make.
std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts the opener with the target as its one argument.
bool StartOpener(const std::string& target) {
  std::string program;
  {
    std::lock_guard lock(gMutex);
    program = gOpenProgram.empty() ? "xdg-open" : gOpenProgram;
  }
  std::string path = FindProgram(program);
  if (path.empty()) return false;
  std::string arg0 = program, arg1 = target;
  std::vector<char*> argv{arg0.data(), arg1.data(), nullptr};

  // Two forks: the middle process ends at once and is reaped here, so the opener (and a browser
  // it may keep running in the foreground) is adopted by init and never waited for. Between fork
  // and exec only async-signal-safe calls are made.
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execve(path.c_str(), argv.data(), environ);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void SetMessageBoxSink(TMessageBoxSink sink) {
  std::lock_guard lock(gMutex);
  gSink = std::move(sink);
}

int SafeMessageBoxAnswer(int flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

int MessageBox(const std::string& text, const std::string& caption, int flags) {
  TMessageBoxSink sink;
  {
    std::lock_guard lock(gMutex);
    sink = gSink;
  }
  if (sink) return sink({text, caption, flags});
  std::cerr << caption << ": " << text << std::endl;
  return SafeMessageBoxAnswer(flags);
}

bool IsShellOpenURL(std::string_view url) {
  if (HasControlCharacter(url)) return false;
  for (std::string_view scheme : {"http://", "https://", "mailto:"})
    if (StartsWithNoCase(url, scheme)) return url.size() > scheme.size();
  return false;
}

void SetShellOpenProgramForTesting(std::string program) {
  std::lock_guard lock(gMutex);
  gOpenProgram = std::move(program);
}

bool IsShellOpenFile(const std::string& path) {
  if (path.empty() || path[0] != '/' || HasControlCharacter(path)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool ShellOpenURL(const std::string& url) { return IsShellOpenURL(url) && StartOpener(url); }

bool ShellOpenFile(const std::string& path) { return IsShellOpenFile(path) && StartOpener(path); }

}  // namespace qb::win
