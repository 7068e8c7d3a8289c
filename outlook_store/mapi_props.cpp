#include "outlook_store/mapi_props.h"

#include <iterator>
#include <limits>

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "foundation/time_conversions.h"

namespace qb {

using namespace mapi;

namespace {

template <class Interface>
bool AskLastError(const std::shared_ptr<mapi::IUnknown>& obj, HRESULT res, std::optional<MAPIERROR>& error) {
  auto* source = dynamic_cast<Interface*>(obj.get());
  if (!source) return false;
  source->GetLastError(res, MAPI_UNICODE, error);
  return true;
}

}  // namespace

void CheckMAPIResult(HRESULT Res, const std::shared_ptr<mapi::IUnknown>& Obj) {
  if (Res >= 0) return;
  std::string detail;
  if (Obj) {
    std::optional<MAPIERROR> error;
    AskLastError<IMAPISession>(Obj, Res, error) || AskLastError<IProfAdmin>(Obj, Res, error) ||
        AskLastError<IMsgServiceAdmin>(Obj, Res, error) || AskLastError<IMsgStore>(Obj, Res, error) ||
        AskLastError<IMAPIFolder>(Obj, Res, error) || AskLastError<IMessage>(Obj, Res, error) ||
        AskLastError<IMAPITable>(Obj, Res, error);
    if (error && !error->lpszError.empty()) detail = error->lpszError + "\r\n";
  }
  throw EMAPIError(Format("Mapi Error: %.8X.\r\n%s", {static_cast<uint32_t>(Res), detail}), Res);
}

SRowSet QueryAllRows(const std::shared_ptr<IMAPITable>& Table, const SPropTagArray& Columns) {
  CheckMAPIResult(Table->SetColumns(Columns, 0), Table);
  SRowSet all;
  for (;;) {
    SRowSet rows;
    CheckMAPIResult(Table->QueryRows(std::numeric_limits<LONG>::max(), 0, rows), Table);
    if (rows.empty()) break;
    if (all.empty()) {
      all = std::move(rows);
    } else {
      std::move(rows.begin(), rows.end(), std::back_inserter(all));
    }
  }
  return all;
}

std::string PropValueToAnsi(const SPropValue& Value) {
  // This platform's 8-bit code page is UTF-8, so both text types read as they are.
  if (!IsStringType(PropTagType(Value.ulPropTag))) return {};
  return std::get<std::string>(Value.Value);
}

std::string PropValueToWide(const SPropValue& Value) {
  std::string text;
  if (PropTagType(Value.ulPropTag) == PT_STRING8) {
    text = BytesToUtf8(std::get<std::string>(Value.Value));
  } else if (PropTagType(Value.ulPropTag) == PT_UNICODE) {
    text = std::get<std::string>(Value.Value);
  }
  if (text.size() >= 2 && EndsWith(text, "\r\n")) text.resize(text.size() - 2);
  return text;
}

std::string ReadStringProp(const SPropValue& Value, const std::shared_ptr<IMAPIProp>& Prop, uint32_t Tag) {
  if (PropTagType(Value.ulPropTag) != PT_ERROR) return PropValueToWide(Value);
  std::string bytes;
  ReadPropStream(Prop, Tag, bytes);
  return Utf16BytesToUtf8(std::string_view(bytes).substr(0, bytes.size() / 2 * 2), false);
}

void PropValueToStrings(const SPropValue& Value, TStringList& List) {
  switch (PropTagType(Value.ulPropTag)) {
    case PT_MV_STRING8:
    case PT_MV_UNICODE:
      for (const auto& s : std::get<std::vector<std::string>>(Value.Value)) List.Add(s);
      break;
    case PT_MV_BINARY:
      for (const auto& b : std::get<std::vector<Binary>>(Value.Value)) List.Add(SBinaryToHex(b));
      break;
    default:
      break;
  }
}

TDateTime PropValueToLocalTime(const SPropValue& Value) {
  if (PropTagType(Value.ulPropTag) != PT_SYSTIME) return 0;
  return FileTimeToLocalDateTime(static_cast<int64_t>(std::get<FILETIME>(Value.Value).ticks));
}

TDateTime PropValueToUTCTime(const SPropValue& Value) {
  if (PropTagType(Value.ulPropTag) != PT_SYSTIME) return 0;
  return FileTimeToDateTime(static_cast<int64_t>(std::get<FILETIME>(Value.Value).ticks));
}

bool PropValueIsTrue(const SPropValue& Value) {
  return PropTagType(Value.ulPropTag) == PT_BOOLEAN && std::get<bool>(Value.Value);
}

void ReadPropStream(const std::shared_ptr<IMAPIProp>& Prop, uint32_t Tag, std::string& Stream) {
  std::shared_ptr<mapi::IUnknown> unknown;
  if (!Prop || Failed(Prop->OpenProperty(Tag, IID_IStream, 0, 0, unknown))) return;
  auto stream = std::dynamic_pointer_cast<IStream>(unknown);
  if (!stream) return;
  char buf[8192];
  ULONG read = 0;
  while (!Failed(stream->Read(buf, sizeof buf, read)) && read > 0) Stream.append(buf, read);
}

uint32_t GetNamedPropTag(const std::shared_ptr<IMAPIProp>& Prop, const GUID& PropSet, int ID, const std::string& Name,
                         uint32_t PropType) {
  MAPINAMEID name;
  name.lpguid = PropSet;
  if (ID < 0) {
    name.ulKind = MNID_STRING;
    name.lpwstrName = Name;
  } else {
    name.ulKind = MNID_ID;
    name.lID = ID;
  }
  SPropTagArray tags;
  CheckMAPIResult(Prop->GetIDsFromNames({name}, MAPI_CREATE, tags), Prop);
  if (tags.empty() || PropTagType(tags[0]) == PT_ERROR || PropTagID(tags[0]) == 0) return 0;
  return PropType | tags[0];
}

int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return 0;
}

