/*
 * Raises the entry count after locking and lowers it before unlocking, inside the section.
 */
#include "support/padlock.h"

#include "platform/threads.h"

void TAbPadLock::SetLocked(bool Value) {
  if (Value) {
    if (plat::IsMultiThread()) {
      FSection.lock();
      ++FLockCount;
    }
  } else if (FLockCount > 0) {
    --FLockCount;
    FSection.unlock();
  }
}
