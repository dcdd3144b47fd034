#pragma once

// WebView2 reports every event and completion through a small COM
// interface with one Invoke method. This makes one from a function, with
// the reference counting COM asks for (WRL's Callback, which mingw-w64
// does not have).

#include <objbase.h>

#include <atomic>
#include <functional>
#include <utility>

#include "com_ptr.h"

namespace nemra::windows {

template <typename Interface, typename Invoke>
class ComHandler;

template <typename Interface, typename... Args>
class ComHandler<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
 public:
  ComHandler(const IID& iid, std::function<HRESULT(Args...)> invoke) : iid_(iid), invoke_(std::move(invoke)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    // An exception must never cross into the runtime.
    try {
      return invoke_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  const IID iid_;
  std::function<HRESULT(Args...)> invoke_;
  std::atomic<ULONG> references_{1};
};

/// A handler of interface `Interface` (whose id is `iid`) that calls `invoke`.
template <typename Interface, typename Function>
ComPtr<Interface> make_handler(const IID& iid, Function invoke) {
  using Handler = ComHandler<Interface, decltype(&Interface::Invoke)>;
  return ComPtr<Interface>::adopt(new Handler(iid, std::move(invoke)));
}

}  // namespace nemra::windows
