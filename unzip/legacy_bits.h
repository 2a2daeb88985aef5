#pragma once
// Pieces shared by the decoders of the older zip methods (shrinking, reducing,
// imploding; zip application note, sections 5.1 to 5.3) that are not members of
// TAbUnzipHelper.

#include <cstdint>

// B(N) of the application note's reducing: the bits of a follower index in a set of
// N bytes (1 to 32), the bit length of N - 1 and at least 1.
uint8_t FollowerBits(uint8_t N);
