#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "support/exceptions.h"
#include "tests/zip/zip_test_support.h"

namespace {

using kvtest::BuildZip;
using kvtest::TestEnd;
using kvtest::TestEntry;

TestEntry Entry(const std::string& name, const std::string& data) {
  return kvtest::Named(name, data);
}

TestEnd WithComment(size_t length) {
  TestEnd end;
  end.Comment = std::string(length, 'c');
  return end;
}

// An end record that holds together is found behind a comment of any length the
// format allows; without one, the first signature found backwards in the last 2044
// bytes is taken.
TEST(ZipLoading, EndRecordSearch) {
  const std::vector<TestEntry> one = {Entry("a.txt", "abc")};
  struct Case {
    const char* what;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"end record alone (22 bytes, one short window)", BuildZip({}), true},
      {"comment of 2022 bytes", BuildZip(one, WithComment(2022)), true},
      {"comment of 2023 bytes", BuildZip(one, WithComment(2023)), true},
      {"comment of 4000 bytes", BuildZip(one, WithComment(4000)), true},
      {"comment of 65,535 bytes", BuildZip(one, WithComment(0xFFFF)), true},
      {"signature across the first two windows", BuildZip(one, WithComment(8)), true},
      {"ten bytes without a signature", "PKxxxxxxxx", false},
      {"one byte", "P", false},
      {"no signature in 5000 bytes", std::string(5000, 'z'), false},
      // Its comment length says 4000 bytes, but 2023 follow: the file was cut inside
      // the comment, which is read cut short, as UnZip reads it.
      {"comment shorter than its length, 2023 bytes back",
       [&] {
         std::string z = BuildZip(one, WithComment(4000));
         return z.substr(0, z.size() - 4000 + 2023);
       }(),
       true},
  };
  for (const Case& c : cases) {
    kvtest::TempDir dir;
    auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", c.bytes));
    if (c.loads) {
      EXPECT_NO_THROW(archive->LoadItems()) << c.what;
      EXPECT_EQ(archive->ItemCount(), c.bytes.size() > 22 ? 1 : 0) << c.what;
    } else {
      EXPECT_THROW(archive->LoadItems(), EAbZipInvalid) << c.what;
      EXPECT_EQ(archive->State(), stReady) << c.what;
    }
  }
}

TEST(ZipLoading, FindEndRecordTakesTheOneThatHoldsTogether) {
  kvtest::TempDir dir;
  // An archive comment that ends in an end signature: too short to be a record.
  TestEnd end;
  end.Comment = std::string(26, 'c') + std::string("PK\x05\x06", 4);
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", BuildZip({}, end)));
  EXPECT_EQ(archive->FindEndRecord(*archive->ArchiveStream()), 0);
  EXPECT_EQ(archive->ArchiveStream()->Position(), 0);

  // A comment that ends in a whole end record of an empty archive, which holds together
  // too: it lies inside the real record's comment, which wins.
  const std::vector<TestEntry> one = {Entry("a.txt", "abc")};
  TestEnd fake;
  fake.Comment = "note " + kvtest::EndRecord({}, 0, 0, 0);
  const std::string bytes = BuildZip(one, fake);
  auto faked = kvtest::OpenZip(kvtest::WriteZip(dir, "f.zip", bytes));
  EXPECT_EQ(faked->FindEndRecord(*faked->ArchiveStream()), int64_t(bytes.size() - 22 - fake.Comment.size()));
  faked->LoadItems();
  ASSERT_EQ(faked->ItemCount(), 1);
  EXPECT_EQ(faked->ItemAt(0)->StoredName(), "a.txt");

  // A comment with a signature whose fields say nonsense: the real record is taken.
  TestEnd noise;
  noise.Comment = std::string(100, 'n') + std::string("PK\x05\x06", 4) + std::string(40, '\xFF');
  auto noisy = kvtest::OpenZip(kvtest::WriteZip(dir, "n.zip", BuildZip(one, noise)));
  noisy->LoadItems();
  EXPECT_EQ(noisy->ItemCount(), 1);

  // Nothing holds together (the comment lengths run past the end): as before, the
  // signature nearest the end is taken, the earlier of two in one window.
  const std::string two = std::string("PK\x05\x06PK\x05\x06", 8) + std::string(20, 'q');
  auto other = kvtest::OpenZip(kvtest::WriteZip(dir, "u.zip", two));
  EXPECT_EQ(other->FindEndRecord(*other->ArchiveStream()), 0);
}

