#pragma once
// kunzip -u and -f: whether an entry is newer than the file it would replace.

#include <cstdint>
#include <string>

namespace kunzip {

// Compared as UnZip compares with an entry's DOS time, whose step is two seconds: the
// file's time is rounded up to an even second first, and the file is older only when
// that is still before the entry's time. Date and Time are the DOS fields, in local
// time. False when the file's time cannot be read.
bool FileIsOlder(const std::string& Path, uint16_t Date, uint16_t Time);
// The same against an entry's time in UTC (its extended-timestamp or NTFS field), in
// whole seconds, which needs no rounding.
bool FileIsOlder(const std::string& Path, int64_t EntrySeconds);

}  // namespace kunzip
