// Splitting and rewriting paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths.h"

namespace {

// The cut falls after the last backslash or colon, and the two parts joined give the path again. A
// forward slash does not separate here, so "a/b" is all name.
TEST(Paths, DirectoryAndNameParts) {
  struct Case {
    const char* Path;
    const char* Dir;
    const char* Name;
  };
  const Case cases[] = {
      {"C:\\dir\\f.txt", "C:\\dir\\", "f.txt"},
      {"C:f.txt", "C:", "f.txt"},
      {"f.txt", "", "f.txt"},
      {"dir\\", "dir\\", ""},
      {"", "", ""},
      {"a/b", "", "a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.Path), c.Dir) << c.Path;
    EXPECT_EQ(NamePart(c.Path), c.Name) << c.Path;
  }
}

// The second argument says which backslash is wanted, counted from 1; the result is a zero-based
// index, or the length of the string when there are too few. In "C:\\a\\b" the second one is at 4
// and a third gives 6. A result of 0 can therefore be a hit or an empty string.
TEST(Paths, FindBackslash) {
  EXPECT_EQ(FindBackslash("C:\\a\\b", 1), 2);
  EXPECT_EQ(FindBackslash("C:\\a\\b", 2), 4);
  EXPECT_EQ(FindBackslash("C:\\a\\b", 3), 6);
  EXPECT_EQ(FindBackslash("\\\\srv\\share\\a", 4), 11);
  EXPECT_EQ(FindBackslash("\\x", 1), 0);
  EXPECT_EQ(FindBackslash("", 1), 0);
  EXPECT_EQ(FindBackslash("abc", 0), 3);
}

// Unlike DirectoryPart, this takes forward slashes as separators and returns them as backslashes.
// The backslash after a drive or share is dropped, so "C:\\f.txt" and "C:f.txt" split alike, while
// a rooted path without a drive keeps its leading one.
TEST(Paths, SplitPath) {
  struct Case {
    const char* Path;
    const char* Drive;
    const char* Dir;
    const char* Name;
  };
  const Case cases[] = {
      {"C:\\dir\\sub\\f.txt", "C:", "dir\\sub\\", "f.txt"},
      {"\\\\srv\\share\\dir\\f.txt", "\\\\srv\\share", "dir\\", "f.txt"},
      {"dir/f.txt", "", "dir\\", "f.txt"},
      {"C:f.txt", "C:", "", "f.txt"},
      {"C:\\f.txt", "C:", "", "f.txt"},
      {"f.txt", "", "", "f.txt"},
      {"\\root\\f.txt", "", "\\root\\", "f.txt"},
      {"//srv/share/f.txt", "\\\\srv\\share", "", "f.txt"},
      {"\\\\srv\\share", "\\\\srv\\", "", "share"},  // too short for a share: all of it is the drive
      {"C:\\dir\\", "C:", "dir\\", ""},
  };
  for (const Case& c : cases) {
    // Preset text shows that each output is overwritten, also where the part is empty.
    std::string drive = "old", dir = "old", name = "old";
    SplitPath(c.Path, drive, dir, name);
    EXPECT_EQ(drive, c.Drive) << c.Path;
    EXPECT_EQ(dir, c.Dir) << c.Path;
    EXPECT_EQ(name, c.Name) << c.Path;
  }
}

TEST(Paths, SplitDirectoriesAppends) {
  std::vector<std::string> list{"kept"};
  // One trailing backslash adds no entry, but a doubled or leading one adds an empty entry.
  SplitDirectories("a\\b\\\\c\\", list);
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "b", "", "c"}));
  list.clear();
  SplitDirectories("\\", list);
  EXPECT_TRUE(list.empty());
  SplitDirectories("", list);
  EXPECT_TRUE(list.empty());
  SplitDirectories("\\x", list);
  EXPECT_EQ(list, (std::vector<std::string>{"", "x"}));
}

TEST(Paths, Rewrites) {
  // Only whole "..\\" steps at the front go, as often as they repeat; a later one stays.
  std::string p = "..\\..\\a\\..\\b";
  StripParentPrefixes(p);
  EXPECT_EQ(p, "a\\..\\b");
  p = "...\\a";
  StripParentPrefixes(p);
  EXPECT_EQ(p, "...\\a");
  p = "..";
  StripParentPrefixes(p);
  EXPECT_EQ(p, "..");

  struct Case {
    const char* Path;
    const char* Stripped;
  };
  const Case cases[] = {
      {"C:\\dir\\f.txt", "dir\\f.txt"}, {"C:f.txt", "f.txt"}, {"\\\\srv\\share\\dir\\f.txt", "dir\\f.txt"},
      {"dir/f.txt", "dir\\f.txt"},      {"f.txt", "f.txt"},
  };
  for (const Case& c : cases) {
    std::string s = c.Path;
    StripDrive(s);
    EXPECT_EQ(s, c.Stripped) << c.Path;
  }

  p = "a/b\\c//d";
  SlashesToBackslashes(p);
  EXPECT_EQ(p, "a\\b\\c\\\\d");
}

}  // namespace
