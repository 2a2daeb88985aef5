#include "unzip/extract_item.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/metadata.h"
#include "platform/streams.h"
#include "platform/text.h"
#include "support/exceptions.h"
#include "support/files.h"
#include "support/folders.h"
#include "support/paths.h"
#include "unzip/item_reader.h"
#include "unzip/text_lines.h"
#include "zip/zip_archive.h"
#include "zip/zip_extra.h"
#include "zip/zip_format.h"

namespace {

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

// The output file while it is written, removed unless Commit kept it: either the
// target itself, made new because nothing was there (so no old file is to be kept), or
// a temporary file beside the target that Commit puts in its place.
class TOutputFile {
 public:
  // The target, just made by plat::FileCreateNew.
  TOutputFile(const std::string& Target, plat::THandle Handle)
      : FTarget(Target), FName(Target), FInPlace(true) {
    Open(Handle);
  }
  // A temporary file beside Target. When none can be made there and FolderArchive is
  // given, EnsureFolder checks (and makes) Target's folder for it, and one more try
  // follows.
  TOutputFile(const std::string& Target, const TAbZipArchive* FolderArchive) : FTarget(Target) {
    const std::string folder = FolderOf(Target);
    // Until the file is registered below, an interrupt on another thread waits.
    const plat::TPendingCreation creating;
    // The file is made new, so the name is unique in that folder; it comes back open,
    // saving a second open per file.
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
    Open(handle);
  }
  // The registration goes last, once the file is gone or has become the target.
  ~TOutputFile() {
    FStream.reset();
    if (FPending) FPending->Closed();
    if (!FCommitted) plat::RemoveFile(FName);
  }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  TFileStream& Stream() { return *FStream; }

  void Commit() {
    if (FInPlace) {
      // Complete before it is closed: from here on an interrupt must leave it.
      FCommitted = true;
      FPending.reset();
      FStream.reset();
      return;
    }
    FStream.reset();
    FPending->Closed();
    if (!plat::ReplaceFile(FName, FTarget)) throw EFCreateError(FTarget);
    FCommitted = true;
    FPending.reset();
  }

 private:
  void Open(plat::THandle Handle) {
    try {
      FPending.emplace(FName, Handle);
      FStream = std::make_unique<TFileStream>(Handle, FName);
    } catch (...) {
      plat::FileClose(Handle);
      if (FPending) FPending->Closed();
      plat::RemoveFile(FName);
      throw;
    }
  }

  std::string FTarget;
  std::string FName;
  // Declared before the stream, so that it outlives it.
  std::optional<plat::TPendingFile> FPending;
  std::unique_ptr<TFileStream> FStream;
  bool FInPlace = false;
  bool FCommitted = false;
};

}  // namespace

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
  if (!plat::NamesMayHoldColons() && name.find(':') != std::string::npos) throw EAbZipColonName(NewName);
  if (Archive.BaseDirectory().empty()) return name;
  return Archive.BaseDirectory() + "\\" + name;
}

