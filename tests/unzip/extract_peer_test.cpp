// Extraction of archives that Info-ZIP zip made, compared with what Info-ZIP unzip
// extracted from them: the same bytes and the same modification times.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/unzip/extract_test_support.h"

namespace {

// Every file item of the archive matches unzip's file of the same name.
void ExpectSameAsUnzip(kvtest::TExtraction& x, const std::string& ref) {
  int files = 0;
  for (int32_t i = 0; i < x.Archive->ItemCount(); ++i) {
    const std::string name = x.Archive->ItemAt(i)->StoredName();
    if (name.back() == '/') continue;
    ++files;
    std::string local = name;
    for (char& c : local)
      if (c == '/') c = '\\';
    const std::string ours = x.Out / local;
    const std::string theirs = kvtest::Generated("zipload/ref/" + ref + "/" + name);
    ASSERT_TRUE(kvtest::Exists(ours)) << name;
    EXPECT_EQ(kvtest::ReadFile(ours), kvtest::ReadFile(theirs)) << name;
    const std::optional<uint32_t> ourTime = plat::LastWriteDosTime(ours);
    ASSERT_TRUE(ourTime.has_value()) << name;
    EXPECT_EQ(*ourTime, plat::LastWriteDosTime(theirs).value_or(0)) << name;
  }
  EXPECT_GT(files, 0);
}

TEST(ExtractPeer, SameBytesAndTimesAsUnzip) {
  struct Case {
    const char* archive;
    const char* ref;
    const char* password;
  } cases[] = {
      {"stored.zip", "stored", ""},
      {"deflated.zip", "deflated", ""},
      {"encrypted.zip", "encrypted", "secret"},
      {"sfx.exe", "sfx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    kvtest::TExtraction x(kvtest::Generated(std::string("zipload/") + c.archive));
    x.Archive->SetPassword(c.password);
    x.Archive->ExtractMatching("*.*");
    EXPECT_TRUE(x.Failures.empty()) << x.Failures.front();
    ExpectSameAsUnzip(x, c.ref);
  }
}

// Folders come from the names of the files below them; folder entries themselves are
// not matched by "*.*", and nothing else is left in the base directory.
TEST(ExtractPeer, TreeHoldsOnlyTheArchivesFiles) {
  kvtest::TExtraction x(kvtest::Generated("zipload/stored.zip"));
  x.Archive->ExtractMatching("*.*");
  EXPECT_EQ(kvtest::ListTree(x.Out.Path()),
            (std::vector<std::string>{"a.txt", "dir1", "dir1/b.txt", "dir1/dir2", "dir1/dir2/c.bin",
                                      "empty.txt", "noext"}));
}

}  // namespace
