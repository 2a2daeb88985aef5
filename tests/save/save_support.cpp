/*
 * Supplies the saving tests with archive input and with an independent look at the output. A test
 * copies a fixture or queues a source file with AddNew, and the archive's writer then calls an
 * insertion handler, which writes the data and fills in the item's fields. ReadContents afterwards
 * gathers entries from the directory and goes back to the local headers and data behind them,
 * reporting disagreements as test failures. The remaining helpers redirect the temporary folder
 * through a process-wide environment variable and put copies of results aside.
 */
#include "tests/save/save_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "tests/common/reference_crc.h"
#include "zip/zip_records.h"

namespace kvsave {
namespace {

using kvtest::Native;

#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";
void SetVariable(const char* Name, const std::string& Value) {
  _putenv_s(Name, Value.c_str());
}
void UnsetVariable(const char* Name) {
  // With _putenv_s an empty value removes the variable, which is how Windows gets the effect of
  // unsetenv.
  _putenv_s(Name, "");
}
#else
constexpr const char* kTempVariable = "TMPDIR";
void SetVariable(const char* Name, const std::string& Value) {
  // The last argument lets setenv replace a value that is already there.
  setenv(Name, Value.c_str(), 1);
}
void UnsetVariable(const char* Name) {
  unsetenv(Name);
}
#endif

std::vector<uint8_t> SourceOf(const TAbZipItem& Item) {
  return kvtest::ReadFile(Item.LocalPath());
}

// Plain is the uncompressed data, from which the CRC and the uncompressed size are taken;
// Compressed is the number of bytes the handler really wrote. The fixed stamp lets tests compare
// dates and times exactly.
void SetEntryFields(TAbZipItem& Item, uint8_t Method, uint16_t Flags, const std::vector<uint8_t>& Plain,
                    int32_t Compressed) {
  Item.SetMethod(Method);
  Item.SetBitFlag(Flags);
  Item.SetCrc(kvtest::ReferenceCrc32(Plain));
  Item.SetCompressedSize(Compressed);
  Item.SetUncompressedSize(static_cast<int32_t>(Plain.size()));
  Item.SetModTime(kStampTime);
  Item.SetModDate(kStampDate);
  // Deflate needs version 2.0 of the format to extract (20), while plain storing needs 1.0 (10).
  Item.DirectoryRecord().SetVersionNeededToExtract(Method == 8 ? 20 : 10);
  Item.DirectoryRecord().SetVersionMadeBy(20);
}

uint32_t ReadLe32(TStream& S) {
  uint8_t B[4];
  S.ReadBuffer(B, 4);
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more would not
  // fit a signed int.
  return B[0] | (B[1] << 8) | (B[2] << 16) | (static_cast<uint32_t>(B[3]) << 24);
}

}  // namespace

// Tests rewrite the copy, so the generated fixture stays as it was for the next one.
std::string CopyFixture(const kvtest::TempDir& Dir, const std::string& Name) {
  const std::string Path = Dir / Name;
  kvtest::WriteFile(Path, kvtest::ReadFile(kvtest::Generated("save/" + Name)));
  return Path;
}

TAbZipItem* AddNew(TAbZipArchive& Archive, const std::string& Source, const std::string& Stored) {
  std::unique_ptr<TAbArchiveItem> Item = Archive.NewItemFor(Source);
  Item->SetStoredName(Stored);
  Item->SetPendingAction(paStoreNew);
  // The table gets the pointer while the unique_ptr still holds it, so an exception from Add would
  // not leak the item. Ownership is let go only at the return.
  Archive.ItemTable().Add(Item.get());
  Archive.SetHasChanges(true);
  return static_cast<TAbZipItem*>(Item.release());
}

// GoogleTest finds this by its name and prints it when entries differ. The method is cast to int
// so that it is not shown as a character, and the data is given by its size to keep messages
// short.
void PrintTo(const Entry& E, std::ostream* Os) {
  *Os << "{" << E.Name << " method " << int(E.Method) << " flags " << E.Flags << " crc " << std::hex << E.Crc
      << std::dec << " sizes " << E.CompressedSize << "/" << E.UncompressedSize << " stamp " << E.Date << ":"
      << E.Time << " data " << E.Data.size() << " bytes}";
}

// The fields are set after the data is written and with no flags, so no data descriptor is asked
// for. An empty source skips the write, as an empty vector may have no buffer to point at.
void StoreSource(TObject*, TAbZipItem* Item, TStream& Out) {
  const std::vector<uint8_t> Plain = SourceOf(*Item);
  if (!Plain.empty()) Out.WriteBuffer(Plain.data(), static_cast<int32_t>(Plain.size()));
  SetEntryFields(*Item, 0, 0, Plain, static_cast<int32_t>(Plain.size()));
}

void DeflateSourceWithDescriptor(TObject*, TAbZipItem* Item, TStream& Out) {
  const std::vector<uint8_t> Plain = SourceOf(*Item);
  // Stored blocks hold at most 65535 bytes each: BFINAL and BTYPE 00 in one byte,
  // then LEN and its complement, then the bytes.
  std::vector<uint8_t> Packed;
  size_t At = 0;
  // The body runs once even for an empty source, giving the final block 01 00 00 FF FF that a
  // deflate stream needs. For 70000 bytes the first block holds 65535 with header 00 FF FF 00 00,
  // the second holds 4465 (0x1171) with header 01 71 11 8E EE, and the total is 70010.
  do {
    const size_t Len = std::min<size_t>(0xFFFF, Plain.size() - At);
    const bool Final = At + Len == Plain.size();
    Packed.push_back(Final ? 1 : 0);
    Packed.push_back(static_cast<uint8_t>(Len));
    Packed.push_back(static_cast<uint8_t>(Len >> 8));
    Packed.push_back(static_cast<uint8_t>(~Len));
    Packed.push_back(static_cast<uint8_t>(~Len >> 8));
    Packed.insert(Packed.end(), Plain.begin() + static_cast<std::ptrdiff_t>(At),
                  Plain.begin() + static_cast<std::ptrdiff_t>(At + Len));
    At += Len;
  } while (At < Plain.size());
  Out.WriteBuffer(Packed.data(), static_cast<int32_t>(Packed.size()));
  SetEntryFields(*Item, 8, 0x0008, Plain, static_cast<int32_t>(Packed.size()));
}

// The archive must be loaded already. This moves its stream position, and the checks do not stop
// the reading, so the entries still come back after a mismatch.
Contents ReadContents(TAbZipArchive& Archive, bool Strict) {
  Contents C;
  C.Comment = Archive.EndRecord().ZipfileComment();
  C.HasExeStub = Archive.HasExeStub();
  C.ExeStubLength = Archive.ExeStubLength();
  TStream& S = *Archive.ArchiveStream();
  for (int32_t I = 0; I < Archive.ItemCount(); ++I) {
    TAbZipItem& Item = *Archive.ItemAt(I);
    Entry E{Item.StoredName(),       Item.Method(),  Item.BitFlag(), Item.Crc(), Item.CompressedSize(),
            Item.UncompressedSize(), Item.ModTime(), Item.ModDate(), {}};
    S.SetPosition(static_cast<uint32_t>(Item.LocalHeaderPosition()));
    TAbZipLocalFileHeader Local;
    // Leaves the stream just behind the local header, where the data begins. The reads of the data
    // and then of the descriptor follow on from here without seeking, so their order matters.
    Local.ReadFromStream(S);
    if (Strict) {
      EXPECT_EQ(Local.FileName(), E.Name);
      EXPECT_EQ(Local.CompressionMethod(), E.Method) << E.Name;
      EXPECT_EQ(Local.GeneralPurposeBitFlag(), E.Flags) << E.Name;
      EXPECT_EQ(Local.CRC32(), E.Crc) << E.Name;
      EXPECT_EQ(Local.CompressedSize(), E.CompressedSize) << E.Name;
      EXPECT_EQ(Local.UncompressedSize(), E.UncompressedSize) << E.Name;
    }
    E.Data.resize(static_cast<size_t>(E.CompressedSize));
    if (!E.Data.empty()) S.ReadBuffer(E.Data.data(), E.CompressedSize);
    if (Strict && (E.Flags & 0x0008) != 0) {
      // The CRC is expected directly behind the data, so a descriptor that starts with a signature
      // would fail here.
      EXPECT_EQ(ReadLe32(S), E.Crc) << E.Name << ": data descriptor";
      EXPECT_EQ(ReadLe32(S), static_cast<uint32_t>(E.CompressedSize)) << E.Name;
      EXPECT_EQ(ReadLe32(S), static_cast<uint32_t>(E.UncompressedSize)) << E.Name;
    }
    // Stored data can be checked against the CRC without a decompressor, and is checked whether or
    // not Strict is set.
    if (E.Method == 0) {
      EXPECT_EQ(kvtest::ReferenceCrc32(E.Data), E.Crc) << E.Name;
    }
    C.Entries.push_back(std::move(E));
  }
  return C;
}

Contents ReadContents(const std::string& Path, bool Strict) {
  TAbZipArchive Archive(Path, fmOpenRead | fmShareDenyNone);
  Archive.LoadItems();
  return ReadContents(Archive, Strict);
}

void KeepForPeers(const std::string& Path, const std::string& Label) {
  const char* Dir = std::getenv("KV_SAVE_PEER_DIR");
  // An empty variable counts as unset. The label becomes the file name, so callers need different
  // labels to keep their archives apart.
  if (Dir == nullptr || *Dir == '\0') return;
  kvtest::WriteFile(kvtest::EnginePath(Dir) + "\\" + Label + ".zip", kvtest::ReadFile(Path));
}

ScopedTempFolder::ScopedTempFolder(const std::string& Dir) {
  if (const char* Old = std::getenv(kTempVariable)) {
    // The value is copied because the pointer from getenv may stop being valid once the variable
    // is set. FHadOld tells an unset variable from an empty one.
    FOld = Old;
    FHadOld = true;
  }
  SetVariable(kTempVariable, Native(Dir).string());
}

ScopedTempFolder::~ScopedTempFolder() {
  if (FHadOld)
    SetVariable(kTempVariable, FOld);
  else
    UnsetVariable(kTempVariable);
}

std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Native(Dir)))
    Names.push_back(E.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to let tests compare whole
  // lists.
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::vector<uint8_t> Bytes(const std::string& Text) {
  return std::vector<uint8_t>(Text.begin(), Text.end());
}

}  // namespace kvsave
