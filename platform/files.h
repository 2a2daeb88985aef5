#pragma once
// Files and folders of the operating system. Paths are Windows paths with
// backslashes; the POSIX backend turns backslashes into slashes at the system
// call and does nothing more (no drive letters, names are case-sensitive).
// The names avoid those of the Win32 API, whose macros would rename them.

#include <cstdint>
#include <optional>
#include <string>

// <windows.h> makes macros of three of these names (RemoveDirectory, ReplaceFile,
// SetVolumeLabel) for its ANSI and wide functions. Included before this header, its
// macros are removed here; included after it, they turn plat::RemoveDirectory into
// plat::RemoveDirectoryA, which the forwarders at the end of this header catch. Either
// way the names mean ours; the system's are called by their full names.
#undef RemoveDirectory
#undef ReplaceFile
#undef SetVolumeLabel

namespace plat {

using THandle = intptr_t;
constexpr THandle kInvalidHandle = -1;

// File attributes as Windows reports them.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeID = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;

// The system's error code of the last failed call of this module (GetLastError / errno).
uint32_t LastError();
// A text for a system error code.
std::string ErrorText(uint32_t code);
// Whether a file or folder name may hold a colon: not on Windows, where "name:x"
// is the stream x of the file name.
bool NamesMayHoldColons();
// Whether a text file's lines end with CR LF (Windows) rather than LF.
bool TextLinesEndWithCrLf();
// Whether a system error code says that the disk is full.
bool IsDiskFullError(uint32_t code);

// Opens an existing file with a framework mode (fmOpen* | fmShare*, see streams.h).
THandle FileOpen(const std::string& path, uint16_t mode);
// Creates a file, or empties an existing one, for reading and writing.
THandle FileCreate(const std::string& path);
// Creates a file that is not there yet, opened as CreateTempFile opens its file, in
// one call. kInvalidHandle with LastError() set, and nothing changed, when the name is
// taken in any way (a file, a folder, a link, even a dangling one; on Windows also a
// device name such as NUL or COM1, which every folder holds, or a stream of a file)
// or when the file cannot be made there.
THandle FileCreateNew(const std::string& path);
void FileClose(THandle h);
int32_t FileRead(THandle h, void* buffer, int32_t count);         // -1 on failure
int32_t FileWrite(THandle h, const void* buffer, int32_t count);  // -1 on failure
int64_t FileSeek(THandle h, int64_t offset, int origin);          // -1 on failure
// The length of an open file in one call, its position left alone; -1 when the system
// cannot tell it, and on POSIX for anything but a regular file.
int64_t FileSize(THandle h);
// Ends the file at its current position.
bool FileTruncate(THandle h);
// Lengthens the file to size bytes with its space taken from the disk, so that writes
// inside that length cannot run out of space (no-op when it is that long already).
// False with LastError() set when the disk cannot hold it; the file keeps its length,
// its contents and its position. The fault plan's write budget counts the growth.
bool FileReserve(THandle h, int64_t size);

// Attributes of a path, or nullopt when it does not exist or cannot be queried.
std::optional<uint32_t> FileAttributes(const std::string& path);
bool FileExists(const std::string& path);  // exists and is not a folder
// What path names once links are followed, asked without opening it: a FIFO would
// block an open until someone writes to it, and on Windows every folder holds the
// device names (NUL, COM1).
enum class TFileKind : uint8_t { Missing, Regular, Folder, Fifo, Device, Other };
TFileKind FileKind(const std::string& path);
bool MakeDirectory(const std::string& path);  // one level; false with LastError() set
bool RemoveFile(const std::string& path);
bool RemoveDirectory(const std::string& path);
// Moves a file over another one, replacing it (in one step where the system allows).
bool ReplaceFile(const std::string& from, const std::string& to);
// Whether FileCreate could replace what is at path, asked without changing it: false
// with LastError() set for a folder, a read-only file or a file another program holds
// without letting others write it; true also when nothing is there. A file that is
// written elsewhere and renamed over path is checked with this first, since the rename
// would get past what creating it in place respects.
bool CanCreateFile(const std::string& path);

// Sets the last-write time of an open file from a DOS date (high 16 bits) and time
// (low 16 bits) in local time; creation and access times are left alone.
// Returns 0, or the system's error code.
uint32_t SetLastWriteDosTime(THandle h, uint32_t dosDateTime);
// The last-write time of a file as a DOS date-time value in local time.
std::optional<uint32_t> LastWriteDosTime(const std::string& path);

// First directory entry that matches path (its last component may hold wildcards).
struct SearchEntry {
  std::string Name;
  std::string ShortName;  // the 8.3 alias, empty when the system reports none
  uint32_t Attributes = 0;
};
// includeAttributes: faHidden, faSysFile, faDirectory as in a framework FindFirst;
// entries with other special attributes than those are skipped, volume labels always.
std::optional<SearchEntry> FindFirstEntry(const std::string& path, uint32_t includeAttributes);

// Drive types as GetDriveType reports them.
constexpr int dtUnknown = 0;
constexpr int dtNoRootDir = 1;
constexpr int dtRemovable = 2;
constexpr int dtFixed = 3;
constexpr int dtRemote = 4;
constexpr int dtCDRom = 5;
constexpr int dtRamDisk = 6;
int DriveType(const std::string& root);  // root like "A:\"
// Returns 0, or the system's error code.
uint32_t SetVolumeLabel(const std::string& root, const std::string& label);

// The full path of the running program file.
std::string ProgramFilePath();
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);
// A name made absolute against the current folder (no check that it exists).
std::string ExpandFileName(const std::string& name);

// The system's folder for temporary files, with its trailing separator.
std::string TempFolder();
// A unique file name in folder with the given prefix (first three characters used);
// with unique 0 the system picks the number and creates the empty file.
// Empty on failure.
std::string MakeTempFileName(const std::string& folder, const std::string& prefix, unsigned unique);
// Makes a new file of MakeTempFileName's shape (the prefix's first three characters,
// a hexadecimal number of up to four digits, ".tmp") and opens it for reading and
// writing as FileCreate opens it, in one call per name tried (on Windows with the
// right to delete it while open, which interrupts.h needs). The numbers are tried
// from one that depends only on the process, so a name that was renamed away is taken
// again at once. Sets name to the file made (empty when none was) and returns its
// handle, or kInvalidHandle when none could be made.
THandle CreateTempFile(const std::string& folder, const std::string& prefix, std::string& name);

#ifdef _WIN32
inline bool RemoveDirectoryA(const std::string& path) {
  return RemoveDirectory(path);
}
inline bool ReplaceFileA(const std::string& from, const std::string& to) {
  return ReplaceFile(from, to);
}
inline uint32_t SetVolumeLabelA(const std::string& root, const std::string& label) {
  return SetVolumeLabel(root, label);
}
#endif

}  // namespace plat
