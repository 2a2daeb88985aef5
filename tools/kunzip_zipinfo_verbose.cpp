#include "kunzip_zipinfo_verbose.h"

#include <cinttypes>
#include <ctime>
#include <memory>
#include <optional>

#include "kunzip_text.h"
#include "kunzip_zipinfo.h"
#include "platform/streams.h"
#include "zip/zip_archive.h"
#include "zip/zip_extra.h"
#include "zip/zip_format.h"
#include "zip/zip_records.h"

namespace kunzip {

namespace {

// Values start in this column, after their labels.
constexpr int kValueColumn = 50;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Systems by the high byte of a version field, in zipinfo's words; 20 to 29 print as
// the C library prints a null string, as zipinfo's table has no names there.
std::string SystemName(uint8_t Host) {
  static const char* const kNames[] = {"MS-DOS, OS/2 or NT FAT",
                                       "Amiga",
                                       "VMS",
                                       "Unix",
                                       "VM/CMS",
                                       "Atari ST",
                                       "OS/2 or NT HPFS",
                                       "Macintosh HFS",
                                       "Z-System",
                                       "CP/M",
                                       "TOPS-20",
                                       "NTFS",
                                       "SMS/QDOS",
                                       "Acorn RISC OS",
                                       "Win32 VFAT",
                                       "MVS",
                                       "BeOS",
                                       "Tandem NSK",
                                       "Theos",
                                       "Mac OS/X (Darwin)"};
  if (Host < sizeof kNames / sizeof kNames[0]) return kNames[Host];
  if (Host < 30) return "(null)";
  if (Host == 30) return "AtheOS";
  return "unknown (" + std::to_string(Host) + ")";
}

// Hosts whose attributes zipinfo reads as MS-DOS ones, the high bytes shown in hex.
bool DosLikeHost(uint8_t Host) {
  return Host == 0 || Host == 4 || Host == 6 || Host == 11 || Host == 13 || Host == 14 || Host == 15;
}

std::string MethodText(uint16_t Method) {
  switch (Method) {
    case 0:
      return "none (stored)";
    case 1:
      return "shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduced (factor " + std::to_string(Method - 1) + ")";
    case 6:
      return "imploded";
    case 7:
      return "tokenized";
    case 8:
      return "deflated";
    case 9:
      return "deflated (enhanced-64k)";
    case 10:
      return "imploded (PK DCL)";
    case 12:
      return "bzipped";
    case 14:
      return "LZMA-ed";
    case 18:
      return "tersed (IBM)";
    case 19:
      return "LZ77-compressed (IBM)";
    case 97:
      return "WavPacked";
    case 98:
      return "PPMd-ed";
    default:
      return "unknown (" + std::to_string(Method) + ")";
  }
}

const char* ExtraFieldName(uint16_t Id) {
  switch (Id) {
    case 0x0001:
      return "PKWARE 64-bit sizes";
    case 0x0007:
      return "PKWARE AV";
    case 0x0009:
      return "OS/2";
    case 0x000a:
      return "PKWARE Win32";
    case 0x000c:
      return "PKWARE VMS";
    case 0x000d:
      return "PKWARE Unix";
    case 0x07c8:
      return "old Info-ZIP Macintosh";
    case 0x2605:
      return "ZipIt Macintosh";
    case 0x2705:
      return "ZipIt Macintosh (short)";
    case 0x334d:
      return "new Info-ZIP Macintosh";
    case 0x4154:
      return "Tandem NSK";
    case 0x4341:
      return "Acorn SparkFS";
    case 0x4453:
      return "Security Descriptor";
    case 0x4704:
      return "VM/CMS";
    case 0x470f:
      return "MVS";
    case 0x4b46:
      return "Fred Kantor MD5";
    case 0x4c41:
      return "OS/2 ACL";
    case 0x4d49:
      return "Info-ZIP VMS";
    case 0x4d63:
      return "SmartZip Macintosh";
    case 0x5356:
      return "AOS/VS";
    case 0x5455:
      return "universal time";
    case 0x5855:
      return "old Info-ZIP Unix/OS2/NT";
    case 0x6375:
      return "UTF8 entry comment";
    case 0x6542:
      return "BeOS";
    case 0x6854:
      return "Theos";
    case 0x7075:
      return "UTF8 path name";
    case 0x7441:
      return "AtheOS";
    case 0x756e:
      return "ASi Unix";
    case 0x7855:
      return "Unix UID/GID (16-bit)";
    case 0x7875:
      return "Unix UID/GID (any size)";
    case 0xfb4a:
      return "SMS/QDOS";
    default:
      return "unknown";
  }
}

constexpr uint16_t kExtendedTimestamp = 0x5455;
constexpr uint16_t kOldUnix = 0x5855;
constexpr uint16_t kOldUnixOwner = 0x7855;
constexpr uint16_t kUnicodePath = 0x7075;
constexpr uint16_t kPkwareUnix = 0x000d;

// A label and its value, the value in kValueColumn.
void Field(std::FILE* Out, const char* Label, const std::string& Value) {
  std::fprintf(Out, "  %-*s%s\n", kValueColumn - 2, Label, Value.c_str());
}

// A count and its sixteen hex digits, as the end record's lines give them.
std::string WithHex(uint64_t Value) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 " (%016" PRIX64 "h)", Value, Value);
  return text;
}

