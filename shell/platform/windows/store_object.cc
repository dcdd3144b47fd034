/*
 * Exposes the Record store to the page as a late-bound COM object. GetIDsOfNames maps a name in
 * kStoreMethods to a DISPID, and Invoke turns the BSTR arguments into UTF-8 strings in call order,
 * passes them to call_store, and returns its JSON text as a BSTR. The object holds only a
 * reference to the host and deletes itself when its last COM reference is released.
 */
#include "store_object.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "wide_text.h"

namespace nemra::windows {
namespace {

// DISPIDs start at 1, so the name at index m of kStoreMethods gets m + 1; for example, index 2
// becomes DISPID 3, and Invoke subtracts 1 again to index the table.
constexpr DISPID kFirstMethod = 1;

class StoreObject final : public IDispatch {
 public:
  explicit StoreObject(StoreHost& host) : host_(host) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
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

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      const std::string name = utf8(names[i] ? names[i] : L"");
      // Only the method name itself (i == 0) is looked up: no named arguments.
      for (std::size_t m = 0; i == 0 && m < std::size(kStoreMethods); ++m) {
        // Names are compared as exact UTF-8 bytes, so the match is case-sensitive.
        if (kStoreMethods[m] == name) ids[i] = kFirstMethod + static_cast<DISPID>(m);
      }
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // An id outside 1 to the table's size is refused before the table is indexed; this includes
    // DISPID_UNKNOWN, which is -1.
    if (id < kFirstMethod || id >= kFirstMethod + static_cast<DISPID>(std::size(kStoreMethods))) {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    std::vector<std::string> args;
    const UINT count = params ? params->cArgs : 0;
    // DISPPARAMS holds the arguments last first.
    for (UINT i = count; i-- > 0;) {
      const VARIANT& arg = params->rgvarg[i];
      std::optional<std::string> text;
      // A null BSTR counts as empty text, since SysStringLen gives 0 for it; the length-based view
      // keeps any embedded nulls.
      if (arg.vt == VT_BSTR) text = strict_utf8(std::wstring_view(arg.bstrVal ? arg.bstrVal : L"", SysStringLen(arg.bstrVal)));
      // Anything but well-formed text reaches call_store as text that is
      // not UTF-8, which it refuses before the store is touched.
      args.push_back(text ? std::move(*text) : std::string("\xff"));
    }
    std::string answer;
    try {
      answer = call_store(host_, kStoreMethods[id - kFirstMethod], args);
    } catch (...) {
      // Any exception from call_store is reported as out of memory, so no exception crosses the
      // COM boundary.
      return E_OUTOFMEMORY;
    }
    if (result) {
      VariantInit(result);
      const std::wstring text = wide(answer);
      result->vt = VT_BSTR;
      // The copy takes exactly text.size() UTF-16 units, so an empty answer becomes an empty BSTR
      // rather than a null one.
      result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!result->bstrVal) return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  StoreHost& host_;
  // Starts at 1 for the one reference that make_store_object adopts, so no extra AddRef is needed.
  std::atomic<ULONG> references_{1};
};

}  // namespace

ComPtr<IDispatch> make_store_object(StoreHost& host) {
  return ComPtr<IDispatch>::adopt(new StoreObject(host));
}

}  // namespace nemra::windows
