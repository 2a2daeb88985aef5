#pragma once
// What a file carries besides its bytes: its modification time in UTC, its Unix mode,
// and whether it is a symbolic link. Paths are engine paths, as in files.h. Calls on a
// path never follow a link in its last component: they act on the link itself.
//
// Unix modes and symbolic links exist only in the POSIX backend. On Windows
// KeepsUnixMetadata() is false, the mode and link calls fail with ERROR_NOT_SUPPORTED,
// and the engine writes entries made on Unix as plain files.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace plat {

// A moment in UTC: whole seconds since 1970-01-01 00:00:00 and the nanoseconds past
// them (0 to 999,999,999). Seconds may be negative.
struct TUtcTime {
  int64_t Seconds = 0;
  uint32_t Nanoseconds = 0;
  bool operator==(const TUtcTime&) const = default;
};

// A DOS date (high 16 bits) and time (low 16 bits), read in local time, as UTC; none
// for a date or time out of range (month 13, 31 February, hour 24).
std::optional<TUtcTime> DosTimeToUtc(uint32_t dosDateTime);

// Whether a file's time may be set to time: one the system's time type holds, from
// 1970 on POSIX, after 1601-01-01 (the first tick of FILETIME) on Windows. A time
// outside is a damaged field, for which the DOS time stands.
bool HoldsFileTime(const TUtcTime& time);

// Sets the last-write time of an open file; creation and access times are left alone.
// Returns 0, or the system's error code.
uint32_t SetLastWriteUtcTime(THandle h, const TUtcTime& time);
// The same for the file, folder or link at path itself. Returns 0, or the error code.
uint32_t SetPathLastWriteUtcTime(const std::string& path, const TUtcTime& time);
// The last-write time of what is at path itself; none when nothing is there.
std::optional<TUtcTime> PathLastWriteUtcTime(const std::string& path);

// What is at path itself.
enum class TPathKind : uint8_t { Missing, File, Folder, Link, Other };
TPathKind PathKind(const std::string& path);

// True where files keep Unix modes and symbolic links can be made.
bool KeepsUnixMetadata();
// Sets the permission bits (mode & 07777) of an open file, or of the file or folder at
// path (never through a link). Returns 0, or the system's error code.
uint32_t SetFileMode(THandle h, uint32_t mode);
uint32_t SetPathMode(const std::string& path, uint32_t mode);
// The type and permission bits (st_mode) of what is at path itself; none when missing.
std::optional<uint32_t> PathMode(const std::string& path);

// A file's owner and group, by their Unix ids.
struct TOwner {
  uint32_t Uid = 0;
  uint32_t Gid = 0;
};
// Gives an open file, or what is at path itself (a link, not its target), an owner and
// group; the system clears setuid and setgid on the way, so a mode comes after. Returns
// 0, or the system's error code (a user may give files away only as root).
uint32_t SetFileOwner(THandle h, const TOwner& owner);
uint32_t SetPathOwner(const std::string& path, const TOwner& owner);
// The owner and group of an open file; none where the system keeps no Unix owners.
std::optional<TOwner> FileOwner(THandle h);
std::optional<TOwner> PathOwner(const std::string& path);

// Makes path a symbolic link to target, replacing a file or link of that name in one
// step (a folder is never replaced). Returns 0, or the system's error code.
uint32_t MakeSymbolicLink(const std::string& target, const std::string& path);
// The target of the link at path; none when path is not a link.
std::optional<std::string> ReadSymbolicLink(const std::string& path);

}  // namespace plat