namespace {

// Where the part of Output below the base directory starts; npos when Output does not
// lie below it (a name the overwrite confirmation chose elsewhere).
size_t BelowBase(const TAbZipArchive& Archive, const std::string& Output) {
  const std::string& base = Archive.BaseDirectory();
  if (base.empty())
    return Output.starts_with("\\") || (Output.size() >= 2 && Output[1] == ':') ? std::string::npos : 0;
  if (Output.size() > base.size() && Output.compare(0, base.size(), base) == 0 && Output[base.size()] == '\\')
    return base.size() + 1;
  return std::string::npos;
}

// Where links come out as files, a file on the way to Output that a link entry made
// says so, rather than leaving its folder to fail as one that cannot be made.
void ThrowIfLinkWrittenAsFile(const TAbZipArchive& Archive, const std::string& Output, size_t End,
                              const std::string& Stored) {
  if (plat::KeepsUnixMetadata()) return;
  const size_t below = BelowBase(Archive, Output);
  if (below == std::string::npos || End <= below) return;
  std::string level = Output.substr(below, End - below);
  std::replace(level.begin(), level.end(), '\\', '/');
  for (int32_t i = 0; i < Archive.ItemCount(); ++i) {
    const auto* item = static_cast<const TAbZipItem*>(Archive.ItemTable().Item(i));
    if (item->IsSymbolicLink() && item->StoredName() == level) throw EAbZipLinkWrittenAsFile(Stored, level);
  }
}

// What is at Output itself, once every folder on its way down from the base directory
// has been found not to be a symbolic link (EAbZipLinkOnPath otherwise): nothing is
// written through a link, also not through one an earlier entry made. The base
// directory is the caller's and may be a link. Asked in both builds: Windows has
// junctions and folder links, and Wine shows the Unix links of its drives as folders.
// Output has no trailing backslash.
// Folders the run has noted were found to be folders already, and stay so (a link
// never replaces a folder), so a file whose folder is noted needs one look only, and
// the levels above the deepest noted one none. Without AskOutput, Output itself is
// not looked at (Missing is returned), for a caller that asks only when it must.
// FolderMissing, when given, is set when a folder on the way was found missing.
plat::TPathKind CheckPathBelowBase(const TAbZipArchive& Archive, const std::string& Output,
                                   const std::string& Stored, const TAbFolderStamps* Known = nullptr,
                                   bool AskOutput = true, bool* FolderMissing = nullptr) {
  size_t at = BelowBase(Archive, Output);
  if (Known && at != std::string::npos) {
    const size_t slash = Output.rfind('\\');
    if (slash != std::string::npos && slash >= at && Known->Holds(Output.substr(0, slash))) {
      at = std::string::npos;
    } else if (slash != std::string::npos && slash > at) {
      // The parents of a noted folder are noted too, so halving finds the deepest
      // noted level above, and the walk starts below it: a deep name costs a few
      // lookups, not one look per level.
      std::vector<size_t> ends;
      for (size_t i = at + 1; i < slash; ++i)
        if (Output[i] == '\\' && Output[i - 1] != '\\') ends.push_back(i);
      size_t noted = 0, unknown = ends.size();
      while (noted < unknown) {
        const size_t middle = noted + (unknown - noted) / 2;
        if (Known->Holds(Output.substr(0, ends[middle])))
          noted = middle + 1;
        else
          unknown = middle;
      }
      if (noted > 0) at = ends[noted - 1] + 1;
    }
  }
  while (at != std::string::npos) {
    const size_t slash = Output.find('\\', at);
    if (slash == std::string::npos) break;
    if (slash > at) {
      const plat::TPathKind kind = plat::PathKind(Output.substr(0, slash));
      if (kind == plat::TPathKind::Link) throw EAbZipLinkOnPath(Stored);
      if (kind == plat::TPathKind::File) ThrowIfLinkWrittenAsFile(Archive, Output, slash, Stored);
      // Nothing below a missing folder exists either.
      if (kind == plat::TPathKind::Missing) {
        if (FolderMissing) *FolderMissing = true;
        return kind;
      }
    }
    at = slash + 1;
  }
  return AskOutput ? plat::PathKind(Output) : plat::TPathKind::Missing;
}

// Whether a link named Relative (below the base directory, backslashes) to Target
// resolves inside the base directory: a relative target that first climbs, by ".."
// elements, no higher than the base, then only descends. A ".." after a name is
// refused even where its text comes back inside: that name may be a link (made by an
// earlier entry or a later one), from which the climb would start elsewhere.
bool LinkStaysInside(const std::string& Relative, const std::string& Target) {
  if (Target.empty() || Target.front() == '/' || Target.find('\0') != std::string::npos) return false;
  int depth = 0;
  for (size_t start = 0, end; (end = Relative.find('\\', start)) != std::string::npos; start = end + 1) {
    const std::string part = Relative.substr(start, end - start);
    if (!part.empty() && part != ".") ++depth;
  }
  bool descending = false;
  for (size_t start = 0;;) {
    const size_t end = Target.find('/', start);
    const std::string part = Target.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") {
      if (descending || --depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      descending = true;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Fields outside their ranges are read as UnZip reads them, not as no time at all.
uint32_t DosDateTime(const TAbZipItem& Item) {
  return NormalizedDosDateTime((static_cast<uint32_t>(Item.ModDate()) << 16) |
                               static_cast<uint32_t>(Item.ModTime()));
}

// The extra field's time in UTC (the local header's where the reading has one), when
// the system can give it to a file.
std::optional<plat::TUtcTime> FieldTime(const std::optional<plat::TUtcTime>& Time) {
  if (Time && plat::HoldsFileTime(*Time)) return Time;
  return std::nullopt;
}

// The item's modification time in UTC: its extra field's (from the local header where
// Time has read it), else its DOS time read in local time.
std::optional<plat::TUtcTime> ItemTime(const TAbZipItem& Item, const std::optional<plat::TUtcTime>& Time) {
  if (const auto time = FieldTime(Time)) return time;
  return plat::DosTimeToUtc(DosDateTime(Item));
}

// The permission bits to give what the item becomes; none where the system keeps no
// Unix modes or the item has none (the file then keeps what the umask gave it).
std::optional<uint32_t> ItemPermissions(const TAbZipItem& Item) {
  if (!plat::KeepsUnixMetadata()) return std::nullopt;
  const std::optional<uint32_t> mode = Item.UnixMode();
  if (!mode) return std::nullopt;
  return *mode & Ab_UnixPermissionMask;
}

// The permission bits with the setuid, setgid and sticky bits that Restore lets the item
// keep, now that what it became has the owner Actual (see TAbRestoreSettings).
std::optional<uint32_t> RestoredMode(const TAbZipItem& Item, const TAbRestoreSettings& Restore,
                                     const std::optional<TAbUnixOwner>& Recorded,
                                     const std::optional<plat::TOwner>& Actual) {
  const std::optional<uint32_t> permissions = ItemPermissions(Item);
  if (!permissions || !Restore.SpecialBits) return permissions;
  const uint32_t mode = *Item.UnixMode();
  uint32_t special = mode & 01000;
  if (Recorded && Actual) {
    if (Actual->Uid == Recorded->Uid && (Restore.Owner || Actual->Uid != 0)) special |= mode & 04000;
    if (Actual->Gid == Recorded->Gid && (Restore.Owner || Actual->Gid != 0)) special |= mode & 02000;
  }
  return *permissions | special;
}

std::optional<plat::TOwner> OwnerOf(const std::optional<TAbUnixOwner>& Recorded) {
  if (!Recorded) return std::nullopt;
  return plat::TOwner{Recorded->Uid, Recorded->Gid};
}

// Decodes the item into Out, gives the file its time, owner and mode, and keeps it.
void WriteItem(TAbItemReader& Reader, const TAbZipItem& Item, TOutputFile& Out,
               const TAbRestoreSettings& Restore) {
  if (ConvertsText(Item, Restore)) {
    TAbTextLineStream lines(Out.Stream(), plat::TextLinesEndWithCrLf());
    Reader.Decompress(lines);
  } else {
    Reader.Decompress(Out.Stream());
  }
  // Results are not checked: a time, owner or mode the system refuses leaves the file's own.
  const plat::THandle handle = Out.Stream().Handle();
  if (Restore.FileTimes) {
    if (const auto time = FieldTime(Reader.ModTimeUtc()))
      plat::SetLastWriteUtcTime(handle, *time);
    else
      SetFileDosDateTime(handle, DosDateTime(Item));
  }
  // The owner before the mode, whose setuid and setgid a change of owner would clear.
  const auto owner = Restore.Owner && plat::KeepsUnixMetadata() ? OwnerOf(Reader.UnixOwner()) : std::nullopt;
  if (owner) plat::SetFileOwner(handle, *owner);
  const auto actual = Restore.SpecialBits ? plat::FileOwner(handle) : std::nullopt;
  if (const auto mode = RestoredMode(Item, Restore, Reader.UnixOwner(), actual))
    plat::SetFileMode(handle, *mode);
  Out.Commit();
}

// A link target is a path: PATH_MAX less its terminating zero at most.
constexpr int32_t kMaxLinkTarget = 4095;

// Makes Output a symbolic link to the item's data, once its target is known to stay
// inside the base directory.
void ExtractLink(TAbZipArchive& Archive, TAbItemReader& Reader, const TAbZipItem& Item,
                 const std::string& NewName, const std::string& Output, const TAbRestoreSettings& Restore) {
  if (Item.UncompressedSize() < 0 || Item.UncompressedSize() > kMaxLinkTarget)
    throw EAbZipUnsafeLink(NewName, "(" + std::to_string(Item.UncompressedSize()) + " bytes)",
                           "its link target is too long");
  TMemoryStream data;
  Reader.Decompress(data);
  const std::string target(data.Bytes().begin(), data.Bytes().end());
  const size_t below = BelowBase(Archive, Output);
  const std::string relative = below == std::string::npos ? NamePart(Output) : Output.substr(below);
  if (!LinkStaysInside(relative, target))
    throw EAbZipUnsafeLink(NewName, target, "its link leads out of the target folder");
  EnsureFolder(Archive, Output);
  if (plat::MakeSymbolicLink(target, Output) != 0) throw EFCreateError(Output);
  // Its result is not checked, as for a file's time.
  if (Restore.Owner)
    if (const auto owner = OwnerOf(Reader.UnixOwner())) plat::SetPathOwner(Output, *owner);
  if (!Restore.FileTimes) return;
  if (const auto time = ItemTime(Item, Reader.ModTimeUtc())) plat::SetPathLastWriteUtcTime(Output, *time);
}

// A folder entry: the folder is made (its missing parents with eoCreateDirs only) and
// noted; without eoRestorePath it names nothing to make.
void ExtractFolder(TAbZipArchive& Archive, const TAbZipItem& Item, const std::string& NewName,
                   TAbFolderStamps* Folders) {
  if (!Archive.ExtractOptions().Contains(eoRestorePath)) return;
  std::string output = OutputName(Archive, NewName);
  while (!output.empty() && output.back() == '\\') output.pop_back();
  if (CheckPathBelowBase(Archive, output, NewName, Folders) == plat::TPathKind::Link)
    throw EAbZipLinkOnPath(NewName);
  if (!DirectoryPathExists(output)) {
    EnsureFolder(Archive, output);
    CreateDirectoryPath(output);
  }
  if (Folders) {
    Folders->Note(Archive, output + "\\");
    Folders->NoteEntry(Item, output);
  }
}

}  // namespace

// From the deepest folder up: once one is there, so are those above it.
void TAbFolderStamps::Note(const TAbZipArchive& Archive, const std::string& Output) {
  const size_t below = BelowBase(Archive, Output);
  if (below == std::string::npos) return;
  std::lock_guard lock(FLock);
  for (size_t end = Output.size(); end > below;) {
    const size_t slash = Output.rfind('\\', end - 1);
    if (slash == std::string::npos || slash < below) return;
    if (slash > below && Output[slash - 1] != '\\' && !FFolders.insert(Output.substr(0, slash)).second)
      return;
    end = slash;
  }
}

void TAbFolderStamps::Apply(TAbZipArchive& Archive, const TAbRestoreSettings& Restore) {
  std::unordered_set<std::string> noted;
  std::unordered_map<const TAbZipItem*, std::string> entries;
  {
    std::lock_guard lock(FLock);
    noted.swap(FFolders);
    entries.swap(FEntries);
  }
  if (noted.empty() || !Archive.ExtractOptions().Contains(eoRestorePath)) return;
  struct TFolder {
    std::string Path;
    const TAbZipItem* Item;
    size_t Depth;
  };
  std::vector<TFolder> folders;
  for (int32_t i = 0; i < Archive.ItemCount(); ++i) {
    const TAbZipItem* item = Archive.ItemAt(i);
    if (!item->IsFolder()) continue;
    std::string output;
    if (const auto made = entries.find(item); made != entries.end()) {
      output = made->second;
    } else {
      try {
        output = OutputName(Archive, item->StoredName());
      } catch (const std::exception&) {
        continue;
      }
    }
    while (!output.empty() && output.back() == '\\') output.pop_back();
    if (noted.count(output) == 0) continue;
    const auto depth = static_cast<size_t>(std::count(output.begin(), output.end(), '\\'));
    folders.push_back({std::move(output), item, depth});
  }
  // Deepest first: a folder that may no longer be entered is done after what is in it.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const TFolder& A, const TFolder& B) { return A.Depth > B.Depth; });
  // Whether a level and every level above it, down from the base directory, is no
  // link: each level is looked at once, the first time a folder at or below it asks.
  // Keys point into the paths of folders, which stay put from here on.
  std::unordered_map<std::string_view, bool> clear;
  std::vector<size_t> unknown;
  const auto Clear = [&](const std::string& Path) {
    const size_t at = BelowBase(Archive, Path);
    if (at == std::string::npos) return plat::PathKind(Path) != plat::TPathKind::Link;
    bool result = true;
    unknown.clear();
    for (size_t end = Path.size();;) {
      if (const auto known = clear.find(std::string_view(Path).substr(0, end)); known != clear.end()) {
        result = known->second;
        break;
      }
      unknown.push_back(end);
      // Up to the folder above, past the empty parts of doubled backslashes.
      size_t slash = Path.rfind('\\', end - 1);
      while (slash != std::string::npos && slash > at && Path[slash - 1] == '\\') --slash;
      if (slash == std::string::npos || slash < at || slash == 0) break;
      end = slash;
    }
    for (auto end = unknown.rbegin(); end != unknown.rend(); ++end) {
      if (result) result = plat::PathKind(Path.substr(0, *end)) != plat::TPathKind::Link;
      clear.emplace(std::string_view(Path).substr(0, *end), result);
    }
    return result;
  };
  for (const TFolder& folder : folders) {
    if (!Clear(folder.Path)) continue;
    // Results are not checked, as for a file's time. A folder's owner comes from its
    // directory record, as its time does.
    const auto recorded = Restore.Owner || Restore.SpecialBits
                              ? ExtraUnixOwner(folder.Item->DirectoryRecord().ExtraFieldView())
                              : std::nullopt;
    if (Restore.Owner && plat::KeepsUnixMetadata())
      if (const auto owner = OwnerOf(recorded)) plat::SetPathOwner(folder.Path, *owner);
    const auto actual = Restore.SpecialBits ? plat::PathOwner(folder.Path) : std::nullopt;
    if (const auto mode = RestoredMode(*folder.Item, Restore, recorded, actual))
      plat::SetPathMode(folder.Path, *mode);
    if (!Restore.FolderTimes) continue;
    if (const auto time = ItemTime(*folder.Item, folder.Item->ModTimeUtc()))
      plat::SetPathLastWriteUtcTime(folder.Path, *time);
  }
}

void ExtractItemToFile(TAbZipArchive& Archive, const TAbZipItem& Item, const std::string& NewName,
                       TAbFolderStamps* Folders, const TAbRestoreSettings& Restore) {
  // A folder has no data to reach: nothing is read for it, no disk of a set asked for.
  if (Item.IsFolder()) {
    ExtractFolder(Archive, Item, NewName, Folders);
    return;
  }
  TAbItemReader reader(Archive, Item);
  reader.SeekData();

  std::string output = OutputName(Archive, NewName);
  // The folder is not looked up first, which would cost a query per file: a target
  // that exists shows that its folder does, and otherwise neither the file nor the
  // temporary one can be made where the folder is missing, which is when TOutputFile
  // checks and makes it, before anything is written and with no event in between. A
  // folder name with wildcards is never taken as a folder, so it keeps the plain order.
  const bool folderFirst = FolderOf(output).find_first_of("*?") != std::string::npos;
  // The folders on the way are looked at, once a run, for links; before any of them
  // is made.
  bool folderMissing = false;
  CheckPathBelowBase(Archive, output, NewName, Folders, false, &folderMissing);
  if (folderFirst) EnsureFolder(Archive, output);

  // Where nothing is there yet, the file is made in place in one call: no overwrite
  // question would be asked, no old file is to be kept, and a failure or an interrupt
  // removes it as it would the temporary file. Anything at all of that name (a link
  // too), and a missing folder, leave the call without effect and take the way below,
  // which is where the target itself is first looked at.
  const bool link = Item.IsSymbolicLink() && plat::KeepsUnixMetadata();
  if (!folderFirst && !link && !NamePart(output).empty()) {
    // Until the file is registered, an interrupt on another thread waits.
    std::optional<plat::TPendingCreation> creating(std::in_place);
    // Nothing is below a folder the walk found missing: it is made first (as the way
    // below would make it, with nothing seen in between), which spares the calls that
    // would find the file and its temporary one impossible to make.
    if (folderMissing) EnsureFolder(Archive, output);
    const plat::THandle fresh = plat::FileCreateNew(output);
    if (fresh != plat::kInvalidHandle) {
      TOutputFile out(output, fresh);
      creating.reset();
      WriteItem(reader, Item, out, Restore);
      if (Folders) Folders->Note(Archive, output);
      return;
    }
  }

  // Something is there, or a folder is missing: what the target is counts from here.
  plat::TPathKind kind = plat::PathKind(output);
  bool confirm = true;
  const auto attributes = plat::FileAttributes(output);
  // A link counts as there, also one whose target is missing or a folder: it is what
  // gets replaced.
  const bool exists = (attributes && (*attributes & plat::faDirectory) == 0) || kind == plat::TPathKind::Link;
  const std::string asked = output;
  if (exists && Archive.OnConfirmOverwrite) Archive.OnConfirmOverwrite(output, confirm);
  if (!confirm) return;
  if (output != asked) kind = CheckPathBelowBase(Archive, output, NewName);
  // The rename at the end would replace a read-only file or one held by another
  // program, and fail on a folder or on a name without its last part only once all is
  // decoded: what would stop the file from being created in place stops it here,
  // before a password or a byte is asked. A link is replaced itself, whatever its
  // target is.
  if (NamePart(output).empty() ||
      (kind != plat::TPathKind::Link && (attributes || output != asked) && !plat::CanCreateFile(output)))
    throw EFCreateError(output);

  if (link) {
    ExtractLink(Archive, reader, Item, NewName, output, Restore);
  } else {
    TOutputFile out(output, folderFirst || exists ? nullptr : &Archive);
    WriteItem(reader, Item, out, Restore);
  }
  if (Folders) Folders->Note(Archive, output);
}

bool IsMarkedText(const TAbZipItem& Item) {
  return (Item.DirectoryRecord().InternalFileAttributes() & 1) != 0;
}

bool ConvertsText(const TAbZipItem& Item, const TAbRestoreSettings& Restore) {
  using TText = TAbRestoreSettings::TText;
  return Restore.Text == TText::All || (Restore.Text == TText::Marked && IsMarkedText(Item));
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
