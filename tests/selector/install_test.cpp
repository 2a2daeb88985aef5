// The install procedure behind the five translation buttons, with real archives,
// Wine's registry and its private-profile calls. Each test has a program folder
// holding the archives, a game folder and a registry key of its own.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "selector/application.h"
#include "selector/unit1.h"
#include "support/folders.h"
#include "tests/common/testing.h"
#include "tests/selector/registry.h"

// Rows show in test names by their language.
void PrintTo(const TranslationRow& Row, std::ostream* Out) {
  *Out << Row.StoredValue;
}

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* const kAllArchives[] = {"english.zip", "kolvest.zip", "rus.zip",
                                    "nortask.zip", "kelmo.zip",   "fonts.zip"};

std::string Text(const std::string& path) {
  const auto bytes = kvtest::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

class Install : public ::testing::Test {
 protected:
  // Puts the test archive Source into the program folder under the name As.
  void Provide(const std::string& Source, const std::string& As) {
    kvtest::WriteFile(Program.Path() + "\\" + As, kvtest::ReadFile(kvtest::Generated("selector/" + Source)));
  }
  void ProvideAll() {
    for (const char* name : kAllArchives) Provide(name, name);
  }

  // Creates the window's logic and runs its start-up handlers as the window would.
  void Start(std::optional<std::string> DestPath = {}) {
    if (!DestPath) DestPath = Game.Path();
    Key.SetString("1.0", "DestPath", *DestPath);
    Create();
    Form->FormCreate(Form.get());
    Form->FormActivate(Form.get());
  }
  void Create() {
    Form = std::make_unique<TForm1>(Program.Path() + "\\");
    Form->LMDREG.SetRegPath(Key.Path());
    Form->Progressbar1.OnChange = [this](const TControl&) {
      Gauge.emplace_back(Form->Progressbar1.Visible(), Form->Progressbar1.Progress());
    };
  }

  std::optional<std::string> Language() const {
    auto v = Key.Get("1.0", "Language");
    if (!v) return std::nullopt;
    EXPECT_EQ(v->Type, static_cast<DWORD>(REG_SZ));
    return v->Bytes.substr(0, v->Bytes.find('\0'));
  }
  std::string ConfigPath() const { return Game / "korvane2.cfg"; }
  bool Exists(const std::string& relative) const { return kvtest::Exists(Game.Path() + relative); }

  seltest::TestKey Key;
  kvtest::TempDir Program;
  kvtest::TempDir Game;
  std::unique_ptr<TForm1> Form;
  std::vector<std::pair<bool, int>> Gauge;  // (visible, progress) at each repaint
};

class InstallRow : public Install, public ::testing::WithParamInterface<TranslationRow> {};

TEST_P(InstallRow, UnpacksIntoItsFolderAndRecordsTheLanguage) {
  const TranslationRow& row = GetParam();
  ProvideAll();
  Start();
  ASSERT_TRUE(Form->Button(row.Button).Enabled());
  Form->Button(row.Button).Click();

  const std::string folder(row.FolderUnpackedInto);
  EXPECT_THAT(Text(Game.Path() + folder + "\\strings.txt"),
              ::testing::StartsWith("[" + std::string(row.StoredValue) + "]"));
  EXPECT_TRUE(Exists(folder + "\\dialogs\\harbour.txt"));
  EXPECT_TRUE(Exists(folder + "\\menus\\main.txt"));
  EXPECT_EQ(Exists("\\data\\fonts\\k2cyr.fnt"), row.FontArchive);

  EXPECT_EQ(Language(), std::string(row.StoredValue));
  const std::string config = Text(ConfigPath());
  EXPECT_THAT(config, HasSubstr("[system]"));
  EXPECT_THAT(config, HasSubstr(std::string(row.ConfigKey) + "=" + std::string(row.StoredValue)));

  // Shown at 0 before the translation's directory is read, hidden by the 100 that ends
  // the reading, and never shown again (not for the entries, not for the fonts).
  ASSERT_GE(Gauge.size(), 2u);
  EXPECT_EQ(Gauge.front(), std::make_pair(true, 0));
  const auto hidden = std::find_if(Gauge.begin(), Gauge.end(), [](const auto& g) { return !g.first; });
  ASSERT_NE(hidden, Gauge.end());
  EXPECT_EQ(hidden->second, 100);
  EXPECT_TRUE(std::none_of(hidden, Gauge.end(), [](const auto& g) { return g.first; }));
}

INSTANTIATE_TEST_SUITE_P(Translations, InstallRow, ::testing::ValuesIn(Translations),
                         [](const auto& info) { return std::string(info.param.StoredValue); });

TEST_F(Install, EnglishCreatesItsFolderWithACapitalE) {
  ProvideAll();
  Start();
  Form->BI_ImageButton2.Click();
  // Looked up without regard to case; the entry found carries the name as created.
  const auto entry = plat::FindFirstEntry(Game.Path() + "\\data\\text\\eng*", plat::faDirectory);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, "English");
  // The private-profile call treats "Language" and "language" as one key.
  char value[32];
  GetPrivateProfileStringA("system", "language", "", value, sizeof value, ConfigPath().c_str());
  EXPECT_STREQ(value, "English");
}

