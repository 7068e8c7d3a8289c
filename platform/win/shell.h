#pragma once
// The shell's services: message boxes and opening a web or mail address, or a file, in the
// user's programs.
//
// Message boxes go to a sink that the user interface installs (its own windows, or a recorder in
// tests); without one the message is written to standard error and the box's safe answer is
// returned. Flags and answers are the Windows values, so callers keep writing MB_ICONERROR.

#include <functional>
#include <string>
#include <string_view>

namespace qb::win {

// Buttons.
constexpr int MB_OK = 0x00;
constexpr int MB_OKCANCEL = 0x01;
constexpr int MB_YESNOCANCEL = 0x03;
constexpr int MB_YESNO = 0x04;
constexpr int MB_TYPEMASK = 0x0F;
// Icons.
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_ICONMASK = 0xF0;
// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct TMessageBoxRequest {
  std::string Text;
  std::string Caption;
  int Flags = MB_OK;
};

using TMessageBoxSink = std::function<int(const TMessageBoxRequest&)>;

// Installs the sink (an empty function removes it). Safe from any thread.
void SetMessageBoxSink(TMessageBoxSink sink);

// Shows a message box through the sink and returns the button pressed.
int MessageBox(const std::string& text, const std::string& caption, int flags);

// The answer that does nothing: OK for a box with only OK, else No or Cancel.
int SafeMessageBoxAnswer(int flags);

// Whether ShellOpenURL accepts the text: an http, https or mailto address (scheme in any case)
// with something after the scheme and no control characters.
bool IsShellOpenURL(std::string_view url);

// Hands an accepted address to xdg-open as a single argument (never through a shell) and
// returns without waiting for the program it starts. False when the address is refused or
// xdg-open cannot be started.
bool ShellOpenURL(const std::string& url);

// Whether ShellOpenFile accepts the path: absolute (so the opener cannot take it for an option),
// without control characters, naming an existing regular file.
bool IsShellOpenFile(const std::string& path);

// Hands an accepted file to xdg-open as a single argument, as ShellOpenURL does: the user's
// program for its kind of file opens it. False when the path is refused or xdg-open cannot be
// started.
bool ShellOpenFile(const std::string& path);

// Tests run another program in place of xdg-open; an empty name restores xdg-open.
void SetShellOpenProgramForTesting(std::string program);

}  // namespace qb::win
