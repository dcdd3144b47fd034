#pragma once

// RAII for COM: one reference held and released, and the strings and
// memory COM hands out with CoTaskMemAlloc. mingw-w64 has no WRL, so the
// host keeps its own small forms of both.

#include <objbase.h>

#include <utility>

namespace nemra::windows {

/// Holds one reference to a COM object and releases it.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  /// Takes a new reference of its own to `object`.
  explicit ComPtr(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { reset(); }

  /// Takes over a reference the caller already owns (a `new` object's first).
  static ComPtr adopt(T* object) {
    ComPtr held;
    held.object_ = object;
    return held;
  }

  void reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  /// For an out parameter: releases what is held first.
  T** put() {
    reset();
    return &object_;
  }

  /// The same object under another interface, or empty.
  template <typename U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> other;
    if (object_) object_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* object_ = nullptr;
};

/// A string COM allocated for the caller (CoTaskMemAlloc), freed on scope exit.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(text_); }
  wchar_t** put() {
    CoTaskMemFree(text_);
    text_ = nullptr;
    return &text_;
  }
  const wchar_t* get() const { return text_ ? text_ : L""; }
  bool empty() const { return !text_ || !*text_; }

 private:
  wchar_t* text_ = nullptr;
};

/// Initialises COM on this thread for its life (single-threaded apartment,
/// which WebView2 asks of its thread).
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  bool ok() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

}  // namespace nemra::windows
