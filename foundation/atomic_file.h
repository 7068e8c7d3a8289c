#pragma once
// Files the system owns (profiles, state, the password key) are read whole and never rewritten in
// place: the new bytes go to a temporary file in the same folder, which is flushed to disk and then
// renamed over the file's name, and the folder is flushed too. A failure at any step leaves the
// former file as it was and no temporary file behind; one left by a process killed while it wrote
// (".<name>.XXXXXX", a whole copy of the file) goes at the next write of that file, or when its
// owner calls RemoveStaleTemporaries.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// The bytes of the file; nothing when there is no file of that name. Raises qb::Exception naming
// the file and the system's reason when it exists but can't be read (a folder, no access).
std::optional<std::string> ReadFileBytes(const std::string& path);

// Replaces (or creates) the file at path with bytes; the file gets the given mode.
// Raises qb::Exception naming the file and the system's reason on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode);

// Removes the temporary files that writes of path left behind when their process died. A
// temporary file that a live writer is still filling stays. Failures are ignored.
void RemoveStaleTemporaries(const std::string& path);

// Creates the file at path with bytes, complete or not at all, unless a file of that name exists
// already (then nothing is written and the result is false). Of several processes or threads
// creating the same file at once exactly one succeeds. Raises qb::Exception on other failures.
bool CreateFileAtomic(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace qb
