#pragma once
// What tells one disk of a spanned set from another when every disk is opened under
// the same name: its size and CRC-32s of its first and last bytes. A file offered as
// a disk it cannot be (the disk just used, or the last disk asked for as an earlier
// one) would otherwise be read again and again, one prompt after the other.

#include <cstdint>

class TStream;

struct TAbDiskMark {
  int64_t Size = 0;
  uint32_t HeadCrc = 0;
  uint32_t TailCrc = 0;

  friend bool operator==(const TAbDiskMark&, const TAbDiskMark&) = default;
};

// Reads at most 4096 bytes at each end of Stream; its position is kept.
TAbDiskMark MarkOfDisk(TStream& Stream);
