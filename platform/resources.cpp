#include <map>
#include <mutex>

#include "platform/resources.h"

namespace plat {
namespace {

// Function-local statics: libraries register their data during static initialisation,
// in an order the linker chooses.
std::mutex& ResourceMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::span<const uint8_t>>& Resources() {
  static std::map<std::string, std::span<const uint8_t>> table;
  return table;
}

}  // namespace

void RegisterResource(const std::string& name, std::span<const uint8_t> bytes) {
  std::lock_guard lock(ResourceMutex());
  Resources()[name] = bytes;
}

std::optional<std::span<const uint8_t>> LookupResource(const std::string& name) {
  std::lock_guard lock(ResourceMutex());
  const auto it = Resources().find(name);
  if (it == Resources().end()) return std::nullopt;
  return it->second;
}

}  // namespace plat