void Counted(std::FILE* Out, const char* Label, uint64_t Value) {
  char number[24];
  std::snprintf(number, sizeof number, "%" PRIu64, Value);
  std::fprintf(Out, "  %s%*s (%016" PRIX64 "h)\n", Label,
               kValueColumn - 2 - static_cast<int>(std::string(Label).size()), number, Value);
}

std::string TimeText(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  char text[48];
  std::snprintf(text, sizeof text, "%d %s %d %02d:%02d:%02d", Year,
                Month >= 1 && Month <= 12 ? kMonths[Month - 1] : "???", Day, Hour, Minute, Second);
  return text;
}

std::string TmText(const std::tm& Tm) {
  return TimeText(Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday, Tm.tm_hour, Tm.tm_min, Tm.tm_sec);
}

// The end records as stored: the end record's position and fields, or the zip64 end
// record's where one is there.
struct EndRecords {
  int64_t FileSize = 0;
  int64_t ActualOffset = 0;
  uint32_t Disk = 0;
  uint32_t StartDisk = 0;
  uint64_t EntriesOnDisk = 0;
  uint64_t TotalEntries = 0;
  uint64_t DirectorySize = 0;
  uint64_t DirectoryOffset = 0;
  uint16_t CommentLength = 0;
};

EndRecords ReadEndRecords(TAbZipArchive& Archive, const std::string& Path) {
  EndRecords end;
  TFileStream stream(Path, 64);
  end.FileSize = stream.Size();
  end.ActualOffset = Archive.FindEndRecord(stream);
  TAbZipDirectoryFileFooter footer;
  footer.ReadFromStream(stream, true);
  end.Disk = footer.DiskNumber();
  end.StartDisk = footer.StartDiskNumber();
  end.EntriesOnDisk = static_cast<uint64_t>(footer.EntriesOnDisk());
  end.TotalEntries = static_cast<uint64_t>(footer.TotalEntries());
  end.DirectorySize = static_cast<uint64_t>(footer.DirectorySize());
  end.DirectoryOffset = static_cast<uint64_t>(footer.DirectoryOffset());
  end.CommentLength = footer.ZipfileCommentLength();
  if (end.ActualOffset < TAbZip64Locator::kSize) return end;
  stream.Seek(end.ActualOffset - TAbZip64Locator::kSize, soFromBeginning);
  TAbZip64Locator locator;
  locator.ReadFromStream(stream);
  if (!locator.IsValid() || locator.EndRecordOffset() > static_cast<uint64_t>(end.FileSize)) return end;
  try {
    stream.Seek(static_cast<int64_t>(locator.EndRecordOffset()), soFromBeginning);
    TAbZip64EndRecord zip64;
    zip64.ReadFromStream(stream);
    end.ActualOffset = static_cast<int64_t>(locator.EndRecordOffset());
    end.Disk = zip64.DiskNumber();
    end.StartDisk = zip64.StartDiskNumber();
    end.EntriesOnDisk = zip64.EntriesOnDisk();
    end.TotalEntries = zip64.TotalEntries();
    end.DirectorySize = zip64.DirectorySize();
    end.DirectoryOffset = zip64.DirectoryOffset();
  } catch (const Exception&) {
    // No zip64 end record where the locator points: the end record's values stand.
  }
  return end;
}

