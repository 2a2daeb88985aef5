#pragma once
// The numbers the zip format fixes (zip application note), named once for every
// reader and writer of the engine and for kunzip. Records are little-endian; their
// numbers are read and written through support/little_endian.h.

#include <cstdint>

#include "support/little_endian.h"

// Record signatures (4.3.7, 4.3.12, 4.3.16), as read from the record's first four
// bytes.
constexpr uint32_t Ab_ZipLocalFileHeaderSignature = 0x04034B50;      // "PK\3\4"
constexpr uint32_t Ab_ZipCentralDirectorySignature = 0x02014B50;     // "PK\1\2"
constexpr uint32_t Ab_ZipEndCentralDirectorySignature = 0x06054B50;  // "PK\5\6"
// The zip64 end of central directory record and its locator (4.3.14, 4.3.15), which
// lie just before the end record when any of its fields would overflow.
constexpr uint32_t Ab_ZipZip64EndSignature = 0x06064B50;      // "PK\6\6"
constexpr uint32_t Ab_ZipZip64LocatorSignature = 0x07064B50;  // "PK\6\7"
// The first four bytes of a spanned set (8.5.3, 8.5.4): on disk 1 once the set has
// more disks, the "PK00" mark while it may still fit on one.
constexpr uint32_t Ab_ZipSpannedSetSignature = 0x08074B50;       // "PK\7\8"
constexpr uint32_t Ab_ZipPossiblySpannedSignature = 0x30304B50;  // "PK00"

// The first two bytes of every signature above, and of an executable ("MZ"), in
// front of which a self-extracting archive's entries lie.
constexpr uint16_t Ab_ZipSignaturePrefix = 0x4B50;  // "PK"
constexpr uint16_t Ab_ExeStubSignature = 0x5A4D;    // "MZ"

// Compression methods (4.4.5). The engine decodes 0 to 6, 8 and 9.
constexpr uint8_t Ab_ZipMethodStored = 0;
constexpr uint8_t Ab_ZipMethodShrunk = 1;
constexpr uint8_t Ab_ZipMethodReduced1 = 2;  // reduced with compression factor 1
constexpr uint8_t Ab_ZipMethodReduced2 = 3;
constexpr uint8_t Ab_ZipMethodReduced3 = 4;
constexpr uint8_t Ab_ZipMethodReduced4 = 5;
constexpr uint8_t Ab_ZipMethodImploded = 6;
constexpr uint8_t Ab_ZipMethodDeflated = 8;
constexpr uint8_t Ab_ZipMethodDeflate64 = 9;
constexpr uint8_t Ab_ZipMethodBzip2 = 12;
constexpr uint8_t Ab_ZipMethodLzma = 14;
// WinZip AES encryption (WinZip's AE-1 and AE-2 note): the data are encrypted, and
// the method they are compressed with is the AES extra field's.
constexpr uint8_t Ab_ZipMethodAes = 99;
constexpr uint8_t Ab_ZipMethodXz = 95;
constexpr uint8_t Ab_ZipMethodZstd = 93;  // Zstandard (RFC 8878), as WinZip 24 writes it
constexpr uint8_t Ab_ZipMethodPpmd = 98;  // variant I, revision 1

// The compression factor, 1 to 4, of a reduced method.
constexpr int Ab_ZipReduceFactor(uint8_t Method) {
  return Method - Ab_ZipMethodReduced1 + 1;
}

// General purpose flag bits (4.4.4). Bits 1 and 2 mean one thing for imploded
// entries and another for deflated ones.
constexpr uint16_t Ab_ZipFlagEncrypted = 0x0001;            // bit 0: traditional encryption
constexpr uint16_t Ab_ZipFlagImplode8KDictionary = 0x0002;  // bit 1, imploded: 8 KB, else 4 KB
constexpr uint16_t Ab_ZipFlagImplode3Trees = 0x0004;        // bit 2, imploded: three trees, else two
constexpr uint16_t Ab_ZipFlagDeflateOption = 0x0006;        // bits 1 and 2, deflated: the option used
constexpr uint16_t Ab_ZipFlagLzmaEndMarker = 0x0002;        // bit 1, LZMA: an end marker follows the data
constexpr uint16_t Ab_ZipFlagDataDescriptor = 0x0008;       // bit 3: CRC-32 and sizes follow the data
constexpr uint16_t Ab_ZipFlagUtf8Name = 0x0800;             // bit 11: name and comment are UTF-8

// The option a deflated entry was compressed with, from its flag: 0 normal,
// 1 maximum, 2 fast, 3 super fast.
constexpr int Ab_ZipDeflateOption(uint16_t Flag) {
  return (Flag & Ab_ZipFlagDeflateOption) >> 1;
}

