#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "tests/common/testing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

void MakeReadOnly(const std::string& enginePath) {
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(enginePath.c_str(), FILE_ATTRIBUTE_READONLY));
#else
  std::string p = enginePath;
  std::replace(p.begin(), p.end(), '\\', '/');
  ASSERT_EQ(chmod(p.c_str(), 0444), 0);
#endif
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Files, AttributesOfFilesFoldersAndMissingPaths) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "f.txt", std::string("x"));
  kvtest::WriteFile(dir / "ro.txt", std::string("x"));
  MakeReadOnly(dir / "ro.txt");

  const auto folder = plat::FileAttributes(dir.Path());
  ASSERT_TRUE(folder);
  EXPECT_TRUE(*folder & plat::faDirectory);

  const auto file = plat::FileAttributes(dir / "f.txt");
  ASSERT_TRUE(file);
  EXPECT_FALSE(*file & plat::faDirectory);
  EXPECT_FALSE(*file & plat::faReadOnly);

  const auto ro = plat::FileAttributes(dir / "ro.txt");
  ASSERT_TRUE(ro);
  EXPECT_TRUE(*ro & plat::faReadOnly);

  EXPECT_FALSE(plat::FileAttributes(dir / "missing"));
  EXPECT_NE(plat::LastError(), 0u);
  EXPECT_FALSE(plat::ErrorText(plat::LastError()).empty());
  EXPECT_TRUE(plat::FileExists(dir / "f.txt"));
  EXPECT_FALSE(plat::FileExists(dir.Path()));
  EXPECT_FALSE(plat::FileExists(dir / "missing"));
}

TEST(Files, MakeDirectoryMakesOneLevel) {
  kvtest::TempDir dir;
  EXPECT_TRUE(plat::MakeDirectory(dir / "sub"));
  EXPECT_TRUE(*plat::FileAttributes(dir / "sub") & plat::faDirectory);
  EXPECT_FALSE(plat::MakeDirectory(dir / "sub"));  // exists already
  EXPECT_NE(plat::LastError(), 0u);
  EXPECT_FALSE(plat::MakeDirectory(dir / "no\\parent"));
  EXPECT_TRUE(plat::RemoveDirectory(dir / "sub"));
  EXPECT_FALSE(plat::FileAttributes(dir / "sub"));
}

