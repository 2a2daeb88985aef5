// The implode decoder over arbitrary bytes; the first byte picks the dictionary
// (4 or 8 KB) and the number of trees (2 or 3).
#include "decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t dictionary = (data[0] & 1) ? 2 : 1;
  const uint8_t trees = (data[0] & 2) ? 3 : 2;
  fuzzing::RunDecoder(6, dictionary, trees, data + 1, size - 1, 1);
  return 0;
}
