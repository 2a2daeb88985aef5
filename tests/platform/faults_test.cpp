#include <gtest/gtest.h>

#include <string>

#include "platform/exceptions.h"
#include "platform/faults.h"
#include "platform/streams.h"
#include "tests/common/testing.h"

#ifdef _WIN32
#include <windows.h>
constexpr uint32_t kDiskFull = ERROR_DISK_FULL;
#else
#include <cerrno>
constexpr uint32_t kDiskFull = ENOSPC;
#endif

namespace {

TEST(Faults, WriteBudgetMakesWritesShortAsOnAFullDisk) {
  kvtest::TempDir dir;
  {
    plat::faults::ScopedFaultPlan plan;
    plan.WriteBudget(10);
    TFileStream s(dir / "a.bin", fmCreate);
    EXPECT_EQ(s.Write("0123", 4), 4);
    EXPECT_EQ(s.Write("456789abcd", 10), 6);
    EXPECT_EQ(plat::LastError(), kDiskFull);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);
    EXPECT_EQ(plat::faults::WriteBudget(), 0);
    // Memory streams are not files.
    TMemoryStream m;
    EXPECT_NO_THROW(m.WriteBuffer("abc", 3));
  }
  EXPECT_EQ(kvtest::ReadFile(dir / "a.bin").size(), 10u);
  EXPECT_FALSE(plat::faults::WriteBudget());
  TFileStream s(dir / "a.bin", fmCreate);
  EXPECT_NO_THROW(s.WriteBuffer("0123456789abc", 13));
}

TEST(Faults, ReadBudgetMakesReadsFailAfterItIsSpent) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string(100, 'r'));
  char buf[100];
  {
    plat::faults::ScopedFaultPlan plan;
    plan.ReadBudget(30);
    TFileStream s(dir / "a.bin", fmOpenRead);
    EXPECT_EQ(plat::FileRead(s.Handle(), buf, 20), 20);
    EXPECT_EQ(plat::FileRead(s.Handle(), buf, 20), 10);
    EXPECT_EQ(plat::FileRead(s.Handle(), buf, 20), -1);
    EXPECT_NE(plat::LastError(), 0u);
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    // Reading nothing spends nothing and does not fail.
    EXPECT_EQ(plat::FileRead(s.Handle(), buf, 0), 0);
  }
  EXPECT_FALSE(plat::faults::ReadBudget());
  TFileStream s(dir / "a.bin", fmOpenRead);
  EXPECT_NO_THROW(s.ReadBuffer(buf, 100));
}

TEST(Faults, ZeroBudgetsFailAtOnce) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string("abc"));
  plat::faults::ScopedFaultPlan plan;
  plan.WriteBudget(0).ReadBudget(0);
  TFileStream s(dir / "a.bin", fmOpenReadWrite);
  char c;
  EXPECT_EQ(s.Write("x", 1), 0);
  EXPECT_EQ(s.Read(&c, 1), 0);
  plat::faults::Clear();
  EXPECT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, 'a');
}

}  // namespace
