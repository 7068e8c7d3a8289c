#include "foundation/sync_params.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "foundation/atomic_file.h"
#include "foundation/data_dir.h"
#include "platform/rtl/format.h"
#include "foundation/password_vault.h"
#include "foundation/profile_lock.h"
#include "foundation/sync_params_list.h"
#include "platform/rtl/text.h"
#include "foundation/time_conversions.h"

namespace qb {
namespace {

constexpr mode_t kProfileFileMode = 0600;
constexpr const char* kExtension = ".ini";

// Texts from servers (display names) and users end up in single lines of the file: a CR or LF
// would start a line of its own, so every control character but TAB becomes a blank.
constexpr auto IsBlankedInLines = [](char c) {
  auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7F;
};

std::string OneLine(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), IsBlankedInLines, ' ');
  return out;
}

// A key=value line; a key whose value is empty is left out.
void PutValue(TStringList& lines, const std::string& key, const std::string& value) {
  if (!value.empty()) lines.Add(key + "=" + OneLine(value));
}

// Whether text holds no character that lines blank, looked at eight bytes at a time: a word
// with a byte below 0x20 or of 0x7F has a high bit left in the masks below (the usual test for
// a byte below n, and for a zero byte after 0x7F is taken away); its bytes are then looked at
// one by one, since a TAB stays.
bool IsOneLine(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const uint64_t noDelete = word ^ (kOnes * 0x7F);
    if ((((word - kOnes * 0x20) & ~word) | ((noDelete - kOnes) & ~noDelete)) & kHighBits)
      if (std::any_of(text.begin() + at, text.begin() + at + 8, IsBlankedInLines)) return false;
  }
  return std::none_of(text.begin() + at, text.end(), IsBlankedInLines);
}

bool AllOneLine(const TStringList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (!IsOneLine(list.Strings(i))) return false;
  return true;
}

std::string FileDelimitedText(const TStringList& list) {
  // A list of the file's own form whose items are single lines already is written as it is.
  if (list.Delimiter == '|' && list.QuoteChar == '"' && !list.StrictDelimiter && AllOneLine(list))
    return list.DelimitedText();
  TStringList items;
  items.Delimiter = '|';
  for (int i = 0; i < list.Count(); ++i) items.Add(OneLine(list.Strings(i)));
  return items.DelimitedText();
}

// The lists of the mappings of one kind in the order of their lines: CalSyncInfo=<mappings>, then
// CalSyncInfoItems<i>=<item states> for each mapping that has a list; put takes list and key.
template <typename TPut>
void ForEachStateList(const TStringList& mappings, const std::string& key, const TPut& put) {
  put(mappings, key);
  for (int i = 0; i < mappings.Count(); ++i)
    if (const auto* items = mappings.ObjectAs<TStringList>(i)) put(*items, key + "Items" + IntToStr(i));
}

// After reading, every mapping has an item list, empty when its key is missing.
void ReadMappings(const TStringList& values, TStringList& mappings, const std::string& key) {
  mappings.SetDelimitedText(values.Values(key));
  for (int i = 0; i < mappings.Count(); ++i) {
    auto items = std::make_shared<TStringList>();
    items->Delimiter = '|';
    items->SetDelimitedText(values.Values(key + "Items" + IntToStr(i)));
    mappings.SetObject(i, std::move(items));
  }
}

// The nearest whole second; a value without one (not finite, beyond 64 bits) is stored as 0.
int64_t SecondsOf(TDateTime value) {
  double seconds = std::round(value * SecsPerDay);
  return std::isfinite(seconds) && std::fabs(seconds) < 9.2e18 ? static_cast<int64_t>(seconds) : 0;
}

// The part a line of the file belongs to, by its key (without regard to case). A key the
// system does not know goes with the settings.
TProfileParts PartOf(std::string_view line) {
  const std::string key = LowerCase(line.substr(0, line.find('=')));
  if (key == "lastsync") return ppLastSync;
  if (key.starts_with("calsyncinfo") || key.starts_with("absyncinfo")) return ppState;
  return ppSettings;
}

// The lines of a file's text (decoded) by part, in file order, each ending with CR LF; empty
// lines are left out.
struct TFileParts {
  std::string Settings;
  std::string LastSync;
  std::string State;
};

