#pragma once

#include <string_view>

namespace nemra::identity {

/// Product name: the program's name and its window class, which the desktop
/// entry's StartupWMClass matches.
inline constexpr std::string_view kProductName = "lab-nemra-ezcad2";
/// What people read: the window's title and its dialogs' titles.
inline constexpr std::string_view kWindowTitle = "Lab Nemra · EZCAD2";
inline constexpr std::string_view kVersion = "0.1.0";
/// Names the web view's data folder; must never change, or saved records vanish.
inline constexpr std::string_view kIdentifier = "vav.ozudivid.aviva2";
inline constexpr std::string_view kCompany = "doduzide";

/// The internal origin: a custom scheme with the host "localhost". Fixed for
/// good, because the Record store is kept per origin.
inline constexpr std::string_view kScheme = "nemra";
inline constexpr std::string_view kHost = "localhost";
inline constexpr std::string_view kStartUrl = "nemra://localhost/index.html";

inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 600;

}  // namespace nemra::identity
