#include "zip/traditional_decryption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/crc32.h"
#include "support/exceptions.h"
#include "tests/common/testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The cipher's encrypting side, for hand-built entries: same key schedule, with the
// key update taking the plain byte.
class TTestEncryptor {
 public:
  explicit TTestEncryptor(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  Bytes Encrypt(const Bytes& plain) {
    Bytes out;
    for (uint8_t p : plain) {
      const uint32_t t = (k2 & 0xFFFF) | 2;
      out.push_back(static_cast<uint8_t>(p ^ ((t * (t ^ 1)) >> 8)));
      Update(p);
    }
    return out;
  }

 private:
  void Update(uint8_t c) {
    k0 = Crc32UpdateByte(c, k0);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = Crc32UpdateByte(static_cast<uint8_t>(k1 >> 24), k2);
  }
  uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
};

// An encrypted entry: 12 header bytes ending in CheckByte10 and CheckByte11, then Data.
Bytes MakeEntry(const std::string& password, uint8_t check10, uint8_t check11, const std::string& data) {
  Bytes plain = {7, 1, 4, 2, 8, 5, 7, 1, 4, 2, check10, check11};
  plain.insert(plain.end(), data.begin(), data.end());
  return TTestEncryptor(password).Encrypt(plain);
}

std::unique_ptr<TStream> MemoryOf(const Bytes& bytes, int64_t position = 0) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetPosition(position);
  return stream;
}

std::string DecryptRest(TAbZDecoder& decoder, TStream& stream, int32_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  EXPECT_EQ(stream.Read(out.data(), count), count);
  decoder.DecryptBuffer(out.data(), count);
  return out;
}

constexpr uint32_t kCrc = 0xA1B2C3D4;

// The fields of an archive's first local header (zip application note 4.3.7).
struct TLocalEntry {
  uint16_t Flag, Time;
  uint32_t Crc, CompressedSize;
  int64_t Data;  // offset of the entry's data
};

