// Spanned sets: every disk is reached under the set's one name, and the prompt
// handlers here swap the "medium" by copying the disk's piece into place.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/messagebox.h"
#include "support/exceptions.h"
#include "tests/common/message_boxes.h"
#include "tests/zip/zip_test_support.h"

namespace {

void CopyInto(const std::string& from, const std::string& to) {
  kvtest::WriteFile(to, kvtest::ReadFile(from));
}

// The pieces of the set made by zip -s 64k, by disk number counted from 1.
std::string Piece(int disk) {
  return kvtest::Generated(disk == 3 ? "zipload/split.zip" : "zipload/split.z0" + std::to_string(disk));
}

// A set whose directory starts on disk 3 (counted from 1) with a.txt's record and
// goes on to disk 4 with b.txt's record and the end record; disk 4 thus begins "PK".
std::map<int, std::string> DirectoryOnDisks3And4(const kvtest::TempDir& dir) {
  kvtest::TestEntry a, b;
  a.Name = "a.txt";
  a.DiskStart = 0;
  b.Name = "b.txt";
  b.DiskStart = 1;
  const std::string recordA = kvtest::DirectoryRecord(a, 4);
  const std::string recordB = kvtest::DirectoryRecord(b, 0);
  kvtest::TestEnd end;
  end.Disk = 3;
  end.StartDisk = 2;
  end.EntriesOnDisk = 1;
  end.TotalEntries = 2;
  return {
      {3, kvtest::WriteZip(dir, "d3", recordA)},
      {4, kvtest::WriteZip(dir, "d4",
                           recordB + kvtest::EndRecord(
                                         end, 2, static_cast<uint32_t>(recordA.size() + recordB.size()), 0))},
  };
}

TEST(ZipSpanned, FirstDiskAsksForTheLastDiskFirst) {
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  CopyInto(Piece(1), set);
  auto archive = kvtest::OpenZip(set);
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->OnRequestLastDisk = [&](TObject* sender, bool&) {
    EXPECT_EQ(sender, archive.get());
    log.Prompts.push_back("last");
    CopyInto(Piece(3), set);
  };
  archive->LoadItems();
  EXPECT_EQ(log.Prompts, std::vector<std::string>{"last"});
  EXPECT_TRUE(archive->IsSpannedSet());
  EXPECT_EQ(archive->CurrentDisk(), 2);
  ASSERT_EQ(archive->ItemCount(), 2);
  EXPECT_EQ(archive->ItemAt(0)->StoredName(), "big.bin");
  EXPECT_EQ(archive->ItemAt(0)->DiskStart(), 0);
  EXPECT_EQ(log.Progress, (std::vector<int>{50, 100, 100}));
}

// Without an event the default box is shown once; loading goes on with the file of
// the same name.
TEST(ZipSpanned, DefaultLastDiskPromptIsAMessageBox) {
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  CopyInto(Piece(1), set);
  kvtest::ScopedMessageBoxes boxes([&](const auto&) {
    CopyInto(Piece(3), set);
    return plat::idOk;
  });
  auto archive = kvtest::OpenZip(set);
  EXPECT_NO_THROW(archive->LoadItems());
  EXPECT_EQ(
      boxes.Shown,
      (std::vector<kvtest::ScopedMessageBoxes::Box>{{"Insert the last disk in the spanned disk set",
                                                     "Insert floppy", plat::mbOk | plat::mbTaskModal}}));
  EXPECT_EQ(archive->ItemCount(), 2);
}

TEST(ZipSpanned, AbortedPromptMakesTheArchiveUnusable) {
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  CopyInto(Piece(1), set);
  auto archive = kvtest::OpenZip(set);
  archive->OnRequestLastDisk = [](TObject*, bool& abort) { abort = true; };
  EXPECT_THROW(archive->LoadItems(), EAbUserAbort);
  EXPECT_EQ(archive->State(), stUnusable);
  EXPECT_EQ(archive->ItemCount(), 0);
}

// A set whose end record is on disk 3 and whose directory starts on disk 2 (both
// counted from 0): disk 4 (counted from 1) holds the end record and the directory's
// last record, disk 3 its first.
TEST(ZipSpanned, DirectoryOnAnEarlierDiskIsAskedForBeforeItIsRead) {
  kvtest::TempDir dir;
  std::map<int, std::string> disks = DirectoryOnDisks3And4(dir);
  disks[1] = kvtest::WriteZip(dir, "d1", std::string("PK\x07\x08", 4) + "first disk data");
  const std::string set = dir / "set.zip";
  CopyInto(disks[1], set);
  auto archive = kvtest::OpenZip(set);
  kvtest::TLoadLog log;
  archive->OnRequestLastDisk = [&](TObject*, bool&) {
    log.Prompts.push_back("last");
    CopyInto(disks[4], set);
  };
  archive->OnRequestNthDisk = [&](TObject* sender, uint8_t n, bool&) {
    EXPECT_EQ(sender, archive.get());
    log.Prompts.push_back(std::to_string(n));
    CopyInto(disks[n], set);
  };
  archive->LoadItems();
  EXPECT_EQ(log.Prompts, (std::vector<std::string>{"last", "3", "4"}));
  ASSERT_EQ(archive->ItemCount(), 2);
  EXPECT_EQ(archive->ItemAt(0)->StoredName(), "a.txt");
  EXPECT_EQ(archive->ItemAt(1)->StoredName(), "b.txt");
  EXPECT_EQ(archive->CurrentDisk(), 3);
}

// Loading is not fooled by a medium that was not swapped: the last disk again where
// the directory's first disk is asked for, or that disk again where the next is.
TEST(ZipSpanned, ADiskNotSwappedEndsTheLoad) {
  struct Case {
    const char* what;
    std::map<int, int> swapIn;  // the disk each prompt puts in place
    std::vector<std::string> prompts;
  } cases[] = {
      {"disk 4 left in place for disk 3", {{3, 4}}, {"3"}},
      {"disk 3 left in place for disk 4", {{3, 3}, {4, 3}}, {"3", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempDir dir;
    std::map<int, std::string> disks = DirectoryOnDisks3And4(dir);
    const std::string set = dir / "set.zip";
    CopyInto(disks[4], set);
    auto archive = kvtest::OpenZip(set);
    std::vector<std::string> prompts;
    archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
      prompts.push_back(std::to_string(n));
      CopyInto(disks[c.swapIn.at(n)], set);
    };
    EXPECT_THROW(archive->LoadItems(), EAbZipWrongDisk);
    EXPECT_EQ(prompts, c.prompts);
  }
}

// The last disk opened directly, beginning with "PK" because the directory goes on
// there: the end record's disk number makes it a set, so the earlier records are read.
TEST(ZipSpanned, LastDiskThatBeginsWithPKIsASet) {
  kvtest::TempDir dir;
  std::map<int, std::string> disks = DirectoryOnDisks3And4(dir);
  const std::string set = dir / "set.zip";
  CopyInto(disks[4], set);
  auto archive = kvtest::OpenZip(set);
  std::vector<std::string> prompts;
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
    prompts.push_back(std::to_string(n));
    CopyInto(disks[n], set);
  };
  archive->LoadItems();
  EXPECT_TRUE(archive->IsSpannedSet());
  EXPECT_EQ(prompts, (std::vector<std::string>{"3", "4"}));
  ASSERT_EQ(archive->ItemCount(), 2);
  EXPECT_EQ(archive->ItemAt(0)->StoredName(), "a.txt");
  EXPECT_EQ(archive->ItemAt(1)->StoredName(), "b.txt");
}

// The directory fills its disk, and the last disk holds only the end record: loading
// stops at the end record rather than read it as a directory record.
TEST(ZipSpanned, LastDiskWithTheEndRecordAlone) {
  kvtest::TestEntry a;
  a.Name = "a.txt";
  const std::string recordA = kvtest::DirectoryRecord(a, 4);
  kvtest::TestEnd end;
  end.Disk = 2;
  end.StartDisk = 1;
  end.EntriesOnDisk = 0;
  end.TotalEntries = 1;
  kvtest::TempDir dir;
  std::map<int, std::string> disks = {
      {1, kvtest::WriteZip(dir, "d1", std::string("PK\x07\x08", 4) + "first disk data")},
      {2, kvtest::WriteZip(dir, "d2", recordA)},
      {3, kvtest::WriteZip(dir, "d3", kvtest::EndRecord(end, 1, static_cast<uint32_t>(recordA.size()), 0))},
  };
  const std::string set = dir / "set.zip";
  CopyInto(disks[1], set);
  auto archive = kvtest::OpenZip(set);
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->OnRequestLastDisk = [&](TObject*, bool&) {
    log.Prompts.push_back("last");
    CopyInto(disks[3], set);
  };
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
    log.Prompts.push_back(std::to_string(n));
    CopyInto(disks[n], set);
  };
  archive->LoadItems();
  EXPECT_EQ(log.Prompts, (std::vector<std::string>{"last", "2", "3"}));
  ASSERT_EQ(archive->ItemCount(), 1);
  EXPECT_EQ(archive->ItemAt(0)->StoredName(), "a.txt");
  EXPECT_EQ(archive->CurrentDisk(), 2);
  EXPECT_EQ(log.Progress, (std::vector<int>{100, 100}));
}

