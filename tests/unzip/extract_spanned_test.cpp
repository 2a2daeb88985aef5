// Spanned sets: every disk is reached under the set's one name, and the prompt
// handlers here swap the medium by copying the disk's piece into place.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "tests/unzip/extract_test_support.h"

namespace {

// The set made by zip -s 64k, opened at its first disk; each prompt puts the disk's
// piece under the set's name.
TEST(ExtractSpanned, SplitSetAsksForEachDiskInTurn) {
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

// A disk whose file could not be opened again leaves the archive without a stream;
// the next extraction asks for the item's disk instead of reading from nothing.
TEST(ExtractSpanned, DiskThatFailedToOpenIsAskedForAgain) {
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  // Leading bytes other than "PK" make the file the last (and only) disk of a set.
  const std::string bytes = kvtest::BuildZip({kvtest::Named("x.txt", "on disk one")}, {}, "JUNK");
  kvtest::WriteFile(set, bytes);
  auto archive = kvtest::OpenZip(set);
  archive->LoadItems();
  ASSERT_TRUE(archive->IsSpannedSet());
  archive->OnRequestNthDisk = [&](TObject*, uint8_t, bool&) { plat::RemoveFile(set); };
  EXPECT_THROW(archive->ChangeDisk(1, kvtest::kArchiveMode), EFOpenError);
  ASSERT_EQ(archive->ArchiveStream(), nullptr);

  std::vector<int> prompts;
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
    prompts.push_back(n);
    kvtest::WriteFile(set, bytes);
  };
  kvtest::TempDir out;
  archive->SetBaseDirectory(out.Path());
  ExtractItemToFile(*archive, *archive->ItemAt(0), "x.txt");
  EXPECT_EQ(prompts, std::vector<int>{1});
  EXPECT_EQ(kvtest::ReadFile(out / "x.txt"),
            std::vector<uint8_t>({'o', 'n', ' ', 'd', 'i', 's', 'k', ' ', 'o', 'n', 'e'}));
}

// An archive opened with the create mode is opened again to read when a disk changes:
// creating would empty the disk being read.
TEST(ExtractSpanned, CreateModeReopensTheDiskToRead) {
  kvtest::TestEntry entry = kvtest::Named("x.txt", "on disk one");
  kvtest::TestEnd end;
  end.Disk = 1;
  end.StartDisk = 1;
  // "JUNK" makes the file a disk of a set; the directory says it is disk 2 (counted
  // from 1), the entry that it starts on disk 1.
  const std::string bytes = kvtest::BuildZip({entry}, end, "JUNK");
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  auto archive = std::make_unique<TAbZipArchive>(set, fmCreate);
  archive->ArchiveStream()->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  archive->LoadItems();
  ASSERT_TRUE(archive->IsSpannedSet());
  ASSERT_EQ(archive->CurrentDisk(), 1);
  std::vector<int> prompts;
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) { prompts.push_back(n); };
  kvtest::TempDir out;
  archive->SetBaseDirectory(out.Path());
  ExtractItemToFile(*archive, *archive->ItemAt(0), "x.txt");
  EXPECT_EQ(prompts, std::vector<int>{1});
  EXPECT_EQ(archive->CurrentDisk(), 0);
  EXPECT_EQ(kvtest::ReadFile(set).size(), bytes.size()) << "the disk was emptied";
  EXPECT_EQ(kvtest::ReadFile(out / "x.txt"),
            std::vector<uint8_t>({'o', 'n', ' ', 'd', 'i', 's', 'k', ' ', 'o', 'n', 'e'}));
}

}  // namespace
