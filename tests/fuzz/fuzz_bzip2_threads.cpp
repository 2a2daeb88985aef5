// The bzip2 decoder over arbitrary bytes, on one thread and with its blocks decoded
// ahead on three: both must write the same bytes in the same flushes, report the same
// progress and fail alike. Sizes up to about 1 MB, for inputs of several blocks.
#include "decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::RunDecoder(12, 0, 0, data, size, 16, false, 0, 3);
  return 0;
}
