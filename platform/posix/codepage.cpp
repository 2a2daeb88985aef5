// Code-page conversion on POSIX. The ANSI code page is taken to be
// Windows-1252, the one of the western Windows systems the program was made for.

#include "platform/codepage.h"
#include "platform/text.h"

namespace plat {
namespace {

// Windows-1252 0x80..0x9F; 0 marks the five codes that are not assigned.
constexpr char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char To1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh1252[i] == c && c != 0) return static_cast<char>(0x80 + i);
  return '?';
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

int WideToAnsi(const char16_t* text, int count, char* out, int outSize) {
  if (!text || outSize < 0) return 0;
  if (count < 0) {  // up to and including the terminating zero, as WideCharToMultiByte
    count = 0;
    while (text[count] != 0) ++count;
    ++count;
  }
  int written = 0;
  for (int i = 0; i < count; ++i) {
    char c;
    // A surrogate pair stands for one character outside the code page: one '?'.
    if (IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
      c = '?';
      ++i;
    } else {
      c = To1252(text[i]);
    }
    if (outSize != 0) {
      if (written == outSize) return 0;
      out[written] = c;
    }
    ++written;
  }
  return written;
}

// File names are bytes here, taken as they are.
std::string SystemNarrowToUtf8(std::string_view bytes) {
  return std::string(bytes);
}

}  // namespace plat
