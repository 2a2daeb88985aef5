// Faults while extracting: a disk that fills, reads that fail inside an entry, a
// target that cannot be written. Each fails the entry with a clear message; the
// file that was there before keeps its bytes, no half-written file appears under a
// final name, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "component/unzipper.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "support/exceptions.h"
#include "tests/common/testing.h"
#include "tests/reliability/reliability.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace reliability {
namespace {

const TAbExtractOptions kRestore{eoCreateDirs, eoRestorePath};
const std::string kOld = "the file that was there before";

std::string Big() {
  std::string s;
  for (int i = 0; s.size() < 100000; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// A small entry, then one that takes several writes and reads.
struct Fixture {
  kvtest::TempDir In, Work;
  std::string Archive = In / "faults.zip";
  std::string Base = Work / "base";
  std::string BigData = Big();
  Fixture() {
    kvtest::WriteFile(Archive, BuildZip({{"small.txt", "0123456789"}, {"big.txt", BigData}}).Image);
    EXPECT_TRUE(plat::MakeDirectory(Base));
    kvtest::WriteFile(Base + "\\big.txt", kOld);
  }
  // Loads, then runs the extraction under the fault plan that Arm sets.
  template <typename F>
  Outcome Run(F Arm) {
    Outcome o;
    TAbUnZipper z(nullptr);
    z.SetExtractOptions(kRestore);
    z.SetBaseDirectory(Base);
    RecordFailures(z, o);
    z.SetFileName(Archive);
    plat::faults::ScopedFaultPlan plan;
    Arm(plan);
    z.ExtractMatching("*.*");
    return o;
  }
};

// The disk fills after Budget more bytes: at the first byte, inside the first
// 32768-byte flush, between flushes, one byte short of the end.
TEST(Faults, DiskFullKeepsTheOldFileAndLeavesNoTemporary) {
  for (int64_t budget : {0, 5, 10, 4096, 32768, 65536 + 10, 100000 + 9}) {
    SCOPED_TRACE("write budget " + std::to_string(budget));
    Fixture f;
    const Outcome o = f.Run([&](plat::faults::ScopedFaultPlan& p) { p.WriteBudget(budget); });
    const bool smallFits = budget >= 10;
    ASSERT_EQ(o.Failures.size(), smallFits ? 1u : 2u);
    for (const ItemFailure& i : o.Failures) {
      EXPECT_EQ(i.Kind, "EWriteError") << i.Name << ": " << i.Text;
      EXPECT_EQ(i.Class, ecFiler);
      EXPECT_EQ(i.Text, "Stream write error");
    }
    EXPECT_EQ(o.Failures.back().Name, "big.txt");
    EXPECT_EQ(Text(f.Base + "\\big.txt"), kOld);
    EXPECT_FALSE(HasTemporaries(f.Work.Path()));
    std::vector<std::string> expected = {"base/", "base/big.txt"};
    if (smallFits) expected.push_back("base/small.txt");
    EXPECT_EQ(Tree(f.Work.Path()), expected);
    if (smallFits) {
      EXPECT_EQ(Text(f.Base + "\\small.txt"), "0123456789");
    }
  }
}

// Reads of the archive fail after Budget more bytes: in the local header, in the
// small entry's data, in the big entry's first block and further in.
TEST(Faults, ReadFaultInsideAnEntryKeepsTheOldFile) {
  for (int64_t budget : {0, 20, 45, 4096, 20000, 60000}) {
    SCOPED_TRACE("read budget " + std::to_string(budget));
    Fixture f;
    const Outcome o = f.Run([&](plat::faults::ScopedFaultPlan& p) { p.ReadBudget(budget); });
    ASSERT_FALSE(o.Failures.empty());
    EXPECT_EQ(o.Failures.back().Name, "big.txt");
    for (const ItemFailure& i : o.Failures) {
      EXPECT_EQ(i.Kind, "EReadError") << i.Name << ": " << i.Text;
      EXPECT_EQ(i.Class, ecFiler);
    }
    EXPECT_EQ(Text(f.Base + "\\big.txt"), kOld);
    EXPECT_FALSE(HasTemporaries(f.Work.Path()));
    for (const std::string& n : Tree(f.Work.Path()))
      EXPECT_TRUE(n == "base/" || n == "base/big.txt" || n == "base/small.txt") << n;
    if (plat::FileExists(f.Base + "\\small.txt")) {
      EXPECT_EQ(Text(f.Base + "\\small.txt"), "0123456789");
    }
  }
}

// Targets that cannot be written whoever runs the test (root included): a folder
// that would have to be made where a file is, and a name that is a folder.
TEST(Faults, UnwritableTargets) {
  kvtest::TempDir in, work;
  const std::string archive = in / "targets.zip";
  kvtest::WriteFile(
      archive,
      BuildZip({{"blocker/x.txt", "under a file"}, {"folder", "onto a folder"}, {"ok.txt", "fine"}}).Image);
  const std::string base = work / "base";
  ASSERT_TRUE(plat::MakeDirectory(base));
  kvtest::WriteFile(base + "\\blocker", kOld);
  ASSERT_TRUE(plat::MakeDirectory(base + "\\folder"));
  kvtest::WriteFile(base + "\\folder\\inside.txt", kOld);

  const Outcome o = Unzip(archive, base, kRestore);
  ASSERT_EQ(o.LoadKind, "");
  ASSERT_EQ(o.Failures.size(), 2u);
  EXPECT_EQ(o.Failures[0].Name, "blocker/x.txt");
  EXPECT_EQ(o.Failures[0].Kind, "EInOutError") << o.Failures[0].Text;
  EXPECT_EQ(o.Failures[0].Class, ecInOut);
  EXPECT_NE(o.Failures[0].Code, 0);
  EXPECT_NE(o.Failures[0].Text.find("blocker"), std::string::npos) << o.Failures[0].Text;
  EXPECT_EQ(o.Failures[1].Name, "folder");
  EXPECT_EQ(o.Failures[1].Kind, "EFCreateError") << o.Failures[1].Text;
  EXPECT_EQ(o.Failures[1].Class, ecFileCreate);
  EXPECT_NE(o.Failures[1].Text.find("folder"), std::string::npos) << o.Failures[1].Text;

  EXPECT_EQ(Text(base + "\\blocker"), kOld);
  EXPECT_EQ(Text(base + "\\folder\\inside.txt"), kOld);
  EXPECT_EQ(Text(base + "\\ok.txt"), "fine");
  EXPECT_FALSE(HasTemporaries(work.Path()));
  EXPECT_EQ(Tree(work.Path()), (std::vector<std::string>{"base/", "base/blocker", "base/folder/",
                                                         "base/folder/inside.txt", "base/ok.txt"}));
}

#ifndef _WIN32
// A folder without write permission; root writes there all the same, so the test
// runs only for other users.
TEST(Faults, ReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions (UnwritableTargets covers root)";
  Fixture f;
  std::string path = f.Base;
  std::replace(path.begin(), path.end(), '\\', '/');
  ASSERT_EQ(chmod(path.c_str(), 0555), 0);
  const Outcome o = f.Run([](plat::faults::ScopedFaultPlan&) {});
  chmod(path.c_str(), 0755);
  ASSERT_EQ(o.Failures.size(), 2u);
  for (const ItemFailure& i : o.Failures) EXPECT_EQ(i.Class, ecFileCreate) << i.Text;
  EXPECT_EQ(Text(f.Base + "\\big.txt"), kOld);
  EXPECT_FALSE(HasTemporaries(f.Work.Path()));
}
#endif

#ifdef _WIN32
// Another process holds the target open without sharing: the new file cannot take
// its place, and the old one stays as it was.
TEST(Faults, TargetHeldOpenWithoutSharing) {
  Fixture f;
  const std::string target = f.Base + "\\big.txt";
  HANDLE held =
      CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Outcome o = f.Run([](plat::faults::ScopedFaultPlan&) {});
  CloseHandle(held);
  ASSERT_EQ(o.Failures.size(), 1u);
  EXPECT_EQ(o.Failures[0].Name, "big.txt");
  EXPECT_EQ(o.Failures[0].Kind, "EFCreateError") << o.Failures[0].Text;
  EXPECT_EQ(o.Failures[0].Class, ecFileCreate);
  EXPECT_NE(o.Failures[0].Text.find("big.txt"), std::string::npos) << o.Failures[0].Text;
  EXPECT_EQ(Text(target), kOld);
  EXPECT_EQ(Text(f.Base + "\\small.txt"), "0123456789");
  EXPECT_FALSE(HasTemporaries(f.Work.Path()));
}
#endif

}  // namespace
}  // namespace reliability
