#pragma once
// A set over a small enumeration (values 0 to 7), held in one byte: bit n is value n.

#include <cstdint>
#include <initializer_list>

template <typename E>
class TSmallSet {
 public:
  constexpr TSmallSet() = default;
  constexpr TSmallSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static constexpr TSmallSet FromBits(uint8_t bits) {
    TSmallSet s;
    s.FBits = bits;
    return s;
  }

  constexpr bool Contains(E v) const { return (FBits >> static_cast<unsigned>(v)) & 1u; }
  constexpr void Include(E v) { FBits = static_cast<uint8_t>(FBits | (1u << static_cast<unsigned>(v))); }
  constexpr void Exclude(E v) { FBits = static_cast<uint8_t>(FBits & ~(1u << static_cast<unsigned>(v))); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr bool operator==(const TSmallSet&) const = default;

 private:
  uint8_t FBits = 0;
};
