// The interrupt handlers remove the temporary files registered at that moment, and
// only those, then end the process with the code given. Each case runs in a child
// process, which the signal ends. (On Windows the console's Ctrl+C reaches the
// handler through kunzip's test under Wine.)

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "tests/common/testing.h"

namespace {

TEST(InterruptsDeathTest, ASignalRemovesThePendingFilesAndExits) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    kvtest::TempDir dir;
    kvtest::WriteFile(dir / "pending.tmp", std::string("partial"));
    kvtest::WriteFile(dir / "second.tmp", std::string("partial"));
    kvtest::WriteFile(dir / "done.tmp", std::string("renamed already"));
    const std::string start = plat::CurrentDirectory();
    ASSERT_TRUE(plat::ChangeDirectory(dir.Path()));
    EXPECT_EXIT(
        {
          plat::InstallInterruptHandlers(80);
          { plat::TPendingFile done(dir / "done.tmp", plat::kInvalidHandle); }
          // Registered by a relative name: the current folder may change afterwards.
          plat::TPendingFile pending("pending.tmp", plat::kInvalidHandle);
          plat::TPendingFile second(dir / "second.tmp", plat::kInvalidHandle);
          plat::ChangeDirectory(start);
          ::raise(sig);
        },
        ::testing::ExitedWithCode(80), "")
        << sig;
    ASSERT_TRUE(plat::ChangeDirectory(start));
    EXPECT_FALSE(kvtest::Exists(dir / "pending.tmp")) << sig;
    EXPECT_FALSE(kvtest::Exists(dir / "second.tmp")) << sig;
    EXPECT_TRUE(kvtest::Exists(dir / "done.tmp")) << sig;
  }
}

// A signal that was ignored when the program started stays ignored (nohup, a
// background job), and a program without handlers keeps the default action.
TEST(InterruptsDeathTest, IgnoredSignalsStayIgnored) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "pending.tmp", std::string("partial"));
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        plat::InstallInterruptHandlers(80);
        plat::TPendingFile pending(dir / "pending.tmp", plat::kInvalidHandle);
        ::raise(SIGHUP);
        ::_exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        plat::TPendingFile pending(dir / "pending.tmp", plat::kInvalidHandle);
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(kvtest::Exists(dir / "pending.tmp"));
}

}  // namespace
#endif
