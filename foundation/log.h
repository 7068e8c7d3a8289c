#pragma once
// TLog: one append-only log file per activity ("Start", "Sync", "Wizard") in LogsDir().
//
// File name: <name>_yyyy_mm_dd_hh_nn_ss.log (local creation time), "-1", "-2" ... before ".log"
// for further logs of one name in the same second. At most two older files of a name are kept.
// Contents, UTF-8 without a BOM:
//   Quillbridge 1.2  2024-05-01 13:45:10                      header: product, version, module date
//   13:45:11.123  Text of a line of the main thread
//   13:45:11.456  4711  Text of another thread, possibly
//   of several lines
// The module date is written "yyyy-mm-dd hh:nn:ss", without the time when it is midnight exactly.
// Each line ends with CR LF.
//
// A log may be written from several threads at once; an entry is never split by another. After
// creation logging never raises: a log that can't be written loses its lines, not the caller's work.
// An entry is in the file when Add returns, except one of AddBuffered, which the next Add or Flush
// writes out.

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/rtl/string_list.h"

namespace qb {

class TLog : public TObject {
 public:
  // Removes all but the two newest older logs of the name and creates the new file, never one
  // that exists (two logs of one name made at once get different files). Raises qb::Exception
  // when the file can't be created.
  explicit TLog(const std::string& Name);
  ~TLog() override;
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // One entry of the thread ID (0: none shown) and the text.
  void Add(int ID, const std::string& Str) noexcept;
  // One entry of the calling thread; the main (user-interface) thread shows no ID.
  void Add(const std::string& Str) noexcept;
  // The DAV clients' OnLog handler.
  void Add(TObject* Sender, const std::string& Text) noexcept;
  // One entry of the calling thread, left in the file's buffer: for the many lines of a request's
  // traffic, written out together at its end.
  void AddBuffered(const std::string& Str) noexcept;
  // Writes out the entries that the buffer holds.
  void Flush() noexcept;
  // Closes the file; a later Add opens it again and appends.
  void Close() noexcept;

  const std::string& FileName() const { return FFileName; }

 private:
  void Write(int ID, const std::string& Str, bool Flush) noexcept;
  static int CallingThreadID();

  std::string FFileName;
  std::FILE* FFile = nullptr;
  std::mutex FLock;
};

// Creates the logs folder when missing, then deletes the files of LogsDir() matching mask (a file
// name pattern with "*" and "?"), in order of their names without regard to case, until Keep are
// left. Failures are ignored.
void DeleteOldLogs(const std::string& Mask, int Keep);

// The path itself when no file of that name exists; otherwise the first free path of the form
// base + "-" + n + extension (n from 1), where base is the path up to the first "-" of its file
// name part or, without one, the path less its extension.
std::string GetUniqueFileName(const std::string& Path);

}  // namespace qb
