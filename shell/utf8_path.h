#pragma once

// Paths cross the program as UTF-8 text and become the system's own form
// only here: the same bytes on Linux, UTF-16 on Windows. On Windows a
// narrow string is not UTF-8 to std::filesystem::path (Microsoft's library
// reads the ANSI code page, mingw's takes each byte for a character), and
// path::string() does not give UTF-8 back everywhere either.

#include <filesystem>
#include <string>
#include <string_view>

namespace nemra {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace nemra
