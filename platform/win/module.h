#pragma once
// Where the module lives: the file this code was loaded from, which is the add-in's shared
// library when the code is part of it, else the running program.

#include <chrono>
#include <optional>
#include <string>

namespace qb::win {

// Full path of the module file.
std::string ModuleFileName();

// The folder of the module file, ending with "/".
std::string ModuleDir();

// Last-write time of the module file (UTC); empty when it can't be read.
std::optional<std::chrono::system_clock::time_point> ModuleFileTime();

// Numeric id of the calling thread, and whether it is the thread that started the module
// (the user-interface thread).
unsigned long CurrentThreadId();
bool IsMainThread();

}  // namespace qb::win
