#include <array>

#include "support/bits.h"

namespace {

constexpr std::array<uint8_t, 256> MakeReversedBytes() {
  std::array<uint8_t, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    unsigned r = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (n & (1u << bit)) r |= 0x80u >> bit;
    table[n] = static_cast<uint8_t>(r);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kReversedBytes = MakeReversedBytes();
static_assert(kReversedBytes[1] == 128 && kReversedBytes[3] == 192);

}  // namespace

void ReverseCodeBits(uint32_t& Code) {
  const uint32_t low = kReversedBytes[(Code >> 8) & 0xFF];
  const uint32_t second = kReversedBytes[Code & 0xFF];
  Code = (Code & 0xFFFF0000u) | second << 8 | low;
}
