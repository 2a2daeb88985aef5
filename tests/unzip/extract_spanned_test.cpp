// Spanned sets: every disk is reached under the set's one name, and the prompt
// handlers here swap the medium by copying the disk's piece into place.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "support/exceptions.h"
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
  // The last disk does not hold the entry's local header (were it there, the file
  // would be one archive that numbers its disk, read as a single file).
  std::string lastDisk = bytes;
  lastDisk.replace(4, 4, "JUNK");
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  auto archive = std::make_unique<TAbZipArchive>(set, fmCreate);
  archive->ArchiveStream()->WriteBuffer(lastDisk.data(), static_cast<int32_t>(lastDisk.size()));
  archive->LoadItems();
  ASSERT_TRUE(archive->IsSpannedSet());
  ASSERT_EQ(archive->CurrentDisk(), 1);
  // Disk 1 is swapped in at its prompt: the entry, without the directory. The last
  // disk offered again as disk 1 would be refused.
  const std::string diskOne = bytes.substr(0, 4 + kvtest::LocalHeader(entry).size() + entry.Data.size());
  std::vector<int> prompts;
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
    prompts.push_back(n);
    kvtest::WriteZip(dir, "set.zip", diskOne);
  };
  kvtest::TempDir out;
  archive->SetBaseDirectory(out.Path());
  ExtractItemToFile(*archive, *archive->ItemAt(0), "x.txt");
  EXPECT_EQ(prompts, std::vector<int>{1});
  EXPECT_EQ(archive->CurrentDisk(), 0);
  EXPECT_EQ(kvtest::ReadFile(set).size(), diskOne.size()) << "the disk was emptied";
  EXPECT_EQ(kvtest::ReadFile(out / "x.txt"),
            std::vector<uint8_t>({'o', 'n', ' ', 'd', 'i', 's', 'k', ' ', 'o', 'n', 'e'}));
}

namespace hostile {

std::string KindOf(const std::function<void()>& Run) {
  try {
    Run();
  } catch (const EAbZipWrongDisk&) {
    return "EAbZipWrongDisk";
  } catch (const EAbZipTruncated&) {
    return "EAbZipTruncated";
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "none";
}

// A file that passes itself off as a further disk of its own set ends the item at
// once with one error: no prompt after the first wrong disk, nothing written.
TEST(ExtractSpanned, ADiskThatCannotBeTheOneAskedForIsRefused) {
  const std::map<int, std::string> pieces = {
      {1, "zipload/split.z01"}, {2, "zipload/split.z02"}, {3, "zipload/split.zip"}};
  struct Case {
    const char* what;
    std::map<int, int> swapIn;  // the piece each disk prompt puts in place
    std::vector<std::string> prompts;
  } cases[] = {
      {"disk 1 left in place when disk 2 is asked for", {{1, 1}, {2, 1}}, {"last", "1", "2"}},
      {"the last disk left in place when disk 1 is asked for", {{1, 3}}, {"last", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempDir dir;
    const std::string set = dir / "set.zip";
    auto put = [&](int piece) {
      kvtest::WriteFile(set, kvtest::ReadFile(kvtest::Generated(pieces.at(piece))));
    };
    put(1);
    std::vector<std::string> prompts;
    auto archive = kvtest::OpenZip(set);
    archive->OnRequestLastDisk = [&](TObject*, bool&) {
      prompts.push_back("last");
      put(3);
    };
    archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
      prompts.push_back(std::to_string(n));
      put(c.swapIn.count(n) ? c.swapIn.at(n) : n);
    };
    archive->LoadItems();
    kvtest::TempDir out;
    archive->SetBaseDirectory(out.Path());
    ASSERT_EQ(archive->ItemAt(0)->StoredName(), "big.bin");
    EXPECT_EQ(KindOf([&] { ExtractItemToFile(*archive, *archive->ItemAt(0), "big.bin"); }),
              "EAbZipWrongDisk");
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_TRUE(kvtest::ListTree(out.Path()).empty()) << "no file, no temporary file";
  }
}

// An entry that declares more data than its set holds: the truncated-archive error,
// with no prompt for a disk past the set's last one.
TEST(ExtractSpanned, DataPastTheLastDiskAreTruncated) {
  kvtest::TestEntry entry = kvtest::Named("x.bin", std::string(300, 'x'));
  entry.CompressedSize = entry.UncompressedSize = 1300;
  const std::string firstDisk = "PK\x07\x08" + kvtest::LocalHeader(entry) + entry.Data.substr(0, 100);
  kvtest::TestEnd end;
  end.Disk = 1;
  end.StartDisk = 1;
  std::string lastDisk = kvtest::BuildZip({entry}, end, "PK\x07\x08").substr(firstDisk.size());
  // The directory's offset counts from the start of the last disk: 200 bytes of data.
  lastDisk.replace(lastDisk.size() - 6, 4, std::string("\xC8\0\0\0", 4));

  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  kvtest::WriteFile(set, lastDisk);
  auto archive = kvtest::OpenZip(set);
  archive->LoadItems();
  ASSERT_EQ(archive->ItemCount(), 1);
  std::vector<int> prompts;
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
    prompts.push_back(n);
    kvtest::WriteFile(set, n == 1 ? firstDisk : lastDisk);
  };
  kvtest::TempDir out;
  archive->SetBaseDirectory(out.Path());
  EXPECT_EQ(KindOf([&] { ExtractItemToFile(*archive, *archive->ItemAt(0), "x.bin"); }), "EAbZipTruncated");
  EXPECT_EQ(prompts, (std::vector<int>{1, 2}));
  EXPECT_EQ(archive->CurrentDisk(), 1);
  EXPECT_TRUE(kvtest::ListTree(out.Path()).empty());
}

// A 114-byte file that is the last disk of its set by its first byte, with a stored
// entry that declares 0x7FFFFFFF bytes: refused before any prompt or output.
TEST(ExtractSpanned, AnEntryLargerThanItsOnlyDiskFailsAtOnce) {
  kvtest::TestEntry entry = kvtest::Named("a", std::string(13, 'd'));
  entry.CompressedSize = 0x7FFFFFFF;
  entry.UncompressedSize = 0x7FFFFFFF;
  const std::string bytes = kvtest::BuildZip({entry}, {}, "X");
  ASSERT_EQ(bytes.size(), 114u);
  kvtest::TempDir dir;
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", bytes));
  archive->LoadItems();
  ASSERT_TRUE(archive->IsSpannedSet());
  int prompts = 0;
  archive->OnRequestNthDisk = [&](TObject*, uint8_t, bool&) { ++prompts; };
  kvtest::TempDir out;
  archive->SetBaseDirectory(out.Path());
  EXPECT_EQ(KindOf([&] { ExtractItemToFile(*archive, *archive->ItemAt(0), "a"); }), "EAbZipTruncated");
  EXPECT_EQ(prompts, 0);
  EXPECT_TRUE(kvtest::ListTree(out.Path()).empty());
}

}  // namespace hostile

}  // namespace
