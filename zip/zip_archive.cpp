// Construction, disk prompts and disk changes, item routing and stored names.

#include "zip/zip_archive.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "platform/files.h"
#include "platform/streams.h"
#include "support/exceptions.h"
#include "support/folders.h"
#include "support/message_ids.h"
#include "support/paths.h"
#include "zip/disk_prompt.h"
#include "zip/zip_format.h"

TAbZipArchive::TAbZipArchive(const std::string& FileName, uint16_t Mode)
    : TAbArchive(FileName, Mode), FEndRecord(std::make_unique<TAbZipDirectoryFileFooter>()) {
  TAbStoreNameOptions options = StoreNameOptions();
  options.Include(snoDropDrive);
  SetStoreNameOptions(options);
}

TAbZipArchive::~TAbZipArchive() = default;

TAbZipItem* TAbZipArchive::ItemAt(int32_t Index) {
  return static_cast<TAbZipItem*>(ItemTable().Item(Index));
}

void TAbZipArchive::AskForLastDisk(bool& Abort) {
  PromptForDisk(OnRequestLastDisk, this, msg::kInsertLastDisk, Abort);
}

void TAbZipArchive::AskForDisk(uint8_t DiskNumber, bool& Abort) {
  PromptForDisk(OnRequestNthDisk, this, DiskNumber, Abort);
}

void TAbZipArchive::AskForBlankDisk(bool& Abort) {
  FIsSpannedSet = true;
  PromptForDisk(OnRequestBlankDisk, this, msg::kInsertBlankDisk, Abort);
}

void TAbZipArchive::ChangeDisk(uint8_t DiskNumber, uint16_t Mode) {
  std::unique_ptr<TStream>& stream = ArchiveStreamRef();
  // A stream that is already gone (an earlier reopen failed) is simply replaced.
  if (stream && !dynamic_cast<TFileStream*>(stream.get())) throw EAbZipBadSpanStream();
  std::optional<TAbDiskMark> left;
  if (stream) left = MarkOfDisk(*stream);
  stream.reset();
  if (FSplitSet) {
    stream = FSplitSet->OpenDisk(FCurrentDisk, Mode);
  } else {
    bool abort = false;
    AskForDisk(DiskNumber, abort);
    if (abort) AbortUnusable();
    stream = std::make_unique<TFileStream>(ArchiveName(), Mode);
  }
  // Pieces of a split set are checked too: a copy of another piece is no better.
  const TAbDiskMark mark = MarkOfDisk(*stream);
  const bool isLast = FLastDiskMark && mark == *FLastDiskMark;
  if ((left && mark == *left) || (isLast && FCurrentDisk != FEndRecord->DiskNumber()))
    throw EAbZipWrongDisk(FSplitSet ? FCurrentDisk + 1 : DiskNumber);
}

void TAbZipArchive::CheckItemData(const TAbZipItem& Item, int64_t DataStart) {
  // A reader's file is the same file; the index it checks against was made before
  // the reader existed.
  if (FDirectory) return FDirectory->CheckLoadedItemData(Item, DataStart, ArchiveStream()->Size());
  PrepareItemStarts();
  CheckLoadedItemData(Item, DataStart, ArchiveStream()->Size());
}

void TAbZipArchive::PrepareItemStarts() {
  if (!FItemStartsValid || FItemStartsCount != ItemCount()) {
    FItemStarts.clear();
    FItemStarts.reserve(static_cast<size_t>(ItemCount()));
    for (int32_t i = 0; i < ItemCount(); ++i)
      if (ItemAt(i)->PendingAction() != paStoreNew) FItemStarts.push_back(i);
    FItemStarts.shrink_to_fit();
    std::sort(FItemStarts.begin(), FItemStarts.end(),
              [this](int32_t A, int32_t B) { return StartOf(A) < StartOf(B); });
    FItemStartsValid = true;
    FItemStartsCount = ItemCount();
  }
}

TAbZipArchive::TItemStart TAbZipArchive::StartOf(int32_t Index) const {
  const auto* item = static_cast<const TAbZipItem*>(ItemTable().Item(Index));
  return {FIsSpannedSet ? item->DiskStart() : uint16_t{0}, item->LocalHeaderPosition(), Index};
}

