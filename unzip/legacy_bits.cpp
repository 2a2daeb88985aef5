#include "unzip/legacy_bits.h"

#include <bit>

#include "unzip/unzip_helper.h"

uint8_t FollowerBits(uint8_t N) {
  return N <= 2 ? 1 : static_cast<uint8_t>(std::bit_width(static_cast<unsigned>(N - 1)));
}

// The output so far is the dictionary, read from the output window's history: no
// distance of these methods exceeds 8192 (imploding's 8 KB dictionary; reducing
// reaches 4096). Bytes before the start of the output come as zeros. Each byte taken
// from the output is preceded by a flush, which these decoders have always made (they
// once read the byte back from the target): their writes and progress reports come
// byte by byte through a match, and stay so wherever they can be seen.
void TAbUnzipHelper::CopyFromOutput(int32_t Distance, int32_t Length) {
  static_assert(8192 <= TAbOutputWindow::kWindowSize);
  FOutput.CopyFlushingEach(Distance, Length);
}
