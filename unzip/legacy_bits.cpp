#include "unzip/legacy_bits.h"

#include <bit>

#include "support/buffered_stream.h"
#include "unzip/unzip_helper.h"

uint8_t FollowerBits(uint8_t N) {
  return N <= 2 ? 1 : static_cast<uint8_t>(std::bit_width(static_cast<unsigned>(N - 1)));
}

// Bits come least significant first; FCurByte keeps the unused ones in its low bits.
// A value that runs over the end of FCurByte takes the next byte's bits above it.
// At the end of the item NextInputByte leaves FCurByte as it was and sets
// FInputEnd, which the decoders test after reading.
uint32_t TAbUnzipHelper::GetBits(int N) {
  uint32_t Result = 0;
  int Shift = 0;
  if (FCurBits == 0) {
    NextInputByte();
    FCurBits = 8;
  }
  while (N > FCurBits) {
    Result |= static_cast<uint32_t>(FCurByte) << Shift;
    Shift += FCurBits;
    N -= FCurBits;
    NextInputByte();
    FCurBits = 8;
  }
  if (N == FCurBits) {
    Result |= static_cast<uint32_t>(FCurByte) << Shift;
    FCurByte = 0;
    FCurBits = 0;
  } else {
    Result |= static_cast<uint32_t>(FCurByte & ((1u << N) - 1)) << Shift;
    FCurByte = static_cast<uint8_t>(FCurByte >> N);
    FCurBits = static_cast<uint8_t>(FCurBits - N);
  }
  return Result;
}

// The output written so far is the dictionary: each byte is read back through
// FOutStream, whose buffer normally still holds it (no distance of these methods
// exceeds 8192). Flushing first puts every byte produced so far into FOutStream.
// Bytes before the start of the output read as zeros. Copying one byte at a time
// makes a match longer than its distance repeat the bytes it has just appended.
void TAbUnzipHelper::CopyFromOutput(int32_t Distance, int32_t Length) {
  int32_t S = FOutWritten + FOutCount - Distance;
  for (; Length > 0; --Length, ++S) {
    if (S < 0) {
      PutByte(0);
      continue;
    }
    FlushOutput();
    const int32_t P = FOutStream->Position();
    uint8_t B = 0;
    FOutStream->Seek(S);
    FOutStream->Read(&B, 1);
    FOutStream->Seek(P);
    PutByte(B);
  }
}
