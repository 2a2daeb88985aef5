// Deflate64 (method 9) over arbitrary bytes: the 64 KiB window, the long lengths of
// symbol 285 and distance symbols 30 and 31.
#include "decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sizes up to 256 KiB, and output up to 256 KiB past them: both well beyond the
  // window, which the output window slides every 128 KiB, and never so much that an
  // input costs more than a few milliseconds under the sanitizers.
  fuzzing::RunDecoder(9, 0, 0, data, size, 4, false, 256 << 10);
  return 0;
}
