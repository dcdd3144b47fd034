#include "host_texts.h"

namespace nemra {
namespace {

constexpr HostTexts kSpanish = {
    "Aceptar", "Cancelar", "Elegir respaldo…", "Abrir", "Respaldo JSON", "Abrir carpeta",
};

constexpr HostTexts kEnglish = {
    "OK", "Cancel", "Choose backup…", "Open", "JSON backup", "Open folder",
};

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
  const bool spanish = tag.size() >= 2 && (tag[0] == 'e' || tag[0] == 'E') && (tag[1] == 's' || tag[1] == 'S') &&
                       (tag.size() == 2 || tag[2] == '-' || tag[2] == '_');
  return spanish ? PageLanguage::kSpanish : PageLanguage::kEnglish;
}

std::string webview2_missing_text(PageLanguage language, std::string_view detail) {
  std::string text =
      language == PageLanguage::kEnglish
          ? "Lab Nemra · EZCAD2 needs Microsoft Edge WebView2 Runtime, and it is not installed on this "
            "computer.\n\nInstall the \"Evergreen\" WebView2 Runtime from Microsoft's page "
            "https://developer.microsoft.com/microsoft-edge/webview2/ (or ask whoever looks after this "
            "computer), then open Lab Nemra · EZCAD2 again. The program downloads nothing by itself."
          : "Lab Nemra · EZCAD2 necesita Microsoft Edge WebView2 Runtime, y no está instalado en este "
            "equipo.\n\nInstale el WebView2 Runtime «Evergreen» desde la página de Microsoft "
            "https://developer.microsoft.com/microsoft-edge/webview2/ (o pídalo a quien administra este "
            "equipo) y vuelva a abrir Lab Nemra · EZCAD2. El programa no descarga nada por sí mismo.";
  if (!detail.empty()) {
    text += "\n\n[WEBVIEW2: ";
    text += detail;
    text += "]";
  }
  return text;
}

}  // namespace nemra