// Info-ZIP's set whose directory runs from disk 2 onto disk 3 (counted from 1): it
// goes on at the start of the next disk when a disk's file is used up, whatever the
// end record counts for its own disk (260 of the 600 records here).
TEST(ZipSpanned, DirectoryAcrossTwoDisks) {
  kvtest::TempDir dir;
  const std::string set = dir / "set.zip";
  auto piece = [](int disk) {
    return kvtest::Generated(disk == 3 ? "zipload/bigdir.zip" : "zipload/bigdir.z0" + std::to_string(disk));
  };
  CopyInto(piece(1), set);
  auto archive = kvtest::OpenZip(set);
  std::vector<std::string> prompts;
  archive->OnRequestLastDisk = [&](TObject*, bool&) {
    prompts.push_back("last");
    CopyInto(piece(3), set);
  };
  archive->OnRequestNthDisk = [&](TObject*, uint8_t n, bool&) {
    prompts.push_back(std::to_string(n));
    CopyInto(piece(n), set);
  };
  archive->LoadItems();
  EXPECT_EQ(prompts, (std::vector<std::string>{"last", "2", "3"}));
  EXPECT_EQ(archive->EndRecord().EntriesOnDisk(), 260);
  ASSERT_EQ(archive->ItemCount(), 600);
  for (int32_t i = 0; i < 600; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%03d.txt", i);
    ASSERT_EQ(archive->ItemAt(i)->StoredName(), std::string(90, 'n') + suffix) << i;
  }
  EXPECT_EQ(archive->CurrentDisk(), 2);
}

TEST(ZipSpanned, SpannedSetNeedsAFileStream) {
  kvtest::TempDir dir;
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", std::string("PK\x07\x08", 4) + "data"));
  archive->ArchiveStreamRef() = std::make_unique<TMemoryStream>();
  archive->ArchiveStreamRef()->WriteBuffer("PK\x07\x08 more", 9);
  EXPECT_THROW(archive->LoadItems(), EAbZipBadSpanStream);
}

}  // namespace