TEST_F(Install, GaugeHidesBeforeTheFirstEntryIsUnpacked) {
  ProvideAll();
  Start();
  std::optional<bool> unpackedWhenHidden;
  Form->Progressbar1.OnChange = [&](const TControl& c) {
    if (!c.Visible() && !unpackedWhenHidden)
      unpackedWhenHidden = plat::FindFirstEntry(Game.Path() + "\\data\\text\\kelmo\\*.txt", 0).has_value();
  };
  Form->BI_ImageButton7.Click();
  ASSERT_TRUE(unpackedWhenHidden);
  EXPECT_FALSE(*unpackedWhenHidden);
  // The same look-up once the install is done.
  EXPECT_TRUE(plat::FindFirstEntry(Game.Path() + "\\data\\text\\kelmo\\*.txt", 0));
}

TEST_F(Install, SecondInstallWhileTheFontArchiveIsOpen) {
  ProvideAll();
  Start();
  Form->BI_ImageButton4.Click();
  Gauge.clear();
  Form->BI_ImageButton7.Click();
  // Left at 100 by the first install, the gauge shows again at 0, never at 100 first.
  const auto shown = std::find_if(Gauge.begin(), Gauge.end(), [](const auto& g) { return g.first; });
  ASSERT_NE(shown, Gauge.end());
  EXPECT_EQ(*shown, std::make_pair(true, 0));
  EXPECT_TRUE(Exists("\\data\\text\\rus\\strings.txt"));
  EXPECT_TRUE(Exists("\\data\\text\\kelmo\\strings.txt"));
  EXPECT_EQ(Language(), "kelmo");
  EXPECT_THAT(Text(ConfigPath()), HasSubstr("language=kelmo"));
  EXPECT_THAT(Text(ConfigPath()), Not(HasSubstr("rus")));
}

TEST_F(Install, TextFolderThatCannotBeCreatedFailsAsAMissingDirectory) {
  ProvideAll();
  Start();
  // A file where the folder should be: the folder can be neither found nor made.
  ASSERT_TRUE(plat::MakeDirectory(Game.Path() + "\\data"));
  ASSERT_TRUE(plat::MakeDirectory(Game.Path() + "\\data\\text"));
  kvtest::WriteFile(Game.Path() + "\\data\\text\\rus", "not a folder");
  const auto installRus = [&] {
    Gauge.clear();
    try {
      Form->BI_ImageButton4.Click();
      FAIL() << "no exception";
    } catch (const EAbNoSuchDirectory& e) {
      EXPECT_EQ(TApplication::ErrorText(e.what()), "Directory does not exist.");
    }
    EXPECT_FALSE(Exists("\\data\\fonts"));
    ASSERT_FALSE(Gauge.empty());
    EXPECT_EQ(Gauge.back(), std::make_pair(true, 0));
  };
  installRus();  // no archive open yet: the opened one refuses the base directory
  EXPECT_FALSE(Language());
  Form->BI_ImageButton2.Click();
  installRus();  // english.zip still open: the base directory itself is refused
  EXPECT_EQ(Language(), "English");
  EXPECT_THAT(Text(ConfigPath()), Not(HasSubstr("rus")));
}

TEST_F(Install, InstallFolderWithTrailingBackslashIsUsedAsItStands) {
  ProvideAll();
  Start(Game.Path() + "\\");
  EXPECT_EQ(Form->InstallFolder(), Game.Path() + "\\");
  Form->BI_ImageButton5.Click();
  EXPECT_TRUE(Exists("\\data\\text\\nortask\\strings.txt"));
  EXPECT_EQ(Language(), "nortask");
}

