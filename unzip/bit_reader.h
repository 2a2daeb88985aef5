#pragma once
// The bits of an item's compressed bytes, least significant bit of each byte first,
// taken from a TAbUnzipInput in one of two ways: inflate's (Need, Peek, Drop), which
// past the item's end repeats its last byte and counts the bits so put in, and the
// older methods' (GetBits), which at the end read the last byte again and leave the
// stop to the decoder, which looks at the input's InputEnd.
//
// Invariant: FBitCount valid bits in FBitBuf, nothing above them. FPadBits counts the
// bits inflate has put in from past the item's end; they are the most recent bits,
// so once FBitCount < FPadBits one of them has been consumed (Overrun): the data were
// cut there. GetBits keeps FBitCount at 8 or less.

#include <cstdint>
#include <cstring>

#include "unzip/unzip_input.h"

class TAbBitReader {
 public:
  explicit TAbBitReader(TAbUnzipInput& Input) : FInput(Input) {}

  void Reset() { FBitBuf = FBitCount = FPadBits = 0; }

  // Inflate (RFC 1951, 3.1.1). Makes at least N bits valid; precondition N <= 57, so
  // that the byte taken last still fits the word.
  void Need(uint32_t N) {
    if (FBitCount >= N) return;
    // Eight bytes held: as many whole bytes as fit the word, in one load.
    if (FInput.Held() >= 8) {
      uint64_t Word;
      std::memcpy(&Word, FInput.Next(), 8);  // little-endian targets only
      const uint32_t Bytes = (63 - FBitCount) >> 3;
      FBitBuf |= Word << FBitCount;
      FBitCount += 8 * Bytes;
      FBitBuf &= (uint64_t(1) << FBitCount) - 1;
      FInput.TakeTo(FInput.Next() + Bytes);
    }
    while (FBitCount < N) {
      int B = FInput.NextByte();
      if (B < 0) {
        FPadBits += 8;
        B = FInput.LastByte();
      }
      FBitBuf |= uint64_t(B) << FBitCount;
      FBitCount += 8;
    }
  }
  // The next N bits, not consumed; precondition N <= 31 and N <= Count().
  uint32_t Peek(uint32_t N) const { return static_cast<uint32_t>(FBitBuf) & ((1u << N) - 1); }
  // Consumes N bits; precondition N <= Count().
  void Drop(uint32_t N) {
    FBitBuf >>= N;
    FBitCount -= N;
  }
  uint32_t Take(uint32_t N) {
    const uint32_t V = Peek(N);
    Drop(N);
    return V;
  }
  // Drops the bits up to the next byte boundary of the input.
  void AlignToByte() { Drop(FBitCount % 8); }
  uint32_t Count() const { return FBitCount; }
  bool Overrun() const { return FBitCount < FPadBits; }

  // A decoder's hot loop keeps the buffer in locals, so that it lives in registers:
  // Buf and Count give it out, Store takes it back. Bits above Count in Buf are
  // dropped; precondition Count < 64, and no padding taken in between (the loop reads
  // the input's bytes itself).
  uint64_t Buf() const { return FBitBuf; }
  void Store(uint64_t Buf, uint32_t Count) {
    FBitBuf = Buf & ((uint64_t(1) << Count) - 1);
    FBitCount = Count;
  }

  // Shrink, reduce, implode: the next N bits (1 to 13). A byte is fetched only once
  // every bit before it is taken. At the item's end the fetch leaves FBitBuf as it is,
  // so the bits just taken come again (zeros when there were none). The decoders look
  // at InputEnd after reading and stop, but a value already decoded from those bits
  // may still be written; the CRC-32 check catches it.
  uint32_t GetBits(int N);

 private:
  // GetBits' fetch of a whole byte.
  void FetchByte() {
    const int B = FInput.NextByte();
    if (B >= 0) FBitBuf = static_cast<uint32_t>(B);
    FBitCount = 8;
  }

  TAbUnzipInput& FInput;
  uint64_t FBitBuf = 0;
  uint32_t FBitCount = 0;
  uint32_t FPadBits = 0;
};
