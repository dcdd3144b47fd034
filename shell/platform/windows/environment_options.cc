/*
 * Implements by hand the two COM objects the WebView2 environment is created with: a custom scheme
 * registration, and the environment options that carry it together with the language and the
 * target runtime version. Both objects count references through RefCounted and start at one, so
 * make_environment_options adopts them without an extra AddRef. String getters hand out
 * CoTaskMemAlloc copies through co_string. The setters that would widen what pages can reach,
 * allowed origins and browser arguments, answer E_ACCESSDENIED.
 */
#include "environment_options.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace nemra::windows {
namespace {

// A copy the runtime frees with CoTaskMemFree, as the COM rules for [out]
// strings say.
HRESULT co_string(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // Counts the terminating NUL too, so the copy ends in one: L"ab" takes (2 + 1) * 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// The reference count shared by both COM classes. Self lets release delete through the most
// derived type, since the count lives in a private base.
template <typename Self>
class RefCounted {
 protected:
  ULONG add_ref() { return ++references_; }
  ULONG release(Self* self) {
    const ULONG left = --references_;
    if (left == 0) delete self;
    return left;
  }

 private:
  // Starts at 1 for the creator's reference, which adopt takes over. It is atomic so that AddRef
  // and Release may come from any thread.
  std::atomic<ULONG> references_{1};
};

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration,
                                 RefCounted<SchemeRegistration> {
 public:
  explicit SchemeRegistration(std::wstring name) : name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // Only IUnknown and the registration interface are answered. Each success adds a reference
    // that the caller must release.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2CustomSchemeRegistration)) {
      *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(this); }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return co_string(name_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return get(secure_, value); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override { return put(secure_, value); }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return get(authority_, value); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override { return put(authority_, value); }
  // No other origin may reach the scheme: the pages are ours alone.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  // Any list is refused, so the empty list above stays the only answer.
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_ACCESSDENIED; }

 private:
  static HRESULT get(BOOL field, BOOL* value) {
    if (!value) return E_POINTER;
    *value = field;
    return S_OK;
  }
  static HRESULT put(BOOL& field, BOOL value) {
    field = value;
    return S_OK;
  }

  std::wstring name_;
  // Both default to TRUE and change only through the put_ methods.
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 RefCounted<EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring language, std::wstring target_version, ComPtr<SchemeRegistration> scheme)
      : language_(std::move(language)), target_version_(std::move(target_version)) {
    schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>(scheme.get()));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown is answered with the first interface's pointer, so every query for it yields the
    // same address, as COM identity requires. The explicit casts are needed because both bases
    // derive from IUnknown.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(this); }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return co_string(L"", value); }
  // Browser arguments could switch the engine's safeguards off; none are taken.
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return co_string(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_string(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  // The value is ignored; get_ always answers FALSE.
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** out) override {
    // The caller receives an array that it frees with CoTaskMemFree, plus one added reference per
    // element that it must release.
    if (!count || !out) return E_POINTER;
    *out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*) * schemes_.size()));
    if (!*out) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      (*out)[i] = schemes_[i].get();
      (*out)[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                         ICoreWebView2CustomSchemeRegistration** list) override {
    // Replaces the whole list, which drops every earlier registration, including the one the
    // constructor added.
    schemes_.clear();
    for (UINT32 i = 0; i < count; ++i) schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>(list[i]));
    return S_OK;
  }

 private:
  std::wstring language_;
  std::wstring target_version_;
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& scheme,
                                                                 const std::wstring& language,
                                                                 const std::wstring& target_version) {
  auto registration = ComPtr<SchemeRegistration>::adopt(new SchemeRegistration(scheme));
  // SchemeRegistration and EnvironmentOptions are both created with a count of 1, which adopt
  // takes over instead of adding another.
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(language, target_version, registration));
}

}  // namespace nemra::windows
