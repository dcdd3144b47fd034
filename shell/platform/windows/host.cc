// The WebView2 host's entry: one instance, the data folder, the Record
// store, the runtime, then the window. The store is opened before the
// runtime is looked for, so a start on a computer without the runtime
// already shows whether the data folder can be used.

#include <windows.h>

#include <knownfolders.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "com_ptr.h"
#include "data_folder.h"
#include "host_context.h"
#include "platform/host.h"
#include "program_folder.h"
#include "record_store.h"
#include "runtime_missing.h"
#include "single_instance.h"
#include "store_calls.h"
#include "utf8_path.h"
#include "webview2_loader.h"
#include "wide_text.h"
#include "window_host.h"

namespace nemra::platform {
namespace {

using namespace nemra::windows;

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_s(&parts, &now);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// The engine's languages, in the user's order ("es-MX", "en-US"): the
// first one the engine takes for its own words and Accept-Language.
std::wstring preferred_language() {
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
  std::wstring names(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
  return names.c_str();  // the first of the list (each ends with a NUL)
}

}  // namespace

int run_app(const HostConfig& config) {
  try {
    ComApartment com;
    if (!com.ok()) return 1;
    const std::wstring identifier = wide(config.identifier);
    SingleInstance instance(identifier.c_str());
    if (instance.taken_by_another()) {
      bring_first_window_forward(wide(config.program_name).c_str());
      return 0;
    }

    const auto local_app_data = known_folder(FOLDERID_LocalAppData);
    const auto folder = windows_data_folder(local_app_data ? utf8(*local_app_data) : std::string(),
                                            utf8(environment_value(L"USERPROFILE")), config.identifier);
    StoreHost store_host;
    std::unique_ptr<RecordStore> store;
    if (folder) {
      std::error_code ignored;  // the store reports a folder it cannot use
      std::filesystem::create_directories(path_from_utf8(*folder), ignored);
      store = RecordStore::open(path_from_utf8(record_store_file(*folder)), utc_stamp(), store_host.report);
      store_host.store = store.get();
      store_host.folder = *folder;
    } else {
      store_host.report.state = OpenState::kUnavailable;
      store_host.report.error = {StoreFault::kUnavailable, "no LocalAppData folder"};
    }

    WebView2Loader loader;
    std::string missing;
    if (loader.runtime_version(missing).empty()) {
      show_runtime_missing(missing);
      return 1;
    }

    HostContext context;
    context.config = &config;
    context.scheme = config.scheme;
    context.host = config.host;
    context.title = wide(config.title);
    context.language = language_of_tag("");
    const std::wstring user_data = folder ? wide(*folder) + L"\\WebView2" : std::wstring();
    const int status = run_window(context, loader, user_data, preferred_language(), store_host);
    if (store) store->checkpoint();
    return status;
  } catch (...) {
    return 1;
  }
}

}  // namespace nemra::platform
