/*
 * Gives the host's fixed words and its download notice sentences in the page's language. English
 * is chosen only by the exact tag "en"; every other value, the empty one included, falls to
 * Spanish. The failure sentences pass through with_detail, which appends the technical reason as a
 * coded suffix in brackets.
 */
#include "host_texts.h"

namespace nemra::gtk {
namespace {

// The values are positional, so their order must match HostTexts: ok, cancel, choose_title,
// choose_accept, choose_filter, open_folder, close_notice.
constexpr HostTexts kSpanish = {
    "Aceptar", "Cancelar", "Elegir respaldo…", "Abrir", "Respaldo JSON", "Abrir carpeta", "Cerrar aviso",
};

constexpr HostTexts kEnglish = {
    "OK", "Cancel", "Choose backup…", "Open", "JSON backup", "Open folder", "Close notice",
};

// Example: text "X.", code "DOWNLOAD" and detail "No space" give "X. [DOWNLOAD: No space]"; an
// empty detail returns the text unchanged.
std::string with_detail(std::string text, std::string_view code, std::string_view detail) {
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
  // The comparison is exact and case-sensitive, so "EN" or "en-US" yield Spanish.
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
  // The period closes the sentence before the bracketed reason, giving "... in the folder
  // Downloads. [DOWNLOAD: reason]".
  return with_detail(text + ".", "DOWNLOAD", detail);
}

std::string folder_failed_text(PageLanguage language, std::string_view folder, std::string_view detail) {
  std::string text = language == PageLanguage::kEnglish ? "Could not open the folder " : "No se pudo abrir la carpeta ";
  text += folder;
  return with_detail(text + ".", "OPEN_FOLDER", detail);
}

}  // namespace nemra::gtk