// Extra fields (4.5): each is a 2-byte id and a 2-byte length, then that many bytes.
// The Unicode Path field (4.6.9) holds a 1-byte version, the CRC-32 of the stored
// name it stands for, and the name in UTF-8.
constexpr uint16_t Ab_ZipExtraUnicodePath = 0x7075;
// The zip64 extended information field (4.5.3): the 64-bit values of those fields of
// its record that hold their marker, in the order uncompressed size, compressed size,
// local header offset (8 bytes each), disk number start (4 bytes).
constexpr uint16_t Ab_ZipExtraZip64 = 0x0001;
// What a 32- or 16-bit field holds when its value is in a zip64 record (4.4.8, 4.4.13).
constexpr uint32_t Ab_ZipZip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t Ab_ZipZip64Marker16 = 0xFFFF;
// The version needed to extract an entry with zip64 records (4.4.3.2).
constexpr uint16_t Ab_ZipVersionZip64 = 45;
constexpr uint8_t Ab_ZipUnicodePathVersion = 1;
// The extended-timestamp field (Info-ZIP's "UT"): a flag byte, then a 32-bit Unix
// time for each flag set, in flag order; bit 0 is the modification time. The central
// directory's copy keeps the flags but holds the modification time alone.
constexpr uint16_t Ab_ZipExtraExtendedTimestamp = 0x5455;
constexpr uint8_t Ab_ZipTimestampHasModTime = 0x01;
// The NTFS field (4.5.5): 4 reserved bytes, then tagged attributes (a 2-byte tag, a
// 2-byte size); tag 1 holds the modification, access and creation times, each 8 bytes
// of 100-nanosecond ticks since 1601-01-01 UTC.
constexpr uint16_t Ab_ZipExtraNtfs = 0x000A;
constexpr uint16_t Ab_ZipNtfsTimesTag = 0x0001;
// Info-ZIP's Unix owner fields: "ux" (a version byte of 1, then the uid and the gid,
// each after a byte of its size), "Ux" (a local header's 16-bit uid and gid) and the
// old "UX" (a local header's access and modification times, then 16-bit uid and gid).
constexpr uint16_t Ab_ZipExtraUnixIds = 0x7875;
constexpr uint16_t Ab_ZipExtraUnixType2 = 0x7855;
constexpr uint16_t Ab_ZipExtraUnixOld = 0x5855;
// The AES field of an entry of method 99, 7 bytes: the vendor version (1 = AE-1, whose
// CRC-32 is kept; 2 = AE-2, whose CRC-32 field is 0), the vendor id "AE", the key
// strength (1, 2, 3 = AES-128, -192, -256) and the data's compression method (2 bytes).
constexpr uint16_t Ab_ZipExtraAes = 0x9901;
constexpr uint16_t Ab_ZipAesVendorId = 0x4541;  // "AE", read little-endian
constexpr uint16_t Ab_ZipAesVersion1 = 1;
constexpr uint16_t Ab_ZipAesVersion2 = 2;
constexpr uint8_t Ab_ZipAesStrength128 = 1;
constexpr uint8_t Ab_ZipAesStrength256 = 3;
// An AES entry's data: a salt of half the key's size, a 2-byte password verifier, the
// encrypted data, a 10-byte authentication code; the compressed size counts them all.
// The keys are PBKDF2-HMAC-SHA1 of the password and the salt, 1,000 iterations.
constexpr int32_t Ab_ZipAesVerifierSize = 2;
constexpr int32_t Ab_ZipAesCodeSize = 10;
constexpr uint32_t Ab_ZipAesIterations = 1000;
// The AES key's size in bytes (16, 24, 32) of a strength, and its salt's (8, 12, 16).
constexpr int32_t Ab_ZipAesKeySize(uint8_t Strength) {
  return 8 + 8 * Strength;
}
constexpr int32_t Ab_ZipAesSaltSize(uint8_t Strength) {
  return Ab_ZipAesKeySize(Strength) / 2;
}

// The high byte of "version made by" (4.4.2): the system whose attributes the
// external attributes hold. On Unix their high 16 bits are the file's st_mode.
constexpr uint8_t Ab_ZipHostUnix = 3;
constexpr uint32_t Ab_UnixFileTypeMask = 0170000;
constexpr uint32_t Ab_UnixSymbolicLink = 0120000;
// The permission bits that are restored: never setuid, setgid or sticky (07000).
constexpr uint32_t Ab_UnixPermissionMask = 0777;

// Traditional encryption puts this many bytes in front of an entry's data (6.1);
// the compressed size counts them.
constexpr int32_t Ab_ZipEncryptionHeaderSize = 12;

// The volume label of disk N (counted from 1) of a spanned set that the engine
// writes, as a printf format for N.
constexpr const char* Ab_ZipSpannedDiskLabel = "PKBACK# %03d";
