/*
 * Supplies the words the host shows, in Spanish or English. Two constant HostTexts tables hold the
 * buttons and titles, and separate builders produce the download and folder notices and the
 * message shown when the engine is absent. Two rules pick the language: one from a page's lang
 * tag, one from the desktop's. Failure notices append a technical detail through with_detail.
 */
#include "host_texts.h"

namespace nemra {
namespace {

// The values follow HostTexts' member order: ok, cancel, choose_title, choose_accept,
// choose_filter, open_folder, close_notice.
constexpr HostTexts kSpanish = {
    "Aceptar", "Cancelar", "Elegir respaldo…", "Abrir", "Respaldo JSON", "Abrir carpeta", "Cerrar aviso",
};

constexpr HostTexts kEnglish = {
    "OK", "Cancel", "Choose backup…", "Open", "JSON backup", "Open folder", "Close notice",
};

std::string with_detail(std::string text, std::string_view code, std::string_view detail) {
  // Example: text "X." with code "DOWNLOAD" and detail "disk full" gives "X. [DOWNLOAD: disk
  // full]"; an empty detail leaves the text unchanged.
  if (detail.empty()) return text;
  text += " [";
  text += code;
  text += ": ";
  text += detail;
  text += "]";
  return text;
}

}  // namespace

PageLanguage language_of_tag(std::string_view tag) {
  // The comparison is exact, so "en-US" or "EN" also count as Spanish.
  return tag == "en" ? PageLanguage::kEnglish : PageLanguage::kSpanish;
}

const HostTexts& host_texts(PageLanguage language) {
  return language == PageLanguage::kEnglish ? kEnglish : kSpanish;
}

std::string download_saved_text(PageLanguage language, std::string_view name, std::string_view folder) {
  std::string text;
  if (language == PageLanguage::kEnglish) {
    text = "Download saved as “";
    text += name;
    text += "” in the folder ";
  } else {
    text = "Descarga guardada como «";
    text += name;
    text += "» en la carpeta ";
  }
  text += folder;
  return text + ".";
}

std::string download_failed_text(PageLanguage language, std::string_view name, std::string_view folder,
                                  std::string_view detail) {
  std::string text;
  if (language == PageLanguage::kEnglish) {
    text = "The download “";
    text += name;
    text += "” could not be saved in the folder ";
  } else {
    text = "No se pudo guardar la descarga «";
    text += name;
    text += "» en la carpeta ";
  }
  text += folder;
  return with_detail(text + ".", "DOWNLOAD", detail);
}

std::string folder_failed_text(PageLanguage language, std::string_view folder, std::string_view detail) {
  std::string text = language == PageLanguage::kEnglish ? "Could not open the folder " : "No se pudo abrir la carpeta ";
  text += folder;
  return with_detail(text + ".", "OPEN_FOLDER", detail);
}

}  // namespace nemra

namespace nemra {

PageLanguage desktop_language(std::string_view tag) {
  // Matches "es" in either case, alone or followed by "-" or "_": "es", "ES_mx" and "es-MX" are
  // Spanish, while "est" and "e" are English.
  const bool spanish = tag.size() >= 2 && (tag[0] == 'e' || tag[0] == 'E') && (tag[1] == 's' || tag[1] == 'S') &&
                       (tag.size() == 2 || tag[2] == '-' || tag[2] == '_');
  return spanish ? PageLanguage::kSpanish : PageLanguage::kEnglish;
}

std::string webview2_missing_text(PageLanguage language, std::string_view detail) {
  std::string text = language == PageLanguage::kEnglish
                         ? "Could not find the WebView2 Runtime.\n\nMake sure Microsoft Edge WebView2 Runtime is "
                           "installed, or download it (the \"Evergreen\" runtime) from Microsoft's page "
                         : "No se encontró el WebView2 Runtime.\n\nAsegúrese de que Microsoft Edge WebView2 Runtime "
                           "esté instalado, o descárguelo (el runtime «Evergreen») de la página de Microsoft ";
  text += kWebView2RuntimePage;
  text += language == PageLanguage::kEnglish ? ". Lab Nemra · EZCAD2 downloads nothing by itself."
                                             : ". Lab Nemra · EZCAD2 no descarga nada por sí mismo.";
  // Here the detail goes after an empty line, whereas the notices keep it on the same line as
  // their text.
  if (!detail.empty()) {
    text += "\n\n[WEBVIEW2: ";
    text += detail;
    text += "]";
  }
  return text;
}

}  // namespace nemra
