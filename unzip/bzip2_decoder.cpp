#include "unzip/bzip2_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "support/exceptions.h"
#include "unzip/bzip2_ahead.h"
#include "unzip/bzip2_bits.h"
#include "unzip/bzip2_block.h"

namespace bzip2 {

namespace {

constexpr int32_t kChunk = 65536;

// The CRC of bzip2: the CRC-32 polynomial, most significant bit first. T[K][B] is
// byte B followed by K zero bytes, for four bytes a step.
struct TCrcTable {
  uint32_t T[4][256];
  constexpr TCrcTable() : T() {
    for (uint32_t I = 0; I < 256; ++I) {
      uint32_t C = I << 24;
      for (int K = 0; K < 8; ++K) C = (C & 0x80000000u) ? (C << 1) ^ 0x04C11DB7u : C << 1;
      T[0][I] = C;
    }
    for (int K = 1; K < 4; ++K)
      for (uint32_t I = 0; I < 256; ++I) T[K][I] = (T[K - 1][I] << 8) ^ T[0][T[K - 1][I] >> 24];
  }
};
constexpr TCrcTable kCrc;

class TDecoder {
 public:
  // Ahead (may be null) has the blocks decoded ahead, and is Source.
  TDecoder(TAbByteSource& Source, TAbByteSink& Sink, int64_t Limit, TBlocksAhead* Ahead)
      : FIn(Source), FSink(Sink), FLimit(Limit), FAhead(Ahead) {}

  int64_t Offset() const { return FIn.Offset(); }

  void Run() {
    bool First = true;
    for (;;) {
      if (!First) {
        FIn.AlignToByte();
        if (FIn.AtEnd()) break;
      }
      // A stream header; after the first stream, anything else ends the data.
      if (FIn.Count() < 32) FIn.Refill(32);
      const uint32_t Header = static_cast<uint32_t>(FIn.Buf() >> (FIn.Count() - 32));
      const uint32_t Level = Header & 0xFF;
      if ((Header >> 8) != 0x425A68 || Level < '1' || Level > '9') {
        if (First) Corrupt("no stream header");
        break;
      }
      FIn.Drop(32);
      Stream(static_cast<int32_t>(Level - '0') * 100000);
      First = false;
    }
    Flush();
  }

 private:
  void Stream(int32_t BlockMax) {
    // Every count of the first run-length stage follows four bytes, so a block of N
    // symbols stands for at least N / 2 bytes: past twice the limit, no block needs
    // room.
    const int32_t Room =
        FLimit >= BlockMax ? BlockMax : static_cast<int32_t>(std::min<int64_t>(BlockMax, 2 * FLimit + 8));
    if (Room > FTtSize) {
      FText.reset();
      FBlocks.Reserve(Room);
      FText.reset(new uint8_t[static_cast<size_t>(Room)]);
      FTtSize = Room;
    }
    FBlockMax = BlockMax;
    uint32_t Combined = 0;
    for (;;) {
      TBlocksAhead::TBlock Ahead;
      if (FAhead && FAhead->Take(FIn.BitPosition(), FBlockMax, FTtSize, Ahead)) {
        // Decoded from exactly where this block begins: what the code below would do.
        FIn.Skip(Ahead.End - FIn.BitPosition());
        const uint32_t Crc = Emit(Ahead.Text, Ahead.Length);
        FAhead->Release();
        if (Crc != Ahead.Crc) Corrupt("block CRC mismatch");
        Combined = ((Combined << 1) | (Combined >> 31)) ^ Crc;
        continue;
      }
      const uint64_t Magic = uint64_t(FIn.Get(24)) << 24 | FIn.Get(24);
      const uint32_t Crc = FIn.Get(32);
      if (Magic == kEndMagic) {
        if (Crc != Combined) Corrupt("stream CRC mismatch");
        return;
      }
      if (Magic != kBlockMagic) Corrupt("no block header");
      const int32_t N = FBlocks.Decode(FIn, FBlockMax, FTtSize, FSink, FText.get());
      if (Emit(FText.get(), N) != Crc) Corrupt("block CRC mismatch");
      Combined = ((Combined << 1) | (Combined >> 31)) ^ Crc;
    }
  }

  // Undoes the first run-length stage of a block's Text into the output (four equal
  // bytes are followed by a count of more of them); returns the CRC of its bytes.
  uint32_t Emit(const uint8_t* Text, int32_t N) {
    uint32_t Crc = 0xFFFFFFFF;
    int Last = -1, Same = 0;
    uint8_t* Out = FOut + FOutCount;
    uint8_t* OutStart = Out;
    for (int32_t K = 0; K < N; ++K) {
      const uint8_t B = Text[K];
      if (Same == 4) {
        std::memset(Out, Last, B);
        Out += B;
        Same = 0;
      } else {
        if (B == Last) {
          ++Same;
        } else {
          Last = B;
          Same = 1;
        }
        *Out++ = B;
      }
      if (Out - FOut >= kChunk) {
        Crc = CrcOf(Crc, OutStart, Out);
        FOutCount = static_cast<int32_t>(Out - FOut);
        Flush();
        Out = OutStart = FOut;
      }
    }
    Crc = CrcOf(Crc, OutStart, Out);
    FOutCount = static_cast<int32_t>(Out - FOut);
    return ~Crc;
  }

  static uint32_t CrcOf(uint32_t Crc, const uint8_t* P, const uint8_t* End) {
    for (; End - P >= 4; P += 4) {
      Crc ^= uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
      Crc = kCrc.T[3][Crc >> 24] ^ kCrc.T[2][(Crc >> 16) & 0xFF] ^ kCrc.T[1][(Crc >> 8) & 0xFF] ^
            kCrc.T[0][Crc & 0xFF];
    }
    for (; P < End; ++P) Crc = (Crc << 8) ^ kCrc.T[0][(Crc >> 24) ^ *P];
    return Crc;
  }

  // Output past the limit is refused where it begins, so that a damaged item cannot
  // run on far beyond what it declares (one block may stand for some 45 MB).
  void Flush() {
    if (FOutCount > FLimit - FProduced) {
      if (FLimit > FProduced) FSink.Put(FOut, static_cast<int32_t>(FLimit - FProduced));
      FSink.PastSize();
    }
    if (FOutCount > 0) FSink.Put(FOut, FOutCount);
    FProduced += FOutCount;
    FOutCount = 0;
  }

  TBitReader FIn;
  TAbByteSink& FSink;
  const int64_t FLimit;
  TBlocksAhead* const FAhead;
  int64_t FProduced = 0;
  TBlockDecoder FBlocks;
  std::unique_ptr<uint8_t[]> FText;
  int32_t FTtSize = 0;
  int32_t FBlockMax = 0;
  // Room for a run of 255 behind a full chunk.
  uint8_t FOut[kChunk + 256];
  int32_t FOutCount = 0;
};

}  // namespace

void Decode(TAbByteSource& Source, TAbByteSink& Sink, int64_t Limit, int Threads) {
  std::optional<TBlocksAhead> Ahead;
  if (Threads > 1) Ahead.emplace(Source, Threads, Limit);
  // About 150 KB of tables and buffers besides the block: on the heap.
  auto D = std::make_unique<TDecoder>(Ahead ? *Ahead : Source, Sink, Limit, Ahead ? &*Ahead : nullptr);
  try {
    D->Run();
  } catch (EAbZipCorruptData& E) {
    if (E.Offset < 0) E.Offset = D->Offset();
    throw;
  }
}

}  // namespace bzip2
