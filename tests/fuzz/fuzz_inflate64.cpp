// Deflate64 (method 9) over arbitrary bytes: the 64 KiB window, the long lengths of
// symbol 285 and distance symbols 30 and 31.
#include "decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Twice the largest declared size: far past it, never so far that an input costs
  // more than a few milliseconds.
  fuzzing::RunDecoder(9, 0, 0, data, size, 16, 2 << 20);
  return 0;
}