void PrintEndRecords(std::FILE* Out, const EndRecords& End) {
  std::fprintf(Out, "\nEnd-of-central-directory record:\n-------------------------------\n\n");
  Counted(Out, "Zip archive file size:", static_cast<uint64_t>(End.FileSize));
  Counted(Out, "Actual end-cent-dir record offset:", static_cast<uint64_t>(End.ActualOffset));
  Counted(Out, "Expected end-cent-dir record offset:", End.DirectoryOffset + End.DirectorySize);
  std::fprintf(Out, "  (based on the length of the central directory and its expected offset)\n\n");
  if (End.Disk == 0 && End.StartDisk == 0) {
    std::fprintf(Out,
                 "  This zipfile constitutes the sole disk of a single-part archive; its\n"
                 "  central directory contains %" PRIu64
                 " %s.\n"
                 "  The central directory is %s bytes long,\n"
                 "  and its (expected) offset in bytes from the beginning of the zipfile\n"
                 "  is %s.\n\n",
                 End.TotalEntries, End.TotalEntries == 1 ? "entry" : "entries",
                 WithHex(End.DirectorySize).c_str(), WithHex(End.DirectoryOffset).c_str());
  } else {
    std::fprintf(Out,
                 "  This zipfile constitutes disk %u of a multi-part archive.  The central\n"
                 "  directory starts on disk %u at an offset within that archive part\n"
                 "  of %s bytes.  The entire\n"
                 "  central directory is %s bytes long.\n"
                 "  %" PRIu64
                 " of the archive entries %s contained within this zipfile volume,\n"
                 "  out of a total of %" PRIu64 " %s.\n\n",
                 End.Disk + 1, End.StartDisk + 1, WithHex(End.DirectoryOffset).c_str(),
                 WithHex(End.DirectorySize).c_str(), End.EntriesOnDisk, End.EntriesOnDisk == 1 ? "is" : "are",
                 End.TotalEntries, End.TotalEntries == 1 ? "entry" : "entries");
  }
}

std::string DosAttributeNames(uint8_t Attributes) {
  if (Attributes == 0) return "none";
  if (Attributes == 0x01) return "read-only";
  static const char* const kNames[] = {"rdo ", "hid ", "sys ", "lab ", "dir ", "arc ", "lnk ", "exe"};
  std::string text;
  for (int bit = 0; bit < 8; ++bit)
    if (Attributes & (1u << bit)) text += kNames[bit];
  return text;
}

std::string HexBytes(std::string_view Bytes) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < Bytes.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%s%02x", i ? " " : "", static_cast<unsigned char>(Bytes[i]));
    text += byte;
  }
  return text;
}

// The extended timestamp's flags: which times the local header's field holds.
std::string TimestampKinds(uint8_t Flags) {
  std::string kinds;
  int count = 0;
  const char* const names[] = {"modification", "access", "creation"};
  for (int bit = 0; bit < 3; ++bit) {
    if (!(Flags & (1u << bit))) continue;
    if (count++) kinds += '/';
    kinds += names[bit];
  }
  return count == 0 ? std::string() : kinds + (count > 1 ? " times" : " time");
}

