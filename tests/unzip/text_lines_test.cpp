// Line ends made the system's on the way to a file (kunzip -a), whatever the writes'
// boundaries.

#include "unzip/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace {

std::string Converted(const std::vector<std::string>& Writes, bool CrLf) {
  TMemoryStream target;
  TAbTextLineStream lines(target, CrLf);
  for (const std::string& w : Writes) {
    EXPECT_EQ(lines.Write(w.data(), static_cast<int32_t>(w.size())), static_cast<int32_t>(w.size()));
    // A buffer asks where the stream stands before each flush, and puts it there.
    lines.SetPosition(lines.Position());
  }
  return std::string(target.Bytes().begin(), target.Bytes().end());
}

TEST(TextLines, EveryLineEndBecomesTheSystems) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::string lf, crlf;
  } cases[] = {
      {"CR LF, lone LF, lone CR", {"a\r\nb\nc\rd"}, "a\nb\nc\nd", "a\r\nb\r\nc\r\nd"},
      {"CR CR LF is two ends", {"x\r\r\ny"}, "x\n\ny", "x\r\n\r\ny"},
      {"LF CR is two ends", {"x\n\ry"}, "x\n\ny", "x\r\n\r\ny"},
      {"a CR LF split between writes", {"a\r", "\nb"}, "a\nb", "a\r\nb"},
      {"a CR ending the last write", {"a\r"}, "a\n", "a\r\n"},
      {"a CR, then a write of nothing, then its LF", {"a\r", "", "\nb"}, "a\nb", "a\r\nb"},
      {"^Z dropped only where lines end with LF",
       {"a\x1a"
        "b\x1a"},
       "ab",
       "a\x1a"
       "b\x1a"},
      {"other bytes as they are",
       {std::string("\0\x7f\xff\t", 4)},
       std::string("\0\x7f\xff\t", 4),
       std::string("\0\x7f\xff\t", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Converted(c.writes, false), c.lf) << c.what;
    EXPECT_EQ(Converted(c.writes, true), c.crlf) << c.what;
  }
}

TEST(TextLines, PositionCountsTheBytesTakenAndCannotMove) {
  TMemoryStream target;
  TAbTextLineStream lines(target, true);
  lines.WriteBuffer("a\nb\n", 4);
  EXPECT_EQ(lines.Position(), 4);
  EXPECT_EQ(target.Size(), 6);
  EXPECT_THROW(lines.SetPosition(0), EStreamError);
}

}  // namespace