TEST(Files, ReplaceFileMovesOverAnExistingFile) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "new", std::string("new contents"));
  kvtest::WriteFile(dir / "old", std::string("old"));
  ASSERT_TRUE(plat::ReplaceFile(dir / "new", dir / "old"));
  EXPECT_FALSE(kvtest::Exists(dir / "new"));
  EXPECT_EQ(kvtest::ReadFile(dir / "old"),
            std::vector<uint8_t>({'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_FALSE(plat::ReplaceFile(dir / "new", dir / "old"));  // the source is gone
  EXPECT_TRUE(plat::RemoveFile(dir / "old"));
  EXPECT_FALSE(plat::RemoveFile(dir / "old"));
}

// Asked without touching the file: its bytes stay, and so does a file of no name.
TEST(Files, CanCreateFileTellsWhatCreatingInPlaceWouldMeet) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "f.txt", std::string("kept"));
  kvtest::WriteFile(dir / "ro.txt", std::string("kept"));
  MakeReadOnly(dir / "ro.txt");
  EXPECT_TRUE(plat::CanCreateFile(dir / "f.txt"));
  EXPECT_EQ(kvtest::ReadFile(dir / "f.txt"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
  EXPECT_TRUE(plat::CanCreateFile(dir / "missing"));
  EXPECT_FALSE(kvtest::Exists(dir / "missing"));
  EXPECT_FALSE(plat::CanCreateFile(dir.Path()));
  EXPECT_NE(plat::LastError(), 0u);
#ifdef _WIN32
  EXPECT_FALSE(plat::CanCreateFile(dir / "ro.txt"));
  const HANDLE held = CreateFileA((dir / "f.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(plat::CanCreateFile(dir / "f.txt"));
  CloseHandle(held);
#else
  // Root writes any file, as it would create one in place.
  EXPECT_EQ(plat::CanCreateFile(dir / "ro.txt"), geteuid() == 0);
#endif
  EXPECT_EQ(kvtest::ReadFile(dir / "ro.txt"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
}

// Made only where nothing of the name is; whatever is there stays as it was.
TEST(Files, FileCreateNewMakesOnlyWhatIsNotThere) {
  kvtest::TempDir dir;
  const plat::THandle h = plat::FileCreateNew(dir / "new.txt");
  ASSERT_NE(h, plat::kInvalidHandle) << plat::LastError();
  {
    TFileStream s(h, dir / "new.txt");
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("fresh", 5);
    s.SetPosition(1);
    char buf[4];
    s.ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "resh");
  }
  EXPECT_EQ(kvtest::ReadFile(dir / "new.txt"), std::vector<uint8_t>({'f', 'r', 'e', 's', 'h'}));

  kvtest::WriteFile(dir / "f.txt", std::string("kept"));
  ASSERT_TRUE(plat::MakeDirectory(dir / "sub"));
  std::vector<std::string> taken = {dir / "f.txt", dir / "F.TXT", dir / "sub", dir / "missing\\x.txt"};
#ifdef _WIN32
  // Devices exist in every folder; a stream would be made inside f.txt or a new file.
  for (const char* name : {"NUL", "con", "aux.txt", "Com1", "lpt9 .log", "CONOUT$", "f.txt:s", "g.txt:s"})
    taken.push_back(dir / name);
#else
  taken.erase(taken.begin() + 1);  // names are case-sensitive here
  // O_EXCL does not follow a link, also not one that points nowhere.
  ASSERT_EQ(symlink("nowhere", kvtest::Native(dir / "dangling").c_str()), 0);
  taken.push_back(dir / "dangling");
#endif
  for (const std::string& path : taken) {
    EXPECT_EQ(plat::FileCreateNew(path), plat::kInvalidHandle) << path;
    EXPECT_NE(plat::LastError(), 0u) << path;
  }
  EXPECT_EQ(kvtest::ReadFile(dir / "f.txt"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
  EXPECT_FALSE(plat::FindFirstEntry(dir / "sub\\*", 0));
#ifdef _WIN32
  EXPECT_FALSE(kvtest::Exists(dir / "g.txt"));
#else
  EXPECT_FALSE(kvtest::Exists(dir / "nowhere"));
#endif
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(kvtest::Native(dir.Path())))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
#ifdef _WIN32
  EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "new.txt", "sub"}));
#else
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "f.txt", "new.txt", "sub"}));
#endif
}

uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

TEST(Files, DosLastWriteTimeRoundTrips) {
  kvtest::TempDir dir;
  const uint32_t cases[] = {
      Dos(1980, 1, 1, 0, 0, 0),  Dos(1999, 12, 31, 23, 59, 58), Dos(2000, 2, 29, 12, 34, 56),
      Dos(2004, 7, 15, 3, 4, 6), Dos(2107, 12, 31, 23, 59, 58),
  };
  for (const uint32_t dos : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << dos);
    {
      TFileStream s(dir / "t.bin", fmCreate);
      s.WriteBuffer("x", 1);
      EXPECT_EQ(plat::SetLastWriteDosTime(s.Handle(), dos), 0u);
    }  // closing must not touch the time
    EXPECT_EQ(plat::LastWriteDosTime(dir / "t.bin"), dos);
  }
  TFileStream s(dir / "t.bin", fmOpenReadWrite);
  EXPECT_NE(plat::SetLastWriteDosTime(s.Handle(), Dos(2001, 13, 1, 0, 0, 0)), 0u);  // month 13
  EXPECT_FALSE(plat::LastWriteDosTime(dir / "missing"));
}

TEST(Files, TruncateEndsTheFileAtThePosition) {
  kvtest::TempDir dir;
  TFileStream s(dir / "t.bin", fmCreate);
  s.WriteBuffer("0123456789", 10);
  ASSERT_EQ(plat::FileSeek(s.Handle(), 4, soFromBeginning), 4);
  EXPECT_TRUE(plat::FileTruncate(s.Handle()));
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(plat::FileSeek(s.Handle(), 0, soFromCurrent), 4);
}

