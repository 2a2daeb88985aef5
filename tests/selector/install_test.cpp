// The install procedure behind the five translation buttons, with real archives,
// Wine's registry and its private-profile calls. Each test has a program folder
// holding the archives, a game folder and a registry key of its own.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "selector/application.h"
#include "selector/unit1.h"
#include "support/folders.h"
#include "tests/common/message_boxes.h"
#include "tests/common/testing.h"
#include "tests/selector/registry.h"
#include "tests/zip/zip_builder.h"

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

// The tests' prefix has the western ANSI code page, which holds no Cyrillic letter: the
// registry's DestPath, the program folder, the game folder and its configuration file
// are reached through the wide calls.
TEST_F(Install, CyrillicFoldersInAWesternCodePage) {
  const std::string program =
      Program / "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0";  // Программа
  const std::string game = Game / "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xD0\x81";               // Игра Ё
  ASSERT_TRUE(plat::MakeDirectory(program));
  ASSERT_TRUE(plat::MakeDirectory(game));
  for (const char* name : kAllArchives)
    kvtest::WriteFile(program + "\\" + name,
                      kvtest::ReadFile(kvtest::Generated(std::string("selector/") + name)));
  Key.SetString("1.0", "DestPath", game);
  Form = std::make_unique<TForm1>(program + "\\");
  Form->LMDREG.SetRegPath(Key.Path());
  Form->FormCreate(Form.get());
  Form->FormActivate(Form.get());
  EXPECT_EQ(Form->InstallFolder(), game);
  ASSERT_TRUE(Form->BI_ImageButton4.Enabled());
  Form->BI_ImageButton4.Click();
  EXPECT_THAT(Text(game + "\\data\\text\\rus\\strings.txt"), ::testing::StartsWith("[rus]"));
  EXPECT_TRUE(kvtest::Exists(game + "\\data\\fonts\\k2cyr.fnt"));
  EXPECT_EQ(Language(), "rus");
  EXPECT_THAT(Text(game + "\\korvane2.cfg"), HasSubstr("language=rus"));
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

TEST_F(Install, CloseButtonAsksTheWindowToClose) {
  Create();
  int closes = 0;
  Form->OnClose = [&] { ++closes; };
  Form->BI_ImageButton6.Click();
  EXPECT_EQ(closes, 1);
}

// Translation archives that pass themselves off as further disks of their own set:
// at most one disk prompt, then one message that names the entry; nothing is left in
// the text folder and no language is recorded.
TEST_F(Install, AFileThatPassesItselfOffAsAnotherDiskEndsWithOneMessage) {
  struct Case {
    const char* Archive;
    size_t Prompts;
    const char* Reason;
  } cases[] = {
      {"kunzip/lastdisk.zip", 0, "a: Invalid file - the archive ends inside an entry's data"},
      {"kunzip/nextdisk.zip", 1, "a: Wrong disk - this is not disk number 1 of the spanned disk set"},
  };
  ProvideAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Archive);
    kvtest::WriteFile(Program.Path() + "\\rus.zip", kvtest::ReadFile(kvtest::Generated(c.Archive)));
    Start();
    kvtest::ScopedMessageBoxes boxes;
    try {
      Form->Button(TButtonId::Button4).Click();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_THAT(e.Message(), HasSubstr("1 entry of " + Program.Path() + "\\rus.zip could not be unpacked"));
      EXPECT_THAT(e.Message(), HasSubstr(c.Reason));
    }
    ASSERT_EQ(boxes.Shown.size(), c.Prompts);
    for (const auto& box : boxes.Shown) EXPECT_EQ(box.Text, "Insert disk number 1 of the spanned disk set");
    EXPECT_EQ(kvtest::ListTree(Game.Path() + "\\data\\text\\rus"), std::vector<std::string>{});
    EXPECT_EQ(Language(), std::nullopt);
  }
}

// What a failing install is given, and what it must leave. In the texts, {program},
// {config} and {key} stand for the test's program folder, configuration file and
// registry key.
enum class Damage {
  None,
  FileForTextFolder,   // a file where the translation's text folder should be
  VolatileKey,         // the key "1.0" can no longer be created
  FolderForConfig,     // a folder where the configuration file should be
  DestPathNotAString,  // DestPath holds a number: the game folder is unknown
};
// KeptWithoutTheTranslation: the file an earlier install wrote, not naming the failed one.
enum class Config { Absent, KeptWithoutTheTranslation, Unchecked };
enum class GaugeAfter { Unchecked, NeverShown, ShownAtZero };

