// Download names: a page's suggestion stays one file inside the download
// folder, on Linux and on Windows, and numbering never makes a name too long.

#include "download_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "utf8_path.h"

namespace nemra {
namespace {

// Only the part after the last "/" or "\" is kept, and control characters such as a line feed, tab
// or DEL are dropped. Empty, ".", ".." or a trailing separator falls back to "download". Non-ASCII
// text stays.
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

// The number goes before the last dot. A leading dot alone is no extension, so ".profile" becomes
// ".profile (1)", and n = 0 leaves the name as it is.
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
  // With max 255, " (1)" costs 4 bytes, so 250 a plus ".json" becomes 246 a, " (1)" and ".json".
  // The cut drops only whole UTF-8 characters: 249 e cannot take half an ñ. An extension too long
  // to keep makes the name shortened as if it had none, as in "x." plus 249 f plus " (1)".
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
    // Beyond the exact text, every result must fit within its own limit.
    EXPECT_LE(result.size(), c.max) << c.label;
  }
}

// Windows refuses more names than Linux, and some it reads as something
// else: a device, or a stream inside another file.
TEST(DownloadNames, WindowsNamesAreFilesWindowsWillMake) {
  // The characters <>:"|?* become "_" and trailing dots and spaces go; nothing left gives
  // "download". Device names such as CON, COM1, lpt9 or CONOUT$ are prefixed with "_", in any
  // case, with an extension or a space before the dot, while COM0, COM10, CONSOLE and nul-report
  // stay.
  const struct {
    std::string_view suggested, expected;
  } cases[] = {
      {"nemra-mi-maquina.json", "nemra-mi-maquina.json"},
      {"cuadrícula ×3.csv", "cuadrícula ×3.csv"},
      {"..\\..\\AppData\\evil.json", "evil.json"},
      {"C:\\Windows\\win.ini", "win.ini"},
      {"C:win.ini", "C_win.ini"},
      {"notes.json:hidden", "notes.json_hidden"},
      {"a<b>c\"d|e?f*g.csv", "a_b_c_d_e_f_g.csv"},
      {"report. . .", "report"},
      {"trailing space ", "trailing space"},
      {". .", "download"},
      {"...", "download"},
      {"CON", "_CON"},
      {"con.json", "_con.json"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"COM1.csv", "_COM1.csv"},
      {"lpt9", "_lpt9"},
      {"AUX .txt", "_AUX .txt"},
      {"CONOUT$", "_CONOUT$"},
      {"COM0.csv", "COM0.csv"},
      {"COM10.csv", "COM10.csv"},
      {"CONSOLE.json", "CONSOLE.json"},
      {"nul-report.json", "nul-report.json"},
  };
  for (const auto& c : cases) {
    const std::string once = safe_windows_file_name(c.suggested);
    EXPECT_EQ(once, c.expected) << c.suggested;
    // A second pass must change nothing, so an already safe name is stable.
    EXPECT_EQ(safe_windows_file_name(once), once) << c.suggested;
  }
}

// The names are made for real in a folder and listed back as they were
// written, non-ASCII included: under Windows this crosses the conversion
// between UTF-8 and the system's UTF-16 names.
TEST(DownloadNames, EveryNameIsMadeAndListedBackAsItIs) {
  // A random suffix keeps runs apart, and the "ñ" puts non-ASCII into the folder path itself.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / path_from_utf8("nemra-descargas-ñ-" + std::to_string(std::random_device{}()));
  // Clears anything left by an earlier run with the same number.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::set<std::string> made;
  for (std::string_view suggested : {"cuadrícula ×3.csv", "informe — 😀.json", "CON.json", "a:b.json", "dots...",
                                     "nemra-respaldo.json"}) {
    // n = 0 and n = 1 give two names per suggestion; "listed" must then equal "made" exactly.
    for (int n = 0; n < 2; ++n) {
      const std::string name = numbered_name(safe_windows_file_name(suggested), n);
      // The temporary stream creates the file and closes it at the end of the statement.
      std::ofstream(folder / path_from_utf8(name)) << suggested;
      made.insert(name);
    }
  }
  std::set<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Names come back through utf8_of, so both sets hold UTF-8 text.
    listed.insert(utf8_of(entry.path().filename()));
  }
  EXPECT_EQ(listed, made);
  std::filesystem::remove_all(folder);
}

// A download takes the first free number, in a real folder, and never a
// name that is there; a folder that refuses gives the download up.
TEST(DownloadNames, ADownloadReservesTheFirstFreeNumberedName) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / path_from_utf8("nemra-reservas-ñ-" + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::string> tried;
  // Records every name tried. An existing file answers kExists; otherwise an empty file is made
  // and kReserved returned.
  const auto reserve = [&](const std::string& name) {
    tried.push_back(name);
    const auto path = folder / path_from_utf8(name);
    if (std::filesystem::exists(path)) return Reservation::kExists;
    std::ofstream(path) << "";
    return Reservation::kReserved;
  };
  const struct {
    std::string_view suggested;
    std::string_view name;
  } cases[] = {
      {"C:\\Users\\ana\\Downloads\\lab-nemra-ezcad2-respaldo-completo.json", "lab-nemra-ezcad2-respaldo-completo.json"},
      {"C:\\Users\\ana\\Downloads\\lab-nemra-ezcad2-respaldo-completo.json", "lab-nemra-ezcad2-respaldo-completo (1).json"},
      {"lab-nemra-ezcad2-respaldo-completo.json", "lab-nemra-ezcad2-respaldo-completo (2).json"},
      {"C:\\Users\\ana\\Downloads\\CON.json", "_CON.json"},
      {"pruebas: ñ × 😀?.csv", "pruebas_ ñ × 😀_.csv"},
      {"pruebas: ñ × 😀?.csv", "pruebas_ ñ × 😀_ (1).csv"},
  };
  for (const auto& c : cases) {
    // Tries per row are 1, 2, 3, 1, 1 and 2, totalling 10, as checked below. With true, the names
    // follow safe_windows_file_name's results, as the _CON.json and "_" rows show.
    EXPECT_EQ(reserve_download_name(c.suggested, true, reserve), std::optional<std::string>(c.name)) << c.suggested;
  }
  EXPECT_EQ(tried.size(), 10u);
  // A folder that refuses gives nullopt.
  EXPECT_EQ(reserve_download_name("x.json", true, [](const std::string&) { return Reservation::kFailed; }), std::nullopt);
  // A folder where every name exists still ends, with nullopt.
  EXPECT_EQ(reserve_download_name("x.json", true, [](const std::string&) { return Reservation::kExists; }, 50),
            std::nullopt);
  // With false and the same folder, "x.json" is still free and is taken as it is.
  EXPECT_EQ(reserve_download_name("../../x.json", false, reserve), std::optional<std::string>("x.json"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nemra
