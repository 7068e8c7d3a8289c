#include "platform/mapi/prop_codec.h"

#include <cstring>

#include "platform/mapi/mapi_error.h"

namespace qb::mapi {

namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class BlobReader {
 public:
  explicit BlobReader(std::string_view bytes) : bytes_(bytes) {}
  uint32_t U32() {
    Need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::string_view Take(size_t n) {
    Need(n);
    std::string_view v = bytes_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  void End() const {
    if (pos_ != bytes_.size()) Corrupt();
  }

 private:
  void Need(size_t n) const {
    if (bytes_.size() - pos_ < n) Corrupt();
  }
  [[noreturn]] static void Corrupt() { Fail(MAPI_E_CORRUPT_STORE, "A multi-valued property is damaged"); }
  std::string_view bytes_;
  size_t pos_ = 0;
};

template <class Seq>
std::string EncodeSequence(const Seq& items) {
  std::string out;
  PutU32(out, static_cast<uint32_t>(items.size()));
  for (const auto& item : items) {
    PutU32(out, static_cast<uint32_t>(item.size()));
    out.append(reinterpret_cast<const char*>(item.data()), item.size());
  }
  return out;
}

template <class Item>
std::vector<Item> DecodeSequence(std::string_view bytes) {
  BlobReader reader(bytes);
  uint32_t count = reader.U32();
  std::vector<Item> items;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view part = reader.Take(reader.U32());
    items.emplace_back(part.begin(), part.end());
  }
  reader.End();
  return items;
}

std::string_view AsBytes(const Binary& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

void BindValue(Statement& stmt, int index, const SPropValue& v) {
  switch (PROP_TYPE(v.ulPropTag)) {
    case PT_I2: stmt.Bind(index, static_cast<int64_t>(std::get<int16_t>(v.Value))); break;
    case PT_LONG: stmt.Bind(index, static_cast<int64_t>(std::get<int32_t>(v.Value))); break;
    case PT_BOOLEAN: stmt.Bind(index, static_cast<int64_t>(std::get<bool>(v.Value) ? 1 : 0)); break;
    case PT_SYSTIME: stmt.Bind(index, static_cast<int64_t>(std::get<FILETIME>(v.Value).ticks)); break;
    case PT_DOUBLE: stmt.Bind(index, std::get<double>(v.Value)); break;
    case PT_STRING8:
    case PT_UNICODE: stmt.BindTextInPlace(index, std::get<std::string>(v.Value)); break;
    case PT_BINARY: stmt.BindBlobInPlace(index, AsBytes(std::get<Binary>(v.Value))); break;
    case PT_MV_LONG: {
      std::string out;
      const auto& items = std::get<std::vector<int32_t>>(v.Value);
      PutU32(out, static_cast<uint32_t>(items.size()));
      for (int32_t item : items) PutU32(out, static_cast<uint32_t>(item));
      stmt.BindBlob(index, out);
      break;
    }
    case PT_MV_STRING8:
    case PT_MV_UNICODE: stmt.BindBlob(index, EncodeSequence(std::get<std::vector<std::string>>(v.Value))); break;
    case PT_MV_BINARY: stmt.BindBlob(index, EncodeSequence(std::get<std::vector<Binary>>(v.Value))); break;
    default: Fail(MAPI_E_INVALID_TYPE, "A property of this type cannot be stored");
  }
}

SPropValue ReadStoredValue(const Statement& stmt, int typeCol, int valueCol, ULONG propId) {
  ULONG type = static_cast<ULONG>(stmt.Int(typeCol));
  SPropValue v{PROP_TAG(type, propId), {}};
  switch (type) {
    case PT_I2: v.Value = static_cast<int16_t>(stmt.Int(valueCol)); break;
    case PT_LONG: v.Value = static_cast<int32_t>(stmt.Int(valueCol)); break;
    case PT_BOOLEAN: v.Value = stmt.Int(valueCol) != 0; break;
    case PT_SYSTIME: v.Value = FILETIME{static_cast<uint64_t>(stmt.Int(valueCol))}; break;
    case PT_DOUBLE: v.Value = stmt.Real(valueCol); break;
    case PT_STRING8:
    case PT_UNICODE: v.Value = stmt.Bytes(valueCol); break;
    case PT_BINARY: {
      std::string_view b = stmt.BytesView(valueCol);
      v.Value = Binary(b.begin(), b.end());
      break;
    }
    case PT_MV_LONG: {
      BlobReader reader(stmt.BytesView(valueCol));
      uint32_t count = reader.U32();
      std::vector<int32_t> items;
      for (uint32_t i = 0; i < count; ++i) items.push_back(static_cast<int32_t>(reader.U32()));
      reader.End();
      v.Value = std::move(items);
      break;
    }
    case PT_MV_STRING8:
    case PT_MV_UNICODE: v.Value = DecodeSequence<std::string>(stmt.BytesView(valueCol)); break;
    case PT_MV_BINARY: v.Value = DecodeSequence<Binary>(stmt.BytesView(valueCol)); break;
    default: Fail(MAPI_E_CORRUPT_STORE, "A property has an unknown type");
  }
  return v;
}

HRESULT ValueProblem(const SPropValue& v, bool computed) {
  ULONG type = PROP_TYPE(v.ulPropTag);
  if (PROP_ID(v.ulPropTag) == 0 || type == PT_ERROR || type == PT_UNSPECIFIED) return MAPI_E_INVALID_PARAMETER;
  if (!ValueMatchesType(v)) return MAPI_E_BAD_VALUE;
  if (computed) return MAPI_E_COMPUTED;
  return S_OK;
}

size_t ValueBytes(const PropValue& value) {
  if (auto s = std::get_if<std::string>(&value)) return s->size();
  if (auto b = std::get_if<Binary>(&value)) return b->size();
  return 0;
}

namespace {

// The type a reader gets for wantedTag from a value stored as have; PT_ERROR when it does not fit.
HRESULT Fit(ULONG have, ULONG want, size_t bytes, bool limitLarge) {
  bool fits = want == PT_UNSPECIFIED || want == have || (IsStringType(want) && IsStringType(have)) ||
              ((want & MV_FLAG) && (have & MV_FLAG) && IsStringType(want & ~MV_FLAG) && IsStringType(have & ~MV_FLAG));
  if (!fits) return MAPI_E_NOT_FOUND;
  if (limitLarge && bytes > kLargeValueBytes) return MAPI_E_NOT_ENOUGH_MEMORY;
  return S_OK;
}

}  // namespace

SPropValue ValueForTag(std::optional<SPropValue>&& stored, ULONG wantedTag, bool limitLarge) {
  if (!stored) return SPropValue::Error(wantedTag, MAPI_E_NOT_FOUND);
  if (stored->ulPropTag == wantedTag && !limitLarge) return std::move(*stored);  // nothing to fit
  ULONG want = PROP_TYPE(wantedTag);
  HRESULT fit = Fit(PROP_TYPE(stored->ulPropTag), want, ValueBytes(stored->Value), limitLarge);
  if (fit != S_OK) return SPropValue::Error(wantedTag, fit);
  SPropValue v = std::move(*stored);
  if (want != PT_UNSPECIFIED) v.ulPropTag = wantedTag;
  return v;
}

SPropValue ValueForTag(const SPropValue* stored, ULONG wantedTag, bool limitLarge) {
  if (!stored) return SPropValue::Error(wantedTag, MAPI_E_NOT_FOUND);
  HRESULT fit = Fit(PROP_TYPE(stored->ulPropTag), PROP_TYPE(wantedTag), ValueBytes(stored->Value), limitLarge);
  if (fit != S_OK) return SPropValue::Error(wantedTag, fit);
  return ValueForTag(std::optional<SPropValue>(*stored), wantedTag, false);
}

}  // namespace qb::mapi
