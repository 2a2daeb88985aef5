#include "zip/zip_extra.h"

#include <span>

#include "support/little_endian.h"
#include "zip/zip_format.h"

namespace {

std::span<const uint8_t> Bytes(std::string_view Text) {
  return {reinterpret_cast<const uint8_t*>(Text.data()), Text.size()};
}

// The first year whose times no longer fit a signed 32-bit count of seconds.
constexpr uint16_t kDosYear2038 = 2038 - 1980;

std::optional<plat::TUtcTime> TimestampModTime(std::string_view Data, uint16_t DosDate) {
  if (Data.size() < 5 || (static_cast<uint8_t>(Data[0]) & Ab_ZipTimestampHasModTime) == 0)
    return std::nullopt;
  const uint32_t raw = GetLE32(Bytes(Data).data() + 1);
  // The field is a signed 32-bit time_t, which ends in 2038. Past that, tools write the
  // low 32 bits of the time, so a negative value from an entry whose DOS date lies past
  // 2038 is read unsigned (as UnZip does); otherwise it is a time before 1970.
  const bool late = (DosDate >> 9) >= kDosYear2038;
  const int64_t seconds = late ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw));
  return plat::TUtcTime{seconds, 0};
}

// 100-nanosecond ticks from 1601-01-01 UTC, 11,644,473,600 s before 1970.
constexpr int64_t kNtfsEpochDifference = 11644473600;
constexpr uint64_t kTicksPerSecond = 10000000;

std::optional<plat::TUtcTime> NtfsModTime(std::string_view Data) {
  TLittleEndianCursor in(Bytes(Data));
  in.Skip(4);  // reserved
  while (!in.Short() && in.Position() + 4 <= Data.size()) {
    const uint16_t tag = in.Word();
    const uint16_t size = in.Word();
    if (in.Position() + size > Data.size()) return std::nullopt;
    if (tag == Ab_ZipNtfsTimesTag && size >= 24) {
      const uint64_t ticks = in.Long() | static_cast<uint64_t>(in.Long()) << 32;
      if (ticks == 0) return std::nullopt;  // no time recorded
      return plat::TUtcTime{static_cast<int64_t>(ticks / kTicksPerSecond) - kNtfsEpochDifference,
                            static_cast<uint32_t>(ticks % kTicksPerSecond) * 100};
    }
    in.Skip(size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> FindExtraField(std::string_view Extra, uint16_t Id) {
  TLittleEndianCursor in(Bytes(Extra));
  while (in.Position() + 4 <= Extra.size()) {
    const uint16_t id = in.Word();
    const uint16_t length = in.Word();
    const size_t at = in.Position();
    if (at + length > Extra.size()) return std::nullopt;
    if (id == Id) return Extra.substr(at, length);
    in.Skip(length);
  }
  return std::nullopt;
}

std::optional<plat::TUtcTime> ExtraModificationTime(std::string_view Extra, uint16_t DosDate) {
  if (const auto field = FindExtraField(Extra, Ab_ZipExtraExtendedTimestamp))
    if (const auto time = TimestampModTime(*field, DosDate)) return time;
  if (const auto field = FindExtraField(Extra, Ab_ZipExtraNtfs)) return NtfsModTime(*field);
  return std::nullopt;
}

std::optional<TAbAesField> AesExtraField(std::string_view Extra) {
  const auto field = FindExtraField(Extra, Ab_ZipExtraAes);
  if (!field || field->size() < 7) return std::nullopt;
  TLittleEndianCursor in(Bytes(*field));
  TAbAesField aes{};
  aes.VendorVersion = in.Word();
  const uint16_t vendor = in.Word();
  aes.Strength = in.Byte();
  aes.Method = in.Word();
  if ((aes.VendorVersion != Ab_ZipAesVersion1 && aes.VendorVersion != Ab_ZipAesVersion2) ||
      vendor != Ab_ZipAesVendorId || aes.Strength < Ab_ZipAesStrength128 ||
      aes.Strength > Ab_ZipAesStrength256)
    return std::nullopt;
  return aes;
}

namespace {

// An id of the 0x7875 field: its size byte, then that many bytes, little-endian. Sizes
// beyond 4 are taken when the bytes past the fourth are zero.
std::optional<uint32_t> SizedId(std::string_view Field, size_t& At) {
  if (At >= Field.size()) return std::nullopt;
  const size_t size = static_cast<uint8_t>(Field[At++]);
  if (size == 0 || At + size > Field.size()) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<uint8_t>(Field[At + i]);
    if (i >= 4 && byte != 0) return std::nullopt;
    if (i < 4) value |= uint32_t{byte} << (8 * i);
  }
  At += size;
  return value;
}

}  // namespace

std::optional<TAbUnixOwner> ExtraUnixOwner(std::string_view Extra) {
  if (const auto field = FindExtraField(Extra, Ab_ZipExtraUnixIds);
      field && !field->empty() && (*field)[0] == 1) {
    size_t at = 1;
    const auto uid = SizedId(*field, at);
    const auto gid = uid ? SizedId(*field, at) : std::nullopt;
    if (uid && gid) return TAbUnixOwner{*uid, *gid};
  }
  if (const auto field = FindExtraField(Extra, Ab_ZipExtraUnixType2); field && field->size() >= 4) {
    const auto* p = reinterpret_cast<const uint8_t*>(field->data());
    return TAbUnixOwner{GetLE16(p), GetLE16(p + 2)};
  }
  if (const auto field = FindExtraField(Extra, Ab_ZipExtraUnixOld); field && field->size() >= 12) {
    const auto* p = reinterpret_cast<const uint8_t*>(field->data());
    return TAbUnixOwner{GetLE16(p + 8), GetLE16(p + 10)};
  }
  return std::nullopt;
}
