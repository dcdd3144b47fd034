#include "runtime_missing.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "host_texts.h"
#include "program_folder.h"
#include "wide_text.h"

namespace nemra::windows {
namespace {

std::string desktop_language_tag() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return {};
  }
  return utf8(name);
}

void write_for_test(const std::string& title, const std::string& text) {
  const std::wstring file = environment_value(L"NEMRA_TEST_MESSAGE_FILE");
  if (file.empty()) return;
  FILE* out = _wfopen(file.c_str(), L"wb");
  if (!out) return;
  std::fprintf(out, "%s\n%s\n", title.c_str(), text.c_str());
  std::fclose(out);
}

}  // namespace

void show_runtime_missing(std::string_view detail) {
  const std::string text = webview2_missing_text(desktop_language(desktop_language_tag()), detail);
  write_for_test(kEngineMissingTitle, text);
  MessageBoxW(nullptr, wide(text).c_str(), wide(kEngineMissingTitle).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace nemra::windows
