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

#include "platform/faults.h"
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
    Form->Clock = [this] { return "12:00:0" + std::to_string(Ticks++); };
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
  int Ticks = 0;                            // the seconds of the form's clock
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

// Only the dark lamps explain themselves, naming the archive and where it was looked for.
TEST_F(Install, DarkLampsNameTheMissingArchive) {
  for (const char* name : kAllArchives)
    if (std::string(name) != "rus.zip") Provide(name, name);
  Start();
  EXPECT_EQ(Form->BI_ImageButton4.Hint(),
            "rus.zip is missing beside the program, in " + Program.Path() + "\\");
  for (TButtonId id :
       {TButtonId::Button1, TButtonId::Button2, TButtonId::Button5, TButtonId::Button6, TButtonId::Button7})
    EXPECT_EQ(Form->Button(id).Hint(), "");
}

std::vector<TButtonId> CurrentButtons(TForm1& Form) {
  std::vector<TButtonId> current;
  for (TButtonId id : {TButtonId::Button1, TButtonId::Button2, TButtonId::Button4, TButtonId::Button5,
                       TButtonId::Button6, TButtonId::Button7})
    if (Form.Button(id).Current()) current.push_back(id);
  return current;
}

// The registry's language is marked at start (in any case); an install moves the
// mark and says what it did, a failed one says nothing and leaves the mark.
TEST_F(Install, CurrentLanguageIsMarkedAndAnInstallSaysSo) {
  ProvideAll();
  Key.SetString("1.0", "Language", "RUS");
  Start();
  EXPECT_EQ(CurrentButtons(*Form), std::vector{TButtonId::Button4});
  EXPECT_EQ(Form->Label1.Caption(), "");

  Form->BI_ImageButton1.Click();
  EXPECT_EQ(CurrentButtons(*Form), std::vector{TButtonId::Button1});
  EXPECT_EQ(Form->Label1.Caption(), "The Kolvest translation is installed at 12:00:00.");
  EXPECT_FALSE(Form->Progressbar1.Visible()) << "the label shows under a hidden gauge";
  // Again: the line shows that it happened once more.
  Form->BI_ImageButton1.Click();
  EXPECT_EQ(Form->Label1.Caption(), "The Kolvest translation is installed at 12:00:01.");

  // "Русский перевод установлен в 12:00:02."
  Form->BI_ImageButton4.Click();
  EXPECT_EQ(Form->Label1.Caption(),
            "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 "
            "\xd0\xbf\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe"
            "\xd0\xb4 \xd1\x83\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xbb\xd0\xb5\xd0\xbd "
            "\xd0\xb2 12:00:02.");

  kvtest::WriteFile(Program.Path() + "\\fonts.zip", "not an archive");
  EXPECT_THROW(Form->BI_ImageButton5.Click(), EAbZipInvalid);
  EXPECT_EQ(Form->Label1.Caption(), "");
  EXPECT_EQ(CurrentButtons(*Form), std::vector{TButtonId::Button4});
}

TEST(InstalledText, EnglishWhereTheProgramHasNoTextOfTheLanguage) {
  EXPECT_EQ(TForm1::InstalledText(Translations[0], "09:05:07"),
            "The English translation is installed at 09:05:07.");
  EXPECT_EQ(TForm1::InstalledText(Translations[3], "23:59:59"),
            "The Nortask translation is installed at 23:59:59.");
  EXPECT_EQ(TForm1::InstalledText(Translations[4], "00:00:00"),
            "The Kelmo translation is installed at 00:00:00.");
}

