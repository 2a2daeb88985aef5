#pragma once
// kunzip -Z: zipinfo's listings. -1 the names alone (Mode::Names), -2 the names with the
// header and totals when asked for, -s one line per entry in the manner of ls -l, -m
// the same with the ratio, -l with the compressed size; -T dates as yyyymmdd.hhmmss;
// -h the header lines, -t the totals line, -z the archive's comment; -v every field
// (kunzip_zipinfo_verbose.h).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class TAbArchiveItem;
class TAbZipArchive;
class TAbZipItem;

namespace kunzip {

enum class ZipInfoFormat { None, Names, Short, Medium, Long, Verbose };

struct ZipInfoOptions {
  ZipInfoFormat format = ZipInfoFormat::None;  // None: as zipinfo decides from -h and -t
  bool header = false;                         // -h
  bool totals = false;                         // -t
  bool decimalTime = false;                    // -T
  bool comment = false;                        // -z
};

// Lists what zipinfo lists for these options; Masked when masks or exclusions were
// given, which turn the header and totals off unless -h or -t ask for them.
// ArchiveName as shown, FileSize the archive file's length, Comment the shown lines.
void ListZipInfo(TAbZipArchive& Archive, std::FILE* Out, const ZipInfoOptions& Options, bool Masked,
                 const std::string& ArchiveName, int64_t FileSize, const std::function<void()>& ShowComment,
                 const std::function<bool(TAbArchiveItem&)>& Selected);

// Shared with the verbose listing: ls -l's ten characters for a Unix mode, the bytes
// of an entry's data (without an encryption header) and the totals line.
std::string ZipInfoUnixPermissions(uint32_t Mode);
uint64_t ZipInfoDataSize(const TAbZipItem& Item);
std::string ZipInfoTotals(int Count, uint64_t Length, uint64_t Size);

}  // namespace kunzip
