/*
 * Starts a program in a child process with an environment merged from this process's and the given
 * variables, sending its standard output and error to files in a fresh temporary folder so tests
 * can read them while it runs. Running polls waitpid without blocking and caches the exit code, or
 * 128 plus the signal, in status_, which Wait, Signal and the destructor rely on. Wait and
 * WaitForOutput poll until a limit passes. The destructor kills a child that still runs and
 * removes the folder. RunProgram runs a program to its end and collects its code and both outputs.
 */
#include "tests/e2e/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace qb::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ProgramRun::ProgramRun(const std::string& Program, const std::vector<std::string>& Args,
                       const std::map<std::string, std::string>& Env) {
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string, and dir_ is
  // set only after it succeeds.
  std::string pattern = (std::filesystem::temp_directory_path() / "qb-run-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  dir_ = pattern;
  // Everything the child needs is made before the fork: between fork and exec only
  // async-signal-safe calls are made.
  std::vector<std::string> args{Program};
  args.insert(args.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  // argv points into the buffers of args (and envp into entries), so neither vector may change
  // after these loops.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Env's variables replace inherited ones of the same name; inherited entries without '=' are
  // dropped.
  for (const auto& [name, value] : Env) env[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // With O_CLOEXEC these descriptors close at exec, while the copies dup2 makes as 1 and 2 stay
  // open in the program.
  const int out = ::open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The test's own blocked signals are not the program's.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  if (pid_ < 0) throw std::runtime_error("cannot start " + Program);
}

ProgramRun::~ProgramRun() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool ProgramRun::Running() {
  // Once status_ is set, the child has been reaped, and waitpid is never called on its pid again.
  if (status_ >= 0) return false;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) != pid_) return true;
  // Example: a program killed by SIGKILL (9) gives 137; one that calls exit(3) gives 3.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return false;
}

int ProgramRun::Wait(std::chrono::seconds Limit) {
  const auto end = std::chrono::steady_clock::now() + Limit;
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the program did not end within " << Limit.count() << " s\n" << Out() << Err();
      ::kill(pid_, SIGKILL);
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
      status_ = 128 + SIGKILL;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ProgramRun::Signal(int Signal) {
  if (Running()) ::kill(pid_, Signal);
}

bool ProgramRun::WaitForOutput(const std::string& Text, std::chrono::seconds Limit) {
  const auto end = std::chrono::steady_clock::now() + Limit;
  while (Out().find(Text) == std::string::npos) {
    // The output is checked once more so that text written just before the program ended still
    // counts.
    if (!Running() || std::chrono::steady_clock::now() > end) return Out().find(Text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ProgramRun::Out() const { return ReadAll(dir_ + "/out"); }
std::string ProgramRun::Err() const { return ReadAll(dir_ + "/err"); }

ProgramResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                         const std::map<std::string, std::string>& Env) {
  ProgramRun run(Program, Args, Env);
  ProgramResult result;
  result.Code = run.Wait();
  result.Out = run.Out();
  result.Err = run.Err();
  return result;
}

}  // namespace qb::test
