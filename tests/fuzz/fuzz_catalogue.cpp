// The catalogue reader over arbitrary resource bytes: a malformed catalogue must
// raise EQorStringResourceError or yield texts, never read outside the resource.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/resources.h"
#include "support/catalogue.h"
#include "support/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keep the bytes in a block of exactly their size so ASan sees any overread.
  std::vector<uint8_t> bytes(data, data + size);
  plat::RegisterResource("FUZZ_CATALOGUE", bytes);
  try {
    TAbStringResource catalogue(0, "FUZZ_CATALOGUE");
    // Ask for the ids the table claims to hold, and some it may not.
    for (int32_t id : {0, 1, 2, 5, 23, 28, 135, 206, -1, 0x7FFFFFFF}) {
      (void)catalogue.GetString(id);
      char buffer[16];
      catalogue.GetStringBuf(id, buffer, sizeof buffer);
      if (std::memchr(buffer, 0, sizeof buffer) == nullptr) __builtin_trap();
    }
  } catch (const EQorStringResourceError&) {
  }
  return 0;
}
