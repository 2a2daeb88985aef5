#pragma once
// Text conversions for names and paths. Inside the program text is UTF-8; the
// Windows backend speaks UTF-16 to the system, and names stored in old archives come
// in a code page of their own.

#include <string>
#include <string_view>

namespace plat {

// Each byte that does not begin a valid UTF-8 sequence (a stray continuation byte, a
// cut or overlong sequence, a surrogate, a value above U+10FFFF) becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Folds Text as the file systems that names may land on compare them without regard
// to case: Windows' own rule there, the common scripts' capitals elsewhere (for the
// case-insensitive mounts). Two names that fold alike may be one file.
void FoldNameCase(std::u16string& Text);
bool IsValidUtf8(std::string_view text);
// Text safe to show on a terminal or in a message: every byte that is not valid
// UTF-8 becomes U+FFFD, every control character (0x00..0x1F, 0x7F) a caret and a
// letter ("^[" for ESC, "^?" for DEL), so a name cannot move the cursor or recolour.
std::string ShowableText(std::string_view text);
// True when the text holds a control character: no file name may.
bool HasControlCharacters(std::string_view text);

// The code pages the program reads names in: the single-byte 437, 850, 866, 1251 and
// 1252, the double-byte 932, 936, 949 and 950 (platform/double_byte.h).
bool IsKnownCodePage(int codePage);
// Bytes of a known code page as UTF-8 (an unknown one takes the bytes as Latin-1).
std::string CodePageToUtf8(std::string_view bytes, int codePage);
// The number of a code page named as UnZip's -O and iconv name them ("CP866",
// "IBM866", "866", "WINDOWS-1251", "SHIFT_JIS", "GBK", "BIG5", any case); 0 when it
// is not a known one.
int CodePageNamed(std::string_view name);

// A name that the system's narrow calls took as it stood, as UTF-8: on Windows its
// bytes are in the ANSI code page; on POSIX they are the file name's own bytes and
// are kept.
std::string SystemNarrowToUtf8(std::string_view bytes);

}  // namespace plat
