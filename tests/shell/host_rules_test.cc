// Rules both window hosts ask, with no window: the host's own words, where
// the window may go, what a request for a new window becomes, and the
// answer to an intercepted request over a small page set.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_texts.h"
#include "navigation_rules.h"
#include "page_response.h"

namespace nemra {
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

TEST(HostTexts, TheMissingRuntimeIsNamedInTheDesktopsLanguage) {
  for (std::string_view tag : {"es", "es-MX", "ES-es", "es_ES"}) EXPECT_EQ(desktop_language(tag), PageLanguage::kSpanish) << tag;
  for (std::string_view tag : {"en-US", "fr-FR", "", "e", "est"}) EXPECT_EQ(desktop_language(tag), PageLanguage::kEnglish) << tag;
  for (const auto language : {PageLanguage::kSpanish, PageLanguage::kEnglish}) {
    const std::string text = webview2_missing_text(language, "0x80070002");
    EXPECT_NE(text.find("Microsoft Edge WebView2 Runtime"), std::string::npos);
    EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n\n[WEBVIEW2: 0x80070002]")) << text;
    EXPECT_EQ(webview2_missing_text(language, "").find('['), std::string::npos);
  }
  EXPECT_TRUE(webview2_missing_text(PageLanguage::kEnglish, "").starts_with("Could not find the WebView2 Runtime.\n\n"));
  EXPECT_TRUE(webview2_missing_text(PageLanguage::kSpanish, "").starts_with("No se encontró el WebView2 Runtime.\n\n"));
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

TEST(NewWindows, OnlyAPersonsRequestForAnAllowedAddressLeavesForTheDesktop) {
  const struct {
    std::string_view uri;
    bool user_initiated;
    bool opens;
  } cases[] = {
      {"https://www.ezcad.example/manual", true, true},
      {"mailto:taller@example.com", true, true},
      {"tel:+52 55 1234 5678", true, true},
      // Script asking by itself, however harmless the address.
      {"https://www.ezcad.example/manual", false, false},
      // Never a second window of the program's own pages.
      {"nemra://localhost/index.html", true, false},
      {"file:///C:/Windows/System32/calc.exe", true, false},
      {"javascript:alert(1)", true, false},
      {"https://exa mple.com/", true, false},
      {"", true, false},
  };
  for (const auto& c : cases) {
    const auto url = new_window_outside_url(c.uri, c.user_initiated);
    EXPECT_EQ(url.has_value(), c.opens) << c.uri;
    if (url) {
      EXPECT_EQ(*url, c.uri);
    }
  }
  std::string long_url(8001, 'a');
  long_url.replace(0, 14, "https://e.com/");
  EXPECT_FALSE(new_window_outside_url(long_url, true));
}

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

constexpr std::string_view kScriptSource = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

class PageResponses : public ::testing::Test {
 protected:
  PageResponses()
      : index_(compress("<p>lab</p>")), help_(compress("<p>ayuda ñ</p>")), css_(compress("p{}")),
        entries_{{"/index.html", index_.data(), index_.size(), kScriptSource, ""},
                 {"/ayuda-ezcad2.html", help_.data(), help_.size(), "", ""},
                 {"/site.css", css_.data(), css_.size(), "", ""}} {}

  std::optional<PageResponse> answer(std::string_view uri) {
    return answer_request(entries_, uri, "nemra", "localhost");
  }

  std::vector<unsigned char> index_, help_, css_;
  std::vector<PageEntry> entries_;
};

TEST_F(PageResponses, TheInternalOriginGetsItsPageWithTypeAndPolicy) {
  const struct {
    std::string_view uri;
    std::string_view body;
    std::string_view type;
  } cases[] = {
      {"nemra://localhost/index.html", "<p>lab</p>", "text/html; charset=utf-8"},
      {"nemra://localhost", "<p>lab</p>", "text/html; charset=utf-8"},
      {"nemra://localhost/", "<p>lab</p>", "text/html; charset=utf-8"},
      {"NEMRA://localhost/ayuda-ezcad2", "<p>ayuda ñ</p>", "text/html; charset=utf-8"},
      {"nemra://localhost/ayuda-ezcad2?x=1#top", "<p>ayuda ñ</p>", "text/html; charset=utf-8"},
      {"nemra://localhost/site.css", "p{}", "text/css; charset=utf-8"},
      // An unknown name is answered with the Lab page, as a page.
      {"nemra://localhost/missing.png", "<p>lab</p>", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const auto response = answer(c.uri);
    ASSERT_TRUE(response) << c.uri;
    EXPECT_EQ(response->status, 200) << c.uri;
    EXPECT_EQ(response->reason, "OK");
    EXPECT_EQ(response->body, c.body) << c.uri;
    EXPECT_EQ(response->content_type, c.type) << c.uri;
  }
  const auto index = answer("nemra://localhost/index.html");
  EXPECT_NE(index->content_policy.find(std::string("script-src ") + std::string(kScriptSource)), std::string::npos)
      << index->content_policy;
  EXPECT_EQ(response_headers(*index),
            "Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: " + index->content_policy);
}

TEST_F(PageResponses, NothingElseIsServedAndNothingLeavesTheMachine) {
  const struct {
    std::string_view uri;
    int status;
  } cases[] = {
      {"nemra://localhost:8080/index.html", 404},
      {"nemra://user@localhost/index.html", 404},
      {"nemra://LOCALHOST/index.html", 404},
      {"nemra://localhost.evil/index.html", 404},
      {"https://www.example.com/pixel.png", 403},
      {"http://localhost/index.html", 403},
      {"file:///C:/Users/u/records.sqlite3", 403},
      {"ws://localhost:9222/", 403},
      {"nemrax://localhost/", 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    const auto response = answer(c.uri);
    ASSERT_TRUE(response) << c.uri;
    EXPECT_EQ(response->status, c.status) << c.uri;
    EXPECT_TRUE(response->body.empty()) << c.uri;
    EXPECT_NE(response->content_policy.find("default-src 'none'"), std::string::npos) << c.uri;
  }
  // The engine answers these from its own memory.
  EXPECT_FALSE(answer("blob:nemra://localhost/7c0d6f1e"));
  EXPECT_FALSE(answer("data:text/plain,x"));
}

TEST(PageResponsesBroken, ASetWithoutItsLabPageAnswersAServerError) {
  const auto response = answer_request({}, "nemra://localhost/index.html", "nemra", "localhost");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 500);
  EXPECT_TRUE(response->body.empty());
}

}  // namespace
}  // namespace nemra
