#include "tests/selector/heap_audit.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Block {
  void* Address;
  std::size_t Size;
  bool Deleted;
};

// Fixed storage: the ledger must not allocate from the heap it watches.
constexpr int kCapacity = 1 << 16;
Block Blocks[kCapacity];
int BlockCount = 0;
int FreedTwice = 0;
SRWLOCK Lock = SRWLOCK_INIT;
std::atomic<DWORD> AuditedThread{0};  // 0: no audit

class Locked {
 public:
  Locked() { AcquireSRWLockExclusive(&Lock); }
  ~Locked() { ReleaseSRWLockExclusive(&Lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

void Record(void* Address, std::size_t Size) {
  if (AuditedThread.load() != GetCurrentThreadId()) return;
  Locked locked;
  if (BlockCount == kCapacity) {
    std::fputs("heap audit: too many blocks\n", stderr);
    std::abort();
  }
  Blocks[BlockCount++] = {Address, Size, false};
}

// True when the block belongs to the audit, which then keeps it.
bool Keep(void* Address) {
  if (AuditedThread.load() == 0) return false;
  Locked locked;
  for (int i = BlockCount - 1; i >= 0; --i) {
    if (Blocks[i].Address != Address) continue;
    if (Blocks[i].Deleted)
      ++FreedTwice;
    else
      std::memset(Address, 0, Blocks[i].Size);
    Blocks[i].Deleted = true;
    return true;
  }
  return false;
}

}  // namespace

void* operator new(std::size_t Size) {
  void* p = std::malloc(Size ? Size : 1);
  if (!p) throw std::bad_alloc();
  Record(p, Size);
  return p;
}

void operator delete(void* Address) noexcept {
  if (Address && !Keep(Address)) std::free(Address);
}

void operator delete(void* Address, std::size_t) noexcept {
  operator delete(Address);
}

namespace seltest {

HeapReport AuditHeap(const std::function<void()>& Body) {
  {
    Locked locked;
    BlockCount = 0;
    FreedTwice = 0;
  }
  AuditedThread = GetCurrentThreadId();
  Body();
  AuditedThread = 0;
  Locked locked;
  HeapReport report;
  report.Allocated = BlockCount;
  report.FreedTwice = FreedTwice;
  for (int i = 0; i < BlockCount; ++i) {
    if (Blocks[i].Deleted)
      std::free(Blocks[i].Address);
    else
      ++report.Leaked;
  }
  BlockCount = 0;
  return report;
}

}  // namespace seltest
