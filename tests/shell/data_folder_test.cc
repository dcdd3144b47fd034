// The data folder on Linux and on Windows, from the environment's values.

#include "data_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace nemra {
namespace {

// The id is appended as the last component of every expected folder.
constexpr std::string_view kId = "vav.ozudivid.aviva2";

// For each rule, `first` is the preferred environment value and `second` the fallback home or
// profile. std::nullopt means neither value gives an absolute folder.
struct Case {
  const char* label;
  std::string_view first, second;
  std::optional<std::string> expected;
};

TEST(DataFolder, XdgDataHomeFirstThenTheHomeFolder) {
  // An absolute first value is used with trailing slashes collapsed. An empty or relative one
  // falls back to second plus .local/share. "/" gives "/" plus the id with no doubled slash, and
  // two non-absolute values give nullopt.
  const Case cases[] = {
      {"XDG_DATA_HOME set", "/home/ana/.datos", "/home/ana", "/home/ana/.datos/vav.ozudivid.aviva2"},
      {"trailing slashes", "/srv/datos//", "/home/ana", "/srv/datos/vav.ozudivid.aviva2"},
      {"unset", "", "/home/ana", "/home/ana/.local/share/vav.ozudivid.aviva2"},
      {"relative, so ignored", "datos", "/home/ana", "/home/ana/.local/share/vav.ozudivid.aviva2"},
      {"home with a slash", "", "/home/ana/", "/home/ana/.local/share/vav.ozudivid.aviva2"},
      {"non-ASCII kept", "/home/añil/datos ✓", "", "/home/añil/datos ✓/vav.ozudivid.aviva2"},
      {"root", "/", "", "/vav.ozudivid.aviva2"},
      {"nothing absolute", "datos", "ana", std::nullopt},
      {"nothing at all", "", "", std::nullopt},
  };
  // The label reaches the failure message, so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(xdg_data_folder(c.first, c.second, kId), c.expected) << c.label;
}

TEST(DataFolder, LocalAppDataFirstThenTheUserProfile) {
  // Only a drive letter with a separator, or a share path, counts as absolute. "C:Local",
  // "\Users…" and a Linux path do not. Forward slashes stay as given, and the id is always joined
  // with a backslash.
  const Case cases[] = {
      {"LocalAppData", "C:\\Users\\Ana\\AppData\\Local", "C:\\Users\\Ana",
       "C:\\Users\\Ana\\AppData\\Local\\vav.ozudivid.aviva2"},
      {"trailing separator", "D:\\Perfiles\\Ana\\Local\\", "", "D:\\Perfiles\\Ana\\Local\\vav.ozudivid.aviva2"},
      {"forward slashes", "c:/Users/Ana/AppData/Local", "", "c:/Users/Ana/AppData/Local\\vav.ozudivid.aviva2"},
      {"network share", "\\\\servidor\\perfiles\\ana\\Local", "",
       "\\\\servidor\\perfiles\\ana\\Local\\vav.ozudivid.aviva2"},
      {"drive root", "E:\\", "", "E:\\vav.ozudivid.aviva2"},
      {"non-ASCII kept", "C:\\Users\\Añil Müller\\AppData\\Local", "",
       "C:\\Users\\Añil Müller\\AppData\\Local\\vav.ozudivid.aviva2"},
      {"unset", "", "C:\\Users\\Ana", "C:\\Users\\Ana\\AppData\\Local\\vav.ozudivid.aviva2"},
      {"drive-relative, so ignored", "C:Local", "C:\\Users\\Ana", "C:\\Users\\Ana\\AppData\\Local\\vav.ozudivid.aviva2"},
      {"rooted without a drive, so ignored", "\\Users\\Ana\\Local", "C:\\Users\\Ana",
       "C:\\Users\\Ana\\AppData\\Local\\vav.ozudivid.aviva2"},
      {"a Linux path is no Windows path", "/home/ana", "", std::nullopt},
      {"nothing absolute", "Local", "Ana", std::nullopt},
      {"nothing at all", "", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_data_folder(c.first, c.second, kId), c.expected) << c.label;
}

// The store's file lies directly in the data folder, whichever rule found it;
// a trailing separator adds no empty component, and the name reaches the
// system unchanged.
TEST(DataFolder, TheStoreFileLiesInTheDataFolder) {
#ifdef _WIN32
  // The store is records.sqlite3, placed directly in the folder; non-ASCII bytes pass through
  // unchanged.
  EXPECT_EQ(record_store_file("C:\\Users\\Añil\\AppData\\Local\\vav.ozudivid.aviva2"),
            "C:\\Users\\Añil\\AppData\\Local\\vav.ozudivid.aviva2\\records.sqlite3");
#else
  EXPECT_EQ(record_store_file("/home/añil/.local/share/vav.ozudivid.aviva2"),
            "/home/añil/.local/share/vav.ozudivid.aviva2/records.sqlite3");
  // The trailing slash yields one separator before records.sqlite3, not two.
  EXPECT_EQ(record_store_file("/datos/vav.ozudivid.aviva2/"), "/datos/vav.ozudivid.aviva2/records.sqlite3");
  // Joins the home fallback with the store name, so both rules agree on where the file lands.
  const auto folder = xdg_data_folder("", "/home/ana", kId);
  ASSERT_TRUE(folder);
  EXPECT_EQ(record_store_file(*folder), "/home/ana/.local/share/vav.ozudivid.aviva2/records.sqlite3");
#endif
}

}  // namespace
}  // namespace nemra
