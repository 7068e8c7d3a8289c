#pragma once
// The vocabulary in which the system talks to message-store objects: the check that turns a
// failing result into an exception, typed readers of returned values, the named-property lookup,
// the batch writer TMAPIProps, and entry IDs as hexadecimal text.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/mapi/mapi_interfaces.h"
#include "platform/mapi/mapi_tags.h"

namespace qb {

// An entry ID (or any binary value) as bytes.
using TSBinary = mapi::SBinary;

// A failing message-store call: "Mapi Error: 8004010F.\r\n" followed by the object's error text
// and a line break when it has one.
class EMAPIError : public Exception {
 public:
  EMAPIError(const std::string& message, mapi::HRESULT result) : Exception(message), result_(result) {}
  mapi::HRESULT Result() const { return result_; }

 private:
  mapi::HRESULT result_;
};

// Returns when Res is not negative; otherwise raises EMAPIError with the error text of Obj (may be
// null), asked of the first of its interfaces that answers: session, profile administration,
// service administration, store, folder, message, table.
void CheckMAPIResult(mapi::HRESULT Res, const std::shared_ptr<mapi::IUnknown>& Obj = nullptr);

inline uint32_t PropTagID(uint32_t Tag) { return Tag >> 16; }
inline uint32_t PropTagType(uint32_t Tag) { return Tag & 0xFFFF; }

// Every row of a table for the columns given: QueryRows is repeated until it returns no row, as a
// table may return fewer rows than asked. The rows are not counted first: a count could read them
// all once more, and rows added meanwhile are read all the same.
mapi::SRowSet QueryAllRows(const std::shared_ptr<mapi::IMAPITable>& Table, const mapi::SPropTagArray& Columns);

// Readers of one returned value; a value of another type (PT_ERROR included) gives the empty result.
std::string PropValueToAnsi(const mapi::SPropValue& Value);
// Texts with one trailing CR LF removed.
std::string PropValueToWide(const mapi::SPropValue& Value);
// PT_ERROR (a value too large to return): the property read as a UTF-16 stream.
std::string ReadStringProp(const mapi::SPropValue& Value, const std::shared_ptr<mapi::IMAPIProp>& Prop,
                           uint32_t Tag);
// Multi-valued texts one line each; PT_MV_BINARY one line of entry-ID text each. Appends.
void PropValueToStrings(const mapi::SPropValue& Value, TStringList& List);
TDateTime PropValueToLocalTime(const mapi::SPropValue& Value);
TDateTime PropValueToUTCTime(const mapi::SPropValue& Value);
bool PropValueIsTrue(const mapi::SPropValue& Value);

// The whole property opened as a stream, appended to Stream; nothing when it cannot be opened.
void ReadPropStream(const std::shared_ptr<mapi::IMAPIProp>& Prop, uint32_t Tag, std::string& Stream);

// The tag of a named property of Prop's store, created when missing: MNID_STRING with Name when ID
// is negative, else MNID_ID. 0 when none results.
uint32_t GetNamedPropTag(const std::shared_ptr<mapi::IMAPIProp>& Prop, const mapi::GUID& PropSet, int ID,
                         const std::string& Name, uint32_t PropType);

// "0"-"9", "A"-"F", "a"-"f" give 0-15; anything else 0.
int HexDigitValue(char C);
// Upper-case hexadecimal, two digits a byte; "" for none.
std::string SBinaryToHex(const TSBinary& Bin);
std::string BytesToHex(std::span<const uint8_t> Bytes);
// Entry-ID text that carries a string: UTF-16 (low byte first) when the third and fourth digits
// are "00", else one byte per two digits.
std::string HexToAnsi(const std::string& Hex);
std::string HexToWide(const std::string& Hex);
// The file path at the end of a personal-folders store's entry ID: after the last two zero bytes
// that stand on a two-byte boundary counted from the end, before the terminating NUL.
std::string StoreEntryIDToFileName(const std::string& Hex);

// A batch of property changes to one object (a message, an attachment or a folder), written by
// one Save. A setter given an empty value deletes the property instead.
class TMAPIProps : public TObject {
 public:
  explicit TMAPIProps(std::shared_ptr<mapi::IMAPIProp> Prop);

  // Text: set when not '', deleted when ''.
  void SetProp(uint32_t Tag, const std::string& Value);
  void SetProp(uint32_t Tag, const char* Value) { SetProp(Tag, std::string(Value)); }
  // Text: set when it differs from Default, deleted when equal.
  void SetProp(uint32_t Tag, const std::string& Value, const std::string& Default);
  // Lines: multi-valued texts, or binaries from entry-ID text; deleted when there are none.
  void SetProp(uint32_t Tag, const TStringList& Value);
  void SetProp(uint32_t Tag, bool Value);
  void SetProp(uint32_t Tag, int Value);
  // PT_DOUBLE, or PT_SYSTIME from a local time; 0 deletes whatever the type.
  void SetProp(uint32_t Tag, double Value);
  void SetProp(uint32_t Tag, const void* Value, int Count);
  void SetProp(uint32_t Tag, const std::vector<int>& Values);
  // A UTC time without zone change; 0 deletes.
  void SetDateTimeProp(uint32_t Tag, TDateTime Value);
  void DeleteProp(uint32_t Tag);

  // SetProps, DeleteProps and SaveChanges(KEEP_OPEN_READWRITE), each only when needed; nothing
  // pending, no call at all. A tag both set and deleted ends up deleted.
  void Save();
  // The entry ID text of the object as it stands after the last Save: how a new message's ID is
  // learnt from its own save.
  const std::string& SavedEntryIDStr() const { return FSavedEntryIDStr; }

 private:
  mapi::SPropValue& NewPropValue(uint32_t Tag);

  std::shared_ptr<mapi::IMAPIProp> FProp;
  std::vector<mapi::SPropValue> FSetProps;
  std::vector<uint32_t> FDeleteProps;
  std::string FSavedEntryIDStr;
};

}  // namespace qb