// Reserving lengthens the file and leaves its bytes and position; a disk too full for
// the growth leaves the file as it was.
TEST(Files, ReserveGrowsTheFileOrLeavesItAsItWas) {
  kvtest::TempDir dir;
  TFileStream s(dir / "r.bin", fmCreate);
  s.WriteBuffer("abcdef", 6);
  s.SetPosition(2);
  {
    plat::faults::ScopedFaultPlan full;
    full.WriteBudget(999);
    EXPECT_FALSE(plat::FileReserve(s.Handle(), 1006));
  }
  EXPECT_EQ(plat::FileSeek(s.Handle(), 0, soFromEnd), 6);
  ASSERT_EQ(plat::FileSeek(s.Handle(), 2, soFromBeginning), 2);
  EXPECT_TRUE(plat::FileReserve(s.Handle(), 5));  // shorter than the file: nothing to do
  EXPECT_TRUE(plat::FileReserve(s.Handle(), 4096));
  EXPECT_EQ(plat::FileSeek(s.Handle(), 0, soFromCurrent), 2);
  EXPECT_EQ(plat::FileSeek(s.Handle(), 0, soFromEnd), 4096);
  s.SetPosition(0);
  char head[6] = {};
  s.ReadBuffer(head, 6);
  EXPECT_EQ(std::string(head, 6), "abcdef");
}

TEST(Files, TempFileNamesUseThreeCharactersOfThePrefix) {
  kvtest::TempDir dir;
  const std::string a = plat::MakeTempFileName(dir.Path(), "kvzxyz", 0);
  const std::string b = plat::MakeTempFileName(dir.Path(), "kvzxyz", 0);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(Upper(a.substr(0, dir.Path().size() + 4)), Upper(dir.Path() + "\\kvz"));
  EXPECT_TRUE(EndsWith(Upper(a), ".TMP"));
  EXPECT_TRUE(plat::FileExists(a));  // unique 0: the system makes the file

  const std::string fixed = plat::MakeTempFileName(dir.Path(), "kvz", 0x1a2b);
  EXPECT_EQ(Upper(fixed), Upper(dir.Path() + "\\kvz1A2B.tmp"));
  EXPECT_FALSE(kvtest::Exists(fixed));  // a given number makes no file

  EXPECT_EQ(plat::MakeTempFileName(dir / "missing", "kvz", 0), "");
  EXPECT_TRUE(EndsWith(plat::TempFolder(), "\\"));
}

TEST(Files, CreateTempFileMakesAUniqueFileOpenForReadingAndWriting) {
  kvtest::TempDir dir;
  const std::string taken = plat::MakeTempFileName(dir.Path(), "kvz", 0);
  std::string name;
  const plat::THandle h = plat::CreateTempFile(dir.Path(), "kvzxyz", name);
  ASSERT_NE(h, plat::kInvalidHandle);
  {
    TFileStream s(h, name);
    EXPECT_NE(Upper(name), Upper(taken));
    EXPECT_EQ(Upper(name.substr(0, dir.Path().size() + 4)), Upper(dir.Path() + "\\kvz"));
    EXPECT_TRUE(EndsWith(Upper(name), ".TMP"));
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("temp", 4);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(plat::FileSeek(s.Handle(), 0, soFromCurrent), 4);
    s.SetPosition(1);
    char buf[3];
    s.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "emp");
  }  // the stream closes the handle it took over
  EXPECT_TRUE(plat::RemoveFile(name));
  EXPECT_EQ(plat::CreateTempFile(dir / "missing", "kvz", name), plat::kInvalidHandle);
  EXPECT_EQ(name, "");
}

