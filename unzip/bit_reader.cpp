#include "unzip/bit_reader.h"

uint32_t TAbBitReader::GetBits(int N) {
  uint32_t Result = 0;
  int Shift = 0;
  if (FBitCount == 0) FetchByte();
  // A value that runs over the end of the byte takes the next byte's bits above it.
  while (static_cast<uint32_t>(N) > FBitCount) {
    Result |= static_cast<uint32_t>(FBitBuf) << Shift;
    Shift += static_cast<int>(FBitCount);
    N -= static_cast<int>(FBitCount);
    FetchByte();
  }
  return Result | Take(static_cast<uint32_t>(N)) << Shift;
}
