#pragma once
// Inflate's fast loop comes in two builds of one source: one with the shift and mask
// instructions of BMI1 and BMI2, taken where the processor has them, and a portable
// one; and deflate's with a bit buffer of 64 or 32 bits, as wide as the registers.
// Tests make the other build and width run too, to compare them.

namespace kvinflate {
bool HasBmi2Loop();
// On: the portable build runs whatever the processor has. For tests; not meant to
// change while items are being decoded.
void UsePortableLoop(bool On);
// The width of deflate's bit buffer in the fast loop, 32 or 64: by default that of
// the processor's registers. For tests and benchmarks, as above; 0 restores the
// default.
int BitBufferBits();
void UseBitBuffer(int Bits);
}  // namespace kvinflate
