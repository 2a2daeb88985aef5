#pragma once
// The lock of an archive: re-entrant, and only ever taken once the process runs a
// second thread started through the run-time (plat::StartThread).

#include <cstdint>
#include <mutex>

#include "platform/object.h"

class TAbPadLock : public TObject {
 public:
  TAbPadLock() = default;
  // The write-only property Locked. True enters the section when the process is
  // multi-threaded; false leaves it only if an entry is outstanding, so a pair stays
  // balanced also when the flag is set between the two calls.
  void SetLocked(bool Value);
  // Entries not yet left; read it only on the thread that holds the lock.
  int32_t LockCount() const { return FLockCount; }

 private:
  int32_t FLockCount = 0;  // changed only while FSection is held
  std::recursive_mutex FSection;
};

// Holds an archive's lock for a scope.
class TAbPadLockGuard {
 public:
  explicit TAbPadLockGuard(TAbPadLock& Lock) : FLock(Lock) { FLock.SetLocked(true); }
  ~TAbPadLockGuard() { FLock.SetLocked(false); }
  TAbPadLockGuard(const TAbPadLockGuard&) = delete;
  TAbPadLockGuard& operator=(const TAbPadLockGuard&) = delete;

 private:
  TAbPadLock& FLock;
};
