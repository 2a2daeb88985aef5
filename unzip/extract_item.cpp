#include "unzip/extract_item.h"

#include <memory>
#include <optional>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/streams.h"
#include "platform/text.h"
#include "support/exceptions.h"
#include "support/files.h"
#include "support/folders.h"
#include "support/paths.h"
#include "unzip/unzip_helper.h"
#include "zip/traditional_decryption.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace {

// Zip application note 4.4.3: the highest version this engine extracts is 2.0, but
// for the methods that need a later one: Deflate64 2.1, bzip2 4.6, LZMA 6.3.
uint16_t HighestVersion(uint16_t Method) {
  switch (Method) {
    case Ab_ZipMethodDeflate64:
      return 21;
    case Ab_ZipMethodBzip2:
      return 46;
    case Ab_ZipMethodLzma:
      return 63;
    default:
      return 20;
  }
}
// Prefix of the temporary output files (GetTempFileName uses three characters).
constexpr const char* kTempPrefix = "kvx";

std::string FolderOf(const std::string& Path) {
  std::string folder = DirectoryPart(Path);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

void EnsureFolder(const TAbZipArchive& Archive, const std::string& Output) {
  const std::string folder = FolderOf(Output);
  if (folder.empty() || DirectoryPathExists(folder)) return;
  if (!Archive.ExtractOptions().Contains(eoCreateDirs)) throw EAbNoSuchDirectory();
  CreateDirectoryPath(folder);
}

// The output file while it is written: a temporary file beside the target, removed
// unless Commit put it in the target's place.
class TTempOutput {
 public:
  // When no temporary file can be made beside Target and FolderArchive is given,
  // EnsureFolder checks (and makes) Target's folder for it, and one more try follows.
  TTempOutput(const std::string& Target, const TAbZipArchive* FolderArchive) : FTarget(Target) {
    const std::string folder = FolderOf(Target);
    // The system makes the empty file, so the name is unique in that folder; it comes
    // back open, saving a second open per file where the system allows.
    plat::THandle handle = plat::CreateTempFile(folder.empty() ? "." : folder, kTempPrefix, FName);
    if (FName.empty() && FolderArchive) {
      EnsureFolder(*FolderArchive, Target);
      handle = plat::CreateTempFile(folder.empty() ? "." : folder, kTempPrefix, FName);
    }
    if (FName.empty()) throw EFCreateError(Target);
    if (handle == plat::kInvalidHandle) {
      plat::RemoveFile(FName);
      throw EFCreateError(FName);
    }
    try {
      FPending.emplace(FName, handle);
      FStream = std::make_unique<TFileStream>(handle, FName);
    } catch (...) {
      plat::FileClose(handle);
      if (FPending) FPending->Closed();
      plat::RemoveFile(FName);
      throw;
    }
  }
  // The registration goes last, once the file is gone or has become the target.
  ~TTempOutput() {
    FStream.reset();
    if (FPending) FPending->Closed();
    if (!FCommitted) plat::RemoveFile(FName);
  }
  TTempOutput(const TTempOutput&) = delete;
  TTempOutput& operator=(const TTempOutput&) = delete;

  TFileStream& Stream() { return *FStream; }

  void Commit() {
    FStream.reset();
    FPending->Closed();
    if (!plat::ReplaceFile(FName, FTarget)) throw EFCreateError(FTarget);
    FCommitted = true;
    FPending.reset();
  }

 private:
  std::string FTarget;
  std::string FName;
  // Declared before the stream, so that it outlives it.
  std::optional<plat::TPendingFile> FPending;
  std::unique_ptr<TFileStream> FStream;
  bool FCommitted = false;
};

std::string OutputName(const TAbZipArchive& Archive, const std::string& NewName) {
  std::string name = NewName;
  SlashesToBackslashes(name);
  if (plat::HasControlCharacters(name)) throw EAbZipControlCharacterName(NewName);
  const bool restorePath = Archive.ExtractOptions().Contains(eoRestorePath);
  if (restorePath) {
    if (LeavesBaseDirectory(name)) throw EAbZipUnsafeName(NewName);
  } else {
    name = NamePart(name);
  }
  if (Archive.BaseDirectory().empty()) return name;
  return Archive.BaseDirectory() + "\\" + name;
}

}  // namespace

void ExtractItemToFile(TAbZipArchive& Archive, TAbZipItem& Item, const std::string& NewName) {
  SeekItemData(Archive, Item);

  std::string output = OutputName(Archive, NewName);
  // The folder is not looked up first, which would cost a query per file: a target
  // that exists shows that its folder does, and otherwise the temporary file cannot be
  // made where the folder is missing, which is when TTempOutput checks and makes it,
  // before anything is written and with no event in between. A folder name with
  // wildcards is never taken as a folder, so it keeps the plain order.
  const bool folderFirst = FolderOf(output).find_first_of("*?") != std::string::npos;
  if (folderFirst) EnsureFolder(Archive, output);

  bool confirm = true;
  const auto attributes = plat::FileAttributes(output);
  const bool exists = attributes && (*attributes & plat::faDirectory) == 0;
  const std::string asked = output;
  if (exists && Archive.OnConfirmOverwrite) Archive.OnConfirmOverwrite(output, confirm);
  if (!confirm) return;
  // The rename at the end would replace a read-only file or one held by another
  // program, and fail on a folder or on a name without its last part only once all is
  // decoded: what would stop the file from being created in place stops it here,
  // before a password or a byte is asked.
  if (NamePart(output).empty() || ((attributes || output != asked) && !plat::CanCreateFile(output)))
    throw EFCreateError(output);

  TTempOutput out(output, folderFirst || exists ? nullptr : &Archive);
  DecompressItem(Archive, Item, out.Stream());
  // Its result is not checked: a time the system refuses leaves the file's own.
  SetFileDosDateTime(out.Stream().Handle(),
                     (static_cast<uint32_t>(Item.ModDate()) << 16) | static_cast<uint32_t>(Item.ModTime()));
  out.Commit();
}

