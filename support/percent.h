#pragma once
// Percentages for the progress events.

#include <cstdint>

// 0 to 100: Done of Total, 0 for a negative Done or a Total of 0 or less.
uint8_t ComputePercent(int64_t Done, int64_t Total);
