// The compiled page set against the assembled pages of the same build, and
// the page build step's refusals on small fixture source trees. The packer
// is a build tool that runs where the build runs: its tests are left out of
// a cross build, which names no NEMRA_PACK_PAGES.

#include <gtest/gtest.h>
#ifdef NEMRA_PACK_PAGES
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "page_set.h"
#include "resolver.h"

namespace nemra {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string decompressed(const PageEntry& entry) {
  std::string body;
  EXPECT_TRUE(brotli_decompress(entry.data, entry.size, body)) << entry.key;
  return body;
}

TEST(BuiltinPageSet, HoldsExactlyTheThreePageKeys) {
  std::multiset<std::string> keys;
  for (const PageEntry& entry : builtin_page_set()) keys.emplace(entry.key);
  const std::multiset<std::string> expected = {
      "/index.html", "/lab-nemra-ezcad2_catalogo_marca_corregido.html", "/ayuda-ezcad2.html"};
  EXPECT_EQ(keys, expected);
}

TEST(BuiltinPageSet, EveryEntryDecompressesToTheAssembledFile) {
  const fs::path pages = NEMRA_PAGES_DIR;
  const std::string lab = read_file(pages / "index.html");
  const std::string help = read_file(pages / "ayuda-ezcad2.html");
  ASSERT_FALSE(lab.empty());
  ASSERT_FALSE(help.empty());

  const auto set = builtin_page_set();
  struct Expectation {
    const char* key;
    const std::string* text;
  };
  const Expectation expectations[] = {
      {"/index.html", &lab},
      {"/lab-nemra-ezcad2_catalogo_marca_corregido.html", &lab},
      {"/ayuda-ezcad2.html", &help},
  };
  for (const Expectation& e : expectations) {
    const PageEntry* entry = find_page(set, e.key);
    ASSERT_NE(entry, nullptr) << e.key;
    EXPECT_TRUE(decompressed(*entry) == *e.text) << e.key << " differs from the assembled page";
  }
}

TEST(BuiltinPageSet, ResolverServesTheAssembledPages) {
  const fs::path pages = NEMRA_PAGES_DIR;
  const std::string lab = read_file(pages / "index.html");
  const std::string help = read_file(pages / "ayuda-ezcad2.html");
  const std::pair<const char*, const std::string*> cases[] = {
      {"/", &lab},
      {"/lab-nemra-ezcad2.html", &lab},
      {"/lab-nemra-ezcad2_catalogo_marca_corregido.html", &lab},
      {"/ayuda-ezcad2", &help},
      {"/ayuda-ezcad2/", &help},
  };
  for (const auto& [path, text] : cases) {
    ResolvedPage page;
    ASSERT_TRUE(resolve_request(builtin_page_set(), path, page)) << path;
    EXPECT_EQ(page.mime, "text/html") << path;
    EXPECT_TRUE(page.body == *text) << path;
  }
}

// The pages load no other file from the set; their policy comes with them
// as a header, never from inside the page.
TEST(BuiltinPageSet, AssembledPagesAreSelfContained) {
  const fs::path pages = NEMRA_PAGES_DIR;
  for (const char* name : {"index.html", "ayuda-ezcad2.html"}) {
    const std::string text = read_file(pages / name);
    EXPECT_EQ(text.find("<script src="), std::string::npos) << name;
    EXPECT_EQ(text.find("<link rel=\"stylesheet\""), std::string::npos) << name;
    EXPECT_EQ(text.find("Content-Security-Policy"), std::string::npos) << name;
  }
}

// The policies the packer wrote beside the pages: { file name → header }.
std::map<std::string, std::string> written_policies(const fs::path& pages) {
  std::map<std::string, std::string> policies;
  std::istringstream lines(read_file(pages / "content-security-policy.json"));
  for (std::string line; std::getline(lines, line);) {
    // Lines of the form   "name": "value",   (the values hold no quotes)
    const auto name_end = line.find("\": \"");
    if (line.find("  \"") != 0 || name_end == std::string::npos) continue;
    std::string value = line.substr(name_end + 4);
    if (!value.empty() && value.back() == ',') value.pop_back();
    if (value.size() < 1 || value.back() != '"') continue;
    value.pop_back();
    policies[line.substr(3, name_end - 3)] = value;
  }
  return policies;
}

// What the window sends with each page is what the test servers send.
TEST(BuiltinPageSet, ServedPolicyIsTheOneWrittenBesideThePages) {
  const auto policies = written_policies(NEMRA_PAGES_DIR);
  ASSERT_EQ(policies.size(), 2u);
  const std::pair<const char*, const char*> served[] = {
      {"/index.html", "index.html"},
      {"/lab-nemra-ezcad2_catalogo_marca_corregido.html", "index.html"},
      {"/ayuda-ezcad2.html", "ayuda-ezcad2.html"},
  };
  for (const auto& [path, file] : served) {
    ResolvedPage page;
    ASSERT_TRUE(resolve_request(builtin_page_set(), path, page)) << path;
    EXPECT_EQ(page.content_policy, policies.at(file)) << path;
    EXPECT_NE(page.content_policy.find("script-src 'sha256-"), std::string::npos) << path;
    // Everything that runs or styles goes by its hash; nothing is ever evaluated.
    const std::string& policy = page.content_policy;
    EXPECT_EQ(policy.find("'unsafe-"), std::string::npos) << path;
    EXPECT_NE(policy.find("style-src-attr 'none'"), std::string::npos) << path;
  }
}

#ifdef NEMRA_PACK_PAGES
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out) << "cannot write " << path;
}

