// The LZMA decoder over arbitrary bytes: a first byte says whether an end marker
// must follow the data.
#include "decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzzing::RunDecoder(14, 0, 0, data + 1, size - 1, 1, (data[0] & 1) != 0);
  return 0;
}
