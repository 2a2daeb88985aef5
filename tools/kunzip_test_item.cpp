#include "kunzip_test_item.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "unzip/extract_item.h"
#include "unzip/unzip_helper.h"
#include "zip/zdecoder.h"
#include "zip/zip_archive.h"

namespace kunzip {

namespace {

// Zip application note 4.4.3: the engine extracts up to version 2.0.
constexpr uint16_t kHighestVersion = 20;

// Swallows what is written, but keeps the latest kWindow bytes: the reduce and
// implode decoders read their matches back from the output (up to 8 KB back), and
// the buffered stream in front of this one has forgotten them after each flush.
// Its position and size follow the writes.
class TNullStream : public TStream {
 public:
  static constexpr int64_t kWindow = 65536;

  int32_t Read(void* Buffer, int32_t Count) override {
    // Only what the window still holds; older bytes read as the end of the data.
    if (FPosition < 0 || FPosition < FSize - kWindow || FPosition >= FSize || Count <= 0) return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, FSize - FPosition));
    auto* out = static_cast<uint8_t*>(Buffer);
    for (int32_t done = 0; done < n;) {
      const size_t at = Slot(FPosition + done);
      const auto piece =
          static_cast<int32_t>(std::min<int64_t>(n - done, kWindow - static_cast<int64_t>(at)));
      std::memcpy(out + done, FRing.data() + at, static_cast<size_t>(piece));
      done += piece;
    }
    FPosition += n;
    return n;
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (FPosition < 0 || Count <= 0) return 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    // Only the last kWindow bytes of a write can still be read back.
    const int32_t skip = Count > kWindow ? static_cast<int32_t>(Count - kWindow) : 0;
    for (int32_t done = skip; done < Count;) {
      const size_t at = Slot(FPosition + done);
      const auto piece =
          static_cast<int32_t>(std::min<int64_t>(Count - done, kWindow - static_cast<int64_t>(at)));
      std::memcpy(FRing.data() + at, in + done, static_cast<size_t>(piece));
      done += piece;
    }
    FPosition += Count;
    if (FPosition > FSize) FSize = FPosition;
    return Count;
  }
  int64_t Seek(int64_t Offset, uint16_t Origin) override {
    FPosition = Origin == soFromBeginning ? Offset
                : Origin == soFromCurrent ? FPosition + Offset
                                          : FSize + Offset;
    return FPosition;
  }
  void SetSize(int64_t NewSize) override { FSize = NewSize; }

 private:
  static size_t Slot(int64_t Position) { return static_cast<size_t>(Position % kWindow); }

  std::vector<uint8_t> FRing = std::vector<uint8_t>(kWindow);
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

}  // namespace

void TestItem(TAbZipArchive& Archive, TAbZipItem& Item) {
  if ((Item.VersionNeeded() & 0xFF) > kHighestVersion) throw EAbZipVersion();
  if (Archive.IsSpannedSet() && (Item.DiskStart() != Archive.CurrentDisk() || !Archive.ArchiveStream())) {
    Archive.SetCurrentDisk(Item.DiskStart());
    const uint16_t mode = Archive.OpenMode() == fmCreate ? fmOpenRead : Archive.OpenMode();
    Archive.ChangeDisk(static_cast<uint8_t>(Archive.CurrentDisk() + 1), mode);
  }
  if (!Archive.ArchiveStream()) throw EAbNoArchive();
  TStream& in = *Archive.ArchiveStream();
  in.Seek(static_cast<uint32_t>(Item.LocalHeaderPosition()), soFromBeginning);
  TAbZipLocalFileHeader{}.ReadFromStream(in);

  SetUpItemDecoder(Archive, Item);

  TNullStream out;
  TAbUnzipHelper helper(Archive.ArchiveStreamRef(), &out, Item.Decoder());
  helper.FDictionary = Item.ImplodeDictionary();
  helper.FCompressedSize = Item.CompressedSize();
  helper.FUncompressedSize = Item.UncompressedSize();
  helper.FMethod = Item.Method();
  helper.FTreeCount = Item.ImplodeTrees();
  helper.FOnProgress = Archive.ItemProgressSink;
  helper.FOnRequestNthDisk = Archive.OnRequestNthDisk;
  if (Archive.IsSpannedSet()) {
    helper.FArchiveName = Archive.ArchiveName();
    helper.FCurrentDisk = Archive.CurrentDisk();
    helper.FSpanned = true;
    helper.FArchiveMode = Archive.OpenMode();
  }
  uint32_t crc = 0;
  try {
    crc = helper.Execute();
  } catch (const EAbUserAbort&) {
    Archive.SetState(stUnusable);
    if (Archive.IsSpannedSet()) Archive.SetCurrentDisk(helper.FCurrentDisk);
    throw;
  } catch (...) {
    if (Archive.IsSpannedSet()) Archive.SetCurrentDisk(helper.FCurrentDisk);
    throw;
  }
  if (Archive.IsSpannedSet()) Archive.SetCurrentDisk(helper.FCurrentDisk);
  if (crc != Item.Crc()) throw EAbZipBadCRC();
}

}  // namespace kunzip