// Runs the packer on a fixture tree; returns its exit code, or -1 when it
// did not exit normally (a crash). What it printed is in <root>/stderr.txt.
int run_packer(const fs::path& root) {
  const fs::path out = root / "out";
  const std::string command = std::string("'") + NEMRA_PACK_PAGES + "' '" + root.string() +
                              "' '" + (out / "pages").string() + "' '" +
                              (out / "page_set_data.cc").string() + "' 2>'" +
                              (root / "stderr.txt").string() + "'";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct PackerTree {
  std::string lab_css = "body{color:#79d9a1}\n";
  std::string first_js = "var first = 1;\n";
  std::string second_js = "var second = 2;";
  bool omit_second = false;
  std::string body_extra = "";  // written into the Lab template before </body>
};

fs::path make_tree(const std::string& name, const PackerTree& tree) {
  const fs::path root = fs::path(NEMRA_TEST_SCRATCH) / name;
  fs::remove_all(root);
  write_file(root / "pages/lab.html",
             "<head><link rel=\"stylesheet\" href=\"lab.css\"></head>\n"
             "<body>\n<script src=\"../lab/first.js\"></script>\n"
             "<script src=\"../lab/second.js\"></script>\n" +
                 tree.body_extra + "</body>\n");
  write_file(root / "pages/help.html", "<p>ayuda</p>\n");
  write_file(root / "pages/lab.css", tree.lab_css);
  write_file(root / "lab/first.js", tree.first_js);
  if (!tree.omit_second) write_file(root / "lab/second.js", tree.second_js);
  return root;
}

TEST(PackPages, InlinesStylesAndScriptsInPlaceAndInOrder) {
  const fs::path root = make_tree("ok", PackerTree{});
  ASSERT_EQ(run_packer(root), 0);
  EXPECT_EQ(read_file(root / "out/pages/index.html"),
            "<head><style>\nbody{color:#79d9a1}\n</style></head>\n"
            "<body>\n<script>\nvar first = 1;\n</script>\n"
            "<script>\nvar second = 2;\n</script>\n</body>\n");
  EXPECT_EQ(read_file(root / "out/pages/ayuda-ezcad2.html"), "<p>ayuda</p>\n");
  EXPECT_TRUE(fs::exists(root / "out/page_set_data.cc"));
}

// SHA-256 of each inlined text as the parser hands it to the engine
// ("\nvar first = 1;\n" and so on), computed apart from the packer.
constexpr const char* kFirstHash = "'sha256-GePwsa4RElTzCL/KNl6lLAQ+IaFzz4vTxiKyRrQvPjY='";
constexpr const char* kSecondHash = "'sha256-CtWhAk9UOQ1anDCmdnH7gAs6Sy2vF6DDhEEjg/G5x/I='";
constexpr const char* kStyleHash = "'sha256-YJaCKUWecQxpZjHuHqjp7FjOeHflQCuSFlaDOXkd1II='";
constexpr const char* kInlineHash = "'sha256-Be7uzn7jcecvHv02N+JKWM14jwupo7SZlS8RHKWNEMk='";  // "window.inline = 3;"

std::string fixture_policy(const std::string& scripts, const std::string& styles) {
  return "default-src 'none'; script-src " + scripts + "; style-src " + styles +
         "; style-src-attr 'none'; form-action 'none'; "
         "frame-ancestors 'none'; base-uri 'none'";
}

// Every script the engine will see is allowed by its hash, whether the packer
// inlined it or the template carried it, and Windows line ends are read the
// way the parser reads them.
TEST(PackPages, ThePolicyNamesEveryInlineTextByItsHash) {
  PackerTree tree;
  tree.lab_css = "body{color:#79d9a1}\r\n";
  tree.first_js = "var first = 1;\r\n";
  tree.body_extra = "<script>window.inline = 3;</script>\n<script>window.inline = 3;</script>\n"
                    "<textarea><script defer src=\"not-a-tag.js\"></script></textarea>\n";
  const fs::path root = make_tree("hashes", tree);
  ASSERT_EQ(run_packer(root), 0) << read_file(root / "stderr.txt");

  const auto policies = written_policies(root / "out/pages");
  EXPECT_EQ(policies.at("index.html"),
            fixture_policy(std::string(kFirstHash) + " " + kSecondHash + " " + kInlineHash, kStyleHash));
  EXPECT_EQ(policies.at("ayuda-ezcad2.html"), fixture_policy("'none'", "'none'"));
  const std::string table = read_file(root / "out/page_set_data.cc");
  EXPECT_NE(table.find(std::string("\"") + kFirstHash + " " + kSecondHash + " " + kInlineHash + "\", \"" +
                       kStyleHash + "\""),
            std::string::npos);
  EXPECT_EQ(read_file(root / "out/pages/index.html").find('\r'), std::string::npos);
}

// A reference the packer does not inline would be stopped by the policy in
// the window, silently; the build stops instead and says what and where.
TEST(PackPages, RefusesAPageThatWouldStillLoadOrRunAnythingElse) {
  const struct {
    const char* label;
    std::string body_extra;
    std::string css = "body{color:#79d9a1}\n";
    const char* message;
  } cases[] = {
      {"another attribute first", "<script defer src=\"../lab/first.js\"></script>\n", {},
       "<script defer src=\"../lab/first.js\"> loads a script from an address"},
      {"single quotes", "<script src='../lab/first.js'></script>\n", {}, "loads a script from an address"},
      {"capitals, no quotes", "<SCRIPT SRC=../lab/first.js></SCRIPT>\n", {}, "loads a script from an address"},
      {"a space before >", "<script src=\"../lab/first.js\" ></script>\n", {}, "loads a script from an address"},
      {"a module", "<script type=\"module\" src=\"../lab/first.js\"></script>\n", {},
       "loads a script from an address"},
      {"an SVG script", "<svg><script href=\"x.js\"></script></svg>\n", {}, "loads a script from an address"},
      {"a style sheet, no quotes", "<link rel=stylesheet href=lab.css>\n", {}, "links a style sheet or script"},
      {"a style sheet, href first", "<link href=\"lab.css\" rel=\"stylesheet\">\n", {},
       "links a style sheet or script"},
      {"an alternate style sheet", "<link rel=\"alternate stylesheet\" href=\"lab.css\">\n", {},
       "links a style sheet or script"},
      {"a preloaded script", "<link rel=\"preload\" as=\"script\" href=\"x.js\">\n", {},
       "links a style sheet or script"},
      {"an imported style sheet", "", "@import url(\"other.css\");\nbody{}\n", "imports another style sheet"},
      {"an event handler attribute", "<button onclick=\"go()\">Ir</button>\n", {},
       "inline event handler (onclick)"},
      {"a javascript: address", "<a href=\" JavaScript:go()\">Ir</a>\n", {}, "javascript: address in href"},
      {"a comment opener in a template script", "<script>var c = '<!--';</script>\n", {},
       "changes where the parser ends the script"},
      {"a script never closed", "<script>var open = 1;\n", {}, "is never closed"},
  };
  int index = 0;
  for (const auto& c : cases) {
    PackerTree tree;
    tree.body_extra = c.body_extra;
    tree.lab_css = c.css;
    const fs::path root = make_tree("external" + std::to_string(index++), tree);
    EXPECT_EQ(run_packer(root), 1) << c.label;
    const std::string message = read_file(root / "stderr.txt");
    EXPECT_NE(message.find("pages/lab.html: "), std::string::npos) << c.label << "\n" << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.label << "\n" << message;
    EXPECT_FALSE(fs::exists(root / "out/page_set_data.cc")) << c.label;
  }
}

// Each of these would let an inlined file end its element early (or keep
// the real end tag from ending it), so the following text would be parsed
// as something else; the build must stop instead.
TEST(PackPages, RefusesFilesThatWouldBreakThePage) {
  struct RefusalCase {
    const char* label;
    PackerTree tree;
  };
  const RefusalCase cases[] = {
      {"script end tag", {.second_js = "var s = '</script>';"}},
      {"script end tag in upper case", {.first_js = "// </SCRIPT\n"}},
      {"comment opener in a script", {.first_js = "var c = '<!--';\n"}},
      {"style end tag", {.lab_css = "a{} </style><p>x</p>"}},
      {"missing module file", {.omit_second = true}},
  };
  int index = 0;
  for (const RefusalCase& c : cases) {
    const fs::path root = make_tree("refuse" + std::to_string(index++), c.tree);
    EXPECT_EQ(run_packer(root), 1) << c.label;
  }
}

#endif  // NEMRA_PACK_PAGES

}  // namespace
}  // namespace nemra
