/*
 * Records every HtmlHelpW call in a mutex-guarded history capped at kHtmlHelpHistory, and for the
 * commands that show help opens the named help file through the shell.
 */
#include "platform/help/html_help.h"

#include <deque>
#include <filesystem>
#include <mutex>

#include "platform/win/shell.h"

namespace qb::help {
namespace {

std::mutex gMutex;
std::deque<THtmlHelpCall> gCalls;

void Record(THtmlHelpCall call) {
  std::lock_guard lock(gMutex);
  // At the cap the oldest call is dropped, so the history never exceeds kHtmlHelpHistory entries.
  if (gCalls.size() == kHtmlHelpHistory) gCalls.pop_front();
  gCalls.push_back(std::move(call));
}

bool ShowsHelp(unsigned Command) {
  return Command == HH_DISPLAY_TOPIC || Command == HH_DISPLAY_TOC || Command == HH_DISPLAY_INDEX ||
         Command == HH_HELP_CONTEXT;
}

// The one window a shown help file stands for.
constexpr THelpWindow kHelpWindow = 1;

}  // namespace

std::string HelpFileOf(const std::string& File) {
  // Without "::" find gives npos and the whole argument is kept; "help.chm ::/a.htm" gives
  // "help.chm" once the trailing blank is trimmed.
  std::string file = File.substr(0, File.find("::"));
  while (!file.empty() && file.back() == ' ') file.pop_back();
  return file;
}

THelpWindow HtmlHelpW(THelpWindow Caller, const std::string& File, unsigned Command, const THtmlHelpData& Data) {
  // Recorded first, so closing and unknown commands are kept in the history too.
  Record({Caller, File, Command, Data});
  if (!ShowsHelp(Command)) return 0;
  const std::string file = HelpFileOf(File);
  if (file.empty()) return 0;
  std::error_code ec;
  // A relative name is made absolute against the current directory; a failure here, or the
  // shell's, returns 0.
  const std::string path = std::filesystem::absolute(file, ec).string();
  return !ec && win::ShellOpenFile(path) ? kHelpWindow : 0;
}

std::vector<THtmlHelpCall> RecentHtmlHelpCalls() {
  std::lock_guard lock(gMutex);
  return {gCalls.begin(), gCalls.end()};
}

void ClearHtmlHelpCalls() {
  std::lock_guard lock(gMutex);
  gCalls.clear();
}

}  // namespace qb::help
