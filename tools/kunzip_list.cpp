#include "kunzip_list.h"

#include "kunzip_text.h"

#include <algorithm>
#include <cinttypes>
#include <string>

#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace kunzip {

namespace {

std::string MethodName(const TAbZipItem& Item) {
  switch (const uint8_t method = Item.Method()) {
    case Ab_ZipMethodStored:
      return "Stored";
    case Ab_ZipMethodShrunk:
      return "Shrunk";
    case Ab_ZipMethodReduced1:
    case Ab_ZipMethodReduced2:
    case Ab_ZipMethodReduced3:
    case Ab_ZipMethodReduced4:
      return "Reduce" + std::to_string(Ab_ZipReduceFactor(method));
    case Ab_ZipMethodImploded:
      return "Implode";
    case Ab_ZipMethodDeflated:
      return std::string("Defl:") + "NXFS"[Ab_ZipDeflateOption(Item.BitFlag())];
    case Ab_ZipMethodDeflate64:
      return std::string("Def64") + "NXFS"[Ab_ZipDeflateOption(Item.BitFlag())];
    case Ab_ZipMethodBzip2:
      return "BZip2";
    case Ab_ZipMethodLzma:
      return "LZMA";
    case Ab_ZipMethodXz:
      return "XZ";
    case Ab_ZipMethodZstd:
      return "Zstd";
    case Ab_ZipMethodPpmd:
      return "PPMd";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "Unk:%03u", unsigned{method});
      return text;
    }
  }
}

// The space saved, rounded to per mille and then to percent as UnZip shows it.
int Ratio(uint64_t Compressed, uint64_t Uncompressed) {
  if (Uncompressed == 0) return 0;
  const int64_t perMille = 1000 - static_cast<int64_t>((Compressed * 1000 + Uncompressed / 2) / Uncompressed);
  return static_cast<int>(perMille >= 0 ? (perMille + 5) / 10 : -((5 - perMille) / 10));
}

// The name column: under -L a '^' before each name whose case was lowered, a blank
// before the others.
std::string NameColumn(const TAbZipItem& Item, const NameRules& Names) {
  const std::string name = Shown(EntryName(Item, Names));
  if (Names.lowerCase == 0) return " " + name;
  return (LowersCase(Item, Names) ? "^" : " ") + name;
}

// The heading's last words: UnZip's note on the '^' under -L.
const char* NameHeading(const NameRules& Names) {
  return Names.lowerCase == 0 ? "Name\n" : "Name (\"^\" ==> case\n";
}
const char* NameRule(const NameRules& Names) {
  return Names.lowerCase == 0 ? "----\n" : "----   conversion)\n";
}

}  // namespace

void ListArchive(TAbZipArchive& Archive, std::FILE* Out, const std::function<bool(TAbArchiveItem&)>& Selected,
                 bool Framed, const NameRules& Names) {
  if (Framed) {
    std::fprintf(Out, " Length   Method    Size  Cmpr    Date    Time   CRC-32   %s", NameHeading(Names));
    std::fprintf(Out, "--------  ------  ------- ---- ---------- ----- --------  %s", NameRule(Names));
  }
  uint64_t totalLength = 0;
  uint64_t totalSize = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ItemAt(i);
    if (Selected && !Selected(item)) continue;
    ++count;
    const auto length = static_cast<uint64_t>(std::max<int64_t>(item.UncompressedSize(), 0));
    // As UnZip does, the encryption header is not counted as data.
    const auto size = static_cast<uint64_t>(
        std::max<int64_t>(item.CompressedSize() - (item.IsEncrypted() ? Ab_ZipEncryptionHeaderSize : 0), 0));
    const uint16_t date = item.ModDate();
    const uint16_t time = item.ModTime();
    // DOS date and time (application note 4.4.6).
    std::fprintf(Out, "%8" PRIu64 "  %-7s%8" PRIu64 " %3d%% %04u-%02u-%02u %02u:%02u %08" PRIx32 " %s\n",
                 length, MethodName(item).c_str(), size, Ratio(size, length), 1980u + (date >> 9),
                 (date >> 5) & 15u, date & 31u, unsigned{time} >> 11, (time >> 5) & 63u, item.Crc(),
                 NameColumn(item, Names).c_str());
    totalLength += length;
    totalSize += size;
  }
  if (!Framed) return;
  std::fprintf(Out, "--------          -------  ---                            -------\n");
  std::fprintf(Out, "%8" PRIu64 "         %8" PRIu64 " %3d%%                            %d file%s\n",
               totalLength, totalSize, Ratio(totalSize, totalLength), count, count == 1 ? "" : "s");
}

void ListShort(TAbZipArchive& Archive, std::FILE* Out, const std::function<bool(TAbArchiveItem&)>& Selected,
               bool Framed, const NameRules& Names) {
  if (Framed) {
    std::fprintf(Out, "  Length      Date    Time    %s", NameHeading(Names));
    std::fprintf(Out, "---------  ---------- -----   %s", NameRule(Names));
  }
  uint64_t totalLength = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ItemAt(i);
    if (Selected && !Selected(item)) continue;
    ++count;
    const auto length = static_cast<uint64_t>(item.UncompressedSize());
    const uint16_t date = item.ModDate();
    const uint16_t time = item.ModTime();
    std::fprintf(Out, "%9" PRIu64 "  %04u-%02u-%02u %02u:%02u  %s\n", length, 1980u + (date >> 9),
                 (date >> 5) & 15u, date & 31u, unsigned{time} >> 11, (time >> 5) & 63u,
                 NameColumn(item, Names).c_str());
    totalLength += length;
  }
  if (!Framed) return;
  std::fprintf(Out, "---------                     -------\n");
  std::fprintf(Out, "%9" PRIu64 "                     %d file%s\n", totalLength, count,
               count == 1 ? "" : "s");
}

void ListNames(TAbZipArchive& Archive, std::FILE* Out, const std::function<bool(TAbArchiveItem&)>& Selected,
               const NameRules& Names) {
  for (int32_t i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ItemAt(i);
    if (Selected && !Selected(item)) continue;
    std::fprintf(Out, "%s\n", Shown(EntryName(item, Names)).c_str());
  }
}

}  // namespace kunzip
