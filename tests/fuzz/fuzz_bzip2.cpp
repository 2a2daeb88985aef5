// The bzip2 decoder over arbitrary bytes.
#include "decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::RunDecoder(12, 0, 0, data, size, 1);
  return 0;
}
