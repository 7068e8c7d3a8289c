#include "foundation/log.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/data_dir.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "foundation/product.h"
#include "platform/rtl/text.h"
#include "foundation/time_conversions.h"
#include "platform/win/folders.h"
#include "platform/win/module.h"

namespace qb {
namespace {

// The time of day of an entry, and the module date of the header, whose time is left out at
// midnight exactly.
constexpr const char* kEntryTime = "hh:nn:ss.zzz";
constexpr const char* kModuleDate = "yyyy-mm-dd";
constexpr const char* kModuleDateTime = "yyyy-mm-dd hh:nn:ss";
constexpr int kOlderLogsKept = 2;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string HeaderLine() {
  TDateTime date = ModuleFileDate();
  std::string when = FormatDateTime(TimeOf(date) == 0 ? kModuleDate : kModuleDateTime, date);
  return Format("%s %s  %s\r\n", {ProductName, ProductVersion, when});
}

// Opens the file for appending; Flags O_EXCL creates it only when no file of that name exists.
// A log holds the user's item texts: readable by the user only.
std::FILE* OpenForAppend(const std::string& path, int Flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | Flags, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) ::close(fd);
  return file;
}

// Why the log file at path cannot be made: the folder of the logs when that is what fails (the
// data folder cannot be written), else the file itself with the reason error gives.
std::string CreateFailureText(const std::string& path, int error) {
  const std::string dir = LogsDir();
  if (!Exists(dir) && ::mkdir(dir.c_str(), 0700) != 0)
    return Format("Cannot create the folder \"%s\" for the logs in the data folder. %s",
                  {dir, std::generic_category().message(errno)});
  return Format("Cannot create file \"%s\". %s", {path, std::generic_category().message(error)});
}

}  // namespace

TLog::TLog(const std::string& Name) {
  DeleteOldLogs(Name + "*.log", kOlderLogsKept);
  std::lock_guard lock(FLock);
  std::string wanted = LogsDir() + Name + "_" + FormatDateTime("yyyy_mm_dd_hh_nn_ss", Now()) + ".log";
  // Another thread or process may take the free name between the look and the creation; the
  // next look then sees its file and offers the next number.
  for (int attempt = 0; !FFile; ++attempt) {
    FFileName = GetUniqueFileName(wanted);
    FFile = OpenForAppend(FFileName, O_EXCL);
    if (!FFile && (errno != EEXIST || attempt == 100)) throw Exception(CreateFailureText(FFileName, errno));
  }
  std::string header = HeaderLine();
  std::fwrite(header.data(), 1, header.size(), FFile);
  std::fflush(FFile);
}

TLog::~TLog() { Close(); }

void TLog::Write(int ID, const std::string& Str, bool Flush) noexcept {
  try {
    // The text, which may be a whole answer, is written as it is, between its time and line end.
    std::string head = FormatDateTime(kEntryTime, Now());
    if (ID != 0) head += "  " + IntToStr(ID);
    head += "  ";
    std::lock_guard lock(FLock);
    if (!FFile) FFile = OpenForAppend(FFileName, 0);
    if (!FFile) return;
    std::fwrite(head.data(), 1, head.size(), FFile);
    std::fwrite(Str.data(), 1, Str.size(), FFile);
    std::fwrite("\r\n", 1, 2, FFile);
    if (Flush) std::fflush(FFile);
  } catch (...) {
    // A line that can't be logged is dropped; the caller's work goes on.
  }
}

int TLog::CallingThreadID() { return win::IsMainThread() ? 0 : static_cast<int>(win::CurrentThreadId()); }

void TLog::Add(int ID, const std::string& Str) noexcept { Write(ID, Str, true); }

void TLog::Add(const std::string& Str) noexcept { Write(CallingThreadID(), Str, true); }

void TLog::Add(TObject* Sender, const std::string& Text) noexcept { Add(Text); }

void TLog::AddBuffered(const std::string& Str) noexcept { Write(CallingThreadID(), Str, false); }

void TLog::Flush() noexcept {
  std::lock_guard lock(FLock);
  if (FFile) std::fflush(FFile);
}

void TLog::Close() noexcept {
  try {
    std::lock_guard lock(FLock);
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
  } catch (...) {
  }
}

void DeleteOldLogs(const std::string& Mask, int Keep) {
  namespace fs = std::filesystem;
  std::string dir = LogsDir();
  win::ForceDirectories(dir);
  std::vector<std::string> paths;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    std::string name = it->path().filename().string();
    if (it->is_regular_file(typeError) && ::fnmatch(Mask.c_str(), name.c_str(), FNM_NOESCAPE) == 0)
      paths.push_back(it->path().string());
  }
  // The names carry their creation time: the oldest sort first.
  std::sort(paths.begin(), paths.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  size_t keep = static_cast<size_t>(std::max(Keep, 0));
  for (size_t i = 0; i + keep < paths.size(); ++i) fs::remove(paths[i], ec);
}

std::string GetUniqueFileName(const std::string& Path) {
  if (!Exists(Path)) return Path;
  size_t slash = Path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = Path.rfind('.');
  std::string extension = dot != std::string::npos && dot >= nameStart ? Path.substr(dot) : std::string();
  size_t dash = Path.find('-', nameStart);
  std::string base = dash != std::string::npos ? Path.substr(0, dash) : Path.substr(0, Path.size() - extension.size());
  for (int n = 1;; ++n) {
    std::string candidate = base + "-" + IntToStr(n) + extension;
    if (!Exists(candidate)) return candidate;
  }
}

}  // namespace qb
