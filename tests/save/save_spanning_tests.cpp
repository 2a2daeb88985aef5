// Writing a new archive to a removable drive, spread over disks when one fills.
// Run by run-spanning.sh under Wine, which maps a drive that Wine reports as
// removable onto a 1440 KB tmpfs (KV_SPAN_FULL=tmpfs) or, where it cannot mount one,
// onto a plain folder that never fills. Elsewhere these tests are skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/files.h"
#include "support/exceptions.h"
#include "tests/common/reference_crc.h"
#include "tests/save/save_support.h"
#include "zip/split_set.h"

namespace {

using kvtest::TempDir;

std::string Env(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? V : "";
}

uint32_t Le32(const std::vector<uint8_t>& B, size_t At) {
  return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (static_cast<uint32_t>(B[At + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& B, size_t At) {
  return static_cast<uint16_t>(B[At] | (B[At + 1] << 8));
}

std::vector<uint8_t> RandomBytes(size_t Count, uint32_t Seed) {
  std::vector<uint8_t> Bytes(Count);
  for (uint8_t& B : Bytes) {
    Seed = Seed * 1664525u + 1013904223u;
    B = static_cast<uint8_t>(Seed >> 24);
  }
  return Bytes;
}

class SaveSpanning : public testing::Test {
 protected:
  void SetUp() override {
    if (Env("KV_SPAN_DRIVE").empty())
      GTEST_SKIP() << "needs the removable drive that run-spanning.sh sets up";
    Drive = Env("KV_SPAN_DRIVE");
    ASSERT_EQ(plat::DriveType(Drive + "\\"), plat::dtRemovable) << Drive;
    Disk = Drive + "\\set.zip";
    plat::RemoveFile(Disk);
  }
  void TearDown() override {
    if (!Disk.empty()) plat::RemoveFile(Disk);
  }
  void NeedsADiskThatFills() {
    if (Env("KV_SPAN_FULL") != "tmpfs") GTEST_SKIP() << "the removable drive does not fill (no tmpfs)";
  }

  std::string Label() {
    const std::vector<uint8_t> L = kvtest::ReadFile(Drive + "\\.windows-label");
    std::string S(L.begin(), L.end());
    while (!S.empty() && (S.back() == '\n' || S.back() == '\r')) S.pop_back();
    return S;
  }

  // The user's side of the set: takes the full disk out (keeping its file) and
  // puts a blank one in, or puts disk N back for reading.
  void Shelve() {
    Labels.push_back(Label());
    Shelf.push_back(kvtest::ReadFile(Disk));
    ASSERT_TRUE(plat::RemoveFile(Disk));
  }
  void Insert(size_t N) { kvtest::WriteFile(Disk, Shelf.at(N)); }

  TAbZipItem* AddSource(TAbZipArchive& Archive, const std::string& Stored, const std::vector<uint8_t>& Data) {
    const std::string Source = Sources / Stored;
    kvtest::WriteFile(Source, Data);
    Expected.emplace_back(Stored, Data);
    return kvsave::AddNew(Archive, Source, Stored);
  }

  // Loads the set as a user would, starting from its first disk and swapping disks
  // as the loader asks, and checks every entry's data in the disks laid end to end.
  void ReadBack(std::vector<int>* Asked = nullptr) {
    Insert(0);
    TAbZipArchive Reader(Disk, fmOpenRead | fmShareDenyNone);
    Reader.OnRequestLastDisk = [&](TObject*, bool& Abort) {
      EXPECT_FALSE(Abort);
      if (Asked) Asked->push_back(-1);
      Insert(Shelf.size() - 1);
    };
    Reader.OnRequestNthDisk = [&](TObject*, uint8_t N, bool& Abort) {
      EXPECT_FALSE(Abort);
      if (Asked) Asked->push_back(N);
      Insert(N - 1u);  // the loader has closed the disk it held
    };
    Reader.LoadItems();
    EXPECT_TRUE(Reader.IsSpannedSet());
    ASSERT_EQ(Reader.ItemCount(), static_cast<int32_t>(Expected.size()));
    std::vector<uint8_t> All;
    std::vector<size_t> DiskOffset;
    for (const auto& D : Shelf) {
      DiskOffset.push_back(All.size());
      All.insert(All.end(), D.begin(), D.end());
    }
    for (int32_t I = 0; I < Reader.ItemCount(); ++I) {
      TAbZipItem& Item = *Reader.ItemAt(I);
      const auto& [Name, Data] = Expected[static_cast<size_t>(I)];
      EXPECT_EQ(Item.StoredName(), Name);
      EXPECT_EQ(Item.Crc(), kvtest::ReferenceCrc32(Data)) << Name;
      ASSERT_LT(Item.DiskStart(), Shelf.size()) << Name;
      const size_t Header = DiskOffset[Item.DiskStart()] + static_cast<uint32_t>(Item.LocalHeaderPosition());
      ASSERT_LE(Header + 30, All.size()) << Name;
      ASSERT_EQ(Le32(All, Header), 0x04034B50u) << Name;
      const size_t Start = Header + 30 + Le16(All, Header + 26) + Le16(All, Header + 28);
      ASSERT_LE(Start + Data.size(), All.size()) << Name;
      EXPECT_TRUE(std::equal(Data.begin(), Data.end(), All.begin() + static_cast<std::ptrdiff_t>(Start)))
          << Name << ": data";
    }
  }

  std::string Drive, Disk;
  TempDir Sources;
  std::vector<std::vector<uint8_t>> Shelf;
  std::vector<std::string> Labels;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Expected;
};

TEST_F(SaveSpanning, AnArchiveThatFitsOnOneDiskBeginsWithPK00) {
  int Prompts = 0;
  {
    TAbZipArchive Archive(Disk, fmCreate);
    Archive.LoadItems();
    Archive.InsertHandler = kvsave::StoreSource;
    Archive.OnRequestBlankDisk = [&](TObject*, bool&) { ++Prompts; };
    AddSource(Archive, "one.txt", kvsave::Bytes("one\n"));
    AddSource(Archive, "two.txt", kvsave::Bytes("two\n"));
    Archive.WriteIfChanged();
    EXPECT_FALSE(Archive.IsSpannedSet());
    EXPECT_EQ(Archive.CurrentDisk(), 0);
  }
  EXPECT_EQ(Prompts, 0);
  const std::vector<uint8_t> File = kvtest::ReadFile(Disk);
  ASSERT_GE(File.size(), 4u);
  EXPECT_EQ(Le32(File, 0), 0x30304B50u);
  const kvsave::Contents Back = kvsave::ReadContents(Disk);
  ASSERT_EQ(Back.Entries.size(), 2u);
  EXPECT_EQ(Back.Entries[1].Data, kvsave::Bytes("two\n"));
}

TEST_F(SaveSpanning, FullDisksAreMarkedLabelledAndReadBack) {
  NeedsADiskThatFills();
  {
    TAbZipArchive Archive(Disk, fmCreate);
    Archive.LoadItems();
    Archive.InsertHandler = kvsave::StoreSource;
    Archive.OnRequestBlankDisk = [&](TObject* Sender, bool& Abort) {
      EXPECT_EQ(Sender, &Archive);
      EXPECT_FALSE(Abort);
      Shelve();
    };
    for (uint32_t I = 0; I < 5; ++I)
      AddSource(Archive, "part" + std::to_string(I) + ".bin", RandomBytes(600000, I));
    Archive.WriteIfChanged();
    EXPECT_TRUE(Archive.IsSpannedSet());
    EXPECT_EQ(Archive.CurrentDisk(), 2);
    EXPECT_EQ(Archive.State(), stReady);
  }
  Shelve();
  ASSERT_EQ(Shelf.size(), 3u);
  EXPECT_EQ(Labels, (std::vector<std::string>{"PKBACK# 001", "PKBACK# 002", "PKBACK# 003"}));
  EXPECT_EQ(Le32(Shelf[0], 0), 0x08074B50u);
  for (size_t D = 0; D < Shelf.size(); ++D) EXPECT_LE(Shelf[D].size(), 1440u * 1024) << D;
  EXPECT_GT(Shelf[0].size() + Shelf[1].size(), 2u * 1400 * 1024);  // both were filled
  std::vector<int> Asked;
  ReadBack(&Asked);
  EXPECT_EQ(Asked, std::vector<int>{-1});  // the last disk; the whole directory is there
}

TEST_F(SaveSpanning, ADirectoryThatCrossesADiskReadsBackDiskByDisk) {
  NeedsADiskThatFills();
  // How much one file may hold on this disk, with its label in place.
  ASSERT_EQ(plat::SetVolumeLabel(Drive + "\\", "PROBE"), 0u);
  size_t Capacity = 0;
  {
    TFileStream Probe(Disk, fmCreate);
    const std::vector<uint8_t> Block(4096, 0);
    for (int32_t N; (N = Probe.Write(Block.data(), 4096)) > 0;) Capacity += static_cast<size_t>(N);
  }
  ASSERT_TRUE(plat::RemoveFile(Disk));
  ASSERT_GT(Capacity, 100000u);
  // Twelve small entries, then one that fills the disk up to where three directory
  // records of the twelve fit and the fourth does not.
  const size_t Name = 24, Small = 100, Record = 46 + Name;
  const size_t SmallEntries = 12 * (30 + Name + Small);
  const size_t FillerName = 10;
  const size_t Filler = Capacity - 4 - SmallEntries - (30 + FillerName) - 3 * Record - Record / 2;
  {
    TAbZipArchive Archive(Disk, fmCreate);
    Archive.LoadItems();
    Archive.InsertHandler = kvsave::StoreSource;
    Archive.OnRequestBlankDisk = [&](TObject*, bool&) { Shelve(); };
    for (uint32_t I = 0; I < 12; ++I) {
      std::string Stored = "entry-" + std::to_string(100 + I) + "-of-the-set.txt";
      Stored.resize(Name, 'x');
      AddSource(Archive, Stored, RandomBytes(Small, 50 + I));
    }
    AddSource(Archive, "filler.bin", RandomBytes(Filler, 99));
    Archive.WriteIfChanged();
    EXPECT_EQ(Archive.CurrentDisk(), 1);
    const TAbZipDirectoryFileFooter& End = Archive.EndRecord();
    EXPECT_EQ(End.StartDiskNumber(), 0);
    EXPECT_EQ(End.DiskNumber(), 1);
    EXPECT_EQ(End.TotalEntries(), 13);
    EXPECT_EQ(End.EntriesOnDisk(), 10);  // the records on the end record's disk
  }
  Shelve();
  ASSERT_EQ(Shelf.size(), 2u);
  std::vector<int> Asked;
  ReadBack(&Asked);
  EXPECT_EQ(Asked, (std::vector<int>{-1, 1, 2}));
}

TEST_F(SaveSpanning, AnAbortAtTheBlankDiskPromptMakesTheArchiveUnusable) {
  NeedsADiskThatFills();
  TAbZipArchive Archive(Disk, fmCreate);
  Archive.LoadItems();
  Archive.InsertHandler = kvsave::StoreSource;
  Archive.OnRequestBlankDisk = [](TObject*, bool& Abort) { Abort = true; };
  for (uint32_t I = 0; I < 3; ++I)
    AddSource(Archive, "part" + std::to_string(I) + ".bin", RandomBytes(600000, I));
  EXPECT_THROW(Archive.WriteIfChanged(), EAbUserAbort);
  EXPECT_EQ(Archive.State(), stUnusable);
  EXPECT_TRUE(Archive.IsSpannedSet());
  EXPECT_EQ(Archive.ArchiveStream(), nullptr);  // the full disk was closed before the prompt
}

}  // namespace

// On a removable drive every disk of a set is reached under the one name, also when
// files named like the pieces of a split set (set.z01, set.z02) lie beside it: the
// disk is asked for and not taken from them.
TEST_F(SaveSpanning, PiecesBesideASetOnARemovableDriveAreNotRead) {
  const std::string Pieces[] = {Drive + "\\set.z01", Drive + "\\set.z02"};
  struct Cleanup {
    const std::string* First;
    const std::string* Last;
    ~Cleanup() {
      for (const std::string* P = First; P != Last; ++P) plat::RemoveFile(*P);
    }
  } Guard{std::begin(Pieces), std::end(Pieces)};
  kvtest::WriteFile(Pieces[0], kvtest::ReadFile(kvtest::Generated("zipload/split.z01")));
  kvtest::WriteFile(Pieces[1], kvtest::ReadFile(kvtest::Generated("zipload/split.z02")));
  kvtest::WriteFile(Disk, kvtest::ReadFile(kvtest::Generated("zipload/split.zip")));
  EXPECT_EQ(FindLastPiece(Pieces[0]), std::nullopt);

  TAbZipArchive Reader(Disk, fmOpenRead | fmShareDenyNone);
  std::vector<int> Asked;
  Reader.OnRequestNthDisk = [&](TObject*, uint8_t N, bool&) {
    Asked.push_back(N);
    kvtest::WriteFile(Disk, kvtest::ReadFile(kvtest::Generated("zipload/split.z01")));
  };
  Reader.LoadItems();
  EXPECT_TRUE(Reader.IsSpannedSet());
  EXPECT_FALSE(Reader.SplitSet().has_value());
  Reader.SetCurrentDisk(0);
  Reader.ChangeDisk(1, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(Asked, std::vector<int>{1});
}
