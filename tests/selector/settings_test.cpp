// The settings layer against Wine's real registry and private-profile calls.

#include "selector/settings.h"

#include <windows.h>

#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/common/testing.h"
#include "tests/selector/registry.h"

namespace {

using ::testing::HasSubstr;

// The registry component of the window, on the test's key.
struct Registry : TLMDIniCtrl {
  // Points the component at the same root and path that TestKey uses. Tests declare the TestKey
  // first, so the component is destroyed before the key is removed.
  explicit Registry(const seltest::TestKey& Key) {
    SetTarget(itRegistry);
    SetRegRoot(rpLocalMachine);
    SetRegPath(Key.Path());
  }
};

TEST(RegistrySettings, MissingKeyGivesDefaultAndCreatesTheKey) {
  seltest::TestKey key;
  // Shows that the key is absent at the start, so its presence below must come from the read.
  ASSERT_FALSE(key.Exists());
  Registry reg(key);
  EXPECT_EQ(reg.ReadValue("1.0", "DestPath", "c:\\korvane2"), "c:\\korvane2");
  EXPECT_TRUE(key.Exists());        // opened with create, even for a read
  EXPECT_FALSE(key.Exists("1.0"));  // the section is only opened
}

TEST(RegistrySettings, MissingValueInExistingSectionGivesDefault) {
  seltest::TestKey key;
  // Storing another value creates the section, so the read gets as far as looking for DestPath and
  // only that is missing.
  key.SetString("1.0", "Language", "rus");
  Registry reg(key);
  EXPECT_EQ(reg.ReadValue("1.0", "DestPath", "c:\\korvane2"), "c:\\korvane2");
}

struct StoredValue {
  const char* What;
  DWORD Type;
  std::string Bytes;  // as stored, terminator included where there is one
  std::string Expected;
};

// gtest finds this by argument lookup, so it must stay in the namespace of StoredValue. It prints
// the short name rather than the raw bytes.
void PrintTo(const StoredValue& V, std::ostream* Out) {
  *Out << V.What;
}

class RegistryStringTypes : public ::testing::TestWithParam<StoredValue> {};

TEST_P(RegistryStringTypes, ReadAsStored) {
  seltest::TestKey key;
  const StoredValue& v = GetParam();
  key.Set("1.0", "DestPath", v.Type, v.Bytes.data(), static_cast<DWORD>(v.Bytes.size()));
  Registry reg(key);
  EXPECT_EQ(reg.ReadValue("1.0", "DestPath", "default"), v.Expected);
}

// The explicit lengths keep the final zero, which a plain conversion from a literal would drop:
// "%WINDIR%\k2" is 11 characters, so 12 with its terminator. The What texts become part of the
// test names, so they must be unique and hold only letters, digits and underscores. They also end
// up in the TestKey path.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryStringTypes,
    ::testing::Values(StoredValue{"plain", REG_SZ, std::string("d:\\Games\\Korvane 2\0", 19),
                                  "d:\\Games\\Korvane 2"},
                      StoredValue{"expandable_not_expanded", REG_EXPAND_SZ, std::string("%WINDIR%\\k2\0", 12),
                                  "%WINDIR%\\k2"},
                      StoredValue{"empty", REG_SZ, std::string("\0", 1), ""},
                      StoredValue{"no_terminator", REG_SZ, "e:\\k2", "e:\\k2"},
                      StoredValue{"trailing_backslash", REG_SZ, std::string("c:\\k2\\\0", 7), "c:\\k2\\"}),
    [](const auto& info) { return std::string(info.param.What); });

TEST(RegistrySettings, ValueOfAnotherTypeIsAnError) {
  seltest::TestKey key;
  const DWORD number = 42;
  key.Set("1.0", "DestPath", REG_DWORD, &number, sizeof number);
  Registry reg(key);
  try {
    reg.ReadValue("1.0", "DestPath", "c:\\korvane2");
    // FAIL returns from the test rather than throwing, so the handler below sees only exceptions
    // from ReadValue. One of another type would leave the test and be reported as a failure.
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'DestPath'");
  }
}

TEST(RegistrySettings, WriteCreatesTheSectionAndStoresAPlainString) {
  seltest::TestKey key;
  Registry reg(key);
  // Neither the key nor its section exists yet; this single call has to create both.
  reg.WriteValue("1.0", "Language", "Kolvest");
  auto value = key.Get("1.0", "Language");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->Type, static_cast<DWORD>(REG_SZ));
  // Seven letters and the zero make 8 bytes, since TestKey::Get returns the data uncut.
  EXPECT_EQ(value->Bytes, std::string("Kolvest\0", 8));  // with its terminating zero
  reg.WriteValue("1.0", "Language", "rus");
  EXPECT_EQ(key.Get("1.0", "Language")->Bytes, std::string("rus\0", 4));
  EXPECT_EQ(reg.ReadValue("1.0", "Language", ""), "rus");
}

