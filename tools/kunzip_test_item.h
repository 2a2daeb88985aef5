#pragma once
// kunzip -t: the extraction handler that decompresses an item into nothing and
// checks its CRC-32, so that an archive is tested without writing a byte.

#include <cstdint>
#include <optional>

class TAbZipArchive;
class TAbZipItem;

namespace kunzip {

// Raises what the extraction to a file would raise for a bad item: EAbZipVersion,
// EAbZipBadCRC, EAbZipInvalidPassword, the decoders' errors, EAbZipTruncated.
void TestItem(TAbZipArchive& Archive, TAbZipItem& Item);

// The CRC-32 of what the item's data decompress to and the one they were checked
// against (the local header's where it is trusted), for UnZip's "bad CRC" line once a
// test has failed on it: decompressed again, so that a good test pays for one CRC only.
// nullopt when the data do not decompress to their end.
struct TCrcs {
  uint32_t Computed;
  uint32_t Expected;
};
std::optional<TCrcs> ComputedCrc(TAbZipArchive& Archive, TAbZipItem& Item);

}  // namespace kunzip
