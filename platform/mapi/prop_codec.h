#pragma once
// Property values as the store file keeps them, and as a reader asks for them.
//
// A property row holds its type and one SQLite value: PT_I2, PT_LONG, PT_BOOLEAN and PT_SYSTIME
// as INTEGER, PT_DOUBLE as REAL, PT_STRING8 and PT_UNICODE as TEXT (UTF-8), PT_BINARY as BLOB,
// and the multi-valued kinds as a BLOB:
//   count (uint32 LE), then per element: PT_MV_LONG int32 LE; the others length (uint32 LE) + bytes.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mapi/mapi_types.h"
#include "platform/mapi/sqlite_db.h"

namespace qb::mapi {

// The properties of one object by property ID, each with the tag it was stored under.
using PropBag = std::map<ULONG, SPropValue>;

// Values larger than this come back from GetProps as PT_ERROR MAPI_E_NOT_ENOUGH_MEMORY; the
// reader then opens the property as a stream.
constexpr size_t kLargeValueBytes = 32 * 1024;

// A text or binary value is bound in place: it must stay as it is until stmt ends.
void BindValue(Statement& stmt, int index, const SPropValue& value);
// The value of a row's type and value columns, tagged with propId; MapiError on malformed data.
SPropValue ReadStoredValue(const Statement& stmt, int typeCol, int valueCol, ULONG propId);

// What a reader gets for wantedTag from a stored value (null: the object lacks it): the value
// itself, a text converted between PT_STRING8 and PT_UNICODE, or PT_ERROR MAPI_E_NOT_FOUND.
SPropValue ValueForTag(const SPropValue* stored, ULONG wantedTag, bool limitLarge);
// The same for a value the caller no longer needs (moved, not copied).
SPropValue ValueForTag(std::optional<SPropValue>&& stored, ULONG wantedTag, bool limitLarge);

// Why SetProps refuses a value (S_OK: it does not): no ID, a type it cannot store, a value that
// does not fit its type, or a property the object computes.
HRESULT ValueProblem(const SPropValue& value, bool computed);

// The size of a value's bytes (texts, binaries), for the large-value rule.
size_t ValueBytes(const PropValue& value);

}  // namespace qb::mapi
