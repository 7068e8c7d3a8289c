#pragma once
// The module's start-up: where the add-in keeps its files, the start log and the language; and
// the shell helpers the dialogs and the run share. The connection's part of the start-up (the
// profile list with its automatic runs, the message-store session) is the add-in's:
// addin/module_start.h.

#include <array>
#include <string>

#include "foundation/log.h"
#include "platform/win/module.h"

namespace qb {

// The intervals in minutes the wizard and the options window offer, by position.
inline constexpr std::array<int, 8> SyncIntervals = {0, 2, 5, 15, 30, 60, 120, 240};

// The module's load, before anything else of the add-in:
//  1. the data folder: $QUILLBRIDGE_HOME when set; else the module's own folder when this
//     process may write there; else the user's data folder ($XDG_DATA_HOME/Quillbridge/),
//     created when missing; the logs folder is its "Logs/";
//  2. the start log ("Start"), which gets the module's path and the data folder;
//  3. the language file chosen earlier, from the registry, and the language (InitLanguages).
// False when no language file loads (a message was shown): the add-in must not load then.
// Raises when the start log cannot be created. May be called again (tests).
bool InitParams(const std::string& ModuleFileName = win::ModuleFileName());

// The module file's path as InitParams was given it; '' before.
std::string ModuleFileName();
// The start log, open from InitParams to the end of the process; null before.
TLog* StartLog();

// A message box over the active window (the shell's message box; flags and answers are the
// Windows values, win::MB_ICONERROR and so on); returns the button pressed.
int ShowMessageBox(const std::string& Text, const std::string& Caption, int Flags);

// Opens a web or mail address in the user's programs (xdg-open with the address as its one
// argument). Nothing for an empty name. Parameters are not passed on: the opener takes none.
// False when the address is refused (anything but http, https and mailto) or cannot be opened.
bool OpenDocument(const std::string& FileName, const std::string& Parameters = "");

}  // namespace qb
