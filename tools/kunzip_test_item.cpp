#include "kunzip_test_item.h"

#include <memory>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "unzip/unzip_helper.h"
#include "zip/zdecoder.h"
#include "zip/zip_archive.h"

namespace kunzip {

namespace {

// Zip application note 4.4.3: the engine extracts up to version 2.0.
constexpr uint16_t kHighestVersion = 20;

// Swallows what is written; its position and size follow the writes.
class TNullStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t Count) override {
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

  if (Item.IsEncrypted())
    Item.SetDecoder(
        std::make_unique<TAbZDecoder>(Archive.Password(), Archive.ArchiveStreamRef(), Item.Crc(), true));
  if (TAbZDecoder* decoder = Item.Decoder()) {
    decoder->SetOnNeedPassword(Archive.PasswordRequest);
    decoder->SetPassword(Archive.Password());
    decoder->SetRetries(Archive.PasswordRetries());
  }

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