// The first name tried is the same all along: free again once its file is gone, and
// passed by while a file or a folder holds it.
TEST(Files, CreateTempFileTakesTheFirstFreeNameFromAFixedStart) {
  kvtest::TempDir dir;
  std::string first, second, again, beside;
  const plat::THandle a = plat::CreateTempFile(dir.Path(), "kvz", first);
  ASSERT_NE(a, plat::kInvalidHandle);
  const plat::THandle b = plat::CreateTempFile(dir.Path(), "kvz", second);
  ASSERT_NE(b, plat::kInvalidHandle);
  EXPECT_NE(Upper(first), Upper(second));
  plat::FileClose(a);
  plat::FileClose(b);
  ASSERT_TRUE(plat::RemoveFile(first));
  const plat::THandle c = plat::CreateTempFile(dir.Path(), "kvz", again);
  ASSERT_NE(c, plat::kInvalidHandle);
  plat::FileClose(c);
  EXPECT_EQ(again, first);

  ASSERT_TRUE(plat::RemoveFile(first));
  ASSERT_TRUE(plat::MakeDirectory(first));
  const plat::THandle d = plat::CreateTempFile(dir.Path(), "kvz", beside);
  ASSERT_NE(d, plat::kInvalidHandle) << plat::LastError();
  plat::FileClose(d);
  EXPECT_NE(Upper(beside), Upper(first));
  EXPECT_NE(Upper(beside), Upper(second));
  EXPECT_TRUE(plat::FileExists(beside));
  EXPECT_TRUE(plat::FileExists(second));
}

TEST(Files, FindFirstEntryFiltersByPatternAndAttributes) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "b.txt", std::string("x"));
  kvtest::WriteFile(dir / "a.dat", std::string("x"));
  ASSERT_TRUE(plat::MakeDirectory(dir / "cfolder"));

  const auto txt = plat::FindFirstEntry(dir / "*.txt", 0);
  ASSERT_TRUE(txt);
  EXPECT_EQ(txt->Name, "b.txt");
  EXPECT_FALSE(txt->Attributes & plat::faDirectory);

  EXPECT_FALSE(plat::FindFirstEntry(dir / "c*", 0));  // a folder needs faDirectory
  const auto folder = plat::FindFirstEntry(dir / "c*", plat::faDirectory);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->Name, "cfolder");
  EXPECT_TRUE(folder->Attributes & plat::faDirectory);

  EXPECT_TRUE(plat::FindFirstEntry(dir / "a.da?", 0));
  EXPECT_FALSE(plat::FindFirstEntry(dir / "*.none", plat::faDirectory));
  EXPECT_FALSE(plat::FindFirstEntry(dir / "missing\\*.*", plat::faDirectory));
}

TEST(Files, FindFirstEntryShortNames) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a long file name.text", std::string("x"));
  const auto e = plat::FindFirstEntry(dir / "a long*", 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Name, "a long file name.text");
#ifdef _WIN32
  // The system makes an 8.3 alias for a name that is not one.
  EXPECT_FALSE(e->ShortName.empty());
  EXPECT_LE(e->ShortName.size(), 12u);
  EXPECT_EQ(e->ShortName.find(' '), std::string::npos);
#else
  EXPECT_EQ(e->ShortName, "");
#endif
}

TEST(Files, DriveTypes) {
#ifdef _WIN32
  EXPECT_EQ(plat::DriveType("C:\\"), plat::dtFixed);
#else
  EXPECT_EQ(plat::DriveType("\\"), plat::dtFixed);
  EXPECT_NE(plat::SetVolumeLabel("\\", "LABEL"), 0u);  // not supported here
#endif
  EXPECT_EQ(plat::DriveType("Q:\\"), plat::dtNoRootDir);
}

TEST(Files, PathsOfTheProgramAndTheCurrentFolder) {
  const std::string program = Upper(plat::ProgramFilePath());
#ifdef _WIN32
  EXPECT_TRUE(EndsWith(program, "\\PLATFORM_TESTS.EXE")) << program;
#else
  EXPECT_TRUE(EndsWith(program, "\\PLATFORM_TESTS")) << program;
#endif
  const std::string cwd = plat::CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.find('/'), std::string::npos);
  EXPECT_EQ(plat::ExpandFileName("a\\..\\b\\.\\c.txt"), cwd + "\\b\\c.txt");

  kvtest::TempDir dir;
  ASSERT_TRUE(plat::ChangeDirectory(dir.Path()));
  EXPECT_EQ(Upper(plat::CurrentDirectory()), Upper(dir.Path()));
  EXPECT_EQ(Upper(plat::ExpandFileName("x.bin")), Upper(dir / "x.bin"));
  ASSERT_TRUE(plat::ChangeDirectory(cwd));
  EXPECT_FALSE(plat::ChangeDirectory(dir / "missing"));
}

}  // namespace