TEST(ZipLoading, EmptyFileHasNoItemsAndNoProgress) {
  kvtest::TempDir dir;
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", ""));
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->LoadItems();
  EXPECT_EQ(archive->ItemCount(), 0);
  EXPECT_TRUE(log.Progress.empty());
}

TEST(ZipLoading, EndRecordAloneReportsOneHundredOnce) {
  kvtest::TempDir dir;
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", BuildZip({})));
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->LoadItems();
  EXPECT_EQ(archive->ItemCount(), 0);
  EXPECT_EQ(log.Progress, std::vector<int>{100});
  EXPECT_FALSE(archive->IsSpannedSet());
  EXPECT_FALSE(archive->HasExeStub());
}

TEST(ZipLoading, ArchiveFromInfoZipLoadsEveryEntry) {
  auto archive = kvtest::OpenZip(kvtest::Generated("zipload/stored.zip"));
  kvtest::TLoadLog log;
  log.Attach(*archive);
  int loads = 0;
  archive->OnLoad = [&](TObject* sender) {
    EXPECT_EQ(sender, archive.get());
    ++loads;
  };
  archive->LoadItems();
  std::vector<std::string> names;
  for (int32_t i = 0; i < archive->ItemCount(); ++i) names.push_back(archive->ItemAt(i)->StoredName());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "empty.txt", "noext", "dir1/", "dir1/b.txt",
                                             "dir1/dir2/", "dir1/dir2/c.bin", "dir3/"}));
  EXPECT_EQ(log.Progress, (std::vector<int>{12, 25, 37, 50, 62, 75, 87, 100, 100}));
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(log.Prompts.empty());
  EXPECT_FALSE(archive->IsSpannedSet());
  EXPECT_FALSE(archive->HasChanges());
  EXPECT_EQ(archive->EndRecord().TotalEntries(), 8);
  TAbZipItem* c = archive->ItemAt(6);
  EXPECT_EQ(c->LocalPath(), "dir1\\dir2\\c.bin");
  EXPECT_EQ(c->UncompressedSize(), 10000);
  EXPECT_EQ(c->Method(), 0);
  EXPECT_EQ(archive->ItemAt(1)->UncompressedSize(), 0);
}

TEST(ZipLoading, SelfExtractingArchiveMeasuresItsStub) {
  const size_t stub = 3000;
  auto archive = kvtest::OpenZip(kvtest::Generated("zipload/sfx.exe"));
  archive->LoadItems();
  EXPECT_TRUE(archive->HasExeStub());
  EXPECT_FALSE(archive->IsSpannedSet());
  EXPECT_EQ(archive->ItemCount(), 8);
  EXPECT_EQ(archive->ExeStubLength(), static_cast<int32_t>(stub));
  EXPECT_EQ(archive->ItemAt(0)->LocalHeaderPosition(), static_cast<int32_t>(stub))
      << "offsets fixed by zip -A";
}

// The stub's length is the smallest local header offset of all records, in signed
// comparison, wherever its record stands in the directory.
TEST(ZipLoading, StubLengthIsTheSmallestOffsetOfAnyRecord) {
  const std::string stub = "MZ" + std::string(98, 's');
  const std::string zip = BuildZip({Entry("a", "first"), Entry("b", "second")}, {}, stub);
  const size_t record = 46 + 1;
  const size_t dirOffset = zip.size() - 22 - 2 * record;
  // The two records swapped: the entry nearest the stub comes last.
  std::string swapped = zip;
  swapped.replace(dirOffset, record, zip, dirOffset + record, record);
  swapped.replace(dirOffset + record, record, zip, dirOffset, record);
  // The second record's offset (at 42 of its 46 bytes) set to 0xFFFFFFF0.
  std::string high = zip;
  high.replace(dirOffset + record + 42, 4, std::string("\xF0\xFF\xFF\xFF", 4));
  struct Case {
    const char* what;
    std::string bytes;
    int64_t stubLength;
  } cases[] = {
      {"records in file order", zip, 100},
      {"the smallest offset in the last record", swapped, 100},
      {"an offset past 2 GiB is no negative number", high, 100},
  };
  for (const Case& c : cases) {
    kvtest::TempDir dir;
    auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.exe", c.bytes));
    archive->LoadItems();
    EXPECT_TRUE(archive->HasExeStub()) << c.what;
    EXPECT_FALSE(archive->IsSpannedSet()) << c.what;
    EXPECT_EQ(archive->ItemCount(), 2) << c.what;
    EXPECT_EQ(archive->ExeStubLength(), c.stubLength) << c.what;
  }
}

