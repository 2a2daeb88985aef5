#include "support/crc32_combine.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;  // reflected: bit 31 is x^0

// A times B modulo the polynomial, both reflected.
constexpr uint32_t MultiplyModP(uint32_t A, uint32_t B) {
  uint32_t Product = 0;
  for (uint32_t M = 1u << 31; M != 0; M >>= 1) {
    if (A & M) Product ^= B;
    B = (B & 1) ? (B >> 1) ^ kPolynomial : B >> 1;
  }
  return Product;
}

// x^(2^K) modulo the polynomial, K = 0 to 63: each the square of the one before.
constexpr auto kPowers = [] {
  std::array<uint32_t, 64> T{};
  T[0] = 1u << 30;  // x^1
  for (size_t K = 1; K < T.size(); ++K) T[K] = MultiplyModP(T[K - 1], T[K - 1]);
  return T;
}();

}  // namespace

uint32_t Crc32Combine(uint32_t Crc1, uint32_t Crc2, int64_t Length2) {
  // x^(8 Length2) from the powers of the bits of Length2, shifted by the 2^3 of a byte.
  uint32_t Shift = 1u << 31;  // x^0
  auto N = static_cast<uint64_t>(Length2);
  for (size_t K = 3; N != 0 && K < kPowers.size(); ++K, N >>= 1)
    if (N & 1) Shift = MultiplyModP(kPowers[K], Shift);
  return MultiplyModP(Shift, Crc1) ^ Crc2;
}
