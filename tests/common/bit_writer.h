#pragma once
// Bits packed into bytes least significant first, as the deflate and the older zip
// decoders read them, for hand-built compressed streams.

#include <cstdint>
#include <vector>

namespace kvtest {

class BitWriter {
 public:
  // Count bits of Value, least significant first (header fields, extra bits).
  void Put(uint32_t Value, int Count) {
    for (int I = 0; I < Count; ++I) PutBit((Value >> I) & 1u);
  }
  // A Huffman code, most significant bit first (RFC 1951, 3.1.1).
  void PutCode(uint32_t Code, int Length) {
    for (int I = Length - 1; I >= 0; --I) PutBit((Code >> I) & 1u);
  }
  void PutByte(uint8_t B) { Put(B, 8); }
  // Pads the current byte with zeros.
  void Align() {
    while (FBits != 0) PutBit(0);
  }
  // What was written, the last byte padded with zeros; writing may go on after it.
  std::vector<uint8_t> Finish() const {
    std::vector<uint8_t> R = FBytes;
    if (FBits != 0) R.push_back(FCurrent);
    return R;
  }

 private:
  void PutBit(uint32_t B) {
    FCurrent |= static_cast<uint8_t>(B << FBits);
    if (++FBits == 8) {
      FBytes.push_back(FCurrent);
      FCurrent = 0;
      FBits = 0;
    }
  }
  std::vector<uint8_t> FBytes;
  uint8_t FCurrent = 0;
  int FBits = 0;
};

}  // namespace kvtest
