#pragma once
// Hand-built zip archives for tests of loading and extraction, and a listing of a
// folder's files. Header-only: the zip and unzip test programs both use it.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/reference_crc.h"

namespace kvtest {

inline void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct TestEntry {
  std::string Name;
  std::string Data;  // the bytes as stored (already compressed or encrypted)
  uint16_t Method = 0;
  uint16_t Flag = 0;
  uint16_t Version = 20;
  uint16_t Time = 0x6000;                 // 12:00:00
  uint16_t Date = 0x5021;                 // 2020-01-01
  std::optional<uint32_t> Crc;            // default: CRC-32 of Data
  std::optional<int64_t> CompressedSize;  // default: size of Data; cut to 32 bits
  std::optional<int64_t> UncompressedSize;
  std::string Extra;
  std::optional<std::string> LocalExtra;  // default: Extra
  uint16_t DiskStart = 0;
  uint16_t MadeBy = 0x0314;  // Unix, version 2.0
  uint32_t ExternalAttributes = 0;
};

// An entry made on Unix with the st_mode Mode (S_IFREG 0100000, S_IFDIR 040000,
// S_IFLNK 0120000 and the permission bits).
inline TestEntry WithMode(TestEntry e, uint32_t Mode) {
  e.MadeBy = 0x0314;
  e.ExternalAttributes = Mode << 16;
  return e;
}

// Extra fields: the extended timestamp with a modification time (Unix seconds), and
// the NTFS field with its three times in 100-nanosecond ticks since 1601.
inline std::string TimestampField(uint32_t ModTime, uint8_t Flags = 1) {
  std::string out;
  PutLE(out, 0x5455, 2);
  PutLE(out, 5, 2);
  out.push_back(static_cast<char>(Flags));
  PutLE(out, ModTime, 4);
  return out;
}

inline std::string NtfsField(uint64_t ModTicks) {
  std::string out;
  PutLE(out, 0x000A, 2);
  PutLE(out, 32, 2);
  PutLE(out, 0, 4);  // reserved
  PutLE(out, 1, 2);  // tag 1: the times
  PutLE(out, 24, 2);
  for (int i = 0; i < 3; ++i) {
    PutLE(out, static_cast<uint32_t>(ModTicks), 4);
    PutLE(out, static_cast<uint32_t>(ModTicks >> 32), 4);
  }
  return out;
}

inline TestEntry Named(const std::string& name, const std::string& data = {}) {
  TestEntry e;
  e.Name = name;
  e.Data = data;
  return e;
}

struct TestEnd {
  uint16_t Disk = 0;
  uint16_t StartDisk = 0;
  std::optional<uint16_t> EntriesOnDisk;  // default: number of records
  std::optional<uint16_t> TotalEntries;
  std::string Comment;
};

inline std::string LocalHeader(const TestEntry& e) {
  std::string out;
  PutLE(out, 0x04034B50, 4);
  PutLE(out, e.Version, 2);
  PutLE(out, e.Flag, 2);
  PutLE(out, e.Method, 2);
  PutLE(out, e.Time, 2);
  PutLE(out, e.Date, 2);
  PutLE(out, e.Crc.value_or(ReferenceCrc32(e.Data)), 4);
  PutLE(out, static_cast<uint32_t>(e.CompressedSize.value_or(static_cast<int32_t>(e.Data.size()))), 4);
  PutLE(out, static_cast<uint32_t>(e.UncompressedSize.value_or(static_cast<int32_t>(e.Data.size()))), 4);
  PutLE(out, static_cast<uint32_t>(e.Name.size()), 2);
  const std::string& extra = e.LocalExtra ? *e.LocalExtra : e.Extra;
  PutLE(out, static_cast<uint32_t>(extra.size()), 2);
  return out + e.Name + extra;
}

inline std::string DirectoryRecord(const TestEntry& e, uint64_t offset) {
  std::string out;
  PutLE(out, 0x02014B50, 4);
  PutLE(out, e.MadeBy, 2);
  PutLE(out, e.Version, 2);
  PutLE(out, e.Flag, 2);
  PutLE(out, e.Method, 2);
  PutLE(out, e.Time, 2);
  PutLE(out, e.Date, 2);
  PutLE(out, e.Crc.value_or(ReferenceCrc32(e.Data)), 4);
  PutLE(out, static_cast<uint32_t>(e.CompressedSize.value_or(static_cast<int32_t>(e.Data.size()))), 4);
  PutLE(out, static_cast<uint32_t>(e.UncompressedSize.value_or(static_cast<int32_t>(e.Data.size()))), 4);
  PutLE(out, static_cast<uint32_t>(e.Name.size()), 2);
  PutLE(out, static_cast<uint32_t>(e.Extra.size()), 2);
  PutLE(out, 0, 2);  // comment length
  PutLE(out, e.DiskStart, 2);
  PutLE(out, 0, 2);
  PutLE(out, e.ExternalAttributes, 4);
  PutLE(out, offset & 0xFFFFFFFF, 4);
  return out + e.Name + e.Extra;
}

// A zip64 extended information field (0x0001) holding Values, 8 bytes each, and the
// disk number in 4 bytes when given.
inline std::string Zip64Extra(const std::vector<uint64_t>& values, std::optional<uint32_t> disk = {}) {
  std::string out;
  PutLE(out, 0x0001, 2);
  PutLE(out, values.size() * 8 + (disk ? 4 : 0), 2);
  for (uint64_t v : values) PutLE(out, v, 8);
  if (disk) PutLE(out, *disk, 4);
  return out;
}

// The zip64 end record, to be placed at recordAt, and its locator.
inline std::string Zip64EndRecords(uint64_t entries, uint64_t dirSize, uint64_t dirOffset,
                                   uint64_t recordAt) {
  std::string out;
  PutLE(out, 0x06064B50, 4);
  PutLE(out, 44, 8);  // the bytes after this field
  PutLE(out, 45, 2);
  PutLE(out, 45, 2);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, entries, 8);
  PutLE(out, entries, 8);
  PutLE(out, dirSize, 8);
  PutLE(out, dirOffset, 8);
  PutLE(out, 0x07064B50, 4);
  PutLE(out, 0, 4);
  PutLE(out, recordAt, 8);
  PutLE(out, 1, 4);
  return out;
}

