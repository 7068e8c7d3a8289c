#pragma once
// TSyncParams: one synchronisation profile (server account, Outlook store, interval, last run and
// the state of every mapped collection), kept in the file DataDir() + Name + ".ini".
//
// The profile file: UTF-8 without a BOM (a BOM is honoured on reading; bytes that are not valid
// UTF-8 are read as Windows-1252), mode 0600, key=value lines ending with CR LF, keys with an
// empty value left out, in this order:
//   FileName=C:\Mail\work.pst               the store: a personal-folders path, or a store's name
//   ProfileName=Outlook                     the Outlook profile of that store
//   URL=https://dav.example.com/
//   Login=anna
//   Password={AES-GCM}9f0c...               encrypted (foundation/password_vault.h)
//   Interval=15                             minutes between automatic runs, 0 = manual only
//   LastSync=3923459200                     seconds since 1899-12-30 00:00 local time, 64-bit
//   CalSyncInfo=<folder>,cal,Work|"<folder>,home,My calendar"     collection mappings
//   CalSyncInfoItems0=<item state>|<item state>                   item states of mapping 0
//   ABSyncInfo=...  ABSyncInfoItems0=...    the same for address books
// Lists are "|"-delimited; an item holding "|", a quote or a character up to the blank is quoted
// with inner quotes doubled. Keys are read without regard to case, the first line of a key wins.
//
// The file has three parts, each written by whoever owns it, onto the file as it stands (read
// again under the profile's edit lock, foundation/profile_lock.h, the other parts kept as they
// are, the whole replaced atomically), so that a window and a run that save meanwhile keep each
// other's changes:
//   settings (FileName to Interval)        the windows
//   LastSync                               a run, when it completed
//   mappings and item states (CalSyncInfo, a run, after every collection it worked; a window
//   CalSyncInfoItems<i>, ABSyncInfo...)    only when the user changed the folders

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace qb {

class TSyncParamsList;

// The parts of the profile file (above).
enum TProfileParts : unsigned { ppSettings = 1, ppLastSync = 2, ppState = 4, ppAll = 7 };

// How a run's save of its own parts ended.
enum class TRunSave {
  rsSaved,
  rsGone,      // there is no file of the profile's name: deleted or renamed meanwhile
  rsReplaced,  // a window rewrote the mappings meanwhile: its choice stands
};

// A line of a profile's state part as a save makes it: its key and the text of its list.
struct TStateLine {
  std::string Key;
  const std::string* Text;  // held by the profile until it makes its lines again
};

// A profile that may not be saved under its name.
class ESyncParamsError : public Exception {
  using Exception::Exception;
};

class TSyncParams : public TObject {
 public:
  // A new profile of this list (not added to it), last run now, everything else empty.
  explicit TSyncParams(TSyncParamsList* List);

  // A missing file leaves every value empty; Name is the file name less folder and ".ini".
  void LoadFromFile(const std::string& fileName);
  // Replaces the file atomically with every part. Raises qb::Exception when it can't be written.
  void SaveToFile(const std::string& fileName);
  // The windows' save: writes DataDir() + Name + ".ini" and then, when the profile was listed
  // under another name, deletes that name's file. Onto a file of the profile that exists (the
  // one of the former name on a rename) only the settings go, and the mappings when
  // MappingsEdited, each with the item states the file holds for its collection and folder (or
  // none); a new profile's file gets every part. Raises ESyncParamsError, writing
  // nothing, for a name that can't be a file name or that another profile of the list has (also
  // in other case).
  void Save();

  // A run's saves, onto DataDir() + Name + ".ini". They never consult the list, which another
  // thread may load again meanwhile.
  // Before the run: takes LastSync, the mappings and the item states from the file when another
  // writer changed them since this profile last read or wrote them. False when there is no file.
  bool TakeRunPartsFromFile();
  // Writes the mappings and item states, and LastSync when WithLastSync, onto the file as it
  // stands. Writes nothing when the file is gone, or when its mappings are no longer those this
  // profile last read or wrote (a window changed the folders meanwhile); nothing either when the
  // file holds these very lines already, and nothing at all, not even reading the file, when
  // the states are those this profile last read or wrote and LastSync is not to be written. Raises qb::Exception when the file can't be read or
  // written.
  TRunSave SaveRunParts(bool WithLastSync);

  // The options window's mark that the user changed the folders: its Save writes the mappings
  // (and, with them replaced, no item states). Cleared by Save.
  bool MappingsEdited = false;

 private:
  TSyncParamsList* FList;

 public:
  std::string Name;
  std::string FileName;
  std::string ProfileName;
  std::string URL;
  std::string Login;
  std::string Password;  // plain text in memory
  int32_t Interval = 0;
  TDateTime LastSync;
  // Collection mappings ("|"-delimited), each entry's object a TStringList of its item states
  // (or none: no stored items).
  TStringList CalendarsSyncInfo;
  TStringList AddrBooksSyncInfo;

 private:
  // A stored password that did not decrypt, written back unchanged until a new one is set, so
  // that restoring the key file brings it back.
  std::string FUndecryptedPassword;
  // The lines of LastSync and of the mappings and item states as this profile last read or
  // wrote them on its file: a file that holds others was written by another writer meanwhile.
  std::string FLastSyncOnFile;
  std::string FStateOnFile;
  // Each list of the mappings with its text as StateLines last made it, by its key
  // ("CalSyncInfoItems1"). A run records its state after every collection, mostly the same
  // again, and thousands of item states take milliseconds to write out, but only microseconds to
  // compare: a list that holds the same items in the same form is not written out again. Kept
  // by StateLines, so a profile is written out by one thread at a time, as it is changed.
  struct TListText {
    char Delimiter;
    char QuoteChar;
    bool StrictDelimiter;
    std::string Items;          // the items one after another,
    std::vector<size_t> Ends;   // where each of them ends
    std::string Text;
    static TListText Of(const TStringList& list);
    bool Holds(const TStringList& list) const;
  };
  mutable std::unordered_map<std::string, TListText> FListTexts;

  void CheckName(int listIndex) const;
  // Takes these parts from the text of a file (decoded).
  void LoadParts(const std::string& text, unsigned parts, const std::string& fileName);
  // The lines of each part, each ending with CR LF.
  std::string SettingsText() const;
  std::string LastSyncText() const;
  std::vector<TStateLine> StateLines() const;
  // The text of the file with these parts of this profile put onto the lines of the file as it
  // stands (its text, decoded), whose other lines stay (every part when there is no file).
  std::string ComposeParts(const std::string* onFile, unsigned parts) const;
  // Takes the text of a file (decoded) as what this profile last read or wrote on it.
  void RememberRunParts(std::string_view text);
  // Replaces the file with text, which is from now on what this profile last wrote.
  void Write(const std::string& fileName, const std::string& text);
};

// Refuses names that are not one plain file name: empty, "." or "..", or holding "/", "\" or a
// control character. Raises ESyncParamsError.
void CheckProfileName(const std::string& name);

}  // namespace qb