TFileParts PartsOf(std::string_view text) {
  TFileParts parts;
  ForEachLine(text, [&parts](std::string_view line) {
    if (line.empty()) return;
    const TProfileParts part = PartOf(line);
    std::string& to = part == ppSettings ? parts.Settings : part == ppLastSync ? parts.LastSync : parts.State;
    to += line;
    to += "\r\n";
  });
  return parts;
}

// The text of the state part: "<key>=<text>" for each line, each ending with CR LF.
std::string TextOf(const std::vector<TStateLine>& lines) {
  size_t size = 0;
  for (const TStateLine& line : lines) size += line.Key.size() + line.Text->size() + 3;
  std::string text;
  text.reserve(size);
  for (const TStateLine& line : lines) {
    text += line.Key;
    text += '=';
    text += *line.Text;
    text += "\r\n";
  }
  return text;
}

// Whether text is the text of the state part, compared piece by piece without making it.
bool IsTextOf(std::string_view text, const std::vector<TStateLine>& lines) {
  size_t at = 0;
  for (const TStateLine& line : lines)
    for (const std::string_view piece : {std::string_view(line.Key), std::string_view("="),
                                         std::string_view(*line.Text), std::string_view("\r\n")}) {
      if (text.substr(at, piece.size()) != piece) return false;
      at += piece.size();
    }
  return at == text.size();
}

// A password stored as plain text (by hand, or by an earlier version) is written back
// encrypted by whoever writes the file, also by a writer that does not own the settings.
std::string SealPlainPassword(const std::string& settings) {
  std::string text;
  ForEachLine(DecodeTextBytes(settings), [&text](std::string_view line) {
    if (line.empty()) return;
    const size_t equals = line.find('=');
    const std::string_view value = line.substr(std::min(equals + 1, line.size()));
    if (equals != std::string_view::npos && LowerCase(line.substr(0, equals)) == "password" && !value.empty() &&
        !IsEncryptedPassword(value)) {
      text += line.substr(0, equals + 1);
      text += EncryptPassword(value);
    } else {
      text += line;
    }
    text += "\r\n";
  });
  return text;
}

// A mapping line's collection key and folder key: the first two of its comma fields.
std::string PairOf(const std::string& mapping) {
  const size_t first = mapping.find(',');
  return first == std::string::npos ? mapping : mapping.substr(0, mapping.find(',', first + 1));
}

// Each mapping takes the item states that the file's mapping of the same collection and folder
// holds, or none.
void TakeStates(TStringList& mappings, const TStringList& onFile) {
  for (int i = 0; i < mappings.Count(); ++i) {
    std::shared_ptr<TObject> states;
    for (int j = 0; j < onFile.Count() && !states; ++j)
      if (PairOf(onFile.Strings(j)) == PairOf(mappings.Strings(i))) states = onFile.Objects(j);
    mappings.SetObject(i, std::move(states));
  }
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool IsProfileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return false;
  for (size_t pos = 0; pos < name.size();)
    if (IsControl(NextCodePoint(name, pos))) return false;
  return true;
}

}  // namespace

void CheckProfileName(const std::string& name) {
  if (!IsProfileName(name))
    throw ESyncParamsError(Format(
        "The profile name \"%s\" is not allowed: it must not be empty, \".\" or \"..\", nor hold \"/\", \"\\\" or "
        "control characters",
        {OneLine(name)}));
}

TSyncParams::TSyncParams(TSyncParamsList* List) : FList(List), LastSync(Now()) {
  CalendarsSyncInfo.Delimiter = '|';
  AddrBooksSyncInfo.Delimiter = '|';
}

void TSyncParams::LoadFromFile(const std::string& fileName) {
  // A save killed half-way leaves a hidden copy of the profile, password included.
  RemoveStaleTemporaries(fileName);
  std::string text;
  if (std::optional<std::string> bytes = ReadFileBytes(fileName)) text = DecodeTextBytes(*bytes);

  std::string base = fileName.substr(fileName.rfind('/') + 1);
  Name = base.substr(0, base.size() >= 4 ? base.size() - 4 : 0);
  LoadParts(text, ppAll, fileName);
}