struct FailureCase {
  const char* Name;
  bool AllArchives = true;  // every archive of the program, then Provided over them
  std::vector<std::pair<const char*, const char*>> Provided = {};  // {test archive, as}
  Damage Damaged = Damage::None;
  std::optional<TButtonId> InstalledFirst = {};  // installed once the damage is done
  TButtonId Button = TButtonId::Button4;
  const std::type_info* Raises = &typeid(Exception);  // the class itself, not one below it
  std::string Message = {};                           // the whole message
  std::string Shown = {};                             // the message as the error box shows it
  std::vector<std::string> Holds = {};
  std::vector<std::string> Lacks = {};
  std::vector<std::string> Present = {};  // below the game folder
  std::vector<std::string> Absent = {};
  std::optional<std::string> Language = {};  // the one recorded; none when empty
  Config Configuration = Config::Absent;
  GaugeAfter Gauge = GaugeAfter::Unchecked;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.Name;
}

const FailureCase kFailures[] = {
    // No archive open yet: the opened one refuses the base directory.
    {.Name = "TextFolderThatCannotBeCreatedFailsAsAMissingDirectory",
     .Damaged = Damage::FileForTextFolder,
     .Raises = &typeid(EAbNoSuchDirectory),
     .Shown = "Directory does not exist.",
     .Absent = {"\\data\\fonts"},
     .Gauge = GaugeAfter::ShownAtZero},
    // english.zip still open: the base directory itself is refused.
    {.Name = "TextFolderThatCannotBeCreatedWhileAnotherArchiveIsOpen",
     .Damaged = Damage::FileForTextFolder,
     .InstalledFirst = TButtonId::Button2,
     .Raises = &typeid(EAbNoSuchDirectory),
     .Shown = "Directory does not exist.",
     .Absent = {"\\data\\fonts"},
     .Language = "English",
     .Configuration = Config::KeptWithoutTheTranslation,
     .Gauge = GaugeAfter::ShownAtZero},
    {.Name = "MissingFontArchiveKeepsTheTranslationAndRecordsNothing",
     .AllArchives = false,
     .Provided = {{"rus.zip", "rus.zip"}},
     .Raises = &typeid(EAbNoArchive),
     .Shown = "Archive does not exist - FileName is blank.",
     .Present = {"\\data\\text\\rus\\strings.txt"}},
    {.Name = "RegistryWriteFailureLeavesTheConfigurationAlone",
     .Damaged = Damage::VolatileKey,
     .Button = TButtonId::Button7,
     .Raises = &typeid(ERegistryException),
     .Message = "Failed to create key 1.0",
     .Present = {"\\data\\text\\kelmo\\strings.txt"}},
    // The language is written before the file.
    {.Name = "ConfigurationWriteFailureNamesTheFile",
     .Damaged = Damage::FolderForConfig,
     .Raises = &typeid(EIniFileException),
     .Message = "Unable to write to {config}",
     .Language = "rus",
     .Configuration = Config::Unchecked},
    // What did unpack stays; the failed entry is removed, the fonts are not reached.
    {.Name = "FailedEntriesAreShownAndNothingIsRecorded",
     .Provided = {{"badcrc.zip", "nortask.zip"}},
     .Button = TButtonId::Button5,
     .Holds = {"1 entry of {program}\\nortask.zip could not be unpacked",
               "dialogs/harbour.txt: Failed CRC Check"},
     .Present = {"\\data\\text\\nortask\\strings.txt", "\\data\\text\\nortask\\menus\\main.txt"},
     .Absent = {"\\data\\text\\nortask\\dialogs\\harbour.txt", "\\data\\fonts"}},
    // The engine's errors without a code are shown with their own text.
    {.Name = "AnUnsafeEntryIsNamedWithTheEngineText",
     .Provided = {{"unsafe.zip", "rus.zip"}},
     .Holds = {"../../outside.txt: Unsafe name refused - it would leave the target folder"},
     .Lacks = {"engine error 0"},
     .Present = {"\\data\\text\\rus\\strings.txt"},
     .Absent = {"\\data\\outside.txt"}},
    // Control characters are shown as carets, never raw, and no file is made.
    {.Name = "AnEntryWithAnEscapeSequenceIsRefusedAndShownWithCarets",
     .Provided = {{"escape.zip", "rus.zip"}},
     .Holds = {"red^[[31m.txt: Unsafe name refused - it holds control characters"},
     .Lacks = {"\x1b"},
     .Present = {"\\data\\text\\rus\\strings.txt"}},
    {.Name = "FailedFontEntriesStopTheInstallToo",
     .Provided = {{"badcrc.zip", "fonts.zip"}},
     .Button = TButtonId::Button1,
     .Holds = {"{program}\\fonts.zip"},
     .Present = {"\\data\\text\\Kolvest\\strings.txt", "\\data\\strings.txt"}},
    {.Name = "ManyFailedEntriesNameTheFirstTen",
     .Provided = {{"manybad.zip", "kelmo.zip"}},
     .Button = TButtonId::Button7,
     .Holds = {"12 entries of", "dialogs/d00.txt: Failed CRC Check", "dialogs/d09.txt", "and 2 more"},
     .Lacks = {"dialogs/d10.txt"},
     .Present = {"\\data\\text\\kelmo\\strings.txt"}},
    // The game folder is then "": nothing may appear at the root of the current drive.
    {.Name = "UnreadableDestPathIsReportedAndNothingIsWritten",
     .Damaged = Damage::DestPathNotAString,
     .Holds = {"HKEY_LOCAL_MACHINE\\{key}\\1.0\\DestPath"},
     .Absent = {"\\data\\text\\rus"},
     .Gauge = GaugeAfter::NeverShown},
};

