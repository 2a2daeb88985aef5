#include "kunzip_zipinfo.h"

#include <cinttypes>
#include <optional>

#include "kunzip_text.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace kunzip {

namespace {

// The host systems by the high byte of "version made by", as zipinfo names them.
const char* HostName(uint8_t Host) {
  static const char* const kNames[] = {"fat", "ami", "vms", "unx", "vcm", "atr", "hpf", "mac", "zzz", "cpm",
                                       "t20", "ntf", "qds", "aos", "vft", "mvs", "be ", "vos", "z/s", "osx"};
  return Host < sizeof kNames / sizeof kNames[0] ? kNames[Host] : "???";
}

// ls -l's ten characters for a Unix mode.
std::string UnixPermissions(uint32_t Mode) {
  std::string text(10, '-');
  switch (Mode & 0170000) {
    case 0100000:
      break;
    case 0040000:
      text[0] = 'd';
      break;
    case 0120000:
      text[0] = 'l';
      break;
    case 0020000:
      text[0] = 'c';
      break;
    case 0060000:
      text[0] = 'b';
      break;
    case 0010000:
      text[0] = 'p';
      break;
    case 0140000:
      text[0] = 's';
      break;
    default:
      text[0] = '?';
  }
  const char* const letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if (Mode & (0400u >> i)) text[static_cast<size_t>(i) + 1] = letters[i];
  const auto special = [&](uint32_t Bit, size_t At, char Set) {
    if (Mode & Bit) text[At] = text[At] == '-' ? static_cast<char>(Set - 'a' + 'A') : Set;
  };
  special(04000, 3, 's');
  special(02000, 6, 's');
  special(01000, 9, 't');
  return text;
}

// zipinfo's seven characters for DOS attributes: folder, read, write, run, archive,
// hidden, system.
std::string DosPermissions(uint32_t Attributes, bool Folder) {
  std::string text = "-r-----";
  if (Folder || (Attributes & 0x10)) text[0] = 'd', text[3] = 'x';
  if (!(Attributes & 0x01)) text[2] = 'w';
  if (Attributes & 0x20) text[4] = 'a';
  if (Attributes & 0x02) text[5] = 'h';
  if (Attributes & 0x04) text[6] = 's';
  return text;
}

std::string Permissions(const TAbZipItem& Item) {
  const uint32_t attributes = Item.DirectoryRecord().ExternalFileAttributes();
  const uint8_t host = Item.HostSystem();
  const bool dos = host == 0 || host == 6 || host == 11 || host == 14;
  return dos && (attributes >> 16) == 0 ? DosPermissions(attributes, Item.IsFolder())
                                        : UnixPermissions(attributes >> 16);
}

std::string MethodName(const TAbZipItem& Item) {
  const uint8_t method = Item.Method();
  const char levels[] = "NXFS";
  char text[8];
  switch (method) {
    case Ab_ZipMethodStored:
      return "stor";
    case Ab_ZipMethodShrunk:
      return "shrk";
    case Ab_ZipMethodReduced1:
    case Ab_ZipMethodReduced2:
    case Ab_ZipMethodReduced3:
    case Ab_ZipMethodReduced4:
      std::snprintf(text, sizeof text, "re:%u", static_cast<unsigned>(Ab_ZipReduceFactor(method)));
      return text;
    case Ab_ZipMethodImploded:
      std::snprintf(text, sizeof text, "i%u:%u", Item.ImplodeDictionary() == 2 ? 8u : 4u,
                    static_cast<unsigned>(Item.ImplodeTrees()));
      return text;
    case Ab_ZipMethodDeflated:
      return std::string("def") + levels[Ab_ZipDeflateOption(Item.BitFlag())];
    case Ab_ZipMethodDeflate64:
      return std::string("d64") + levels[Ab_ZipDeflateOption(Item.BitFlag())];
    case Ab_ZipMethodBzip2:
      return "bzp2";
    case Ab_ZipMethodLzma:
      return "lzma";
    default:
      std::snprintf(text, sizeof text, "u%03u", unsigned{method});
      return text;
  }
}

// The space saved in per mille, rounded as zipinfo rounds it.
int PerMille(uint64_t Compressed, uint64_t Uncompressed) {
  if (Uncompressed == 0) return 0;
  const auto u = static_cast<int64_t>(Uncompressed);
  const int64_t saved = (u - static_cast<int64_t>(Compressed)) * 1000;
  return static_cast<int>(saved >= 0 ? (saved + u / 2) / u : -((u / 2 - saved) / u));
}

std::string Percent(int PerMille) {
  char text[16];
  const int whole = PerMille < 0 ? -PerMille : PerMille;
  std::snprintf(text, sizeof text, "%s%d.%d%%", PerMille < 0 ? "-" : "", whole / 10, whole % 10);
  return text;
}

uint64_t DataSize(const TAbZipItem& Item) {
  // The encryption header is no data.
  return static_cast<uint64_t>(
      std::max<int64_t>(Item.CompressedSize() - (Item.IsEncrypted() ? Ab_ZipEncryptionHeaderSize : 0), 0));
}

void EntryLine(std::FILE* Out, const TAbZipItem& Item, const ZipInfoOptions& Options) {
  const auto length = static_cast<uint64_t>(std::max<int64_t>(Item.UncompressedSize(), 0));
  const uint16_t made = Item.DirectoryRecord().VersionMadeBy() & 0xFF;
  char kind[3] = {Item.DirectoryRecord().InternalFileAttributes() & 1 ? 't' : 'b', '-', 0};
  if (Item.IsEncrypted()) kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
  const bool descriptor = (Item.BitFlag() & Ab_ZipFlagDataDescriptor) != 0;
  const bool extra = Item.DirectoryRecord().HasExtraField();
  kind[1] = descriptor && extra ? 'X' : descriptor ? 'l' : extra ? 'x' : '-';
  std::string size;
  char text[32];
  if (Options.format == ZipInfoFormat::Medium) {
    const int perMille = PerMille(DataSize(Item), length);
    std::snprintf(text, sizeof text, "%2d%% ", perMille >= 0 ? (perMille + 5) / 10 : -((5 - perMille) / 10));
    size = text;
  } else if (Options.format == ZipInfoFormat::Long) {
    std::snprintf(text, sizeof text, "%8" PRId64 " ", Item.CompressedSize());
    size = text;
  }
  const uint16_t date = Item.ModDate();
  const uint16_t time = Item.ModTime();
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = (date >> 5) & 15u;
  char when[32];
  if (Options.decimalTime)
    std::snprintf(when, sizeof when, "%04u%02u%02u.%02u%02u%02u", 1980u + (date >> 9), month, date & 31u,
                  unsigned{time} >> 11, (time >> 5) & 63u, (time & 31u) * 2);
  else
    std::snprintf(when, sizeof when, "%02u-%s-%02u %02u:%02u", (1980u + (date >> 9)) % 100,
                  month >= 1 && month <= 12 ? kMonths[month - 1] : "???", date & 31u, unsigned{time} >> 11,
                  (time >> 5) & 63u);
  std::fprintf(Out, "%-10s %2u.%u %s %8" PRIu64 " %s %s%s %s %s\n", Permissions(Item).c_str(), made / 10u,
               made % 10u, HostName(Item.HostSystem()), length, kind, size.c_str(), MethodName(Item).c_str(),
               when, Shown(Item.StoredName()).c_str());
}

}  // namespace