void TSyncParams::LoadParts(const std::string& text, unsigned parts, const std::string& fileName) {
  TStringList values;
  values.SetText(text);
  if (parts & ppSettings) {
    FileName = values.Values("FileName");
    ProfileName = values.Values("ProfileName");
    URL = values.Values("URL");
    Login = values.Values("Login");
    std::string stored = values.Values("Password");
    std::optional<std::string> plain = DecryptPassword(stored, fileName);
    Password = plain.value_or(std::string());
    FUndecryptedPassword = plain ? std::string() : stored;
    Interval = StrToIntDef(values.Values("Interval"), 0);
  }
  if (parts & ppLastSync) LastSync = static_cast<double>(StrToInt64Def(values.Values("LastSync"), 0)) / SecsPerDay;
  if (parts & ppState) {
    ReadMappings(values, CalendarsSyncInfo, "CalSyncInfo");
    ReadMappings(values, AddrBooksSyncInfo, "ABSyncInfo");
  }
  RememberRunParts(text);
}

void TSyncParams::RememberRunParts(std::string_view text) {
  TFileParts parts = PartsOf(text);
  FLastSyncOnFile = std::move(parts.LastSync);
  FStateOnFile = std::move(parts.State);
}

TSyncParams::TListText TSyncParams::TListText::Of(const TStringList& list) {
  TListText made{list.Delimiter, list.QuoteChar, list.StrictDelimiter, {}, {}, FileDelimitedText(list)};
  made.Ends.reserve(static_cast<size_t>(list.Count()));
  size_t size = 0;
  for (int i = 0; i < list.Count(); ++i) size += list.Strings(i).size();
  made.Items.reserve(size);
  for (int i = 0; i < list.Count(); ++i) {
    made.Items += list.Strings(i);
    made.Ends.push_back(made.Items.size());
  }
  return made;
}

bool TSyncParams::TListText::Holds(const TStringList& list) const {
  if (list.Delimiter != Delimiter || list.QuoteChar != QuoteChar || list.StrictDelimiter != StrictDelimiter ||
      static_cast<size_t>(list.Count()) != Ends.size())
    return false;
  const std::string_view items = Items;
  for (size_t i = 0, start = 0; i < Ends.size(); start = Ends[i++])
    if (items.substr(start, Ends[i] - start) != list.Strings(static_cast<int>(i))) return false;
  return true;
}

// The password is encrypted anew on every writing.
std::string TSyncParams::SettingsText() const {
  TStringList lines;
  PutValue(lines, "FileName", FileName);
  PutValue(lines, "ProfileName", ProfileName);
  PutValue(lines, "URL", URL);
  PutValue(lines, "Login", Login);
  PutValue(lines, "Password", Password.empty() ? FUndecryptedPassword : EncryptPassword(Password));
  PutValue(lines, "Interval", IntToStr(Interval));
  return lines.Text();
}

std::string TSyncParams::LastSyncText() const { return "LastSync=" + IntToStr(SecondsOf(LastSync)) + "\r\n"; }

std::vector<TStateLine> TSyncParams::StateLines() const {
  std::vector<TStateLine> lines;
  // The texts made now are kept for the next call; those of keys no longer written go.
  std::unordered_map<std::string, TListText> made;
  const auto put = [this, &made, &lines](const TStringList& list, const std::string& key) {
    TListText& text = made[key];
    if (auto known = FListTexts.find(key); known != FListTexts.end() && known->second.Holds(list))
      text = std::move(known->second);
    else
      text = TListText::Of(list);
    if (!text.Text.empty()) lines.push_back({key, &text.Text});
  };
  ForEachStateList(CalendarsSyncInfo, "CalSyncInfo", put);
  ForEachStateList(AddrBooksSyncInfo, "ABSyncInfo", put);
  FListTexts = std::move(made);  // moves the nodes, which the lines point into, as they are
  return lines;
}

std::string TSyncParams::ComposeParts(const std::string* onFile, unsigned parts) const {
  if (!onFile) parts = ppAll;
  // Passwords are settings: the file's own settings lines are the only ones that can hold one in plain text.
  const TFileParts file = onFile ? PartsOf(*onFile) : TFileParts();
  std::string text = parts & ppSettings ? SettingsText() : SealPlainPassword(file.Settings);
  text += parts & ppLastSync ? LastSyncText() : file.LastSync;
  text += parts & ppState ? TextOf(StateLines()) : file.State;
  return text;
}

