#pragma once
// Extraction of one zip item to a file below the archive's base directory: the
// routine the component's extraction handler runs for each item.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

class TStream;

class TAbZipArchive;
class TAbZipItem;

// What an extraction gives what it writes besides the bytes, and how it writes text;
// the default is what a host gets without asking.
struct TAbRestoreSettings {
  // Line ends made the system's (unzip/text_lines.h): for no entry, for those whose
  // internal attributes mark them text, or for every file entry.
  enum class TText : uint8_t { None, Marked, All };
  TText Text = TText::None;
  bool FileTimes = true;    // files and links get their entries' times
  bool FolderTimes = true;  // folders get their entries' times
  // Where the system keeps them: the owner and group of the Unix extra fields (which
  // only root may give; a refusal is ignored, as for a time), and setuid, setgid and
  // sticky. Setuid and setgid only where the file's owner or group is then the one the
  // entry records, and one of root's only when Owner gave it: whoever extracts an
  // archive without Owner never makes a program that runs as root.
  bool Owner = false;
  bool SpecialBits = false;
};

// Whether the internal attributes mark the entry as text (bit 0, as zip sets it).
bool IsMarkedText(const TAbZipItem& Item);
// Whether Restore converts the entry's line ends.
bool ConvertsText(const TAbZipItem& Item, const TAbRestoreSettings& Restore);

// The folders an extraction run has written into or made, whose folder entries get
// their times and Unix permissions only once the run is over: a folder's time changes
// with every file made in it, and a mode without write or search permission would
// stop the files below it from being written. Threads that extract from one archive at
// once may share one.
class TAbFolderStamps {
 public:
  // Notes each folder below the archive's base directory on the way to Output, a path
  // ExtractItemToFile wrote (a folder's own path ends with a backslash).
  void Note(const TAbZipArchive& Archive, const std::string& Output);
  // Gives each noted folder that Archive has a folder entry for that entry's time and,
  // where the system keeps them, its permissions, the deepest folders first; a folder
  // that has become a link, or lies below one, is passed by. Failures are ignored, as
  // for a file's time. Forgets the noted folders.
  void Apply(TAbZipArchive& Archive, const TAbRestoreSettings& Restore = {});
  // A folder entry made as Folder (no trailing backslash), which may be another name
  // than its stored one: Apply gives that folder the entry's time and mode.
  void NoteEntry(const TAbZipItem& Item, const std::string& Folder) {
    std::lock_guard lock(FLock);
    FEntries[&Item] = Folder;
  }
  void Clear() {
    std::lock_guard lock(FLock);
    FFolders.clear();
    FEntries.clear();
  }
  // Whether Folder (no trailing backslash) has been noted.
  bool Holds(const std::string& Folder) const {
    std::lock_guard lock(FLock);
    return FFolders.count(Folder) != 0;
  }

 private:
  mutable std::mutex FLock;
  std::unordered_set<std::string> FFolders;
  std::unordered_map<const TAbZipItem*, std::string> FEntries;
};

// Writes Item to NewName (forward slashes allowed) under the archive's
// BaseDirectory, following its ExtractOptions. The data go into a temporary file in
// the target's folder, which takes the target's place only once the CRC-32 has
// matched and the time stamp is set: a failed extraction leaves an existing file of
// that name as it was. The time is the extended-timestamp or NTFS field's (UTC), else
// the DOS time; where the system keeps them, the permissions of an entry made on Unix
// are given too (never setuid, setgid or sticky). There too an entry made on Unix as a
// symbolic link becomes one, when its target stays inside the base directory
// (EAbZipUnsafeLink otherwise); elsewhere it is a file holding the target. No folder on
// the way from the base directory may be a link, a junction or a Unix link under Wine
// included (EAbZipLinkOnPath). A folder entry makes its folder (its missing parents with
// eoCreateDirs only; nothing without eoRestorePath). What is written is noted in
// Folders, when given, for its folder entries' times. A target that creating the file in place could not
// replace (a folder, a read-only file, a file held by another program, a name with nothing after its last
// backslash) raises EFCreateError right after the overwrite confirmation, before any password request or
// progress. While it is written, the temporary file is registered for removal on an interrupt
// (platform/interrupts.h). Returns normally also when overwriting was declined. Raises EAbZipVersion,
// EAbZipUnsafeName (with eoRestorePath, names that would leave the base directory), EAbNoSuchDirectory,
// EAbZipBadCRC, EAbZipTruncated, the decoders' and decryption's errors, and the platform's file errors.
// Restore says what of the entry's times, owner and mode it gets, and whether its text is converted.
void ExtractItemToFile(TAbZipArchive& Archive, const TAbZipItem& Item, const std::string& NewName,
                       TAbFolderStamps* Folders = nullptr, const TAbRestoreSettings& Restore = {});

// The path an item named NewName (forward slashes allowed) is written to: below the
// archive's base directory, its folders kept with eoRestorePath, else its last part
// only. A folder's ends with a backslash. The one rule for target paths, on one thread
// or several. Raises EAbZipControlCharacterName, and, with eoRestorePath,
// EAbZipUnsafeName for a name that would leave the base directory.
std::string OutputName(const TAbZipArchive& Archive, const std::string& NewName);

// True when a name with backslashes, put below a base folder, could leave it: a
// rooted name, a drive (a colon as second character) or a ".." element anywhere.
bool LeavesBaseDirectory(const std::string& Name);
