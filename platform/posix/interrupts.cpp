// Interrupt handlers on POSIX. The handler runs inside whatever the program was doing,
// so it touches only what is async-signal-safe: lock-free atomics, fixed buffers,
// unlink and _exit.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/interrupts.h"
#include "platform/posix/paths.h"

namespace plat {
namespace {

// A slot is free, being filled or emptied by its owner, or holds a path the handler may
// remove.
enum : int { kFree = 0, kBusy = 1, kPending = 2 };

struct Slot {
  std::atomic<int> State{kFree};
  char Path[PATH_MAX];
};

constexpr int kSlots = kPendingFileSlots;
Slot gSlots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

volatile sig_atomic_t gExitCode = 1;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Files being made and not registered yet. Once the handler runs, no thread starts
// another.
std::atomic<int> gCreating{0};
std::atomic<bool> gStopping{false};
// A thread blocks the signals while it makes a file, so the handler never runs on one
// that is half-way: it runs on another thread, or once the file is registered.
thread_local int tCreating = 0;
thread_local sigset_t tSavedMask;

// The handler runs on one thread while the others go on: it stops new files, then
// waits, a few seconds at most, for those other threads are making to be registered.
void AwaitCreations() {
  gStopping.store(true);
  const struct timespec pause = {0, 1000000};
  for (int i = 0; i < 5000 && gCreating.load() > 0; ++i) ::nanosleep(&pause, nullptr);
}

extern "C" void OnInterrupt(int) {
  AwaitCreations();
  for (Slot& s : gSlots)
    if (s.State.load() == kPending) ::unlink(s.Path);
  ::_exit(gExitCode);
}

}  // namespace

void InstallInterruptHandlers(int exitCode) {
  gExitCode = exitCode;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A second signal waits until the first has finished its work.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (int s : kSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

TPendingCreation::TPendingCreation() {
  if (tCreating++ == 0) {
    sigset_t block;
    sigemptyset(&block);
    for (int s : kSignals) sigaddset(&block, s);
    ::pthread_sigmask(SIG_BLOCK, &block, &tSavedMask);
  }
  gCreating.fetch_add(1);
  if (!gStopping.load()) return;
  // The process is ending: make nothing more.
  gCreating.fetch_sub(1);
  for (;;) ::pause();
}

TPendingCreation::~TPendingCreation() {
  gCreating.fetch_sub(1);
  if (--tCreating == 0) ::pthread_sigmask(SIG_SETMASK, &tSavedMask, nullptr);
}

TPendingFile::TPendingFile(const std::string& path, THandle) {
  // Absolute, so that a change of the current folder cannot send the handler elsewhere;
  // ".." is left to the system, which knows where symbolic links lead.
  std::string native = posix::ToNative(path);
  if (native.empty() || native[0] != '/') {
    const std::string folder = CurrentDirectory();
    if (!folder.empty()) native = posix::ToNative(folder) + "/" + native;
  }
  if (native.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].State.compare_exchange_strong(expected, kBusy)) continue;
    std::memcpy(gSlots[i].Path, native.c_str(), native.size() + 1);
    gSlots[i].State.store(kPending);
    FSlot = i;
    return;
  }
}

TPendingFile::~TPendingFile() {
  if (FSlot >= 0) gSlots[FSlot].State.store(kFree);
}

// The file is removed by name here, open or not.
void TPendingFile::Closed() {}

}  // namespace plat