void PrintExtraField(std::FILE* Out, std::string_view Extra) {
  std::fprintf(Out, "  The central-directory extra field contains:\n");
  size_t at = 0;
  while (at + 4 <= Extra.size()) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(Extra[at + i]); };
    const uint16_t id = static_cast<uint16_t>(byte(0) | byte(1) << 8);
    size_t length = static_cast<size_t>(byte(2) | byte(3) << 8);
    at += 4;
    // A subfield that claims more than is left shows what is left.
    if (length > Extra.size() - at) length = Extra.size() - at;
    const std::string_view data = Extra.substr(at, length);
    at += length;
    std::fprintf(Out, "  - A subfield with ID 0x%04x (%s) and %zu data bytes", id, ExtraFieldName(id),
                 length);
    if (id == kUnicodePath && length >= 5) {
      const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[i])); };
      const uint32_t crc = b(1) | b(2) << 8 | b(3) << 16 | b(4) << 24;
      const std::string_view name = data.substr(5);
      if (name.size() <= 24)
        std::fprintf(Out,
                     ".\n    The UTF8 data of the extra field (V%u, ASCII name CRC `%08" PRIx32 "') are:\n",
                     b(0), crc);
      else
        std::fprintf(Out,
                     ". The first\n    24 UTF8 bytes in the extra field (V%u, ASCII name CRC `%08" PRIx32
                     "') are:\n",
                     b(0), crc);
      std::fprintf(Out, "    %s.\n", HexBytes(name.substr(0, 24)).c_str());
    } else if (id == kExtendedTimestamp) {
      std::fprintf(Out, ".\n");
      if (const std::string kinds = length ? TimestampKinds(static_cast<uint8_t>(data[0])) : "";
          !kinds.empty())
        std::fprintf(Out, "    The local extra field has UTC/GMT %s.\n", kinds.c_str());
    } else if (length == 0) {
      std::fprintf(Out, ".\n");
    } else if (length <= 24) {
      std::fprintf(Out, ":\n    %s.\n", HexBytes(data).c_str());
    } else {
      std::fprintf(Out, ".  The first\n    20 are:   %s.\n", HexBytes(data.substr(0, 20)).c_str());
    }
  }
  std::fprintf(Out, "\n");
}

// How many bytes the local header's extra field is expected to hold beyond the
// directory's, as zipinfo reckons it: four for each time past the modification time
// that an extended timestamp says the local field has, and Info-ZIP's old Unix field,
// which bit 15 of the DOS attributes announces, on hosts that have it.
int64_t LocalExtraAllowance(const TAbZipItem& Item) {
  int64_t allowance = 0;
  const std::string_view extra = Item.DirectoryRecord().ExtraFieldView();
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(extra[at + i]); };
    const uint16_t id = static_cast<uint16_t>(byte(0) | byte(1) << 8);
    const size_t length = static_cast<size_t>(byte(2) | byte(3) << 8);
    if (id == kExtendedTimestamp && length >= 1 && at + 4 < extra.size()) {
      const uint8_t flags = byte(4);
      allowance += (flags & 2 ? 4 : 0) + (flags & 4 ? 4 : 0);
    }
    // The old Unix fields hold the owner only in the local header.
    if (id == kOldUnix || id == kOldUnixOwner) allowance += 4;
    at += 4 + length;
  }
  const uint32_t attributes = Item.DirectoryRecord().ExternalFileAttributes();
  const uint8_t host = Item.HostSystem();
  if ((attributes & 0x8000) && (host == 3 || host == 6 || host == 11))
    allowance += attributes & 0x4000 ? 12 : 8;
  return allowance;
}

// Info-ZIP's old Unix field in the local header, which bit 15 of the DOS attributes
// announces; bit 14 says it holds the owner too.
void PrintOldUnixField(std::FILE* Out, const TAbZipItem& Item) {
  const uint32_t attributes = Item.DirectoryRecord().ExternalFileAttributes();
  if (!(attributes & 0x8000)) return;
  const uint8_t host = Item.HostSystem();
  const bool owner = (attributes & 0x4000) != 0;
  const char* verb = nullptr;
  if (host == 3 || host == 6 || host == 11)
    verb = "is";
  else if (host == 0 && !owner)
    verb = "may be";
  if (!verb) return;
  std::fprintf(
      Out,
      "  There %s a local extra field with ID 0x5855 (old Info-ZIP Unix/OS2/NT) and\n"
      "  %d data bytes (%s).\n\n",
      verb, owner ? 12 : 8,
      owner ? "GMT modification/access times and Unix UID/GID" : "GMT modification/access times only");
}

// The modification time of the extended timestamp, else of the old Unix field or
// PKWARE's (after the access time there), as the directory holds them.
std::optional<std::time_t> ModificationTime(std::string_view Extra) {
  const auto word = [](std::string_view Data, size_t At) {
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(Data[At + i])); };
    return static_cast<std::time_t>(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
  };
  if (const auto stamp = FindExtraField(Extra, kExtendedTimestamp)) {
    if (stamp->size() >= 5 && (static_cast<unsigned char>((*stamp)[0]) & 1)) return word(*stamp, 1);
    return std::nullopt;
  }
  for (const uint16_t id : {kOldUnix, kPkwareUnix})
    if (const auto unix = FindExtraField(Extra, id); unix && unix->size() >= 8) return word(*unix, 4);
  return std::nullopt;
}