void SeekItemData(TAbZipArchive& Archive, TAbZipItem& Item) {
  if ((Item.VersionNeeded() & 0xFF) > HighestVersion(Item.Method())) throw EAbZipVersion();

  // The disk that holds the item; also when no disk's file is open after a failed
  // reopen.
  if (Archive.IsSpannedSet() && (Item.DiskStart() != Archive.CurrentDisk() || !Archive.ArchiveStream())) {
    Archive.SetCurrentDisk(Item.DiskStart());
    const uint16_t mode = Archive.OpenMode() == fmCreate ? fmOpenRead : Archive.OpenMode();
    Archive.ChangeDisk(static_cast<uint8_t>(Archive.CurrentDisk() + 1), mode);
  }
  if (!Archive.ArchiveStream()) throw EAbNoArchive();

  // Only the local header's lengths matter: they say where the data begin. Every
  // other field comes from the directory record.
  TStream& in = *Archive.ArchiveStream();
  in.Seek(static_cast<uint32_t>(Item.LocalHeaderPosition()), soFromBeginning);
  TAbZipLocalFileHeader{}.ReadFromStream(in);
  // Before anything is made or written: an item whose data the file cannot hold, or
  // that shares bytes with another (a zip bomb), fails here.
  Archive.CheckItemData(Item, in.Position());
}

void DecompressItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream& Out) {
  SetUpItemDecoder(Archive, Item);
  TAbUnzipHelper helper(Archive.ArchiveStreamRef(), &Out, Item.Decoder());
  helper.FDictionary = Item.ImplodeDictionary();
  helper.FCompressedSize = Item.CompressedSize();
  helper.FUncompressedSize = Item.UncompressedSize();
  helper.FMethod = Item.Method();
  helper.FTreeCount = Item.ImplodeTrees();
  helper.FLzmaEndMarker = (Item.BitFlag() & Ab_ZipFlagLzmaEndMarker) != 0;
  helper.FOnProgress = Archive.ItemProgressSink;
  helper.FOnRequestNthDisk = Archive.OnRequestNthDisk;
  if (Archive.IsSpannedSet()) {
    helper.FArchiveName = Archive.ArchiveName();
    helper.FCurrentDisk = Archive.CurrentDisk();
    helper.FLastDisk = Archive.EndRecord().DiskNumber();
    helper.FLastDiskMark = Archive.LastDiskMark();
    if (Archive.SplitSet()) helper.FSplitSet = &*Archive.SplitSet();
    helper.FSpanned = true;
    helper.FArchiveMode = Archive.OpenMode();
  }
  uint32_t crc = 0;
  try {
    crc = helper.Execute();
  } catch (const EAbUserAbort&) {
    if (Archive.IsSpannedSet()) Archive.SetCurrentDisk(helper.FCurrentDisk);
    Archive.SetState(stUnusable);
    throw;
  } catch (...) {
    if (Archive.IsSpannedSet()) Archive.SetCurrentDisk(helper.FCurrentDisk);
    throw;
  }
  if (Archive.IsSpannedSet()) Archive.SetCurrentDisk(helper.FCurrentDisk);
  if (crc != Item.Crc()) throw EAbZipBadCRC();
}

void SetUpItemDecoder(TAbZipArchive& Archive, TAbZipItem& Item) {
  if (Item.IsEncrypted()) {
    auto decoder =
        std::make_unique<TAbZDecoder>(Archive.Password(), Archive.ArchiveStreamRef(), Item.Crc(), true);
    if (Item.BitFlag() & Ab_ZipFlagDataDescriptor)
      decoder->SetTimeCheck(static_cast<uint8_t>(Item.ModTime() >> 8));
    Item.SetDecoder(std::move(decoder));
  }
  if (TAbZDecoder* decoder = Item.Decoder()) {
    decoder->SetOnNeedPassword(Archive.PasswordRequest);
    decoder->SetPassword(Archive.Password());
    decoder->SetRetries(Archive.PasswordRetries());
  }
}

bool LeavesBaseDirectory(const std::string& Name) {
  if (!Name.empty() && Name[0] == '\\') return true;
  if (Name.size() >= 2 && Name[1] == ':') return true;
  size_t start = 0;
  for (;;) {
    const size_t end = Name.find('\\', start);
    if (Name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}
