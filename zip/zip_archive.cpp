// Construction, disk prompts and disk changes, item routing and stored names.

#include "zip/zip_archive.h"

#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/streams.h"
#include "support/catalogue.h"
#include "support/exceptions.h"
#include "support/folders.h"
#include "support/format.h"
#include "support/paths.h"

namespace {

// Catalogue ids of the disk prompts.
constexpr int32_t kInsertFloppyCaption = 11;
constexpr int32_t kInsertLastDisk = 12;
constexpr int32_t kInsertDiskNumber = 14;
constexpr int32_t kInsertBlankDisk = 17;
// Buffer sizes the prompts are looked up with: 80 for the caption, 255 for the text.
constexpr int32_t kCaptionSize = 80;
constexpr int32_t kTextSize = 255;

std::string CatalogueText(int32_t Id, int32_t Size) {
  std::string buf(static_cast<size_t>(Size), '\0');
  if (!MessageCatalogue) return std::string();
  MessageCatalogue->GetStringBuf(Id, buf.data(), Size);
  return std::string(buf.c_str());
}

// The answer of the box is not looked at: the user is only asked to swap the medium.
void ShowDiskPrompt(const std::string& Text) {
  plat::ShowMessageBox(Text, CatalogueText(kInsertFloppyCaption, kCaptionSize),
                       plat::mbOk | plat::mbTaskModal);
}

}  // namespace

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
  Abort = false;
  if (OnRequestLastDisk)
    OnRequestLastDisk(this, Abort);
  else
    ShowDiskPrompt(CatalogueText(kInsertLastDisk, kTextSize));
}

void TAbZipArchive::AskForDisk(uint8_t DiskNumber, bool& Abort) {
  Abort = false;
  if (OnRequestNthDisk) {
    OnRequestNthDisk(this, DiskNumber, Abort);
  } else {
    std::string text = FormatText(CatalogueText(kInsertDiskNumber, kTextSize), {int32_t{DiskNumber}});
    if (text.size() > static_cast<size_t>(kTextSize)) text.resize(kTextSize);
    ShowDiskPrompt(text);
  }
}

void TAbZipArchive::AskForBlankDisk(bool& Abort) {
  FIsSpannedSet = true;
  Abort = false;
  if (OnRequestBlankDisk)
    OnRequestBlankDisk(this, Abort);
  else
    ShowDiskPrompt(CatalogueText(kInsertBlankDisk, kTextSize));
}

void TAbZipArchive::ChangeDisk(uint8_t DiskNumber, uint16_t Mode) {
  std::unique_ptr<TStream>& stream = ArchiveStreamRef();
  // A stream that is already gone (an earlier reopen failed) is simply replaced.
  if (stream && !dynamic_cast<TFileStream*>(stream.get())) throw EAbZipBadSpanStream();
  stream.reset();
  bool abort = false;
  AskForDisk(DiskNumber, abort);
  if (abort) {
    SetState(stUnusable);
    throw EAbUserAbort();
  }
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
  for (char& c : result)
    if (c == '\\') c = '/';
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
