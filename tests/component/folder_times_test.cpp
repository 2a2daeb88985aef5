// The component gives folder entries their times when an extraction run ends: after
// the last file, also when an item failed or the run was aborted, and only to folders
// the run wrote into.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "component/unzipper.h"
#include "platform/metadata.h"
#include "support/exceptions.h"
#include "tests/common/testing.h"
#include "tests/zip/zip_builder.h"

namespace {

using kvtest::Named;
using kvtest::TestEntry;
using kvtest::TimestampField;

constexpr int64_t kDocs = 1577934245;
constexpr int64_t kDeep = 1600000001;
constexpr int64_t kOther = 1234567890;

TestEntry Folder(const std::string& name, int64_t time) {
  TestEntry e = Named(name);
  e.Extra = TimestampField(static_cast<uint32_t>(time));
  return e;
}

struct TArchive {
  kvtest::TempDir Source, Out;
  std::string Path;
  explicit TArchive(const std::vector<TestEntry>& entries) : Path(Source / "t.zip") {
    kvtest::WriteFile(Path, kvtest::BuildZip(entries));
  }
  std::optional<int64_t> Time(const std::string& name) const {
    const auto time = plat::PathLastWriteUtcTime(Out / name);
    return time ? std::optional<int64_t>(time->Seconds) : std::nullopt;
  }
};

void Open(TAbUnZipper& z, const TArchive& a) {
  z.SetExtractOptions({eoCreateDirs, eoRestorePath});
  z.SetBaseDirectory(a.Out.Path());
  z.SetFileName(a.Path);
}

TEST(FolderTimes, SetWhenTheRunEndsForTheFoldersItWroteInto) {
  TestEntry bad = Named("docs/bad.txt", "damaged");
  bad.Crc = 0x12345678;
  TArchive a({Folder("docs/", kDocs), Folder("docs/deep/", kDeep), Named("docs/deep/a.txt", "a"), bad,
              Named("docs/b.txt", "b"), Folder("other/", kOther), Named("other/c.dat", "c")});
  TAbUnZipper z(nullptr);
  int failures = 0;
  z.OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int32_t) {
    ++failures;
  };
  Open(z, a);
  z.ExtractMatching("*.txt");
  EXPECT_EQ(failures, 1);  // the bad CRC-32; the run went on, and so do the times
  EXPECT_EQ(a.Time("docs"), kDocs);
  EXPECT_EQ(a.Time("docs\\deep"), kDeep);
  EXPECT_FALSE(kvtest::Exists(a.Out / "other"));

  // A second run that writes only into other: docs is not touched again.
  ASSERT_EQ(plat::SetPathLastWriteUtcTime(a.Out / "docs", plat::TUtcTime{kOther + 7, 0}), 0u);
  z.ExtractMatching("*.dat");
  EXPECT_EQ(a.Time("other"), kOther);
  EXPECT_EQ(a.Time("docs"), kOther + 7);
}

TEST(FolderTimes, SetAlsoWhenTheRunIsAborted) {
  TArchive a({Named("docs/a.txt", "a"), Named("docs/b.txt", "b"), Folder("docs/", kDocs)});
  TAbUnZipper z(nullptr);
  Open(z, a);
  // After loading, which reports progress too: the run stops after its first item.
  z.OnArchiveProgress = [](TObject*, uint8_t, bool& abort) { abort = true; };
  EXPECT_THROW(z.ExtractMatching("*.*"), EAbUserAbort);
  EXPECT_TRUE(kvtest::Exists(a.Out / "docs\\a.txt"));
  EXPECT_FALSE(kvtest::Exists(a.Out / "docs\\b.txt"));
  EXPECT_EQ(a.Time("docs"), kDocs);
}

}  // namespace