class InstallFailure : public Install, public ::testing::WithParamInterface<FailureCase> {
 protected:
  std::string Expand(std::string text) const {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{program}", Program.Path()},
                                      {"{config}", ConfigPath()},
                                      {"{key}", Key.Path()}})
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    return text;
  }
};

TEST_P(InstallFailure, RaisesAndLeavesWhatItShould) {
  const FailureCase& c = GetParam();
  if (c.AllArchives) ProvideAll();
  for (const auto& [source, as] : c.Provided) Provide(source, as);
  std::string gameFolder = Game.Path();
  if (c.Damaged == Damage::DestPathNotAString) {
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
    gameFolder = "";
  } else {
    Start();
  }
  ASSERT_EQ(Form->InstallFolder(), gameFolder);
  switch (c.Damaged) {
    case Damage::FileForTextFolder:  // neither found nor made
      ASSERT_TRUE(plat::MakeDirectory(Game.Path() + "\\data"));
      ASSERT_TRUE(plat::MakeDirectory(Game.Path() + "\\data\\text"));
      kvtest::WriteFile(Game.Path() + "\\data\\text\\rus", "not a folder");
      break;
    case Damage::VolatileKey:
      Key.MakeVolatile();
      break;
    case Damage::FolderForConfig:
      ASSERT_TRUE(plat::MakeDirectory(ConfigPath()));
      break;
    default:
      break;
  }
  if (c.InstalledFirst) {
    Form->Button(*c.InstalledFirst).Click();
    Gauge.clear();
  }

  try {
    Form->Button(c.Button).Click();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(typeid(e) == *c.Raises) << "raised " << typeid(e).name() << ": " << e.Message();
    if (!c.Message.empty()) {
      EXPECT_EQ(e.Message(), Expand(c.Message));
    }
    if (!c.Shown.empty()) {
      EXPECT_EQ(TApplication::ErrorText(e.what()), c.Shown);
    }
    for (const std::string& text : c.Holds) EXPECT_THAT(e.Message(), HasSubstr(Expand(text)));
    for (const std::string& text : c.Lacks) EXPECT_THAT(e.Message(), Not(HasSubstr(Expand(text))));
  }

  for (const std::string& path : c.Present) EXPECT_TRUE(kvtest::Exists(gameFolder + path)) << path;
  for (const std::string& path : c.Absent) EXPECT_FALSE(kvtest::Exists(gameFolder + path)) << path;
  EXPECT_EQ(Language(), c.Language);
  const std::string config = gameFolder + "\\korvane2.cfg";
  switch (c.Configuration) {
    case Config::Absent:
      EXPECT_FALSE(kvtest::Exists(config));
      break;
    case Config::KeptWithoutTheTranslation: {
      const auto row = std::find_if(Translations.begin(), Translations.end(),
                                    [&](const TranslationRow& r) { return r.Button == c.Button; });
      ASSERT_NE(row, Translations.end());
      EXPECT_THAT(Text(config), Not(HasSubstr(std::string(row->StoredValue))));
      break;
    }
    case Config::Unchecked:
      break;
  }
  switch (c.Gauge) {
    case GaugeAfter::NeverShown:
      EXPECT_TRUE(Gauge.empty());
      break;
    case GaugeAfter::ShownAtZero:
      ASSERT_FALSE(Gauge.empty());
      EXPECT_EQ(Gauge.back(), std::make_pair(true, 0));
      break;
    case GaugeAfter::Unchecked:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
