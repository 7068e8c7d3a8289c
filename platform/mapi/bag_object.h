#pragma once
// The property methods of a transacted object (a message or an attachment): reads and writes go
// to its pending properties, and only its SaveChanges (the derived class's) makes them durable.

#include <algorithm>
#include <memory>
#include <span>

#include "platform/mapi/mapi_error.h"
#include "platform/mapi/named_props.h"
#include "platform/mapi/prop_stream.h"
#include "platform/mapi/store_file.h"

namespace qb::mapi {

template <class Interface>
class BagObject : public Interface {
 public:
  HRESULT GetLastError(HRESULT hResult, ULONG, std::optional<MAPIERROR>& error) override {
    return errors_.GetLastError(hResult, error);
  }

  HRESULT GetProps(const SPropTagArray* tags, ULONG, std::vector<SPropValue>& values) override {
    return errors_.Guard([&] {
      std::lock_guard lock(file_->mutex);
      FlushStreams();
      SPropTagArray wanted = tags ? *tags : PropList();
      values.clear();
      HRESULT result = S_OK;
      for (ULONG tag : wanted) {
        std::optional<SPropValue> computed = Computed(PROP_ID(tag));
        const SPropValue* have = nullptr;
        if (computed) {
          have = &*computed;
        } else if (auto it = state_->bag.find(PROP_ID(tag)); it != state_->bag.end()) {
          have = &it->second;
        }
        values.push_back(ValueForTag(have, tags ? tag : (have ? have->ulPropTag : tag), true));
        if (PROP_TYPE(values.back().ulPropTag) == PT_ERROR) result = MAPI_W_ERRORS_RETURNED;
      }
      return result;
    });
  }

  HRESULT GetPropList(ULONG, SPropTagArray& tags) override {
    return errors_.Guard([&] {
      std::lock_guard lock(file_->mutex);
      FlushStreams();
      tags = PropList();
      return S_OK;
    });
  }

  HRESULT OpenProperty(ULONG tag, const GUID& iid, ULONG, ULONG flags, std::shared_ptr<IUnknown>& out) override {
    return errors_.Guard([&] {
      std::lock_guard lock(file_->mutex);
      if (!(iid == IID_IStream)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "Only streams are offered");
      ULONG type = PROP_TYPE(tag);
      if (type != PT_BINARY && !IsStringType(type)) Fail(MAPI_E_NO_SUPPORT, "This property cannot be a stream");
      std::string bytes;
      if (!(flags & MAPI_CREATE)) {
        FlushStreams();
        auto it = state_->bag.find(PROP_ID(tag));
        SPropValue value = ValueForTag(it == state_->bag.end() ? nullptr : &it->second, tag, false);
        if (PROP_TYPE(value.ulPropTag) == PT_ERROR) Fail(MAPI_E_NOT_FOUND, "The property does not exist");
        bytes = StreamBytesOf(value);
      }
      bool writable = (flags & (MAPI_MODIFY | MAPI_CREATE)) != 0;
      auto stream = std::make_shared<PropStream>(file_, state_, tag, std::move(bytes), writable);
      if (flags & MAPI_CREATE) {
        // The old value is discarded at once, as an empty stream.
        ULONG cb = 0;
        stream->Write("", 0, cb);
      }
      state_->streams.push_back(stream);
      out = stream;
      return S_OK;
    });
  }

  HRESULT SetProps(const std::vector<SPropValue>& values, SPropProblemArray* problems) override {
    return errors_.Guard([&] {
      std::lock_guard lock(file_->mutex);
      FlushStreams();
      SPropProblemArray found;
      for (size_t i = 0; i < values.size(); ++i) {
        const SPropValue& v = values[i];
        ULONG id = PROP_ID(v.ulPropTag);
        HRESULT problem = ValueProblem(v, IsComputed(id));
        if (problem != S_OK) {
          found.push_back({static_cast<ULONG>(i), v.ulPropTag, problem});
          continue;
        }
        state_->bag[id] = v;
        state_->changed.insert(id);
        state_->deleted.erase(id);
      }
      if (problems) *problems = std::move(found);
      return S_OK;
    });
  }

  HRESULT DeleteProps(const SPropTagArray& tags, SPropProblemArray* problems) override {
    return errors_.Guard([&] {
      std::lock_guard lock(file_->mutex);
      FlushStreams();
      SPropProblemArray found;
      for (size_t i = 0; i < tags.size(); ++i) {
        ULONG id = PROP_ID(tags[i]);
        if (IsComputed(id)) {
          found.push_back({static_cast<ULONG>(i), tags[i], MAPI_E_COMPUTED});
          continue;
        }
        state_->bag.erase(id);
        state_->changed.erase(id);
        state_->deleted.insert(id);
      }
      if (problems) *problems = std::move(found);
      return S_OK;
    });
  }

  HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>& names, ULONG flags, SPropTagArray& tags) override {
    return errors_.Guard([&] { return IdsFromNames(*file_, names, flags, tags); });
  }

  HRESULT GetNamesFromIDs(const SPropTagArray& tags, ULONG,
                          std::vector<std::optional<MAPINAMEID>>& names) override {
    return errors_.Guard([&] { return NamesFromIds(*file_, tags, names); });
  }

 protected:
  BagObject(std::shared_ptr<StoreFile> file, PropBag bag)
      : file_(std::move(file)), state_(std::make_shared<BagState>()) {
    state_->bag = std::move(bag);
  }

  // The object's computed properties: their IDs, and a value of one (nullopt: none now).
  virtual std::span<const ULONG> ComputedIds() const = 0;
  virtual std::optional<SPropValue> Computed(ULONG propId) = 0;

  bool IsComputed(ULONG id) const {
    auto ids = ComputedIds();
    return std::ranges::find(ids, id) != ids.end();
  }

  SPropTagArray PropList() {
    SPropTagArray tags;
    for (ULONG id : ComputedIds()) {
      if (auto v = Computed(id)) tags.push_back(v->ulPropTag);
    }
    for (const auto& [id, value] : state_->bag) tags.push_back(value.ulPropTag);
    return tags;
  }

  void FlushStreams() {
    for (auto& weak : state_->streams) {
      if (auto stream = weak.lock()) stream->Flush();
    }
    std::erase_if(state_->streams, [](const auto& weak) { return weak.expired(); });
  }

  std::shared_ptr<StoreFile> file_;
  std::shared_ptr<BagState> state_;
  ErrorRecorder errors_;
};

}  // namespace qb::mapi