TEST_F(Install, NoLanguageRecordedMarksNothing) {
  ProvideAll();
  Start();
  EXPECT_TRUE(CurrentButtons(*Form).empty());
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

// Without fonts.zip the four lamps that need it say so at start, as does the line
// under the gauge; they still take a click, which says it in an error box.
TEST_F(Install, AMissingFontArchiveIsShownAtStart) {
  for (const char* name : kAllArchives)
    if (std::string(name) != "fonts.zip") Provide(name, name);
  Start();
  EXPECT_EQ(Form->Label1.Caption(),
            "fonts.zip is missing beside the program: only English can be installed.");
  for (const TranslationRow& row : Translations) {
    const TBI_ImageButton& b = Form->Button(row.Button);
    EXPECT_TRUE(b.Enabled());
    if (row.FontArchive)
      EXPECT_EQ(b.Hint(), "This translation needs fonts.zip, which is missing beside the program, in " +
                              Program.Path() + "\\");
    else
      EXPECT_EQ(b.Hint(), "");
  }
  EXPECT_THROW(Form->BI_ImageButton4.Click(), EAbNoArchive);
  EXPECT_EQ(Form->Label1.Caption(),
            "fonts.zip is missing beside the program: only English can be installed.");
  Form->BI_ImageButton2.Click();
  EXPECT_EQ(Language(), "English");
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
      // Its entry's header is in the file itself: one archive that numbers its disk,
      // read as a single file.
      {"kunzip/nextdisk.zip", 0, "a: Invalid file - the archive ends inside an entry's data"},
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
      EXPECT_THAT(e.Message(),
                  HasSubstr("The archive rus.zip is damaged: 1 of its files could not be unpacked"));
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
// registry key, {game} for the game folder.
enum class Damage {
  None,
  FileForTextFolder,   // a file where the translation's text folder should be
  VolatileKey,         // the key "1.0" can no longer be created
  FolderForConfig,     // a folder where the configuration file should be
  DestPathNotAString,  // DestPath holds a number: the game folder is unknown
  MissingDrive,        // DestPath names a drive that does not exist
  NotAZip,             // the translation archive is a text file
  ExistingTextFolder,  // the text folder is there already, with a file of its own
  DiskFull,            // file writes come back short after a few bytes
  ReadOnlyStrings,     // after the first install, its strings.txt is made read-only
};
// KeptWithoutTheTranslation: the file an earlier install wrote, not naming the failed one.
enum class Config { Absent, KeptWithoutTheTranslation, Unchecked };
enum class GaugeAfter { Unchecked, NeverShown, Hidden };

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
  GaugeAfter Gauge = GaugeAfter::Hidden;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.Name;
}

const std::string kEmpty =
    "The archive rus.zip is empty: it holds no files.\n{program}\\rus.zip\nIt may not have downloaded "
    "completely. Download rus.zip again and put it beside the program. The game's language was not changed.";

const FailureCase kFailures[] = {
    // No archive open yet: the opened one refuses the base directory.
    {.Name = "TextFolderThatCannotBeCreatedFailsAsAMissingDirectory",
     .Damaged = Damage::FileForTextFolder,
     .Raises = &typeid(EAbNoSuchDirectory),
     .Holds = {"The folder could not be made:\n{game}\\data\\text\\rus\nCheck that no file of that name",
               "\n\n", "Directory does not exist."},
     .Present = {"\\data\\text\\rus"},
     .Absent = {"\\data\\fonts"}},
    // english.zip still open: the base directory itself is refused.
    {.Name = "TextFolderThatCannotBeCreatedWhileAnotherArchiveIsOpen",
     .Damaged = Damage::FileForTextFolder,
     .InstalledFirst = TButtonId::Button2,
     .Raises = &typeid(EAbNoSuchDirectory),
     .Holds = {"The folder could not be made:\n{game}\\data\\text\\rus\n"},
     .Absent = {"\\data\\fonts"},
     .Language = "English",
     .Configuration = Config::KeptWithoutTheTranslation},
    // Looked for before anything is unpacked.
    {.Name = "MissingFontArchiveIsNamedAndNothingIsUnpacked",
     .AllArchives = false,
     .Provided = {{"rus.zip", "rus.zip"}},
     .Raises = &typeid(EAbNoArchive),
     .Shown = "fonts.zip is missing beside the program, in the folder\n{program}\nCopy fonts.zip into that "
              "folder and try again. The game's language was not changed.\n\nArchive does not exist - "
              "FileName is blank.",
     .Absent = {"\\data"},
     .Gauge = GaugeAfter::NeverShown},
    {.Name = "ArchiveThatIsNotAZipIsNamed",
     .Damaged = Damage::NotAZip,
     .Raises = &typeid(EAbZipInvalid),
     .Shown =
         "The archive rus.zip is incomplete or is not a zip archive.\n{program}\\rus.zip\nDownload rus.zip "
         "again and put it beside the program. The game's language was not changed.\n\nInvalid file - "
         "not a PKZip file.",
     .Absent = {"\\data"}},
    // A failed download: nothing recorded, and the folders made for it are gone again.
    {.Name = "AnEmptyArchiveIsAnError",
     .Provided = {{"empty.zip", "rus.zip"}},
     .Shown = kEmpty,
     .Absent = {"\\data"}},
    {.Name = "AnArchiveWithoutEntriesIsAnError",
     .Provided = {{"endonly.zip", "rus.zip"}},
     .Shown = kEmpty,
     .Absent = {"\\data"}},
    {.Name = "AnArchiveOfFoldersOnlyIsAnError",
     .Provided = {{"foldersonly.zip", "rus.zip"}},
     .Shown = kEmpty,
     .Absent = {"\\data"}},
    // Nothing can be made there, so nothing is tried.
    {.Name = "MissingDriveIsNamed",
     .Damaged = Damage::MissingDrive,
     .Shown =
         "The game's folder is on drive J, which does not exist:\n{game}\nReinstall the game, or correct "
         "the registry value that names its folder:\nHKEY_LOCAL_MACHINE\\{key}\\1.0\\DestPath\nNothing was "
         "installed.",
     .Gauge = GaugeAfter::NeverShown},
    {.Name = "RegistryWriteFailureLeavesTheConfigurationAlone",
     .Damaged = Damage::VolatileKey,
     .Button = TButtonId::Button7,
     .Raises = &typeid(ERegistryException),
     .Holds = {"The choice could not be recorded in the registry "
               "value\nHKEY_LOCAL_MACHINE\\{key}\\1.0\\Language\n",
               "The translation's files are installed", "\n\nFailed to create key 1.0."},
     .Present = {"\\data\\text\\kelmo\\strings.txt"},
     .Gauge = GaugeAfter::Unchecked},
    // The language is written before the file.
    {.Name = "ConfigurationWriteFailureNamesTheFile",
     .Damaged = Damage::FolderForConfig,
     .Raises = &typeid(EIniFileException),
     .Holds = {"The game's settings file could not be written:\n{config}\nA folder has its name",
               "The registry records rus already", "\n\nUnable to write to {config}."},
     .Language = "rus",
     .Configuration = Config::Unchecked,
     .Gauge = GaugeAfter::Unchecked},
    // The folders this install made go, with what it put in them.
    {.Name = "FailedEntriesAreShownAndNothingIsRecorded",
     .Provided = {{"badcrc.zip", "nortask.zip"}},
     .Button = TButtonId::Button5,
     .Holds =
         {"The archive nortask.zip is damaged: 1 of its files could not be unpacked (dialogs/harbour.txt).\n"
          "{program}\\nortask.zip\nDownload nortask.zip again",
          "\n\n1 entry could not be unpacked:\n    dialogs/harbour.txt: Failed CRC Check."},
     .Absent = {"\\data"}},
    // Folders that were there stay, with their files and those that did unpack.
    {.Name = "FoldersThatWereThereAreKept",
     .Provided = {{"badcrc.zip", "rus.zip"}},
     .Damaged = Damage::ExistingTextFolder,
     .Holds = {"rus.zip is damaged"},
     .Present = {"\\data\\text\\rus\\old.txt", "\\data\\text\\rus\\strings.txt"},
     .Absent = {"\\data\\text\\rus\\menus", "\\data\\text\\rus\\dialogs"}},
    {.Name = "AFullDiskSaysHowMuchToFree",
     .Damaged = Damage::DiskFull,
     .Holds = {"There is not enough space on drive ",
               " to install the translation into the folder\n{game}"
               "\\data\\text\\rus\nFree at least 1 MB on drive ",
               "(system error 112)."},
     .Absent = {"\\data"}},
    // The old file is kept, and named.
    {.Name = "AReadOnlyFileIsNamed",
     .Damaged = Damage::ReadOnlyStrings,
     .InstalledFirst = TButtonId::Button4,
     .Holds = {"The file is read-only, so it could not be replaced:\n{game}\\data\\text\\rus\\strings.txt\n"
               "Clear its read-only attribute",
               "(system error 5)."},
     .Present = {"\\data\\text\\rus\\strings.txt", "\\data\\fonts\\k2cyr.fnt"},
     .Language = "rus",
     .Configuration = Config::Unchecked},
    // The engine's errors without a code are shown with their own text.
    {.Name = "AnUnsafeEntryIsNamedWithTheEngineText",
     .Provided = {{"unsafe.zip", "rus.zip"}},
     .Holds = {"../../outside.txt: Unsafe name refused - it would leave the target folder"},
     .Lacks = {"engine error 0"},
     .Absent = {"\\data\\outside.txt", "\\data\\text\\rus"}},
    // Control characters are shown as carets, never raw, and no file is made.
    {.Name = "AnEntryWithAnEscapeSequenceIsRefusedAndShownWithCarets",
     .Provided = {{"escape.zip", "rus.zip"}},
     .Holds = {"red^[[31m.txt: Unsafe name refused - it holds control characters"},
     .Lacks = {"\x1b"},
     .Absent = {"\\data"}},
    // The translation's folder, made by this install, goes too.
    {.Name = "FailedFontEntriesStopTheInstallToo",
     .Provided = {{"badcrc.zip", "fonts.zip"}},
     .Button = TButtonId::Button1,
     .Holds = {"The archive fonts.zip is damaged", "{program}\\fonts.zip"},
     .Absent = {"\\data"}},
    {.Name = "ManyFailedEntriesNameTheFirstTen",
     .Provided = {{"manybad.zip", "kelmo.zip"}},
     .Button = TButtonId::Button7,
     .Holds = {"(dialogs/d00.txt, dialogs/d01.txt, dialogs/d02.txt and 9 more)", "12 entries could not be",
               "dialogs/d00.txt: Failed CRC Check", "dialogs/d09.txt", "and 2 more."},
     .Lacks = {"dialogs/d10.txt"},
     .Absent = {"\\data"}},
    // The game folder is then "": nothing may appear at the root of the current drive.
    {.Name = "UnreadableDestPathIsReportedAndNothingIsWritten",
     .Damaged = Damage::DestPathNotAString,
     .Holds = {"does not hold a folder name:\nHKEY_LOCAL_MACHINE\\{key}\\1.0\\DestPath\n"},
     .Absent = {"\\data\\text\\rus"},
     .Gauge = GaugeAfter::NeverShown},
};

class InstallFailure : public Install, public ::testing::WithParamInterface<FailureCase> {
 protected:
  std::string GameFolder;
  std::string Expand(std::string text) const {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{program}", Program.Path()},
                                      {"{config}", ConfigPath()},
                                      {"{key}", Key.Path()},
                                      {"{game}", GameFolder}})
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
      EXPECT_THAT(e.Message(), HasSubstr("does not hold a folder name:\n" +
                                         ("HKEY_LOCAL_MACHINE\\" + Key.Path()) + "\\1.0\\DestPath\n"));
      EXPECT_THAT(e.Message(), ::testing::EndsWith("\n\nInvalid data type for 'DestPath'."));
    }
    Form->FormActivate(Form.get());
    gameFolder = "";
  } else if (c.Damaged == Damage::MissingDrive) {
    gameFolder = "j:\\nogame";
    Start(gameFolder);
  } else {
    Start();
  }
  ASSERT_EQ(Form->InstallFolder(), gameFolder);
  GameFolder = gameFolder;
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
    case Damage::NotAZip:
      kvtest::WriteFile(Program.Path() + "\\rus.zip", "a text file, not an archive");
      break;
    case Damage::ExistingTextFolder:
      ASSERT_TRUE(plat::MakeDirectory(Game.Path() + "\\data"));
      ASSERT_TRUE(plat::MakeDirectory(Game.Path() + "\\data\\text"));
      ASSERT_TRUE(plat::MakeDirectory(Game.Path() + "\\data\\text\\rus"));
      kvtest::WriteFile(Game.Path() + "\\data\\text\\rus\\old.txt", "was there before");
      break;
    default:
      break;
  }
  if (c.InstalledFirst) {
    Form->Button(*c.InstalledFirst).Click();
    Gauge.clear();
  }
  const std::string strings = Game.Path() + "\\data\\text\\rus\\strings.txt";
  std::vector<uint8_t> stringsBefore;
  if (c.Damaged == Damage::ReadOnlyStrings) {
    ASSERT_TRUE(SetFileAttributesA(strings.c_str(), FILE_ATTRIBUTE_READONLY));
    kvtest::WriteFile(Program.Path() + "\\rus.zip",
                      kvtest::ReadFile(kvtest::Generated("selector/kelmo.zip")));
    stringsBefore = kvtest::ReadFile(strings);
  }
  plat::faults::ScopedFaultPlan faults;
  if (c.Damaged == Damage::DiskFull) faults.WriteBudget(40);

  try {
    Form->Button(c.Button).Click();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(typeid(e) == *c.Raises) << "raised " << typeid(e).name() << ": " << e.Message();
    if (!c.Message.empty()) {
      EXPECT_EQ(e.Message(), Expand(c.Message));
    }
    if (!c.Shown.empty()) {
      EXPECT_EQ(TApplication::ErrorText(e.what()), Expand(c.Shown));
    }
    for (const std::string& text : c.Holds) EXPECT_THAT(e.Message(), HasSubstr(Expand(text)));
    for (const std::string& text : c.Lacks) EXPECT_THAT(e.Message(), Not(HasSubstr(Expand(text))));
  }

  plat::faults::Clear();
  if (c.Damaged == Damage::ReadOnlyStrings) {
    EXPECT_EQ(kvtest::ReadFile(strings), stringsBefore) << "the old file is kept";
    SetFileAttributesA(strings.c_str(), FILE_ATTRIBUTE_NORMAL);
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
    case GaugeAfter::Hidden:
      ASSERT_FALSE(Gauge.empty());
      EXPECT_FALSE(Gauge.back().first);
      EXPECT_FALSE(Form->Progressbar1.Visible());
      break;
    case GaugeAfter::Unchecked:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