void PrintEntry(std::FILE* Out, const TAbZipItem& Item, int32_t Number, int64_t Offset,
                std::optional<int64_t> Gap) {
  const TAbZipDirectoryFileHeader& record = Item.DirectoryRecord();
  std::fprintf(Out, "\nCentral directory entry #%d:\n---------------------------\n\n", Number);
  if (Gap && *Gap != 0)
    std::fprintf(Out, "  There are an extra %" PRId64 " bytes preceding this file.\n\n", *Gap);
  std::fprintf(Out, "  %s\n\n", Shown(Item.StoredName()).c_str());
  const auto offset = static_cast<uint64_t>(Offset);
  Field(Out, "offset of local header from start of archive:", std::to_string(offset));
  char text[64];
  std::snprintf(text, sizeof text, "(%016" PRIX64 "h) bytes", offset);
  Field(Out, "", text);
  const uint16_t made = record.VersionMadeBy();
  const uint16_t needed = record.VersionNeededToExtract();
  Field(Out, "file system or operating system of origin:", SystemName(static_cast<uint8_t>(made >> 8)));
  std::snprintf(text, sizeof text, "%u.%u", (made & 0xFFu) / 10, (made & 0xFFu) % 10);
  Field(Out, "version of encoding software:", text);
  Field(Out, "minimum file system compatibility required:", SystemName(static_cast<uint8_t>(needed >> 8)));
  std::snprintf(text, sizeof text, "%u.%u", (needed & 0xFFu) / 10, (needed & 0xFFu) % 10);
  Field(Out, "minimum software version required to extract:", text);
  const uint16_t method = record.CompressionMethod();
  const uint16_t flags = record.GeneralPurposeBitFlag();
  Field(Out, "compression method:", MethodText(method));
  if (method == Ab_ZipMethodDeflated || method == Ab_ZipMethodDeflate64) {
    static const char* const kOptions[] = {"normal", "maximum", "fast", "superfast"};
    Field(Out, "compression sub-type (deflation):", kOptions[Ab_ZipDeflateOption(flags)]);
  } else if (method == Ab_ZipMethodImploded) {
    Field(Out,
          "size of sliding dictionary (implosion):", flags & Ab_ZipFlagImplode8KDictionary ? "8K" : "4K");
    Field(Out, "number of Shannon-Fano trees (implosion):", flags & Ab_ZipFlagImplode3Trees ? "3" : "2");
  }
  Field(Out, "file security status:", flags & Ab_ZipFlagEncrypted ? "encrypted" : "not encrypted");
  Field(Out, "extended local header:", flags & Ab_ZipFlagDataDescriptor ? "yes" : "no");
  const uint16_t date = record.LastModFileDate();
  const uint16_t time = record.LastModFileTime();
  Field(Out, "file last modified on (DOS date/time):",
        TimeText(1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63,
                 (time & 31) * 2));
  if (const std::optional<std::time_t> seconds = ModificationTime(record.ExtraFieldView())) {
    if (const std::tm* local = std::localtime(&*seconds))
      Field(Out, "file last modified on (UT extra field modtime):", TmText(*local) + " local");
    if (const std::tm* utc = std::gmtime(&*seconds))
      Field(Out, "file last modified on (UT extra field modtime):", TmText(*utc) + " UTC");
  }
  std::snprintf(text, sizeof text, "%08" PRIx32, record.CRC32());
  Field(Out, "32-bit CRC value (hex):", text);
  Field(Out, "compressed size:", std::to_string(record.CompressedSize()) + " bytes");
  Field(Out, "uncompressed size:", std::to_string(record.UncompressedSize()) + " bytes");
  Field(Out, "length of filename:", std::to_string(record.FileNameLength()) + " characters");
  Field(Out, "length of extra field:", std::to_string(record.ExtraFieldLength()) + " bytes");
  Field(Out, "length of file comment:", std::to_string(record.FileCommentLength()) + " characters");
  Field(Out, "disk number on which file begins:", "disk " + std::to_string(record.DiskNumberStart() + 1u));
  Field(Out, "apparent file type:", record.InternalFileAttributes() & 1 ? "text" : "binary");
  const uint32_t attributes = record.ExternalFileAttributes();
  const uint8_t host = Item.HostSystem();
  char label[64];
  if (DosLikeHost(host)) {
    std::snprintf(text, sizeof text, "%06" PRIX32 " hex", attributes >> 8);
    Field(Out, "non-MSDOS external file attributes:", text);
  } else {
    std::snprintf(label, sizeof label, "Unix file attributes (%06" PRIo32 " octal):", attributes >> 16);
    Field(Out, label, ZipInfoUnixPermissions(attributes >> 16));
  }
  std::snprintf(label, sizeof label, "MS-DOS file attributes (%02X hex):", attributes & 0xFFu);
  Field(Out, label, DosAttributeNames(static_cast<uint8_t>(attributes)));
  std::fprintf(Out, "\n");
  if (record.HasExtraField()) PrintExtraField(Out, record.ExtraFieldView());
  PrintOldUnixField(Out, Item);
  if (record.HasFileComment()) {
    std::fprintf(Out,
                 "------------------------- file comment begins ----------------------------\n%s\n"
                 "-------------------------- file comment ends -----------------------------\n",
                 Shown(record.FileComment()).c_str());
  } else {
    std::fprintf(Out, "  There is no file comment.\n");
  }
}

}  // namespace