void TAbZipArchive::CheckLoadedItemData(const TAbZipItem& Item, int64_t DataStart, int64_t FileSize) const {
  const uint16_t disk = FIsSpannedSet ? Item.DiskStart() : 0;
  const uint16_t lastDisk = FIsSpannedSet ? FEndRecord->DiskNumber() : 0;
  // A negative size reads nothing: the data are empty. A size of zip64's reach could
  // pass the end of the 64-bit range: it stops there, past any file.
  const int64_t size = std::max<int64_t>(Item.CompressedSize(), 0);
  const int64_t dataEnd = size > std::numeric_limits<int64_t>::max() - DataStart
                              ? std::numeric_limits<int64_t>::max()
                              : DataStart + size;
  if (disk > lastDisk || (disk == lastDisk && dataEnd > FileSize)) throw EAbZipTruncated();

  // Entries lie before the directory, on its first disk or an earlier one.
  const uint16_t directoryDisk = FIsSpannedSet ? FEndRecord->StartDiskNumber() : 0;
  if (disk > directoryDisk) throw EAbZipOverlap(Item.StoredName());
  int64_t limit = std::numeric_limits<int64_t>::max();
  if (disk == directoryDisk) limit = FEndRecord->DirectoryOffset();
  const TItemStart start{disk, Item.LocalHeaderPosition(), 0};
  const auto before = [this](int32_t A, const TItemStart& B) {
    const TItemStart a = StartOf(A);
    return std::tie(a.Disk, a.Offset) < std::tie(B.Disk, B.Offset);
  };
  const auto after = [this](const TItemStart& A, int32_t B) {
    const TItemStart b = StartOf(B);
    return std::tie(A.Disk, A.Offset) < std::tie(b.Disk, b.Offset);
  };
  const auto first = std::lower_bound(FItemStarts.begin(), FItemStarts.end(), start, before);
  const auto next = std::upper_bound(first, FItemStarts.end(), start, after);
  // Of records that share one local header, the first in the directory keeps it.
  if (first != next && ItemTable().Item(*first) != &Item) throw EAbZipOverlap(Item.StoredName());
  if (next != FItemStarts.end()) {
    const TItemStart following = StartOf(*next);
    if (following.Disk == disk) limit = std::min(limit, following.Offset);
  }
  if (start.Offset >= limit || dataEnd > limit) throw EAbZipOverlap(Item.StoredName());
}

void TAbZipArchive::ExtractAtIndex(int32_t Index, const std::string& NewName) {
  if (!ExtractHandler) throw EAbZipNoExtraction();
  ExtractHandler(this, ItemAt(Index), NewName);
}

void TAbZipArchive::ExtractConfirmedItem(TAbZipItem* Item, const std::string& NewName) {
  EnsureUsable();
  TWorkScope work(*this);
  const std::string name = NewName.empty() ? Item->StoredName() : NewName;
  ExtractConfirmed(Item, [&] {
    if (!ExtractHandler) throw EAbZipNoExtraction();
    ExtractHandler(this, Item, name);
  });
}

std::unique_ptr<TAbZipArchive> TAbZipArchive::NewReader() {
  // Made here, on the owner's thread, so that readers only ever read it.
  PrepareItemStarts();
  const uint16_t mode = OpenMode() == fmCreate ? fmOpenRead | fmShareDenyNone : OpenMode();
  auto reader = std::make_unique<TAbZipArchive>(ArchiveName(), mode);
  reader->FDirectory = this;
  reader->SetBaseDirectory(BaseDirectory());
  reader->SetExtractOptions(ExtractOptions());
  reader->SetStoreNameOptions(StoreNameOptions());
  reader->FPassword = FPassword;
  reader->FPasswordRetries = FPasswordRetries;
  reader->FHasExeStub = FHasExeStub;
  reader->FExeStubLength = FExeStubLength;
  reader->FCurrentDisk = FCurrentDisk;
  return reader;
}

std::string TAbZipArchive::MakeStoredName(const std::string& Name) {
  std::string result = Name;
  if (UseShortPaths()) {
    std::string shortName;
    ResolveShortPath(result, shortName);
    result = shortName;
  }
  // A zip archive never stores a drive or share.
  TAbStoreNameOptions options = StoreNameOptions();
  options.Include(snoDropDrive);
  SetStoreNameOptions(options);
  StripDrive(result);
  if (!result.empty() && result[0] == '\\') result.erase(0, 1);
  if (options.Contains(snoDropPath)) result = NamePart(result);
  if (options.Contains(snoDropParentRefs)) StripParentPrefixes(result);
  BackslashesToSlashes(result);
  return result;
}

std::unique_ptr<TAbArchiveItem> TAbZipArchive::NewItemFor(const std::string& FileName) {
  auto item = std::make_unique<TAbZipItem>();
  item->SetMethod(Ab_ZipMethodDeflated);
  item->SetBitFlag(0);
  item->SetCompressedSize(0);
  item->SetCrc(0);
  item->SetExtraData(std::string());
  item->SetLocalPath(plat::ExpandFileName(FileName));
  item->SetStoredName(MakeStoredName(FileName));
  item->SetLocalHeaderPosition(0);
  return item;
}
