#pragma once
// TComPtr: holds one reference to a COM interface and releases it when it goes.

#include <utility>

#include "platform/addin_host/com.h"

namespace qb::com {

template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  // Takes over a reference the caller holds.
  explicit TComPtr(T* p) : p_(p) {}
  TComPtr(const TComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  TComPtr(TComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TComPtr& operator=(TComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~TComPtr() { Reset(); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // The slot a call fills with a new reference (CreateInstance, QueryInterface).
  void** Put() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

  // The object's interface of that id; empty when it has none.
  template <typename U>
  TComPtr<U> As(const IID& riid) const {
    TComPtr<U> other;
    if (p_) p_->QueryInterface(riid, other.Put());
    return other;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace qb::com
