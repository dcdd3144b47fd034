/*
 * Converts between UTF-8 and UTF-16 with the Windows conversion calls, each in two passes: the
 * first measures the output, the second fills a buffer of exactly that size. Empty input returns
 * at once, because a zero length would make the measuring call fail.
 */
#include "wide_text.h"

#include <windows.h>

namespace nemra::windows {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  // Lengths are passed explicitly, so the input need not end in a null and no terminating null
  // lands in the output.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

namespace {
std::optional<std::string> to_utf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int size =
      WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  // Under WC_ERR_INVALID_CHARS, an unpaired surrogate makes the measuring call return 0, which
  // becomes nullopt.
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}
}  // namespace

// Without the flag, a failed conversion still gives an empty string rather than nothing.
std::string utf8(std::wstring_view text) { return to_utf8(text, 0).value_or(std::string()); }

std::optional<std::string> strict_utf8(std::wstring_view text) { return to_utf8(text, WC_ERR_INVALID_CHARS); }

}  // namespace nemra::windows
