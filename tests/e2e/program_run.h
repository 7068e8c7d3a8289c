#pragma once
// A program of the build (qb-host, qbstore) run as a user runs it: with its arguments and a few
// environment variables of its own, its output kept in files that can be read while it runs,
// ended by a signal when a test wants to.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qb::test {

class ProgramRun {
 public:
  // Starts the program; the environment is this process's with Env's variables set.
  ProgramRun(const std::string& Program, const std::vector<std::string>& Args,
             const std::map<std::string, std::string>& Env);
  // Kills the program if it still runs.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Waits for the end (at most Limit; then SIGKILL and a test failure); the exit code, or 128 +
  // the signal that ended it.
  int Wait(std::chrono::seconds Limit = std::chrono::seconds(120));
  // Whether it still runs.
  bool Running();
  void Signal(int Signal);
  // Waits until its standard output holds Text (false when it ended or Limit passed first).
  bool WaitForOutput(const std::string& Text, std::chrono::seconds Limit = std::chrono::seconds(60));

  std::string Out() const;
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string dir_;
};

// Runs the program to its end: exit code, standard output and standard error.
struct ProgramResult {
  int Code = -1;
  std::string Out;
  std::string Err;
};
ProgramResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                         const std::map<std::string, std::string>& Env);

}  // namespace qb::test
