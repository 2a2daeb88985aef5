#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

// U+FFFD as UTF-8.
const std::string kBad = "\xEF\xBF\xBD";

TEST(Text, Utf8AndUtf16BothWays) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ascii", "a.txt", u"a.txt"},
      {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
      {"cyrillic", "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB8",
       u"\u0441\u0442\u0440\u043E\u043A\u0438"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"last of the plane", "\xEF\xBF\xBF", u"\uFFFF"},
      {"four bytes: a surrogate pair", "\xF0\x9F\x8E\xB2", u"\U0001F3B2"},
      {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(plat::Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_TRUE(plat::IsValidUtf8(c.utf8));
  }
}

// Each byte that does not begin a valid sequence stands for itself, as one U+FFFD,
// and the decoding picks up again at the next byte.
TEST(Text, InvalidUtf8BecomesOneReplacementPerByte) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string utf16;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"cp1252 byte", "caf\xE9", u"caf\uFFFD"},
      {"cut at the end", "x\xD1", u"x\uFFFD"},
      {"cut before ascii", "\xE2\x82z", u"\uFFFD\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"a surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead byte F5", "\xF5", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(plat::IsValidUtf8(c.bytes));
    EXPECT_EQ(plat::Utf8ToUtf16(c.bytes), c.utf16);
  }
  // Unpaired surrogates on the UTF-16 side.
  EXPECT_EQ(plat::Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a" + kBad + "b");
  EXPECT_EQ(plat::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), kBad);
  EXPECT_EQ(plat::Utf16ToUtf8(std::u16string(1, char16_t(0xDBFF))), kBad);
}

TEST(Text, ShowableTextEscapesControlsAndReplacesBadBytes) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain \xD1\x91.txt", "plain \xD1\x91.txt"},
      {"\x1B[2J\x1B]0;title\x07", "^[[2J^[]0;title^G"},
      {std::string("nul\0z", 5), "nul^@z"},
      {"tab\there\r\n", "tab^Ihere^M^J"},
      {"del\x7F", "del^?"},
      {"unit\x1F", "unit^_"},
      {"caf\xE9\x1B", "caf" + kBad + "^["},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ShowableText(c.text), c.shown);
    EXPECT_EQ(plat::HasControlCharacters(c.text), c.shown.find('^') != std::string::npos) << c.shown;
  }
}

// A few codes of each page, where pages differ: the same byte means another letter.
TEST(Text, CodePagesToUtf8) {
  struct Case {
    int page;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {437, "\x80\x81\x9B\xB0\xE1\xFF", "\xC3\x87\xC3\xBC\xC2\xA2\xE2\x96\x91\xC3\x9F\xC2\xA0"},
      {850, "\x9B\xD5\xE1", "\xC3\xB8\xC4\xB1\xC3\x9F"},
      {866, "\x80\x9F\xA0\xAF\xE0\xEF\xF0\xF1",
       "\xD0\x90\xD0\xAF\xD0\xB0\xD0\xBF\xD1\x80\xD1\x8F\xD0\x81\xD1\x91"},
      {1251, "\xC0\xFF\xA8\xB8\x98", "\xD0\x90\xD1\x8F\xD0\x81\xD1\x91\xC2\x98"},
      {1252, "\x80\x81\x9F\xE9\xFF", "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xA9\xC3\xBF"},
      // Double-byte pages: a 0x5C trail byte is half of a character (CP932 "表", CP950
      // "許功"); a single-byte katakana; a lead byte cut off at the end, or before a
      // byte it does not take, is U+FFFD and the byte after it stays itself.
      {932, "\x95\x5C\x8E\xA6\xBF\x5C\x61\x95", "\xE8\xA1\xA8\xE7\xA4\xBA\xEF\xBD\xBF\x5C\x61\xEF\xBF\xBD"},
      {932, "\x95\x0A\x5C", "\xEF\xBF\xBD\x0A\x5C"},
      {936, "\xD6\xD0\xCE\xC4\xBC\xF2\xCC\xE5", "\xE4\xB8\xAD\xE6\x96\x87\xE7\xAE\x80\xE4\xBD\x93"},
      {949, "\xC7\xD1\xB1\xB9\xBE\xEE\xC6\xC4\xC0\xCF",
       "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xED\x8C\x8C\xEC\x9D\xBC"},
      {950, "\xC1\x63\xC5\xE9\xB3\x5C\xA5\x5C", "\xE7\xB9\x81\xE9\xAB\x94\xE8\xA8\xB1\xE5\x8A\x9F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_TRUE(plat::IsKnownCodePage(c.page));
    EXPECT_EQ(plat::CodePageToUtf8("ab/" + c.bytes, c.page), "ab/" + c.utf8);
  }
  EXPECT_FALSE(plat::IsKnownCodePage(1250));
  EXPECT_FALSE(plat::IsKnownCodePage(0));
}

TEST(Text, CodePagesByName) {
  struct Case {
    const char* name;
    int page;
  } cases[] = {{"CP866", 866},
               {"cp866", 866},
               {"IBM866", 866},
               {"866", 866},
               {"CP437", 437},
               {"ibm850", 850},
               {"WINDOWS-1251", 1251},
               {"windows1252", 1252},
               {"CP1252", 1252},
               {"CP932", 932},
               {"Shift_JIS", 932},
               {"gbk", 936},
               {"CP936", 936},
               {"cp949", 949},
               {"EUC-KR", 949},
               {"BIG5", 950},
               {"CP950", 950},
               {"KOI8-R", 0},
               {"UTF-8", 0},
               {"CP", 0},
               {"", 0},
               {"CP1250", 0},
               {"CP86", 0},
               {"CP8666", 0}};
  for (const Case& c : cases) EXPECT_EQ(plat::CodePageNamed(c.name), c.page) << c.name;
}

TEST(Text, SystemNarrowNames) {
  EXPECT_EQ(plat::SystemNarrowToUtf8("plain.txt"), "plain.txt");
#ifdef _WIN32
  // The tests' prefix has the western ANSI code page.
  EXPECT_EQ(plat::SystemNarrowToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
#else
  // File names here are bytes: kept whatever they are.
  EXPECT_EQ(plat::SystemNarrowToUtf8("caf\xE9 \x80"), "caf\xE9 \x80");
#endif
}

}  // namespace