std::string SBinaryToHex(const TSBinary& Bin) { return BytesToHex(Bin); }

std::string BytesToHex(std::span<const uint8_t> Bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(Bytes.size() * 2, '\0');
  for (size_t i = 0; i < Bytes.size(); ++i) {
    out[2 * i] = digits[Bytes[i] >> 4];
    out[2 * i + 1] = digits[Bytes[i] & 15];
  }
  return out;
}

namespace {

bool CarriesUtf16(const std::string& Hex) { return Hex.size() >= 4 && Hex.compare(2, 2, "00") == 0; }

std::string HexBytes(const std::string& Hex) {
  std::string out;
  for (size_t i = 0; i + 1 < Hex.size(); i += 2) {
    out.push_back(static_cast<char>(HexDigitValue(Hex[i]) * 16 + HexDigitValue(Hex[i + 1])));
  }
  return out;
}

}  // namespace

std::string HexToAnsi(const std::string& Hex) {
  // The 8-bit code page here is UTF-8: a UTF-16 text converts to it without loss.
  if (CarriesUtf16(Hex)) return HexToWide(Hex);
  return HexBytes(Hex);
}

std::string HexToWide(const std::string& Hex) {
  if (!CarriesUtf16(Hex)) return BytesToUtf8(HexToAnsi(Hex));
  return Utf16BytesToUtf8(HexBytes(Hex.substr(0, Hex.size() / 4 * 4)), false);
}

std::string StoreEntryIDToFileName(const std::string& Hex) {
  // Four digits (one UTF-16 unit) at a time from the end, so that two zero bytes that straddle
  // two characters of the path are never taken for its start.
  if (Hex.size() < 8) return {};
  for (size_t pos = Hex.size() - 8;; pos -= 4) {
    if (Hex.compare(pos, 4, "0000") == 0) {
      std::string path = HexToWide(Hex.substr(pos + 4));
      if (!path.empty() && path.back() == '\0') path.pop_back();
      return path;
    }
    if (pos < 4) return {};
  }
}

TMAPIProps::TMAPIProps(std::shared_ptr<IMAPIProp> Prop) : FProp(std::move(Prop)) {}

SPropValue& TMAPIProps::NewPropValue(uint32_t Tag) {
  FSetProps.push_back(SPropValue{Tag, {}});
  return FSetProps.back();
}

void TMAPIProps::DeleteProp(uint32_t Tag) { FDeleteProps.push_back(Tag); }

