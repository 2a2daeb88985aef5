// The reduce decoder over arbitrary bytes; the first byte picks the factor (1 to 4).
#include "decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzzing::RunDecoder(static_cast<uint8_t>(2 + data[0] % 4), 0, 0, data + 1, size - 1, 1);
  return 0;
}
