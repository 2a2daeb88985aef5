/*
 * Limits reads and writes to byte budgets shared by the whole process. The setters and Clear
 * change a budget under gMutex and refresh gActive. TakeWrite and TakeRead test that flag first
 * and charge the budget only when it is set.
 */
#include "platform/faults.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace plat::faults {
namespace {

// A cheap check on every file call; the mutex is taken only while a plan is active.
std::atomic<bool> gActive{false};
std::mutex gMutex;
std::optional<int64_t> gWrite;
std::optional<int64_t> gRead;

// Call with gMutex held, since it reads both budgets.
void UpdateActive() {
  gActive.store(gWrite.has_value() || gRead.has_value());
}

// With 10 bytes left, a count of 16 yields 10 and the next call 0. An empty budget means no limit,
// unlike 0.
int32_t Take(std::optional<int64_t>& budget, int32_t count) {
  if (!budget || count <= 0) return count;
  const auto n = static_cast<int32_t>(std::min<int64_t>(*budget, count));
  *budget -= n;
  return n;
}

}  // namespace

void SetWriteBudget(int64_t bytes) {
  std::lock_guard lock(gMutex);
  gWrite = std::max<int64_t>(bytes, 0);
  UpdateActive();
}

void SetReadBudget(int64_t bytes) {
  std::lock_guard lock(gMutex);
  gRead = std::max<int64_t>(bytes, 0);
  UpdateActive();
}

void Clear() {
  std::lock_guard lock(gMutex);
  gWrite.reset();
  gRead.reset();
  UpdateActive();
}

std::optional<int64_t> WriteBudget() {
  std::lock_guard lock(gMutex);
  return gWrite;
}

std::optional<int64_t> ReadBudget() {
  std::lock_guard lock(gMutex);
  return gRead;
}

int32_t TakeWrite(int32_t count) {
  if (!gActive.load(std::memory_order_relaxed)) return count;
  std::lock_guard lock(gMutex);
  return Take(gWrite, count);
}

int32_t TakeRead(int32_t count) {
  if (!gActive.load(std::memory_order_relaxed)) return count;
  std::lock_guard lock(gMutex);
  return Take(gRead, count);
}

}  // namespace plat::faults
