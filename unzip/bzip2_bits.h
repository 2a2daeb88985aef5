#pragma once
// The bit reader of the bzip2 decoder and the constants its parts share.

#include <algorithm>
#include <cstdint>

#include "support/exceptions.h"
#include "unzip/byte_pipe.h"

namespace bzip2 {

// The offset is added where the decoder's input is known (Decode).
[[noreturn]] inline void Corrupt(const char* What) {
  throw EAbZipCorruptData(What);
}

// The 48-bit block and end-of-stream magics (the digits of pi and of sqrt(pi)).
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;

// Bits most significant first. Past the item's end zero bytes come in, counted in
// FPad; taking any of them means the stream was cut short.
//
// The source is asked for its next bytes only when the bits a call needs are not all
// held: when that happens then depends on where the stream stands and on nothing
// else, so a read that fails fails at the same place however the bytes before it
// came (in blocks of the item, or as blocks decoded ahead and skipped).
class TBitReader {
 public:
  explicit TBitReader(TAbByteSource& S) : FSource(S) {}

  uint32_t Get(int N) {
    if (FCount < N) Refill(N);
    FCount -= N;
    if (FCount < FPad) Corrupt("the data end inside a stream");
    return static_cast<uint32_t>((FBuf >> FCount) & ((uint64_t(1) << N) - 1));
  }
  // Holds at least Need bits (padding included) and, while the source's current
  // bytes last, up to 57.
  void Refill(int Need) {
    if (FCount <= 56 && FEnd - FPos >= 8) {
      uint64_t W = 0;
      for (int I = 0; I < 8; ++I) W = (W << 8) | FPos[I];
      const int Bytes = (63 - FCount) >> 3;
      FBuf = (FBuf << (Bytes * 8)) | (W >> (64 - Bytes * 8));
      FPos += Bytes;
      FCount += Bytes * 8;
      return;
    }
    while (FCount <= 56) {
      uint8_t B = 0;
      if (FPos < FEnd) {
        B = *FPos++;
      } else if (FCount >= Need) {
        return;
      } else if (Fetch()) {
        continue;
      } else {
        FPad += 8;
      }
      FBuf = (FBuf << 8) | B;
      FCount += 8;
    }
  }
  uint64_t Buf() const { return FBuf; }
  int Count() const { return FCount; }
  void Drop(int N) {
    FCount -= N;
    if (FCount < FPad) Corrupt("the data end inside a stream");
  }
  void AlignToByte() { FCount -= FCount & 7; }
  // The item's bytes taken so far, the ones whose bits are still held not counted.
  int64_t Offset() const { return std::max<int64_t>(0, FFetched - (FEnd - FPos) - (FCount - FPad) / 8); }
  // The bits of the item taken so far.
  int64_t BitPosition() const { return (FFetched - (FEnd - FPos)) * 8 - (FCount - FPad); }
  // Takes Bits bits that are known to be there (a block decoded ahead), reading
  // only the bytes that hold them.
  void Skip(int64_t Bits) {
    const int Held = FCount - FPad;
    if (Bits <= Held) {
      FCount -= static_cast<int>(Bits);
      return;
    }
    Bits -= Held;
    FCount = FPad;
    for (int64_t Bytes = Bits / 8; Bytes > 0;) {
      if (FPos == FEnd && !Fetch()) Corrupt("the data end inside a stream");
      const int64_t N = std::min<int64_t>(Bytes, FEnd - FPos);
      FPos += N;
      Bytes -= N;
    }
    if (Bits % 8) Get(static_cast<int>(Bits % 8));
  }
  // True when no byte of the item is left after the ones taken.
  bool AtEnd() {
    if (FCount > FPad) return false;
    Refill(1);
    return FCount == FPad;
  }

 private:
  bool Fetch() {
    if (FEnded) return false;
    const int32_t N = FSource.Next(FPos);
    if (N <= 0) {
      FEnded = true;
      FPos = FEnd = nullptr;
      return false;
    }
    FEnd = FPos + N;
    FFetched += N;
    return true;
  }

  TAbByteSource& FSource;
  const uint8_t* FPos = nullptr;
  const uint8_t* FEnd = nullptr;
  bool FEnded = false;
  int64_t FFetched = 0;
  uint64_t FBuf = 0;
  int FCount = 0;
  int FPad = 0;
};

}  // namespace bzip2