void TMAPIProps::SetProp(uint32_t Tag, const std::string& Value) {
  if (Value.empty()) {
    DeleteProp(Tag);
  } else if (IsStringType(PropTagType(Tag))) {
    NewPropValue(Tag).Value = Value;
  }
}

void TMAPIProps::SetProp(uint32_t Tag, const std::string& Value, const std::string& Default) {
  if (Value == Default) {
    DeleteProp(Tag);
  } else if (IsStringType(PropTagType(Tag))) {
    NewPropValue(Tag).Value = Value;
  }
}

void TMAPIProps::SetProp(uint32_t Tag, const TStringList& Value) {
  if (Value.Count() == 0) {
    DeleteProp(Tag);
    return;
  }
  uint32_t type = PropTagType(Tag);
  if (type == PT_MV_STRING8 || type == PT_MV_UNICODE) {
    std::vector<std::string> items;
    for (int i = 0; i < Value.Count(); ++i) items.push_back(Value.Strings(i));
    NewPropValue(Tag).Value = std::move(items);
  } else if (type == PT_MV_BINARY) {
    std::vector<Binary> items;
    for (int i = 0; i < Value.Count(); ++i) {
      std::string bytes = HexBytes(Value.Strings(i));
      items.emplace_back(bytes.begin(), bytes.end());
    }
    NewPropValue(Tag).Value = std::move(items);
  }
}

void TMAPIProps::SetProp(uint32_t Tag, bool Value) {
  if (PropTagType(Tag) == PT_BOOLEAN) NewPropValue(Tag).Value = Value;
}

void TMAPIProps::SetProp(uint32_t Tag, int Value) {
  if (PropTagType(Tag) == PT_I2) NewPropValue(Tag).Value = static_cast<int16_t>(Value & 0xFFFF);
  if (PropTagType(Tag) == PT_LONG) NewPropValue(Tag).Value = static_cast<int32_t>(Value);
}

void TMAPIProps::SetProp(uint32_t Tag, double Value) {
  if (Value == 0) {
    DeleteProp(Tag);
  } else if (PropTagType(Tag) == PT_DOUBLE) {
    NewPropValue(Tag).Value = Value;
  } else if (PropTagType(Tag) == PT_SYSTIME) {
    NewPropValue(Tag).Value = FILETIME{static_cast<uint64_t>(DateTimeToFileTime(LocalToUTCDateTime(Value)))};
  }
}

void TMAPIProps::SetProp(uint32_t Tag, const void* Value, int Count) {
  if (Count <= 0) {
    DeleteProp(Tag);
  } else if (PropTagType(Tag) == PT_BINARY) {
    const auto* bytes = static_cast<const uint8_t*>(Value);
    NewPropValue(Tag).Value = Binary(bytes, bytes + Count);
  }
}

void TMAPIProps::SetProp(uint32_t Tag, const std::vector<int>& Values) {
  if (Values.empty()) {
    DeleteProp(Tag);
  } else if (PropTagType(Tag) == PT_MV_LONG) {
    NewPropValue(Tag).Value = std::vector<int32_t>(Values.begin(), Values.end());
  }
}

void TMAPIProps::SetDateTimeProp(uint32_t Tag, TDateTime Value) {
  if (Value == 0) {
    DeleteProp(Tag);
  } else if (PropTagType(Tag) == PT_SYSTIME) {
    NewPropValue(Tag).Value = FILETIME{static_cast<uint64_t>(DateTimeToFileTime(Value))};
  }
}

void TMAPIProps::Save() {
  if (FSetProps.empty() && FDeleteProps.empty()) return;
  if (!FSetProps.empty()) CheckMAPIResult(FProp->SetProps(FSetProps, nullptr), FProp);
  if (!FDeleteProps.empty()) CheckMAPIResult(FProp->DeleteProps(FDeleteProps, nullptr), FProp);
  CheckMAPIResult(FProp->SaveChanges(KEEP_OPEN_READWRITE), FProp);
  std::vector<SPropValue> values;
  SPropTagArray tags{PR_ENTRYID};
  if (!Failed(FProp->GetProps(&tags, 0, values)) && !values.empty() && PropTagType(values[0].ulPropTag) == PT_BINARY) {
    FSavedEntryIDStr = SBinaryToHex(std::get<Binary>(values[0].Value));
  }
}

}  // namespace qb
