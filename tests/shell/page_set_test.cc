// The compiled page set against the assembled pages of the same build, and
// the page build step's refusals on small fixture source trees.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out) << "cannot write " << path;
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

// The pages load no other file from the set, and carry no policy that would
// stop their inline scripts.
TEST(BuiltinPageSet, AssembledPagesAreSelfContained) {
  const fs::path pages = NEMRA_PAGES_DIR;
  for (const char* name : {"index.html", "ayuda-ezcad2.html"}) {
    const std::string text = read_file(pages / name);
    EXPECT_EQ(text.find("<script src="), std::string::npos) << name;
    EXPECT_EQ(text.find("<link rel=\"stylesheet\""), std::string::npos) << name;
    EXPECT_EQ(text.find("Content-Security-Policy"), std::string::npos) << name;
  }
}

// Runs the packer on a fixture tree; returns its exit code, or -1 when it
// did not exit normally (a crash).
int run_packer(const fs::path& root) {
  const fs::path out = root / "out";
  const std::string command = std::string("'") + NEMRA_PACK_PAGES + "' '" + root.string() +
                              "' '" + (out / "pages").string() + "' '" +
                              (out / "page_set_data.cc").string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct PackerTree {
  std::string lab_css = "body{color:#79d9a1}\n";
  std::string first_js = "var first = 1;\n";
  std::string second_js = "var second = 2;";
  bool omit_second = false;
};

fs::path make_tree(const std::string& name, const PackerTree& tree) {
  const fs::path root = fs::path(NEMRA_TEST_SCRATCH) / name;
  fs::remove_all(root);
  write_file(root / "pages/lab.html",
             "<head><link rel=\"stylesheet\" href=\"lab.css\"></head>\n"
             "<body>\n<script src=\"../lab/first.js\"></script>\n"
             "<script src=\"../lab/second.js\"></script>\n</body>\n");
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

}  // namespace
}  // namespace nemra
