#pragma once
// Percentages for the progress events.

#include <cstdint>

uint8_t ComputePercent(int32_t Done, int32_t Total);
