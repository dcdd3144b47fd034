// Rules of the GTK host that need no window: download names, language tags,
// navigation verdicts and content types.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "download_names.h"
#include "host_texts.h"
#include "locale_languages.h"
#include "navigation_rules.h"
#include "scheme_handler.h"

namespace nemra::gtk {
namespace {

TEST(HostTexts, OnlyExactlyEnglishIsEnglishAsThePagesRule) {
  const struct {
    std::string_view tag;
    PageLanguage expected;
  } cases[] = {
      {"en", PageLanguage::kEnglish}, {"es", PageLanguage::kSpanish}, {"", PageLanguage::kSpanish},
      {"EN", PageLanguage::kSpanish}, {"en-US", PageLanguage::kSpanish}, {"fr", PageLanguage::kSpanish},
  };
  for (const auto& c : cases) EXPECT_EQ(language_of_tag(c.tag), c.expected) << c.tag;
  EXPECT_STREQ(host_texts(PageLanguage::kSpanish).cancel, "Cancelar");
  EXPECT_STREQ(host_texts(PageLanguage::kEnglish).ok, "OK");
}

TEST(HostTexts, DownloadNoticesNameFileAndFolderAndAFailureItsReason) {
  EXPECT_EQ(download_saved_text(PageLanguage::kSpanish, "a (1).json", "/home/u/Descargas"),
            "Descarga guardada como «a (1).json» en la carpeta /home/u/Descargas.");
  EXPECT_EQ(download_saved_text(PageLanguage::kEnglish, "a.json", "/home/u/Downloads"),
            "Download saved as “a.json” in the folder /home/u/Downloads.");
  EXPECT_EQ(download_failed_text(PageLanguage::kSpanish, "a.json", "/d", "Permission denied"),
            "No se pudo guardar la descarga «a.json» en la carpeta /d. [DOWNLOAD: Permission denied]");
  EXPECT_EQ(download_failed_text(PageLanguage::kEnglish, "a.json", "/d", ""),
            "The download “a.json” could not be saved in the folder /d.");
  EXPECT_EQ(folder_failed_text(PageLanguage::kEnglish, "/d", "No handler"),
            "Could not open the folder /d. [OPEN_FOLDER: No handler]");
}

TEST(DownloadNames, UntrustedSuggestionsStayInsideTheFolder) {
  const struct {
    std::string_view suggested, expected;
  } cases[] = {
      {"nemra-mi-maquina.json", "nemra-mi-maquina.json"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.json", "evil.json"},
      {"dir/", "download"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"a\nb\tc\x7f.json", "abc.json"},
      {"cuadrícula ×3.csv", "cuadrícula ×3.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(DownloadNames, NumberingGoesBeforeTheLastExtension) {
  EXPECT_EQ(numbered_name("nemra-bitacora-ezcad2.json", 0), "nemra-bitacora-ezcad2.json");
  EXPECT_EQ(numbered_name("nemra-bitacora-ezcad2.json", 1), "nemra-bitacora-ezcad2 (1).json");
  EXPECT_EQ(numbered_name("nemra-test-grid.csv", 12), "nemra-test-grid (12).csv");
  EXPECT_EQ(numbered_name("notes", 2), "notes (2)");
  EXPECT_EQ(numbered_name(".profile", 1), ".profile (1)");
  EXPECT_EQ(numbered_name("backup.tar.gz", 1), "backup.tar (1).gz");
}

// A name the file system cannot hold would lose the export without a word.
TEST(DownloadNames, TooLongNamesAreShortenedToFit) {
  const std::string a250(250, 'a');
  const std::string n_tilde = "\xC3\xB1";  // "ñ", two bytes
  const struct {
    const char* label;
    std::string name;
    int n;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"fits as it is", a250 + ".json", 0, 255, a250 + ".json"},
      {"exactly the limit", std::string(250, 'a') + ".json", 0, 255, std::string(250, 'a') + ".json"},
      {"one byte over", std::string(251, 'a') + ".json", 0, 255, std::string(250, 'a') + ".json"},
      {"far too long", std::string(1000, 'a') + ".json", 0, 255, std::string(250, 'a') + ".json"},
      {"at the limit, then numbered", std::string(250, 'a') + ".json", 1, 255,
       std::string(246, 'a') + " (1).json"},
      {"numbered twelve times", std::string(300, 'b') + ".csv", 12, 255, std::string(246, 'b') + " (12).csv"},
      {"no extension", std::string(300, 'c'), 2, 255, std::string(251, 'c') + " (2)"},
      {"hidden name", "." + std::string(300, 'd'), 1, 255, "." + std::string(250, 'd') + " (1)"},
      {"a whole character that fits stays", std::string(248, 'e') + n_tilde + n_tilde + ".json", 0, 255,
       std::string(248, 'e') + n_tilde + ".json"},
      {"never half a character", std::string(249, 'e') + n_tilde + n_tilde + ".json", 0, 255,
       std::string(249, 'e') + ".json"},
      {"an extension that leaves no room", "x." + std::string(300, 'f'), 1, 255,
       "x." + std::string(249, 'f') + " (1)"},
      {"a smaller file system", "nemra-bitacora-ezcad2.json", 3, 16, "nemra-b (3).json"},
  };
  for (const auto& c : cases) {
    const std::string result = numbered_name(c.name, c.n, c.max);
    EXPECT_EQ(result, c.expected) << c.label;
    EXPECT_LE(result.size(), c.max) << c.label;
  }
}

TEST(LanguageTags, FollowTheLocaleInPreferenceOrder) {
  const std::vector<std::string_view> spanish = {"es_MX.UTF-8", "es_MX", "es.UTF-8", "es", "C"};
  EXPECT_EQ(language_tags(spanish), (std::vector<std::string>{"es-MX", "es"}));

  const std::vector<std::string_view> chosen_list = {"es_MX", "es", "en_US", "en", "es", "C"};
  EXPECT_EQ(language_tags(chosen_list), (std::vector<std::string>{"es-MX", "es", "en-US", "en"}));

  const std::vector<std::string_view> modifier = {"ca_ES@valencia", "ca_ES", "ca", "POSIX"};
  EXPECT_EQ(language_tags(modifier), (std::vector<std::string>{"ca-ES", "ca"}));

  const std::vector<std::string_view> untranslated = {"C.UTF-8", "C"};
  EXPECT_TRUE(language_tags(untranslated).empty());
}

TEST(NavigationRules, WindowStaysOnItsOwnPages) {
  const struct {
    std::string_view uri;
    NavigationVerdict verdict;
  } cases[] = {
      {"nemra://localhost/index.html", NavigationVerdict::kAllow},
      {"nemra://localhost/ayuda-ezcad2", NavigationVerdict::kAllow},
      {"nemra://localhost/lab-nemra-ezcad2.html#machine", NavigationVerdict::kAllow},
      {"nemra://localhost", NavigationVerdict::kAllow},
      {"blob:nemra://localhost/7c0d6f1e-2c4e-4d7e-9a53-2f1d7b7e0d11", NavigationVerdict::kDownload},
      {"blob:https://example.com/7c0d6f1e", NavigationVerdict::kRefuse},
      {"blob:nemra://localhost:8080/7c0d6f1e", NavigationVerdict::kRefuse},
      {"blob:nemra://user@localhost/7c0d6f1e", NavigationVerdict::kRefuse},
      // The internal host under another origin: an empty Record store.
      {"nemra://localhost:8080/", NavigationVerdict::kRefuse},
      {"nemra://user:pw@localhost/", NavigationVerdict::kRefuse},
      {"nemra://LOCALHOST/index.html", NavigationVerdict::kRefuse},
      // The policy cannot tell the top level from a frame, and at the top
      // level these blank the window.
      {"about:blank", NavigationVerdict::kRefuse},
      {"about:srcdoc", NavigationVerdict::kRefuse},
      {"ABOUT:blank#x", NavigationVerdict::kRefuse},
      {"nemra://elsewhere/index.html", NavigationVerdict::kRefuse},
      {"nemra://localhost.evil.com/index.html", NavigationVerdict::kRefuse},
      {"https://localhost/index.html", NavigationVerdict::kRefuse},
      {"https://www.example.com/", NavigationVerdict::kRefuse},
      {"file:///etc/passwd", NavigationVerdict::kRefuse},
      {"data:text/html,<p>x</p>", NavigationVerdict::kRefuse},
      {"javascript:alert(1)", NavigationVerdict::kRefuse},
      {"", NavigationVerdict::kRefuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri, "nemra", "localhost"), c.verdict) << c.uri;
  }
}

TEST(ContentTypes, TextIsDeclaredUtf8) {
  EXPECT_EQ(content_type_for("text/html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("text/css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("application/json"), "application/json; charset=utf-8");
  EXPECT_EQ(content_type_for("image/png"), "image/png");
  EXPECT_EQ(content_type_for(""), "application/octet-stream");
}

}  // namespace
}  // namespace nemra::gtk
