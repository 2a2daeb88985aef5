// Zip64: the extra field's values in the directory and local headers, the zip64 end
// record and its locator, entries and offsets past 4 GiB (in sparse files, which cost
// no disk), more entries than the end record counts, and archives that Info-ZIP zip
// and Python write with zip64 records, extracted as unzip extracts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "tests/common/testing.h"
#include "tests/unzip/extract_test_support.h"
#include "tests/zip/zip_builder.h"
#include "zip/zip_records.h"

namespace {

using kvtest::Named;
using kvtest::PutLE;
using kvtest::TestEntry;
using kvtest::Zip64Extra;

constexpr int64_t k4GiB = int64_t{1} << 32;
constexpr uint32_t kMarker = 0xFFFFFFFF;

void Fill(TMemoryStream& s, const std::string& bytes) {
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.SetPosition(0);
}

// The extra field holds only the values whose fields hold the marker, in the order
// size, compressed size, offset, disk; other extra fields may come first.
TEST(Zip64Records, ExtraFieldGivesTheMarkedValuesInOrder) {
  const std::string other = std::string("\x55\x54\x05\x00\x03\x01\x02\x03\x04", 9);
  struct Case {
    const char* what;
    int64_t compressed, size, offset;
    uint16_t disk;
    std::string extra;
    int64_t wantCompressed, wantSize, wantOffset;
    uint16_t wantDisk;
  } cases[] = {
      {"compressed size only", kMarker, 10, 20, 0, Zip64Extra({5 * k4GiB}), 5 * k4GiB, 10, 20, 0},
      {"size, offset and disk", 7, kMarker, kMarker, 0xFFFF, other + Zip64Extra({k4GiB + 1, 3 * k4GiB}, 2), 7,
       k4GiB + 1, 3 * k4GiB, 2},
      {"all four", kMarker, kMarker, kMarker, 0xFFFF, Zip64Extra({1, 2, 3}, 4), 2, 1, 3, 4},
      {"no marker: the field is passed over", 7, 8, 9, 0, Zip64Extra({1, 2, 3}), 7, 8, 9, 0},
      {"a field too short keeps the markers it lacks", kMarker, kMarker, 9, 0, Zip64Extra({k4GiB}), kMarker,
       k4GiB, 9, 0},
      {"no zip64 field: the markers stay", kMarker, kMarker, kMarker, 0, other, kMarker, kMarker, kMarker, 0},
      {"a field that runs past the extra data is not read", kMarker, 1, 2, 0,
       Zip64Extra({k4GiB}).substr(0, 8), kMarker, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEntry e = Named("n", "data");
    e.CompressedSize = c.compressed;
    e.UncompressedSize = c.size;
    e.DiskStart = c.disk;
    e.Extra = c.extra;
    TMemoryStream central;
    Fill(central, kvtest::DirectoryRecord(e, static_cast<uint64_t>(c.offset)));
    TAbZipDirectoryFileHeader record;
    record.ReadFromStream(central);
    EXPECT_EQ(record.CompressedSize(), c.wantCompressed);
    EXPECT_EQ(record.UncompressedSize(), c.wantSize);
    EXPECT_EQ(record.RelativeOffset(), c.wantOffset);
    EXPECT_EQ(record.DiskNumberStart(), c.wantDisk);
    EXPECT_EQ(record.ExtraField(), c.extra) << "the bytes stay as read";

    // A local header has no offset or disk: its field holds the sizes alone.
    if (c.offset != kMarker && c.disk != 0xFFFF) {
      TMemoryStream local;
      Fill(local, kvtest::LocalHeader(e));
      TAbZipLocalFileHeader header;
      header.ReadFromStream(local);
      EXPECT_EQ(header.CompressedSize(), c.wantCompressed);
      EXPECT_EQ(header.UncompressedSize(), c.wantSize);
    }
  }
}

// Writes Pieces at their offsets into a new file; what lies between stays a hole.
void WriteSparse(const std::string& path, const std::vector<std::pair<int64_t, std::string>>& pieces) {
  std::ofstream out(kvtest::Native(path), std::ios::binary);
  for (const auto& [at, bytes] : pieces) {
    out.seekp(at);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(out.good()) << path;
}

// An archive of two entries, the second past 5 GiB, with a zip64 end record. The
// second entry's compressed size is given; a local header follows at Far + 100.
struct FarArchive {
  kvtest::TempDir dir;
  std::string path = dir / "far.zip";
  static constexpr int64_t kFar = (int64_t{5} << 30) + 3;

  explicit FarArchive(int64_t farCompressed = -1, bool zip64End = true) {
    TestEntry near = Named("near.txt", "near data");
    TestEntry far = Named("far.txt", "hello from past 5 GiB");
    TestEntry tail = Named("tail.txt", "after");
    // One zip64 field: the compressed size (when given), then the offset.
    std::vector<uint64_t> farValues{static_cast<uint64_t>(kFar)};
    if (farCompressed >= 0) {
      far.CompressedSize = kMarker;
      farValues.insert(farValues.begin(), static_cast<uint64_t>(farCompressed));
    }
    const int64_t tailAt = kFar + 100;
    const std::string farLocal = kvtest::LocalHeader(far) + far.Data;
    const int64_t dirAt = tailAt + static_cast<int64_t>(kvtest::LocalHeader(tail).size() + tail.Data.size());
    TestEntry farRecord = far;
    farRecord.Extra = Zip64Extra(farValues);
    TestEntry tailRecord = tail;
    tailRecord.Extra = Zip64Extra({static_cast<uint64_t>(tailAt)});
    const std::string directory = kvtest::DirectoryRecord(near, 0) +
                                  kvtest::DirectoryRecord(farRecord, kMarker) +
                                  kvtest::DirectoryRecord(tailRecord, kMarker);
    std::string end;
    if (zip64End)
      end = kvtest::Zip64EndRecords(3, directory.size(), static_cast<uint64_t>(dirAt),
                                    dirAt + directory.size());
    kvtest::TestEnd classic;
    classic.Comment = "PK\x05\x06 in the comment";
    end += kvtest::EndRecord(classic, 3, static_cast<uint32_t>(directory.size()), kMarker);
    WriteSparse(path, {{0, kvtest::LocalHeader(near) + near.Data},
                       {kFar, farLocal},
                       {tailAt, kvtest::LocalHeader(tail) + tail.Data},
                       {dirAt, directory + end}});
  }
};

TEST(Zip64Loading, OffsetsPast4GiBComeFromTheZip64Records) {
  FarArchive a;
  kvtest::TExtraction x(a.path);
  ASSERT_EQ(x.Archive->ItemCount(), 3);
  EXPECT_EQ(x.Archive->ItemAt(0)->LocalHeaderPosition(), 0);
  EXPECT_EQ(x.Archive->ItemAt(1)->LocalHeaderPosition(), FarArchive::kFar);
  EXPECT_EQ(x.Archive->ItemAt(2)->LocalHeaderPosition(), FarArchive::kFar + 100);
  EXPECT_GT(x.Archive->EndRecord().DirectoryOffset(), FarArchive::kFar);
  EXPECT_EQ(x.Archive->EndRecord().TotalEntries(), 3);
  for (int32_t i = 0; i < 3; ++i) x.Extract(i);
  EXPECT_EQ(kvtest::ListTree(x.Out.Path()), (std::vector<std::string>{"far.txt", "near.txt", "tail.txt"}));
  const auto far = kvtest::ReadFile(x.Out / "far.txt");
  EXPECT_EQ(std::string(far.begin(), far.end()), "hello from past 5 GiB");
}

// Sizes past 4 GiB are checked against the file and the next entry in 64 bits: none
// wraps into a size that would pass.
TEST(Zip64Loading, SizesPast4GiBAreCheckedBeforeAByteIsWritten) {
  struct Case {
    const char* what;
    int64_t compressed;
    bool overlap;  // else truncated
  } cases[] = {
      {"reaching the next entry", 200, true},
      {"4 GiB more than the data, which cut to 32 bits would be right", k4GiB + 21, false},
      {"past the end of the file", 7 * k4GiB, false},
      {"the largest size zip64 can hold", INT64_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FarArchive a(c.compressed);
    kvtest::TExtraction x(a.path);
    ASSERT_EQ(x.Archive->ItemAt(1)->CompressedSize(), c.compressed);
    if (c.overlap)
      EXPECT_THROW(x.Extract(1), EAbZipOverlap);
    else
      EXPECT_THROW(x.Extract(1), EAbZipTruncated);
    EXPECT_TRUE(kvtest::ListTree(x.Out.Path()).empty());
  }
}

// Without its zip64 end record the directory's offset is the marker: nothing lies
// there, and the archive is refused, as it was before zip64 records were read.
TEST(Zip64Loading, MarkersWithoutTheZip64EndRecordAreRefused) {
  FarArchive a(-1, false);
  auto archive = kvtest::OpenZip(a.path);
  EXPECT_ANY_THROW(archive->LoadItems());
}

// A locator that points at no zip64 end record, or past itself, is off by bytes glued
// in front of the archive: the record is found where it ends, just before the locator.
TEST(Zip64Loading, ALocatorThatPointsNowhereIsLookedBehind) {
  const std::string plain = kvtest::BuildZip({Named("a.txt", "a")});
  const size_t dirAt = 30 + 5 + 1;
  const size_t dirSize = 46 + 5;
  for (uint64_t recordAt : {uint64_t{0}, uint64_t{dirAt + dirSize + 1}, uint64_t{1} << 40}) {
    SCOPED_TRACE(recordAt);
    std::string bytes = plain.substr(0, dirAt + dirSize) +
                        kvtest::Zip64EndRecords(1, dirSize, dirAt, recordAt) + plain.substr(dirAt + dirSize);
    kvtest::TempDir dir;
    auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", bytes));
    EXPECT_NO_THROW(archive->LoadItems());
    EXPECT_EQ(archive->ItemCount(), 1);
  }
}

// A locator's signature by chance just before the end record (in the last record's
// comment) hides nothing when the end record needs no zip64 record; one that does
// need it, with none to be found, is refused.
TEST(Zip64Loading, ALocatorSignatureInACommentIsPassedBy) {
  // The comment ends with 20 bytes that read as a locator pointing at offset 0.
  const std::string fake = std::string("PK\x06\x07", 4) + std::string(16, '\0');
  TestEntry e = Named("a.txt", "a");
  const std::string record = kvtest::DirectoryRecord(e, 0);
  std::string commented = record;
  commented[32] = static_cast<char>(fake.size());  // the file comment's length
  commented += fake;
  const std::string local = kvtest::LocalHeader(e) + e.Data;
  for (const bool markers : {false, true}) {
    SCOPED_TRACE(markers);
    kvtest::TestEnd end;
    const std::string bytes = local + commented +
                              kvtest::EndRecord(end, 1, static_cast<uint32_t>(commented.size()),
                                                markers ? kMarker : static_cast<uint32_t>(local.size()));
    kvtest::TempDir dir;
    auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", bytes));
    if (markers) {
      EXPECT_THROW(archive->LoadItems(), EAbZipInvalid);
    } else {
      EXPECT_NO_THROW(archive->LoadItems());
      EXPECT_EQ(archive->ItemCount(), 1);
    }
  }
}

// A zip64 end record whose count is not the directory's, whatever the old record
// says: the entries are read from the directory, with UnZip's error for a damaged
// directory (status 3). Only the old record's 16 bits may wrap (0x10001 is not 1).
TEST(Zip64Loading, ACountThatIsNotTheDirectorysIsReadFromTheDirectory) {
  const std::string plain = kvtest::BuildZip({Named("a.txt", "a")});
  const size_t dirAt = 30 + 5 + 1;
  const size_t dirSize = 46 + 5;
  for (uint64_t entries : {uint64_t{0}, uint64_t{2}, uint64_t{0x10001}, uint64_t{INT64_MAX}}) {
    SCOPED_TRACE(entries);
    const std::string bytes = plain.substr(0, dirAt + dirSize) +
                              kvtest::Zip64EndRecords(entries, dirSize, dirAt, dirAt + dirSize) +
                              plain.substr(dirAt + dirSize);
    kvtest::TempDir dir;
    auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "t.zip", bytes));
    archive->LoadItems();
    ASSERT_EQ(archive->ItemCount(), 1);
    EXPECT_EQ(archive->ItemAt(0)->StoredName(), "a.txt");
    ASSERT_EQ(archive->LoadWarnings().size(), 1u);
    const TAbZipArchive::TLoadWarning& w = archive->LoadWarnings()[0];
    EXPECT_EQ(w.Status, 3);
    EXPECT_FALSE(w.AboutArchive);
    EXPECT_EQ(w.Text.substr(0, w.Text.find('\n')),
              "expected central file header signature not found (file #2).");
  }
}

// More entries than the end record's 16 bits count: the zip64 end record has the
// count, and the progress runs up to 100 by it.
TEST(Zip64Loading, MoreThan65535Entries) {
  constexpr int kCount = 70000;
  std::string local, directory;
  for (int i = 0; i < kCount; ++i) {
    TestEntry e = Named(std::to_string(i));
    e.Name.insert(e.Name.begin(), 'e');
    const auto at = static_cast<uint64_t>(local.size());
    local += kvtest::LocalHeader(e);
    directory += kvtest::DirectoryRecord(e, at);
  }
  kvtest::TestEnd end;
  end.EntriesOnDisk = 0xFFFF;
  end.TotalEntries = 0xFFFF;
  const std::string bytes =
      local + directory +
      kvtest::Zip64EndRecords(kCount, directory.size(), local.size(), local.size() + directory.size()) +
      kvtest::EndRecord(end, 0, static_cast<uint32_t>(directory.size()), static_cast<uint32_t>(local.size()));
  kvtest::TempDir dir;
  auto archive = kvtest::OpenZip(kvtest::WriteZip(dir, "many.zip", bytes));
  kvtest::TLoadLog log;
  log.Attach(*archive);
  archive->LoadItems();
  ASSERT_EQ(archive->ItemCount(), kCount);
  EXPECT_EQ(archive->ItemAt(kCount - 1)->StoredName(), "e69999");
  EXPECT_EQ(archive->EndRecord().TotalEntries(), kCount);
  ASSERT_FALSE(log.Progress.empty());
  EXPECT_TRUE(std::is_sorted(log.Progress.begin(), log.Progress.end()));
  EXPECT_EQ(log.Progress.back(), 100);
  EXPECT_EQ(std::count(log.Progress.begin(), log.Progress.end(), 100), 2) << "the last record, then the end";
}

// What Info-ZIP zip (-fz, from a pipe) and Python write with zip64 records extracts
// as unzip extracts it.
TEST(Zip64Fixtures, ExtractAsUnzipDoes) {
  for (const std::string name : {"fz", "pipe", "python"}) {
    SCOPED_TRACE(name);
    kvtest::TExtraction x(kvtest::Generated("zip64/" + name + ".zip"));
    x.Archive->ExtractMatching("*");
    EXPECT_TRUE(x.Failures.empty()) << x.Failures.front();
    const std::string ref = kvtest::Generated("zip64/ref/" + name);
    const auto files = kvtest::ListTree(ref);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(kvtest::ListTree(x.Out.Path()), files);
    for (const std::string& file : files) {
      std::string engine = file;
      std::replace(engine.begin(), engine.end(), '/', '\\');
      if (std::filesystem::is_directory(kvtest::Native(ref + "\\" + engine))) continue;
      EXPECT_EQ(kvtest::ReadFile(x.Out / engine), kvtest::ReadFile(ref + "\\" + engine)) << file;
    }
  }
}

TEST(Zip64Fixtures, SeventyThousandEntriesFromPython) {
  kvtest::TExtraction x(kvtest::Generated("zip64/many.zip"));
  ASSERT_EQ(x.Archive->ItemCount(), 70000);
  EXPECT_EQ(x.Archive->ItemAt(0)->StoredName(), "m00000");
  EXPECT_EQ(x.Archive->ItemAt(69999)->StoredName(), "m69999");
  x.Extract(69999);
  EXPECT_TRUE(kvtest::Exists(x.Out / "m69999"));
}

// Saving writes no zip64 records: more entries than the end record counts are
// refused before a byte changes, with a message that says what does not fit.
TEST(Zip64Saving, MoreEntriesThanTheEndRecordCountsAreRefused) {
  kvtest::TempDir dir;
  const auto bytes = kvtest::ReadFile(kvtest::Generated("zip64/many.zip"));
  const std::string path = dir / "many.zip";
  kvtest::WriteFile(path, bytes);
  TAbZipArchive archive(path, fmOpenReadWrite | fmShareDenyNone);
  archive.LoadItems();
  ASSERT_EQ(archive.ItemCount(), 70000);
  archive.ItemAt(0)->SetPendingAction(paRemove);
  try {
    archive.WriteArchive();
    ADD_FAILURE() << "written";
  } catch (const EAbZipTooLarge& e) {
    EXPECT_EQ(e.Message(), "Cannot write archive - the number of entries is too large for its zip field");
  }
  EXPECT_EQ(kvtest::ReadFile(path), bytes);
  EXPECT_EQ(archive.ItemCount(), 70000);
}

}  // namespace
