#pragma once
// The compiled help (HTML Help) calls: HtmlHelpW with the commands that show a help file's
// topic, table of contents, index or context, and close all help windows.
//
// There is no HTML Help engine here: a command that shows something opens the help file (the
// part of the file argument before "::", as in "quillbridge.chm ::/start.htm") in the user's
// program for it, through the shell (xdg-open, the path as its one argument). Which topic,
// keyword or context was asked for cannot be handed on; each call is kept in a short history
// (RecentHtmlHelpCalls), so that what was asked for can be checked. The viewers that xdg-open
// starts belong to the user's desktop, so closing all help windows closes nothing.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qb::help {

// A window handle: 0 for none.
using THelpWindow = std::intptr_t;

// Commands (the values of HtmlHelpW).
constexpr unsigned HH_DISPLAY_TOPIC = 0x0000;
constexpr unsigned HH_DISPLAY_TOC = 0x0001;
constexpr unsigned HH_DISPLAY_INDEX = 0x0002;
constexpr unsigned HH_HELP_CONTEXT = 0x000F;
constexpr unsigned HH_CLOSE_ALL = 0x0012;

// The command's data: a number (a context, or 0), or a keyword's text for the index.
using THtmlHelpData = std::variant<std::uintptr_t, std::string>;

struct THtmlHelpCall {
  THelpWindow Caller = 0;
  std::string File;
  unsigned Command = 0;
  THtmlHelpData Data;
  bool operator==(const THtmlHelpCall&) const = default;
};

// Carries out the command and returns the help window shown: nonzero when the help file was
// handed to its viewer, 0 when the command shows nothing (close all, an unknown command), names
// no file that exists, or the viewer cannot be started.
THelpWindow HtmlHelpW(THelpWindow Caller, const std::string& File, unsigned Command, const THtmlHelpData& Data);

// The help file that a file argument names: the text before "::", without blanks at its end.
std::string HelpFileOf(const std::string& File);

// The last calls, oldest first (at most kHtmlHelpHistory of them), and clearing them.
constexpr size_t kHtmlHelpHistory = 32;
std::vector<THtmlHelpCall> RecentHtmlHelpCalls();
void ClearHtmlHelpCalls();

}  // namespace qb::help