void ListZipInfo(TAbZipArchive& Archive, std::FILE* Out, const ZipInfoOptions& Options, bool Masked,
                 const std::string& ArchiveName, int64_t FileSize, const std::function<void()>& ShowComment,
                 const std::function<bool(TAbArchiveItem&)>& Selected) {
  ZipInfoOptions o = Options;
  // Asked for the header or the totals alone, zipinfo lists no entry but those named.
  const bool entries = o.format != ZipInfoFormat::None || !(o.header || o.totals) || Masked;
  if (o.format == ZipInfoFormat::None) o.format = ZipInfoFormat::Short;
  const bool byDefault = Options.format != ZipInfoFormat::None || !(o.header || o.totals);
  const bool names = o.format == ZipInfoFormat::Names;
  const bool header = o.header || (byDefault && !names && !Masked);
  const bool totals = o.totals || (byDefault && !names && !Masked);
  if (header) {
    std::fprintf(Out, "Archive:  %s\n", ArchiveName.c_str());
    if (o.comment) {
      std::fflush(Out);
      ShowComment();
    }
    std::fprintf(Out, "Zip file size: %" PRId64 " bytes, number of entries: %d\n", FileSize,
                 Archive.ItemCount());
  }
  if (Archive.ItemCount() == 0) {
    if (header) std::fprintf(Out, "Empty zipfile.\n");
    return;
  }
  uint64_t totalLength = 0;
  uint64_t totalSize = 0;
  int count = 0;
  for (int32_t i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ItemAt(i);
    if (Selected && !Selected(item)) continue;
    ++count;
    totalLength += static_cast<uint64_t>(std::max<int64_t>(item.UncompressedSize(), 0));
    totalSize += DataSize(item);
    if (!entries) continue;
    if (names)
      std::fprintf(Out, "%s\n", Shown(item.StoredName()).c_str());
    else
      EntryLine(Out, item, o);
  }
  if (totals)
    std::fprintf(Out, "%d file%s, %" PRIu64 " bytes uncompressed, %" PRIu64 " bytes compressed:  %s\n", count,
                 count == 1 ? "" : "s", totalLength, totalSize,
                 Percent(PerMille(totalSize, totalLength)).c_str());
}

}  // namespace kunzip
