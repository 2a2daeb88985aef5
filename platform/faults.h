#pragma once
// A fault plan for tests: makes the file functions of files.h misbehave on purpose,
// so that error paths can be reached without a full disk or a failing drive.
// Off by default; nothing in the product switches it on.
//
//   Write budget: after N more bytes, FileWrite writes only what is left of the budget
//   and then 0 bytes (a short write, as on a full disk; LastError() reports disk full).
//   Read budget: FileRead delivers N more bytes, then fails (-1; LastError() reports a
//   read fault).
//
// Budgets count bytes over all file handles of the process. A test holds a
// ScopedFaultPlan, which clears both budgets when it goes out of scope.

#include <cstdint>
#include <optional>

namespace plat::faults {

void SetWriteBudget(int64_t bytes);
void SetReadBudget(int64_t bytes);
void Clear();

// The budgets left, or nullopt when unlimited.
std::optional<int64_t> WriteBudget();
std::optional<int64_t> ReadBudget();

// Used by the backends: how many of count bytes may be written (read) now; the
// answer is taken off the budget. Without a budget the answer is count.
int32_t TakeWrite(int32_t count);
int32_t TakeRead(int32_t count);

class ScopedFaultPlan {
 public:
  ScopedFaultPlan() = default;
  ~ScopedFaultPlan() { Clear(); }
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& WriteBudget(int64_t bytes) {
    SetWriteBudget(bytes);
    return *this;
  }
  ScopedFaultPlan& ReadBudget(int64_t bytes) {
    SetReadBudget(bytes);
    return *this;
  }
};

}  // namespace plat::faults