TEST_F(Install, MissingDestPathGivesTheDefaultFolderAndCreatesTheKey) {
  Key.Remove();
  Create();
  Form->FormCreate(Form.get());
  EXPECT_EQ(Form->InstallFolder(), "c:\\korvane2");
  EXPECT_TRUE(Key.Exists());
}

TEST_F(Install, LampsShowWhichArchivesArePresent) {
  for (const char* name : kAllArchives)
    if (std::string(name) != "rus.zip") Provide(name, name);
  Start();
  for (TButtonId id : AvailabilityOrder) {
    const TBI_ImageButton& b = Form->Button(id);
    const TPicture face = id == TButtonId::Button4 ? TPicture::DarkLamp : TPicture::LitLamp;
    EXPECT_EQ(b.Enabled(), id != TButtonId::Button4);
    EXPECT_EQ(b.GlyphUp(), face);
    EXPECT_EQ(b.GlyphOver(), face);
    EXPECT_EQ(b.GlyphDown(), TPicture::DarkLamp);
  }
  EXPECT_TRUE(Form->BI_ImageButton6.Enabled());
  EXPECT_EQ(Form->BI_ImageButton6.GlyphUp(), TPicture::LitLamp);
}

TEST_F(Install, DisabledButtonIsInert) {
  for (const char* name : kAllArchives)
    if (std::string(name) != "rus.zip") Provide(name, name);
  Start();
  // The archive appears later: the lamp stays dark and the click still does nothing.
  Provide("rus.zip", "rus.zip");
  EXPECT_NO_THROW(Form->BI_ImageButton4.Click());
  EXPECT_TRUE(Gauge.empty());
  EXPECT_FALSE(Exists("\\data"));
  EXPECT_FALSE(Language());
  EXPECT_FALSE(kvtest::Exists(ConfigPath()));
}

TEST_F(Install, MissingFontArchiveKeepsTheTranslationAndRecordsNothing) {
  Provide("rus.zip", "rus.zip");
  Start();
  try {
    Form->BI_ImageButton4.Click();
    FAIL() << "no exception";
  } catch (const EAbNoArchive& e) {
    EXPECT_EQ(TApplication::ErrorText(e.what()), "Archive does not exist - FileName is blank.");
  }
  EXPECT_TRUE(Exists("\\data\\text\\rus\\strings.txt"));
  EXPECT_FALSE(Language());
  EXPECT_FALSE(kvtest::Exists(ConfigPath()));
}

TEST_F(Install, ZeroLengthArchiveInstallsNothingAndRecordsTheLanguage) {
  Provide("empty.zip", "english.zip");
  Start();
  Form->BI_ImageButton2.Click();
  EXPECT_TRUE(DirectoryPathExists(Game.Path() + "\\data\\text\\english"));
  EXPECT_FALSE(plat::FindFirstEntry(Game.Path() + "\\data\\text\\english\\*", 0));
  EXPECT_EQ(Language(), "English");
  // No report at all: the gauge stays at 0.
  ASSERT_FALSE(Gauge.empty());
  EXPECT_EQ(Gauge.back(), std::make_pair(true, 0));
}

TEST_F(Install, ArchiveWithOnlyItsEndRecordHidesTheGauge) {
  Provide("endonly.zip", "english.zip");
  Start();
  Form->BI_ImageButton2.Click();
  EXPECT_EQ(Language(), "English");
  ASSERT_FALSE(Gauge.empty());
  EXPECT_FALSE(Gauge.back().first);
}

TEST_F(Install, RegistryWriteFailureLeavesTheConfigurationAlone) {
  ProvideAll();
  Start();
  Key.MakeVolatile();  // "1.0" can no longer be created below it
  try {
    Form->BI_ImageButton7.Click();
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to create key 1.0");
  }
  EXPECT_TRUE(Exists("\\data\\text\\kelmo\\strings.txt"));
  EXPECT_FALSE(kvtest::Exists(ConfigPath()));
}

TEST_F(Install, ConfigurationWriteFailureNamesTheFile) {
  ProvideAll();
  Start();
  ASSERT_TRUE(plat::MakeDirectory(ConfigPath()));  // a folder where the file should be
  try {
    Form->BI_ImageButton4.Click();
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + ConfigPath());
  }
  EXPECT_EQ(Language(), "rus");  // written before the file
}

