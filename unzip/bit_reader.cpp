#include "unzip/bit_reader.h"

uint32_t TAbBitReader::GetBitsSlow(int N) {
  if (!FEnded) {
    const auto Wanted = static_cast<uint32_t>(N);
    MoveHeldBytes();
    // Fewer bits than wanted leave the block used up: only then is the next one read.
    while (FWordBits < Wanted) {
      if (!FInput.Refill()) {
        // The bits left are the rest of the byte that reader holds (FWordBits % 8 of
        // them, zeros when none) and whole bytes it has not fetched yet.
        const uint32_t Rest = FWordBits % 8;
        FEndBuf = static_cast<uint32_t>(FWord & ((1u << Rest) - 1));
        FEndCount = Rest;
        FTail = FWord >> Rest;
        FTailBytes = FWordBits / 8;
        FWord = 0;
        FWordBits = 0;
        FEnded = true;
        return GetBitsEnded(N);
      }
      MoveHeldBytes();
    }
    return GetBits(N);
  }
  return GetBitsEnded(N);
}

uint32_t TAbBitReader::GetBitsEnded(int N) {
  uint32_t Result = 0;
  int Shift = 0;
  if (FEndCount == 0) FetchEnded();
  // A value that runs over the end of the byte takes the next byte's bits above it;
  // with no byte left, the fetch keeps the bits it holds.
  while (static_cast<uint32_t>(N) > FEndCount) {
    Result |= FEndBuf << Shift;
    Shift += static_cast<int>(FEndCount);
    N -= static_cast<int>(FEndCount);
    FetchEnded();
  }
  const uint32_t V = FEndBuf & ((1u << N) - 1);
  FEndBuf >>= N;
  FEndCount -= static_cast<uint32_t>(N);
  return Result | V << Shift;
}
