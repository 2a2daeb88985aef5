// The component over a set that zip -s split into files side by side
// (tests/fixtures/make.d/split_sets.sh): it unpacks the set with no disk prompt.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/unzipper.h"
#include "tests/common/message_boxes.h"
#include "tests/common/testing.h"

namespace {

TEST(UnZipperSplit, UnpacksASplitSetWithoutPrompts) {
  const std::string set = kvtest::Generated("split/hundred/h.zip");
  // A script that needs zip makes the set at test time, so a missing set skips the test instead of
  // failing it.
  if (!kvtest::Exists(set))
    GTEST_SKIP() << "no split sets: Info-ZIP zip is not installed (see tests/fixtures/make.d/split_sets.sh)";
  kvtest::TempDir out;
  kvtest::ScopedMessageBoxes boxes;
  std::vector<std::string> prompts, failures;
  TAbUnZipper z(nullptr);
  // Both handlers only log and leave the abort flag alone, so any disk request shows up below as
  // "last" or as the disk's number.
  z.SetOnRequestLastDisk([&](TObject*, bool&) { prompts.push_back("last"); });
  z.SetOnRequestNthDisk([&](TObject*, uint8_t n, bool&) { prompts.push_back(std::to_string(n)); });
  z.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* item, TAbProcessType, TAbErrorClass, int32_t) {
    failures.push_back(item->StoredName());
  };
  z.SetExtractOptions({eoCreateDirs, eoRestorePath});
  z.SetBaseDirectory(out.Path());
  z.SetFileName(set);
  z.ExtractMatching("*");
  EXPECT_EQ(prompts, std::vector<std::string>{});
  EXPECT_EQ(boxes.Shown.size(), 0u);
  EXPECT_EQ(failures, std::vector<std::string>{});
  for (const char* name : {"readme.txt", "docs\\noise.bin", "docs\\small.txt", "empty.txt"})
    EXPECT_EQ(kvtest::ReadFile(out / name), kvtest::ReadFile(kvtest::Generated("split/ref-h") + "\\" + name))
        << name;
}

}  // namespace