TEST_F(Install, FailedEntriesAreShownAndNothingIsRecorded) {
  ProvideAll();
  Provide("badcrc.zip", "nortask.zip");
  Start();
  const std::string archive = Program.Path() + "\\nortask.zip";
  try {
    Form->BI_ImageButton5.Click();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_THAT(e.Message(), HasSubstr("1 entry of " + archive + " could not be unpacked"));
    EXPECT_THAT(e.Message(), HasSubstr("dialogs/harbour.txt: Failed CRC Check"));
  }
  // What did unpack stays; the failed entry is removed, the fonts are not reached.
  EXPECT_TRUE(Exists("\\data\\text\\nortask\\strings.txt"));
  EXPECT_TRUE(Exists("\\data\\text\\nortask\\menus\\main.txt"));
  EXPECT_FALSE(Exists("\\data\\text\\nortask\\dialogs\\harbour.txt"));
  EXPECT_FALSE(Exists("\\data\\fonts"));
  EXPECT_FALSE(Language());
  EXPECT_FALSE(kvtest::Exists(ConfigPath()));
}

// The engine's errors without a code are shown with their own text.
TEST_F(Install, AnUnsafeEntryIsNamedWithTheEngineText) {
  ProvideAll();
  Provide("unsafe.zip", "rus.zip");
  Start();
  try {
    Form->BI_ImageButton4.Click();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_THAT(e.Message(),
                HasSubstr("../../outside.txt: Unsafe name refused - it would leave the target folder"));
    EXPECT_THAT(e.Message(), Not(HasSubstr("engine error 0")));
  }
  EXPECT_TRUE(Exists("\\data\\text\\rus\\strings.txt"));
  EXPECT_FALSE(Exists("\\data\\outside.txt"));
  EXPECT_FALSE(Language());
}

TEST_F(Install, FailedFontEntriesStopTheInstallToo) {
  ProvideAll();
  Provide("badcrc.zip", "fonts.zip");
  Start();
  try {
    Form->BI_ImageButton1.Click();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_THAT(e.Message(), HasSubstr(Program.Path() + "\\fonts.zip"));
  }
  EXPECT_TRUE(Exists("\\data\\text\\Kolvest\\strings.txt"));
  EXPECT_TRUE(Exists("\\data\\strings.txt"));
  EXPECT_FALSE(Language());
}

TEST_F(Install, ManyFailedEntriesNameTheFirstTen) {
  ProvideAll();
  Provide("manybad.zip", "kelmo.zip");
  Start();
  try {
    Form->BI_ImageButton7.Click();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_THAT(e.Message(), HasSubstr("12 entries of"));
    EXPECT_THAT(e.Message(), HasSubstr("dialogs/d00.txt: Failed CRC Check"));
    EXPECT_THAT(e.Message(), HasSubstr("dialogs/d09.txt"));
    EXPECT_THAT(e.Message(), Not(HasSubstr("dialogs/d10.txt")));
    EXPECT_THAT(e.Message(), HasSubstr("and 2 more"));
  }
  EXPECT_TRUE(Exists("\\data\\text\\kelmo\\strings.txt"));
  EXPECT_FALSE(Language());
}

TEST_F(Install, UnreadableDestPathIsReportedAndNothingIsWritten) {
  ProvideAll();
  const DWORD number = 7;
  Key.Set("1.0", "DestPath", REG_DWORD, &number, sizeof number);
  Create();
  try {
    Form->FormCreate(Form.get());
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'DestPath'");
  }
  Form->FormActivate(Form.get());
  EXPECT_EQ(Form->InstallFolder(), "");
  try {
    Form->BI_ImageButton4.Click();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_THAT(e.Message(), HasSubstr("HKEY_LOCAL_MACHINE\\" + Key.Path() + "\\1.0\\DestPath"));
  }
  // Nothing at the root of the current drive, no gauge, nothing recorded.
  EXPECT_FALSE(DirectoryPathExists("\\data\\text\\rus"));
  EXPECT_FALSE(plat::FileExists("\\korvane2.cfg"));
  EXPECT_TRUE(Gauge.empty());
  EXPECT_FALSE(Language());
}

TEST_F(Install, CloseButtonAsksTheWindowToClose) {
  Create();
  int closes = 0;
  Form->OnClose = [&] { ++closes; };
  Form->BI_ImageButton6.Click();
  EXPECT_EQ(closes, 1);
}

}  // namespace
