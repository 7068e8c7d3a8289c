#include "platform/mapi/prop_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/mapi/store_file.h"
#include "platform/rtl/text.h"

namespace qb::mapi {

namespace {
constexpr HRESULT STG_E_ACCESSDENIED = MakeResult(0x80030005);
}

std::string StreamBytesOf(const SPropValue& value) {
  if (auto b = std::get_if<Binary>(&value.Value)) return std::string(b->begin(), b->end());
  if (auto s = std::get_if<std::string>(&value.Value)) {
    return PROP_TYPE(value.ulPropTag) == PT_UNICODE ? Utf8ToUtf16LeBytes(*s) : *s;
  }
  return {};
}

PropStream::PropStream(std::shared_ptr<StoreFile> file, std::weak_ptr<BagState> state, ULONG tag,
                       std::string bytes, bool writable)
    : file_(std::move(file)), state_(std::move(state)), tag_(tag), bytes_(std::move(bytes)), writable_(writable) {}

PropStream::~PropStream() {
  try {
    std::lock_guard lock(file_->mutex);
    Flush();
  } catch (...) {
  }
}

HRESULT PropStream::Read(void* pv, ULONG cb, ULONG& cbRead) {
  size_t n = std::min<size_t>(cb, bytes_.size() - std::min(position_, bytes_.size()));
  if (n) std::memcpy(pv, bytes_.data() + position_, n);
  position_ += n;
  cbRead = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT PropStream::Write(const void* pv, ULONG cb, ULONG& cbWritten) {
  cbWritten = 0;
  if (!writable_) return STG_E_ACCESSDENIED;
  if (bytes_.size() < position_ + cb) bytes_.resize(position_ + cb);
  if (cb) std::memcpy(bytes_.data() + position_, pv, cb);
  position_ += cb;
  cbWritten = cb;
  dirty_ = true;
  return S_OK;
}

HRESULT PropStream::Commit(ULONG) {
  std::lock_guard lock(file_->mutex);
  Flush();
  return S_OK;
}

HRESULT PropStream::Size(uint64_t& size) {
  size = bytes_.size();
  return S_OK;
}

void PropStream::Flush() {
  auto state = state_.lock();
  if (!dirty_ || !state) return;
  SPropValue value{tag_, {}};
  switch (PROP_TYPE(tag_)) {
    case PT_UNICODE: value.Value = Utf16BytesToUtf8(bytes_, false); break;
    case PT_STRING8: value.Value = bytes_; break;
    default: value.Value = Binary(bytes_.begin(), bytes_.end()); break;
  }
  ULONG id = PROP_ID(tag_);
  state->bag[id] = std::move(value);
  state->changed.insert(id);
  state->deleted.erase(id);
  dirty_ = false;
}

}  // namespace qb::mapi
