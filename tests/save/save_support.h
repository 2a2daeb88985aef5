#pragma once
// Helpers of the saving tests: insertion handlers that need no compressor, a reader
// that checks a written archive record by record, and the hand-over of written
// archives to the peer-tool check.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/testing.h"
#include "zip/zip_archive.h"

namespace kvsave {

// Open mode for archives that are written: read and write, others may read.
constexpr uint16_t kReadWrite = fmOpenReadWrite | fmShareDenyNone;

// A copy of the generated fixture save/<Name> in Dir.
std::string CopyFixture(const kvtest::TempDir& Dir, const std::string& Name);

// Adds the file Source to the archive as Stored, to be stored at the next write, and
// marks the archive changed.
TAbZipItem* AddNew(TAbZipArchive& Archive, const std::string& Source, const std::string& Stored);

// Stores the item's source file (its LocalPath) with method 0, and sets its CRC-32,
// sizes, version needed and a fixed time stamp.
void StoreSource(TObject* Sender, TAbZipItem* Item, TStream& Out);
// The same data as one deflate block of type 0 (RFC 1951, 3.2.4), method 8 with
// bit 3 of the flag set, so a data descriptor must follow it.
void DeflateSourceWithDescriptor(TObject* Sender, TAbZipItem* Item, TStream& Out);
constexpr uint16_t kStampTime = 0x6B2C;  // 13:25:24
constexpr uint16_t kStampDate = 0x5A85;  // 2025-04-05

// One entry as the engine loads it back, with its data taken from behind its local
// header. Reading checks that the local header agrees with the directory record and
// that a data descriptor follows where bit 3 asks for one.
struct Entry {
  std::string Name;
  uint8_t Method = 0;
  uint16_t Flags = 0;
  uint32_t Crc = 0;
  int64_t CompressedSize = 0;
  int64_t UncompressedSize = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  std::vector<uint8_t> Data;  // the stored bytes, compressed as they are
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& E, std::ostream* Os);

struct Contents {
  std::vector<Entry> Entries;
  std::string Comment;
  bool HasExeStub = false;
  int64_t ExeStubLength = 0;
};
// Strict: checks the local headers and data descriptors, as we write them. A peer's
// archive may leave the sizes out of its local headers and sign its descriptors;
// read it with Strict false.
Contents ReadContents(const std::string& Path, bool Strict = true);
// The same from an archive already open (its stream is read from where its items say).
Contents ReadContents(TAbZipArchive& Archive, bool Strict = true);

// Copies an archive written outside spanning mode into the folder named by the
// environment variable KV_SAVE_PEER_DIR, when it is set, for Info-ZIP unzip and 7-Zip
// to test afterwards.
void KeepForPeers(const std::string& Path, const std::string& Label);

// Points the system's temporary folder at Dir for the life of the object.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& Dir);
  ~ScopedTempFolder();
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

 private:
  std::string FOld;
  bool FHadOld = false;
};

// Names of the files in Dir.
std::vector<std::string> FilesIn(const std::string& Dir);

std::vector<uint8_t> Bytes(const std::string& Text);

}  // namespace kvsave
