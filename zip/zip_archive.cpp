// Construction, disk prompts and disk changes, item routing and stored names.

#include "zip/zip_archive.h"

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
  stream.reset();
  bool abort = false;
  AskForDisk(DiskNumber, abort);
  if (abort) AbortUnusable();
  stream = std::make_unique<TFileStream>(ArchiveName(), Mode);
}

void TAbZipArchive::ExtractAtIndex(int32_t Index, const std::string& NewName) {
  if (!ExtractHandler) throw EAbZipNoExtraction();
  ExtractHandler(this, ItemAt(Index), NewName);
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