inline std::string EndRecord(const TestEnd& end, uint16_t records, uint32_t dirSize, uint32_t dirOffset) {
  std::string out;
  PutLE(out, 0x06054B50, 4);
  PutLE(out, end.Disk, 2);
  PutLE(out, end.StartDisk, 2);
  PutLE(out, end.EntriesOnDisk.value_or(records), 2);
  PutLE(out, end.TotalEntries.value_or(records), 2);
  PutLE(out, dirSize, 4);
  PutLE(out, dirOffset, 4);
  PutLE(out, static_cast<uint32_t>(end.Comment.size()), 2);
  return out + end.Comment;
}

// Prefix, then each entry's local header and data, the central directory and the end
// record. Offsets count from the start of the file, prefix included.
inline std::string BuildZip(const std::vector<TestEntry>& entries, const TestEnd& end = {},
                            const std::string& prefix = {}) {
  std::string out = prefix;
  std::vector<uint32_t> offsets;
  for (const TestEntry& e : entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out += LocalHeader(e) + e.Data;
  }
  const uint32_t dirOffset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) out += DirectoryRecord(entries[i], offsets[i]);
  const uint32_t dirSize = static_cast<uint32_t>(out.size()) - dirOffset;
  return out + EndRecord(end, static_cast<uint16_t>(entries.size()), dirSize, dirOffset);
}

// Names of the files and folders below an engine-form folder, relative with
// forward slashes, sorted.
inline std::vector<std::string> ListTree(const std::string& enginePath) {
  std::string native = enginePath;
#ifndef _WIN32
  for (char& c : native)
    if (c == '\\') c = '/';
#endif
  std::vector<std::string> names;
  std::error_code ec;
  // UTF-8 both ways: plain strings would take Windows' ANSI code page.
  const std::filesystem::path root(std::u8string(native.begin(), native.end()));
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // By its text: relative() would resolve a link to what it names.
    const std::u8string name = it->path().lexically_relative(root).generic_u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvtest
