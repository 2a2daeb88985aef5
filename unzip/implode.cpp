// Method 6, imploding (zip application note 5.3): literals, match lengths and the
// high bits of match distances coded with Shannon-Fano trees, over a 4 KB or 8 KB
// dictionary.

#include <memory>

#include "unzip/shannon_fano.h"
#include "unzip/unzip_helper.h"

void TAbUnzipHelper::DecodeImploded() {
  // Bit 1 of the item's flag: an 8 KB dictionary, whose distances keep 7 raw low
  // bits, else 4 KB and 6. Bit 2: a literal tree, and matches of at least 3 bytes.
  const int DictBits = FDictionary == 2 ? 7 : 6;
  const bool LiteralTree = FTreeCount == 3;
  const int32_t MinMatch = LiteralTree ? 3 : 2;
  const auto Bits = [this](int N) { return GetBits(N); };

  auto Literals = std::make_unique<TAbSfTree>();
  auto Lengths = std::make_unique<TAbSfTree>();
  auto Distances = std::make_unique<TAbSfTree>();
  if (LiteralTree) ReadShannonFanoTree(*Literals, 256, Bits);
  ReadShannonFanoTree(*Lengths, 64, Bits);
  ReadShannonFanoTree(*Distances, 64, Bits);

  while (!FInput.InputEnd() && FOutput.Produced() < FUncompressedSize) {
    if (GetBits(1) == 1) {
      PutByte(LiteralTree ? DecodeShannonFano(*Literals, Bits) : static_cast<uint8_t>(GetBits(8)));
    } else {
      const uint32_t Low = GetBits(DictBits);
      const uint32_t High = DecodeShannonFano(*Distances, Bits);
      int32_t Len = DecodeShannonFano(*Lengths, Bits);
      if (Len == 63) Len += static_cast<int32_t>(GetBits(8));
      CopyFromOutput(static_cast<int32_t>(((High << DictBits) | Low) + 1), Len + MinMatch);
    }
  }
}