void ListZipInfoVerbose(TAbZipArchive& Archive, std::FILE* Out, const std::string& Path,
                        const std::string& ArchiveName, bool Totals, const std::string& AfterTotals,
                        const std::function<void()>& ShowComment,
                        const std::function<bool(TAbArchiveItem&)>& Selected) {
  const EndRecords end = ReadEndRecords(Archive, Path);
  std::fprintf(Out, "Archive:  %s\n", ArchiveName.c_str());
  if (end.CommentLength == 0) {
    std::fprintf(Out, "There is no zipfile comment.\n");
  } else {
    std::fprintf(Out,
                 "The zipfile comment is %u bytes long and contains the following text:\n"
                 "======================== zipfile comment begins ==========================\n",
                 unsigned{end.CommentLength});
    std::fflush(Out);
    ShowComment();
    std::fprintf(Out, "========================= zipfile comment ends ===========================\n");
  }
  PrintEndRecords(Out, end);
  if (Archive.ItemCount() == 0) {
    std::fprintf(Out, "\n  Empty zipfile.\n");
    return;
  }
  uint64_t totalLength = 0;
  uint64_t totalSize = 0;
  int count = 0;
  // Where the entry before ends, by its directory record, when it was listed too:
  // zipinfo tells of any gap between the two.
  std::optional<int64_t> previousEnd;
  // Loading moves the offsets of an archive behind a stub it was not told of; zipinfo
  // shows them as stored.
  const int64_t shift = Archive.EndRecord().DirectoryOffset() - static_cast<int64_t>(end.DirectoryOffset);
  for (int32_t i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ItemAt(i);
    const TAbZipDirectoryFileHeader& record = item.DirectoryRecord();
    const int64_t start = record.RelativeOffset() - shift;
    const std::optional<int64_t> expected = previousEnd;
    previousEnd.reset();
    if (Selected && !Selected(item)) continue;
    PrintEntry(Out, item, i + 1, start, expected ? std::optional<int64_t>(start - *expected) : std::nullopt);
    previousEnd = start + 30 + record.FileNameLength() + record.ExtraFieldLength() + record.CompressedSize() +
                  LocalExtraAllowance(item);
    ++count;
    totalLength += static_cast<uint64_t>(std::max<int64_t>(item.UncompressedSize(), 0));
    totalSize += ZipInfoDataSize(item);
  }
  if (Totals)
    std::fprintf(Out, "%s\n%s", ZipInfoTotals(count, totalLength, totalSize).c_str(), AfterTotals.c_str());
  std::fprintf(Out, "\n");
}

}  // namespace kunzip
