#include "unzip/item_reader.h"

#include <algorithm>
#include <string>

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
    : FArchive(Archive),
      FItem(Item),
      FModTimeUtc(Item.ModTimeUtc()),
      FMethod(Item.Method()),
      FCrc(Item.Crc()),
      FCompressedSize(Item.CompressedSize()),
      FUncompressedSize(Item.UncompressedSize()) {}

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
  TakeLocalHeader(local, in.Position());
  // Before anything is made or written: an item whose data the file cannot hold, or
  // that shares bytes with another (a zip bomb), fails here.
  FArchive.CheckItemData(FItem, in.Position(), FCompressedSize);
}

void TAbItemReader::TakeLocalHeader(const TAbZipLocalFileHeader& Local, int64_t DataStart) {
  const auto warn = [&](const std::string& Text) {
    if (FArchive.OnItemWarning) FArchive.OnItemWarning(FItem, Text);
  };
  const TAbZipDirectoryFileHeader& record = FItem.DirectoryRecord();
  if (Local.FileName() != record.FileName())
    warn(FItem.StoredName() + ":  mismatching \"local\" filename (" + Local.FileName() +
         "),\n         continuing with \"central\" filename version");
  if ((Local.GeneralPurposeBitFlag() ^ FItem.BitFlag()) & Ab_ZipFlagUtf8Name)
    warn("file #" + std::to_string(FArchive.DirectoryNumber(FItem)) + " (" + FItem.StoredName() +
         "):\n         mismatch between local and central GPF bit 11 (\"UTF-8\"),\n"
         "         continuing with central flag (IsUTF8 = " +
         ((FItem.BitFlag() & Ab_ZipFlagUtf8Name) ? "1" : "0") + ")");

  // WinZip AES keeps the method of its data in its extra field; the directory's holds.
  if (FItem.Method() != Ab_ZipMethodAes && Local.CompressionMethod() != Ab_ZipMethodAes)
    FMethod = Local.CompressionMethod() > 0xFF ? 0xFF : static_cast<uint8_t>(Local.CompressionMethod());
  const bool marked = !Local.HasZip64Values() && (Local.CompressedSize() == Ab_ZipZip64Marker32 ||
                                                  Local.UncompressedSize() == Ab_ZipZip64Marker32);
  bool sized = !(Local.GeneralPurposeBitFlag() & Ab_ZipFlagDataDescriptor) && !marked;
  // A local size that runs into the next entry or the directory, where the directory's
  // does not, is not the data's: UnZip reads on only as far as the decoder takes, and
  // the data of two entries never share a byte here.
  if (sized && Local.CompressedSize() != FItem.CompressedSize()) {
    try {
      FArchive.CheckItemData(FItem, DataStart, Local.CompressedSize());
    } catch (const EAbZipOverlap&) {
      sized = false;
    } catch (const EAbZipTruncated&) {
      sized = false;
    }
  }
  if (sized) {
    FCrc = Local.CRC32();
    FCompressedSize = Local.CompressedSize();
    FUncompressedSize = Local.UncompressedSize();
  }
  // UnZip copies such an entry by its compressed size; here the output stays within the
  // uncompressed size, and data that end short of it or run past it fail the entry
  // (EAbZipSizeMismatch), after UnZip's warning.
  if (FMethod == Ab_ZipMethodStored && FItem.Method() != Ab_ZipMethodAes) {
    const int64_t data = FCompressedSize - (FItem.IsEncrypted() ? TAbZDecoder::HeaderSize : 0);
    if (data != FUncompressedSize)
      warn(FItem.StoredName() + ":  ucsize " + std::to_string(FUncompressedSize) + " <> csize " +
           std::to_string(data) + " for STORED entry");
  }
}

namespace {

// Methods whose data mark their own end, so that their length is not taken from a size.
bool EndsByItself(uint8_t Method, bool LzmaEndMarker) {
  switch (Method) {
    case Ab_ZipMethodStored:
    case Ab_ZipMethodDeflated:
    case Ab_ZipMethodDeflate64:
    case Ab_ZipMethodBzip2:
    case Ab_ZipMethodXz:
    case Ab_ZipMethodZstd:
      return true;
    case Ab_ZipMethodLzma:
      return LzmaEndMarker;
    default:
      return false;
  }
}

}  // namespace

void TAbItemReader::SetUpDecoder() {
  FAes = MakeAesDecoder(FArchive, FItem);
  if (!FItem.IsEncrypted() || FItem.Method() == Ab_ZipMethodAes) return;
  FDecoder = std::make_unique<TAbZDecoder>(FArchive.Password(), FArchive.ArchiveStreamRef(), FCrc, true);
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
  settings.CompressedSize = FCompressedSize;
  settings.UncompressedSize = FUncompressedSize;
  settings.Method = FAes ? FAes->Method() : FMethod;
  // Data that end by themselves may end at either header's size where the two
  // disagree, as UnZip takes them; nothing is written past the larger.
  if (FUncompressedSize != FItem.UncompressedSize() && FItem.UncompressedSize() >= 0 &&
      EndsByItself(settings.Method, (FItem.BitFlag() & Ab_ZipFlagLzmaEndMarker) != 0)) {
    settings.UncompressedSize = std::max(FUncompressedSize, FItem.UncompressedSize());
    settings.AlsoEndsAt = std::min(FUncompressedSize, FItem.UncompressedSize());
  }
  settings.AesDecoder = FAes.get();
  settings.TreeCount = FItem.ImplodeTrees();
  settings.LzmaEndMarker = (FItem.BitFlag() & Ab_ZipFlagLzmaEndMarker) != 0;
  settings.EntryThreads = FArchive.EntryThreads();
  settings.ItemName = FItem.StoredName();
  settings.OnProgress = FArchive.ItemProgressSink;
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
  if ((!FAes || FAes->ChecksCrc()) && crc != FCrc) throw EAbZipBadCRC();
}