TLocalEntry ReadFirstLocalHeader(TStream& stream) {
  uint8_t h[30];
  stream.SetPosition(0);
  stream.ReadBuffer(h, 30);
  const auto le16 = [&](int at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
  const auto le32 = [&](int at) { return static_cast<uint32_t>(le16(at) | le16(at + 2) << 16); };
  return {le16(6), le16(10), le32(14), le32(18), 30 + le16(26) + le16(28)};
}

TEST(ZDecoder, DecryptsAnEntryThatInfoZipEncrypted) {
  std::unique_ptr<TStream> stream =
      std::make_unique<TFileStream>(kvtest::Generated("encrypted/good.zip"), fmOpenRead);
  const TLocalEntry local = ReadFirstLocalHeader(*stream);
  ASSERT_EQ(local.Flag & 9, 9) << "encrypted, with a data descriptor flag";
  stream->SetPosition(local.Data);

  TAbZDecoder decoder("secret", stream, local.Crc, true);
  EXPECT_TRUE(decoder.VerifyHeader());
  EXPECT_EQ(stream->Position(), local.Data + 12);
  const auto plain = kvtest::ReadFile(kvtest::Generated("encrypted/plain.txt"));
  ASSERT_EQ(local.CompressedSize, plain.size() + 12) << "a stored entry";
  EXPECT_EQ(DecryptRest(decoder, *stream, static_cast<int32_t>(plain.size())),
            std::string(plain.begin(), plain.end()));
}

// Info-ZIP ends the header of an entry with bit 3 set in the file time's high byte.
// With the time check set that byte is taken; without it, only the CRC-32 counts.
TEST(ZDecoder, TakesTheFileTimeAsCheckByteOnlyWhenAskedTo) {
  std::unique_ptr<TStream> stream =
      std::make_unique<TFileStream>(kvtest::Generated("encrypted/timecheck.zip"), fmOpenRead);
  const TLocalEntry local = ReadFirstLocalHeader(*stream);
  ASSERT_NE(local.Time >> 8, local.Crc >> 24) << "the fixture's time and CRC-32 high bytes must differ";

  stream->SetPosition(local.Data);
  TAbZDecoder crcOnly("secret", stream, local.Crc, true);
  EXPECT_THROW(crcOnly.VerifyHeader(), EAbZipInvalidPassword);

  stream->SetPosition(local.Data);
  TAbZDecoder withTime("secret", stream, local.Crc, true);
  withTime.SetTimeCheck(static_cast<uint8_t>(local.Time >> 8));
  EXPECT_TRUE(withTime.VerifyHeader());
  const auto plain = kvtest::ReadFile(kvtest::Generated("encrypted/plain.txt"));
  EXPECT_EQ(DecryptRest(withTime, *stream, static_cast<int32_t>(plain.size())),
            std::string(plain.begin(), plain.end()));

  stream->SetPosition(local.Data);
  TAbZDecoder wrong("wrong", stream, local.Crc, true);
  wrong.SetTimeCheck(static_cast<uint8_t>(local.Time >> 8));
  EXPECT_THROW(wrong.VerifyHeader(), EAbZipInvalidPassword);
}

TEST(ZDecoder, EmptyPasswordStartsFromTheInitialKeys) {
  // Made by an independent implementation of the cipher with keys 0x12345678,
  // 0x23456789, 0x34567890: header bytes 1..10, then 0x34 0x12, then "empty key".
  const Bytes entry = {0xaa, 0x30, 0x3c, 0x1d, 0x09, 0xb0, 0x41, 0xa3, 0x11, 0xe1, 0x42,
                       0xff, 0x8b, 0x98, 0xa2, 0x7d, 0x4a, 0x99, 0xbf, 0x40, 0xf7};
  auto stream = MemoryOf(entry);
  TAbZDecoder decoder("", stream, 0x1234FFFF, false);
  EXPECT_TRUE(decoder.VerifyHeader());
  EXPECT_EQ(DecryptRest(decoder, *stream, 9), "empty key");
}

struct CheckCase {
  const char* What;
  uint8_t Byte10, Byte11;
  bool HighByteOnly;
  bool Passes;
};

class ZDecoderCheckBytes : public testing::TestWithParam<CheckCase> {};

TEST_P(ZDecoderCheckBytes, CompareTheCrcHighBytes) {
  const CheckCase& c = GetParam();
  auto stream = MemoryOf(MakeEntry("pw", c.Byte10, c.Byte11, "data"));
  TAbZDecoder decoder("pw", stream, kCrc, c.HighByteOnly);
  if (c.Passes) {
    EXPECT_TRUE(decoder.VerifyHeader());
    EXPECT_EQ(DecryptRest(decoder, *stream, 4), "data");
  } else {
    EXPECT_THROW(decoder.VerifyHeader(), EAbZipInvalidPassword);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZDecoderCheckBytes,
                         testing::Values(CheckCase{"HighOnlyIgnoresByte10", 0x00, 0xA1, true, true},
                                         CheckCase{"HighOnlyWrongByte11", 0xB2, 0xA2, true, false},
                                         CheckCase{"BothMatch", 0xB2, 0xA1, false, true},
                                         CheckCase{"TwoBytesWrongByte10", 0xB3, 0xA1, false, false},
                                         CheckCase{"TwoBytesWrongByte11", 0xB2, 0x00, false, false}),
                         [](const auto& info) { return std::string(info.param.What); });

TEST(ZDecoder, WrongPasswordWithoutCallbackRaisesMessage4) {
  auto stream = MemoryOf(MakeEntry("right", 0, 0xA1, ""));
  TAbZDecoder decoder("wrong", stream, kCrc, true);
  try {
    decoder.VerifyHeader();
    FAIL() << "no exception";
  } catch (const EAbZipInvalidPassword& e) {
    EXPECT_EQ(e.ErrorCode, 4);
  }
}

TEST(ZDecoder, ZeroRetriesTestsNothing) {
  auto stream = MemoryOf(MakeEntry("right", 0, 0xA1, ""));
  TAbZDecoder decoder("right", stream, kCrc, true);
  decoder.SetRetries(0);
  int calls = 0;
  decoder.SetOnNeedPassword([&](TObject*, std::string&) { ++calls; });
  EXPECT_THROW(decoder.VerifyHeader(), EAbZipInvalidPassword);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(stream->Position(), 0) << "nothing read";
}

TEST(ZDecoder, AsksAfterEveryFailedTestAndTriesAllButTheLastAnswer) {
  const Bytes entry = MakeEntry("right", 0, 0xA1, "");
  Bytes bytes(5 + entry.size(), 0xEE);  // the header starts at 5
  std::copy(entry.begin(), entry.end(), bytes.begin() + 5);
  auto stream = MemoryOf(bytes, 5);
  TAbZDecoder decoder("wrong0", stream, kCrc, true);
  std::vector<std::string> seen;
  TObject* sender = nullptr;
  decoder.SetOnNeedPassword([&](TObject* s, std::string& password) {
    sender = s;
    seen.push_back(password);
    password = "wrong" + std::to_string(seen.size());
  });
  EXPECT_THROW(decoder.VerifyHeader(), EAbZipInvalidPassword);
  EXPECT_EQ(seen, (std::vector<std::string>{"wrong0", "wrong1", "wrong2"}));
  EXPECT_EQ(sender, &decoder);
  EXPECT_EQ(decoder.Password(), "wrong3") << "kept, though never tried";
  EXPECT_EQ(stream->Position(), 5 + 12);
}

TEST(ZDecoder, RightFirstAnswerPassesTheSecondTestAndDecrypts) {
  auto stream = MemoryOf(MakeEntry("right", 0, 0xA1, "the data"));
  TAbZDecoder decoder("wrong", stream, kCrc, true);
  int calls = 0;
  decoder.SetOnNeedPassword([&](TObject*, std::string& password) {
    ++calls;
    password = "right";
  });
  EXPECT_TRUE(decoder.VerifyHeader());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(decoder.Password(), "right");
  EXPECT_EQ(DecryptRest(decoder, *stream, 8), "the data");

  // A second extraction starts again from the password now held.
  stream->SetPosition(0);
  EXPECT_TRUE(decoder.VerifyHeader());
  EXPECT_EQ(calls, 1);
}

TEST(ZDecoder, CallbackExceptionPassesThrough) {
  auto stream = MemoryOf(MakeEntry("right", 0, 0xA1, ""));
  TAbZDecoder decoder("wrong", stream, kCrc, true);
  decoder.SetOnNeedPassword([](TObject*, std::string&) { throw EAbUserAbort(); });
  EXPECT_THROW(decoder.VerifyHeader(), EAbUserAbort);
}

TEST(ZDecoder, StreamEndingInsideTheHeaderIsJustAFailedTest) {
  const Bytes entry = MakeEntry("right", 0, 0xA1, "");
  auto stream = MemoryOf(Bytes(entry.begin(), entry.begin() + 7));
  TAbZDecoder decoder("right", stream, kCrc, true);
  EXPECT_THROW(decoder.VerifyHeader(), EAbZipInvalidPassword);
}

TEST(ZDecoder, DecryptingInPiecesEqualsDecryptingAtOnce) {
  const std::string data = "a longer run of data that is decrypted in pieces";
  const Bytes entry = MakeEntry("pw", 0, 0xA1, data);
  const auto decrypt = [&](std::vector<int32_t> pieces) {
    auto stream = MemoryOf(entry);
    TAbZDecoder decoder("pw", stream, kCrc, true);
    EXPECT_TRUE(decoder.VerifyHeader());
    std::string out(data.size(), '\0');
    stream->ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    int32_t at = 0;
    for (int32_t n : pieces) {
      decoder.DecryptBuffer(out.data() + at, n);
      at += std::max(n, 0);
    }
    decoder.DecryptBuffer(out.data() + at, static_cast<int32_t>(out.size()) - at);
    return out;
  };
  EXPECT_EQ(decrypt({}), data);
  EXPECT_EQ(decrypt({1}), data);
  EXPECT_EQ(decrypt({0, 17, -3, 0, 5}), data) << "counts of 0 or less do nothing";
}

}  // namespace
