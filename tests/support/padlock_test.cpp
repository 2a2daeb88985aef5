// The archive lock: idle in a single-threaded process, a re-entrant mutex once a
// thread has been started through the run-time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/threads.h"
#include "support/padlock.h"

namespace {

void StartAndJoinAThread() {
  plat::StartThread([] {}).Join();
}

// Must run before any thread of this process is started; CTest runs every test in a
// process of its own.
TEST(TAbPadLock, BalancedWhenTheFlagIsSetBetweenAcquireAndRelease) {
  if (plat::IsMultiThread()) GTEST_SKIP() << "a thread was started earlier in this process";
  TAbPadLock lock;
  lock.SetLocked(true);
  EXPECT_EQ(lock.LockCount(), 0) << "single-threaded: the section is not entered";
  StartAndJoinAThread();
  ASSERT_TRUE(plat::IsMultiThread());
  // Releases the acquire made while the flag was clear: nothing to leave.
  lock.SetLocked(false);
  EXPECT_EQ(lock.LockCount(), 0);
  lock.SetLocked(true);
  EXPECT_EQ(lock.LockCount(), 1);
  lock.SetLocked(false);
  EXPECT_EQ(lock.LockCount(), 0);
}

TEST(TAbPadLock, ReentrantOnTheOwningThread) {
  StartAndJoinAThread();
  TAbPadLock lock;
  lock.SetLocked(true);
  lock.SetLocked(true);
  EXPECT_EQ(lock.LockCount(), 2);
  lock.SetLocked(false);
  lock.SetLocked(false);
  EXPECT_EQ(lock.LockCount(), 0);
  lock.SetLocked(false);  // one release too many leaves nothing
  EXPECT_EQ(lock.LockCount(), 0);
  {
    TAbPadLockGuard guard(lock);
    EXPECT_EQ(lock.LockCount(), 1);
  }
  EXPECT_EQ(lock.LockCount(), 0);
}

TEST(TAbPadLock, ExcludesAnotherThread) {
  StartAndJoinAThread();
  TAbPadLock lock;
  std::atomic<int> value{0};
  std::atomic<bool> started{false};
  int seen = -1;
  plat::ThreadHandle other;
  {
    TAbPadLockGuard guard(lock);
    ASSERT_EQ(lock.LockCount(), 1);
    other = plat::StartThread([&] {
      started = true;
      TAbPadLockGuard otherGuard(lock);
      seen = value.load();
    });
    while (!started) std::this_thread::yield();
    // Give the other thread every chance to get past a lock that does not exclude it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    value = 42;
  }
  other.Join();
  // The other thread could only read once this one had written and left.
  EXPECT_EQ(seen, 42);
}

}  // namespace