// The unzipsfx program here is an ELF file: its archive begins neither with "PK"
// nor with "MZ" and so loads as the last disk of a set.
TEST(ZipLoading, ElfStubLoadsAsTheLastDiskOfASet) {
  auto archive = kvtest::OpenZip(kvtest::Generated("zipload/elfsfx"));
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->LoadItems();
  EXPECT_FALSE(archive->HasExeStub());
  EXPECT_TRUE(archive->IsSpannedSet());
  EXPECT_TRUE(log.Prompts.empty());
  EXPECT_EQ(archive->ItemCount(), 8);
}

// Leading bytes other than "PK" and "MZ" mark the last disk of a set; disk 0 with
// the directory on disk 0 needs no prompt.
TEST(ZipLoading, UnknownLeadingBytesMakeALastDiskWithoutPrompts) {
  kvtest::TempDir dir;
  const std::string bytes = BuildZip({Entry("a.txt", "abc"), Entry("b.txt", "de")}, {}, "JUNK");
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", bytes));
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->LoadItems();
  EXPECT_TRUE(archive->IsSpannedSet());
  EXPECT_EQ(archive->CurrentDisk(), 0);
  EXPECT_TRUE(log.Prompts.empty());
  EXPECT_EQ(archive->ItemCount(), 2);
  EXPECT_EQ(archive->ItemAt(0)->LocalHeaderPosition(), 4);
}

TEST(ZipLoading, AbortInTheFirstProgressKeepsTheFirstItem) {
  kvtest::TempDir dir;
  const std::string bytes = BuildZip({Entry("a", "1"), Entry("b", "2"), Entry("c", "3")});
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", bytes));
  std::vector<int> seen;
  archive->OnArchiveProgress = [&](TObject*, uint8_t p, bool& abort) {
    seen.push_back(p);
    abort = true;
  };
  int loads = 0;
  archive->OnLoad = [&](TObject*) { ++loads; };
  EXPECT_THROW(archive->LoadItems(), EAbUserAbort);
  EXPECT_EQ(seen, std::vector<int>{33});
  EXPECT_EQ(archive->ItemCount(), 1);
  EXPECT_EQ(archive->ItemAt(0)->StoredName(), "a");
  EXPECT_EQ(archive->State(), stUnusable);
  EXPECT_EQ(loads, 1) << "OnLoad comes also after a failed load";
  EXPECT_THROW(archive->ExtractMatching("*.*"), EAbNoArchive);
}

TEST(ZipLoading, BrokenDirectoriesFail) {
  const std::string good = BuildZip({Entry("a", "1"), Entry("b", "2")});
  const size_t dirOffset = good.size() - 22 - 2 * (46 + 1);
  std::string badSignature = good;
  badSignature[dirOffset + 46 + 1 + 2] = 'X';  // the second record's "PK\1\2" becomes "PKX\2"
  // The end record's directory offset (at 16 of its 22 bytes) set 10 bytes before the end.
  std::string runsOff = good;
  const uint32_t offset = static_cast<uint32_t>(good.size() - 10);
  for (size_t i = 0; i < 4; ++i) runsOff[good.size() - 6 + i] = static_cast<char>(offset >> (8 * i));
  struct Case {
    const char* what;
    std::string bytes;
    bool readError;
    int itemsLeft;
  } cases[] = {
      {"second directory record with a wrong signature", badSignature, false, 1},
      {"directory that runs off the end", runsOff, true, 0},
  };
  for (const Case& c : cases) {
    kvtest::TempDir dir;
    auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", c.bytes));
    if (c.readError)
      EXPECT_THROW(archive->LoadItems(), EReadError) << c.what;
    else
      EXPECT_THROW(archive->LoadItems(), EAbZipInvalid) << c.what;
    EXPECT_EQ(archive->ItemCount(), c.itemsLeft) << c.what;
    EXPECT_EQ(archive->State(), stReady) << c.what;
  }
}

// An end record that counts no entries while records are present: each record
// reports 100 instead of dividing by zero.
TEST(ZipLoading, ZeroTotalEntriesReportsOneHundred) {
  kvtest::TempDir dir;
  TestEnd end;
  end.TotalEntries = 0;
  auto archive =
      kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", BuildZip({Entry("a", "1"), Entry("b", "2")}, end)));
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->LoadItems();
  EXPECT_EQ(archive->ItemCount(), 2);
  EXPECT_EQ(log.Progress, (std::vector<int>{100, 100, 100}));
}

}  // namespace
