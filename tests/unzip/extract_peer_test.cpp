// Extraction of archives that Info-ZIP zip made, compared with what Info-ZIP unzip
// extracted from them: the same bytes and the same modification times.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/unzip/extract_test_support.h"

namespace {

// Every file item of the archive matches unzip's file of the same name.
void ExpectSameAsUnzip(kvtest::TExtraction& x, const std::string& ref) {
  int files = 0;
  for (int32_t i = 0; i < x.Archive->ItemCount(); ++i) {
    const std::string name = x.Archive->ItemAt(i)->StoredName();
    if (name.back() == '/') continue;
    ++files;
    std::string local = name;
    for (char& c : local)
      if (c == '/') c = '\\';
    const std::string ours = x.Out / local;
    const std::string theirs = kvtest::Generated("zipload/ref/" + ref + "/" + name);
    ASSERT_TRUE(kvtest::Exists(ours)) << name;
    EXPECT_EQ(kvtest::ReadFile(ours), kvtest::ReadFile(theirs)) << name;
    const std::optional<uint32_t> ourTime = plat::LastWriteDosTime(ours);
    ASSERT_TRUE(ourTime.has_value()) << name;
    EXPECT_EQ(*ourTime, plat::LastWriteDosTime(theirs).value_or(0)) << name;
  }
  EXPECT_GT(files, 0);
}

TEST(ExtractPeer, SameBytesAndTimesAsUnzip) {
  struct Case {
    const char* archive;
    const char* ref;
    const char* password;
  } cases[] = {
      {"stored.zip", "stored", ""},
      {"deflated.zip", "deflated", ""},
      {"encrypted.zip", "encrypted", "secret"},
      {"sfx.exe", "sfx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    kvtest::TExtraction x(kvtest::Generated(std::string("zipload/") + c.archive));
    x.Archive->SetPassword(c.password);
    x.Archive->ExtractMatching("*.*");
    EXPECT_TRUE(x.Failures.empty()) << x.Failures.front();
    ExpectSameAsUnzip(x, c.ref);
  }
}

// Folders come from the names of the files below them; folder entries themselves are
// not matched by "*.*", and nothing else is left in the base directory.
TEST(ExtractPeer, TreeHoldsOnlyTheArchivesFiles) {
  kvtest::TExtraction x(kvtest::Generated("zipload/stored.zip"));
  x.Archive->ExtractMatching("*.*");
  EXPECT_EQ(kvtest::ListTree(x.Out.Path()),
            (std::vector<std::string>{"a.txt", "dir1", "dir1/b.txt", "dir1/dir2", "dir1/dir2/c.bin",
                                      "empty.txt", "noext"}));
}

// The set made by zip -s 64k, opened at its first disk; each prompt puts the disk's
// piece under the set's name.
TEST(ExtractPeer, SplitSetAsksForEachDiskInTurn) {
  const std::map<int, std::string> pieces = {
      {1, "zipload/split.z01"}, {2, "zipload/split.z02"}, {3, "zipload/split.zip"}};
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  auto put = [&](int disk) { kvtest::WriteFile(set, kvtest::ReadFile(kvtest::Generated(pieces.at(disk)))); };
  put(1);
  std::vector<std::string> prompts;
  auto archive = kvtest::OpenZip(set);
  archive->OnRequestLastDisk = [&](TObject*, bool&) {
    prompts.push_back("last");
    put(3);
  };
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
    prompts.push_back(std::to_string(n));
    put(n);
  };
  archive->LoadItems();
  kvtest::TempDir out;
  archive->SetBaseDirectory(out.Path());
  archive->SetExtractOptions({eoCreateDirs, eoRestorePath});
  for (int32_t i = 0; i < archive->ItemCount(); ++i)
    ExtractItemToFile(*archive, *archive->ItemAt(i), archive->ItemAt(i)->StoredName());
  EXPECT_EQ(prompts, (std::vector<std::string>{"last", "1", "2", "3"}));
  EXPECT_EQ(archive->CurrentDisk(), 2);
  for (const char* name : {"big.bin", "a.txt"}) {
    const std::string theirs = kvtest::Generated(std::string("zipload/ref/split/") + name);
    EXPECT_EQ(kvtest::ReadFile(out / name), kvtest::ReadFile(theirs)) << name;
    EXPECT_EQ(plat::LastWriteDosTime(out / name), plat::LastWriteDosTime(theirs)) << name;
  }
}

}  // namespace