void TSyncParams::Write(const std::string& fileName, const std::string& text) {
  WriteFileAtomic(fileName, text, kProfileFileMode);
  RememberRunParts(DecodeTextBytes(text));
}

void TSyncParams::SaveToFile(const std::string& fileName) {
  const TProfileLock lock = TProfileLock::Edit(fileName);
  Write(fileName, ComposeParts(nullptr, ppAll));
}

void TSyncParams::Save() {
  int index = FList ? FList->IndexOfObject(this) : -1;
  CheckName(index);
  // The list keeps the name under which the profile was listed; a different Name is a rename.
  std::string former = index >= 0 && FList->Strings(index) != Name ? FList->Strings(index) : std::string();
  if (!IsProfileName(former)) former.clear();
  const std::string path = DataDir() + Name + kExtension;
  const std::string basePath = former.empty() ? path : DataDir() + former + kExtension;
  {
    const TProfileLock lock = TProfileLock::Edit(basePath);
    const std::optional<std::string> base = ReadFileBytes(basePath);
    const std::optional<std::string> baseText = base ? std::optional(DecodeTextBytes(*base)) : std::nullopt;
    if (MappingsEdited && baseText) {
      // The window's copy of the item states may be older than what a run recorded meanwhile.
      TSyncParams onFile(nullptr);
      onFile.LoadParts(*baseText, ppState, basePath);
      TakeStates(CalendarsSyncInfo, onFile.CalendarsSyncInfo);
      TakeStates(AddrBooksSyncInfo, onFile.AddrBooksSyncInfo);
    }
    Write(path, ComposeParts(baseText ? &*baseText : nullptr, ppSettings | (MappingsEdited ? ppState : 0u)));
    // Only now that the new file is complete does the former one go.
    if (!former.empty()) ::unlink(basePath.c_str());
  }
  MappingsEdited = false;
}

bool TSyncParams::TakeRunPartsFromFile() {
  const std::string path = DataDir() + Name + kExtension;
  const TProfileLock lock = TProfileLock::Edit(path);
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return false;
  const std::string text = DecodeTextBytes(*bytes);
  const TFileParts onFile = PartsOf(text);
  if (onFile.LastSync != FLastSyncOnFile || onFile.State != FStateOnFile) LoadParts(text, ppLastSync | ppState, path);
  return true;
}

TRunSave TSyncParams::SaveRunParts(bool WithLastSync) {
  const std::vector<TStateLine> state = StateLines();
  // States that are what this profile last read or wrote hold nothing new to record.
  if (!WithLastSync && IsTextOf(FStateOnFile, state)) return TRunSave::rsSaved;
  const std::string path = DataDir() + Name + kExtension;
  const TProfileLock lock = TProfileLock::Edit(path);
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return TRunSave::rsGone;
  const TFileParts onFile = PartsOf(DecodeTextBytes(*bytes));
  if (onFile.State != FStateOnFile) return TRunSave::rsReplaced;
  std::string text = SealPlainPassword(onFile.Settings);
  text += WithLastSync ? LastSyncText() : onFile.LastSync;
  text += TextOf(state);
  if (text != *bytes) Write(path, text);
  return TRunSave::rsSaved;
}

// The name becomes a file of the data folder, so it must be one plain file name, and it must not
// take the file of another profile of the list: one listed (or about to be saved) under a name
// equal without regard to case. A copy of a listed profile that is not listed itself (a profile
// reloaded from its file for an automatic run) saves under its own exact name.
void TSyncParams::CheckName(int listIndex) const {
  CheckProfileName(Name);
  for (int j = 0; FList && j < FList->Count(); ++j) {
    if (j == listIndex) continue;
    const TSyncParams* other = FList->SyncParams(j);
    for (const std::string& taken : {FList->Strings(j), other ? other->Name : std::string()}) {
      if (SameText(taken, Name) && (listIndex >= 0 || taken != Name))
        throw ESyncParamsError(Format("Another profile is named \"%s\"", {taken}));
    }
  }
}

}  // namespace qb