namespace {

// Cyrillic, accented and four-byte names, none of which the western ANSI code page of
// the tests' Wine prefix holds but the accent: every call must take them whole.
TEST(Files, NamesBeyondTheAnsiCodePage) {
  kvtest::TempDir dir;
  const std::string folder = dir / "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // папка
  const std::string file = folder + "\\\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB8 \xF0\x9F\x8E\xB2.txt";
  const std::string moved = folder + "\\caf\xC3\xA9-\xD0\x81.txt";
  ASSERT_TRUE(plat::MakeDirectory(folder));
  const plat::THandle h = plat::FileCreate(file);
  ASSERT_NE(h, plat::kInvalidHandle);
  EXPECT_EQ(plat::FileWrite(h, "abc", 3), 3);
  plat::FileClose(h);

  EXPECT_TRUE(plat::FileExists(file));
  EXPECT_TRUE(kvtest::Exists(file));  // the same name seen from outside the platform layer
  EXPECT_TRUE(plat::LastWriteDosTime(file));
  const auto found = plat::FindFirstEntry(folder + "\\*.txt", 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Name, file.substr(folder.size() + 1));
  EXPECT_EQ(plat::ExpandFileName(file), file);

  ASSERT_TRUE(plat::ReplaceFile(file, moved));
  EXPECT_FALSE(plat::FileExists(file));
  const auto bytes = kvtest::ReadFile(moved);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");

  const std::string before = plat::CurrentDirectory();
  ASSERT_TRUE(plat::ChangeDirectory(folder));
  EXPECT_EQ(plat::CurrentDirectory(), folder);
  EXPECT_TRUE(plat::FileExists("caf\xC3\xA9-\xD0\x81.txt"));
  ASSERT_TRUE(plat::ChangeDirectory(before));

  EXPECT_TRUE(plat::RemoveFile(moved));
  EXPECT_TRUE(plat::RemoveDirectory(folder));
  EXPECT_FALSE(plat::FileAttributes(folder));
}

// Paths longer than MAX_PATH (260), which the wide calls take with the long-path prefix.
TEST(Files, PathsBeyondMaxPath) {
  kvtest::TempDir dir;
  std::string folder = dir.Path();
  std::vector<std::string> folders;
  while (folder.size() < 300) {
    folder += "\\" + std::string(40, 'd') + std::to_string(folders.size());
    ASSERT_TRUE(plat::MakeDirectory(folder)) << folder.size() << " " << plat::LastError();
    folders.push_back(folder);
  }
  const std::string file = folder + "\\" + std::string(60, 'f') + ".txt";
  ASSERT_GT(file.size(), 300u);
  const plat::THandle h = plat::FileCreate(file);
  ASSERT_NE(h, plat::kInvalidHandle) << plat::LastError();
  EXPECT_EQ(plat::FileWrite(h, "long", 4), 4);
  plat::FileClose(h);
  EXPECT_TRUE(plat::FileExists(file));
  const auto found = plat::FindFirstEntry(folder + "\\*.txt", 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Name, std::string(60, 'f') + ".txt");
  const auto in = plat::FileOpen(file, fmOpenRead);
  ASSERT_NE(in, plat::kInvalidHandle);
  char got[8] = {};
  EXPECT_EQ(plat::FileRead(in, got, 8), 4);
  plat::FileClose(in);
  EXPECT_STREQ(got, "long");
  EXPECT_TRUE(plat::ReplaceFile(file, file + ".2"));
  EXPECT_TRUE(plat::RemoveFile(file + ".2"));
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) EXPECT_TRUE(plat::RemoveDirectory(*it)) << *it;
}

}  // namespace