TEST(RegistrySettings, SectionThatCannotBeCreatedIsNamedInTheError) {
  seltest::TestKey key;
  // Must come before the component's first access, which would otherwise create the key as an
  // ordinary one that accepts lasting subkeys.
  key.MakeVolatile();  // the system refuses a lasting subkey below a volatile key
  Registry reg(key);
  try {
    reg.WriteValue("1.0", "Language", "rus");
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    // The message names the section alone, not the full registry path.
    EXPECT_STREQ(e.what(), "Failed to create key 1.0");
  }
}

TEST(RegistrySettings, ValueThatCannotBeSetIsNamedInTheError) {
  seltest::TestKey key;
  Registry reg(key);
  // The registry's limit for a value name is 16383 characters, so 20000 fails at setting the value
  // while the section itself can still be made.
  const std::string name(20000, 'n');  // beyond the longest value name the registry takes
  try {
    reg.WriteValue("1.0", name, "rus");
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to set data for '" + name + "'");
  }
  EXPECT_TRUE(key.Exists("1.0"));  // the section was created first
}

// Covers a name with an extension, one without, one whose only full stop is in the folder part,
// and one with a leading backslash. The added extension is in capitals, and names that have one
// come back unchanged.
TEST(IniSettings, IniFileGetsAnExtensionOnlyWhenItHasNone) {
  const struct {
    const char* Set;
    const char* Read;
  } cases[] = {
      {"c:\\k2\\korvane2.cfg", "c:\\k2\\korvane2.cfg"},
      {"c:\\k2\\settings", "c:\\k2\\settings.INI"},
      {"c:\\k2.d\\settings", "c:\\k2.d\\settings.INI"},  // a full stop in a folder is no extension
      {"\\korvane2.cfg", "\\korvane2.cfg"},
  };
  for (const auto& c : cases) {
    TLMDIniCtrl cfg;
    cfg.SetIniFile(c.Set);
    EXPECT_EQ(cfg.IniFile(), c.Read) << c.Set;
  }
}

TEST(IniSettings, WriteCreatesTheFileAndReplacesAKeyWithoutRegardToCase) {
  kvtest::TempDir dir;
  const std::string file = dir / "korvane2.cfg";
  // Language is stored with a capital while the write below uses "language", so a case-sensitive
  // match would leave English in the file beside the new value. The width and sound entries show
  // that the rest of the file survives.
  kvtest::WriteFile(file, "[video]\r\nwidth=640\r\n[system]\r\nLanguage=English\r\nsound=on\r\n");
  TLMDIniCtrl cfg;
  cfg.SetTarget(itIniFile);
  cfg.SetIniPrefix(ppFixed);
  cfg.SetIniFile(file);
  cfg.WriteValue("system", "language", "kelmo");
  const auto bytes = kvtest::ReadFile(file);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_THAT(text, HasSubstr("width=640"));
  EXPECT_THAT(text, HasSubstr("sound=on"));
  // Only the value is checked, which leaves open whether the key keeps its old spelling or takes
  // the new one.
  EXPECT_THAT(text, HasSubstr("=kelmo"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("English")));
  EXPECT_EQ(cfg.ReadValue("system", "Language", ""), "kelmo");

  const std::string fresh = dir / "sub.cfg";
  // The same component moves to a file that does not exist yet. Reading back "rus" and not "kelmo"
  // shows that later calls follow the new name.
  cfg.SetIniFile(fresh);
  cfg.WriteValue("system", "language", "rus");
  EXPECT_EQ(GetPrivateProfileIntA("system", "missing", 7, fresh.c_str()), 7u);
  EXPECT_EQ(cfg.ReadValue("system", "language", ""), "rus");
}

TEST(IniSettings, WriteFailureNamesTheFile) {
  kvtest::TempDir dir;
  // Writing can create a missing file but not a missing folder, which makes this path fail. It
  // already has an extension, so the name in the message is the one set here.
  const std::string file = dir / "missing-folder\\korvane2.cfg";
  TLMDIniCtrl cfg;
  // The target is not set here, so the expected exception type also relies on the INI file being
  // the default target.
  cfg.SetIniFile(file);
  try {
    cfg.WriteValue("system", "language", "rus");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + file);
  }
}

}  // namespace
