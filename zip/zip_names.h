#pragma once
// Stored names as text: the engine works on UTF-8 names, decoded once from the bytes
// a directory record holds.

#include <cstdint>
#include <string>

// The UTF-8 form of a stored name. Flag bit 11 says the bytes are UTF-8 already;
// otherwise a Unicode Path extra field whose CRC-32 matches the stored bytes gives
// the name; otherwise the bytes are in CodePage (a known one, see platform/text.h),
// or with CodePage 0 taken as the system's narrow calls took them: the ANSI code page
// on Windows, the bytes themselves on POSIX. With CodePage 0, a name made on Unix
// (FromUnix) whose bytes are valid UTF-8 is taken as UTF-8, as UnZip takes it: what
// Linux zip writes without the flag. kUtf8CodePage takes every unmarked name so.
constexpr int kUtf8CodePage = 65001;
std::string DecodeStoredName(const std::string& Stored, uint16_t Flag, const std::string& Extra, int CodePage,
                             bool FromUnix = false);

// The code page DecodeStoredName is given for the archives read from now on; 0, the
// default, is the system's. Set by a program (kunzip -O) before it opens an archive.
int LegacyNameCodePage();
void SetLegacyNameCodePage(int CodePage);

// Whether Extra holds a Unicode Path field that belongs to Stored: the one a name not
// marked UTF-8 is taken from.
bool HasUnicodePathField(const std::string& Stored, const std::string& Extra);
