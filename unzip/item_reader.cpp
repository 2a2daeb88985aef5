#include "unzip/item_reader.h"

#include "platform/streams.h"
#include "support/exceptions.h"
#include "unzip/unzip_helper.h"
#include "zip/aes_decryption.h"
#include "zip/traditional_decryption.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace {

// The version needed to extract is the writer's claim, not a property of the data:
// every method this engine decodes is taken up to version 6.3 (application note
// 4.4.3: LZMA, and WinZip writes it on plain deflated entries too), as UnZip takes
// them. Data of a method it does not know fail in the decoder's dispatch.
constexpr uint16_t kHighestVersion = 63;

}  // namespace

TAbItemReader::TAbItemReader(TAbZipArchive& Archive, const TAbZipItem& Item)
    : FArchive(Archive), FItem(Item), FModTimeUtc(Item.ModTimeUtc()) {}

TAbItemReader::~TAbItemReader() = default;

void TAbItemReader::SeekData() {
  if ((FItem.VersionNeeded() & 0xFF) > kHighestVersion) throw EAbZipVersion();

  // The disk that holds the item; also when no disk's file is open after a failed
  // reopen.
  if (FArchive.IsSpannedSet() && (FItem.DiskStart() != FArchive.CurrentDisk() || !FArchive.ArchiveStream())) {
    FArchive.SetCurrentDisk(FItem.DiskStart());
    const uint16_t mode = FArchive.OpenMode() == fmCreate ? fmOpenRead : FArchive.OpenMode();
    FArchive.ChangeDisk(static_cast<uint8_t>(FArchive.CurrentDisk() + 1), mode);
  }
  if (!FArchive.ArchiveStream()) throw EAbNoArchive();

  // The local header's lengths say where the data begin. Its extra field may hold
  // times; every other field comes from the directory record.
  TStream& in = *FArchive.ArchiveStream();
  in.Seek(FItem.LocalHeaderPosition(), soFromBeginning);
  TAbZipLocalFileHeader local;
  local.ReadFromStream(in);
  FModTimeUtc = FItem.ModTimeUtcWithLocal(local.ExtraField());
  FUnixOwner = ExtraUnixOwner(local.ExtraField());
  if (!FUnixOwner) FUnixOwner = ExtraUnixOwner(FItem.DirectoryRecord().ExtraFieldView());
  // Before anything is made or written: an item whose data the file cannot hold, or
  // that shares bytes with another (a zip bomb), fails here.
  FArchive.CheckItemData(FItem, in.Position());
}

void TAbItemReader::SetUpDecoder() {
  FAes = MakeAesDecoder(FArchive, FItem);
  if (!FItem.IsEncrypted() || FItem.Method() == Ab_ZipMethodAes) return;
  FDecoder =
      std::make_unique<TAbZDecoder>(FArchive.Password(), FArchive.ArchiveStreamRef(), FItem.Crc(), true);
  // An entry with a data descriptor also accepts its DOS time's high byte as the check
  // byte, which is what Info-ZIP zip writes there.
  if (FItem.BitFlag() & Ab_ZipFlagDataDescriptor)
    FDecoder->SetTimeCheck(static_cast<uint8_t>(FItem.ModTime() >> 8));
  FDecoder->SetOnNeedPassword(FArchive.PasswordRequest);
  FDecoder->SetRetries(FArchive.PasswordRetries());
}

void TAbItemReader::Decompress(TStream& Out) {
  SetUpDecoder();
  TAbUnzipSettings settings;
  settings.Dictionary = FItem.ImplodeDictionary();
  settings.CompressedSize = FItem.CompressedSize();
  settings.UncompressedSize = FItem.UncompressedSize();
  settings.Method = FAes ? FAes->Method() : FItem.Method();
  settings.AesDecoder = FAes.get();
  settings.TreeCount = FItem.ImplodeTrees();
  settings.LzmaEndMarker = (FItem.BitFlag() & Ab_ZipFlagLzmaEndMarker) != 0;
  settings.ItemName = FItem.StoredName();
  settings.OnProgress = FArchive.ItemProgressSink;
  settings.EntryThreads = FArchive.EntryThreads();
  if (FArchive.IsSpannedSet()) {
    TAbUnzipSpan& span = settings.Span.emplace();
    span.ArchiveName = FArchive.ArchiveName();
    span.ArchiveMode = FArchive.OpenMode();
    span.FirstDisk = FArchive.CurrentDisk();
    span.LastDisk = FArchive.EndRecord().DiskNumber();
    span.LastDiskMark = FArchive.LastDiskMark();
    if (FArchive.SplitSet()) span.Split = &*FArchive.SplitSet();
    span.OnRequestNthDisk = FArchive.OnRequestNthDisk;
  }
  TAbUnzipHelper helper(FArchive.ArchiveStreamRef(), &Out, FDecoder.get(), std::move(settings));
  // The disk the helper left open is the archive's, whatever the outcome.
  struct TKeepDisk {
    TAbZipArchive& Archive;
    const TAbUnzipHelper& Helper;
    ~TKeepDisk() {
      if (Archive.IsSpannedSet()) Archive.SetCurrentDisk(Helper.CurrentDisk());
    }
  };
  uint32_t crc = 0;
  {
    const TKeepDisk keep{FArchive, helper};
    try {
      crc = helper.Execute();
    } catch (const EAbUserAbort&) {
      FArchive.SetState(stUnusable);
      throw;
    }
  }
  // AE-2 entries have no CRC-32: their authentication code has been checked instead.
  if ((!FAes || FAes->ChecksCrc()) && crc != FItem.Crc()) throw EAbZipBadCRC();
}
