// The names of the pieces of a set split into files: disk N (counted from 0) is the
// file numbered N + 1, the last disk the .zip.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/common/testing.h"
#include "zip/split_set.h"

namespace {

TEST(SplitSetNames, DiskToFile) {
  struct Case {
    const char* last;
    uint16_t disk, lastDisk;
    bool upper;
    const char* expected;
  } cases[] = {
      {"C:\\Games\\set.zip", 0, 2, false, "C:\\Games\\set.z01"},
      {"C:\\Games\\set.zip", 1, 2, false, "C:\\Games\\set.z02"},
      {"C:\\Games\\set.zip", 2, 2, false, "C:\\Games\\set.zip"},
      {"C:\\Games\\set.zip", 99, 120, false, "C:\\Games\\set.z100"},
      {"C:\\Games\\set.zip", 999, 1200, false, "C:\\Games\\set.z1000"},
      {"X.ZIP", 6, 9, true, "X.Z07"},
      {"X.ZIP", 6, 9, false, "X.z07"},
      // A dot in a folder's name is not the file's extension.
      {"C:\\v1.2\\set", 0, 3, false, "C:\\v1.2\\set.z01"},
      {"/home/me/v1.2/set", 0, 3, false, "/home/me/v1.2/set.z01"},
      {"C:/mixed\\a.b/set.zip", 4, 7, false, "C:/mixed\\a.b/set.z05"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitPieceName(c.last, c.disk, c.lastDisk, c.upper), c.expected)
        << c.last << " disk " << c.disk << " of " << c.lastDisk;
}

// From a piece to the set's .zip beside it, in the case that is there.
TEST(SplitSetNames, FirstPieceToTheLastDisk) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.zip", std::string("a"));
  kvtest::WriteFile(dir / "B.ZIP", std::string("b"));
  kvtest::WriteFile(dir / "d.z01.zip", std::string("d"));
  struct Case {
    std::string piece;
    std::optional<std::string> last;
  } cases[] = {
      {dir / "a.z01", dir / "a.zip"}, {dir / "a.z123", dir / "a.zip"},
      {dir / "B.Z01", dir / "B.ZIP"}, {dir / "c.z01", std::nullopt},  // no c.zip
      {dir / "a.zip", std::nullopt},                                  // the .zip is no piece
      {dir / "a.z1", std::nullopt},                                   // pieces have two digits or more
      {dir / "a.zxy", std::nullopt},  {dir / "d.z01", std::nullopt},  // d.z01.zip is another file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLastPiece(c.piece), c.last) << c.piece;
  }
}

}  // namespace
