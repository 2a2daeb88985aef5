#pragma once
// The lock of an archive: re-entrant, and only ever taken once the process runs a
// second thread started through the run-time.

#include <cstdint>
#include <mutex>

#include "platform/object.h"

class TAbPadLock : public TObject {
public:
  TAbPadLock() = default;
  void SetLocked(bool Value);

private:
  int32_t FLockCount = 0;
  std::recursive_mutex FSection;
};
