// Failed extractions leave an existing file of the target's name as it was and no
// temporary file behind; refused names create nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/exceptions.h"
#include "support/exceptions.h"
#include "tests/common/reference_crc.h"
#include "tests/unzip/deflate_writer.h"
#include "tests/unzip/extract_test_support.h"
#include "tests/unzip/legacy_codec.h"

namespace {

using kvtest::Named;
using kvtest::TestEntry;

const std::string kOld = "the old file, which must survive\n";

// bzip2's stream of "hello hello hello\n".
const std::string kHello = "hello hello hello\n";
const std::string kHelloBzip2(
    "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\xe5\xb5\xf3\x09\x00\x00\x04\x51\x00\x00\x10\x40"
    "\x00\x02\x44\xa0\x00\x21\xb5\x18\x0c\x02\x90\x69\xc2\xa3\x0b\xb9\x22\x9c\x28\x48\x72\xda"
    "\xf9\x84\x80",
    47);

// LZMA of the same, with an end marker, as python's zipfile writes it.
const std::string kHelloLzma(
    "\x09\x04\x05\x00\x5d\x00\x00\x80\x00\x00\x34\x19\x49\xee\x8d\xe9\x4f\x7e\x21\xb6\x20\xb7"
    "\xff\xff\xba\x34\x00\x00",
    28);

// XZ of the same, with a CRC-32 check, as python's lzma writes it.
const std::string kHelloXz(
    "\xfd\x37\x7a\x58\x5a\x00\x00\x01\x69\x22\xde\x36\x02\x00\x21\x01\x0c\x00\x00\x00\x8f\x98"
    "\x41\x9c\xe0\x00\x11\x00\x0d\x5d\x00\x34\x19\x49\xdb\x85\x5c\x67\x72\x2b\x15\x7d\x00\x00"
    "\x00\x00\x00\x00\x3b\x7c\x8a\xdf\x00\x01\x25\x12\x84\x14\xcc\x3b\x90\x42\x99\x0d\x01\x00"
    "\x00\x00\x00\x01\x59\x5a",
    72);

uint32_t CrcOf(const std::string& Text) {
  return kvtest::ReferenceCrc32(Text);
}

// An entry of Method (bzip2 12 or LZMA 14) whose data stand for kHello.
TestEntry Packed(uint16_t Method, const std::string& Data) {
  TestEntry e = Named("x.txt", Data);
  e.Method = Method;
  e.Version = Method == 12 ? 46 : 63;
  e.Crc = CrcOf(kHello);
  e.UncompressedSize = static_cast<int32_t>(kHello.size());
  if (Method == 14) e.Flag = 2;  // the end marker
  return e;
}

// Runs the extraction of the archive's first item to "x.txt" over an existing x.txt
// and returns the type of what it raised (or of void when nothing was raised).
const std::type_info& ExtractOverOldFile(kvtest::TExtraction& x, std::string* message = nullptr) {
  kvtest::WriteFile(x.Out / "x.txt", kOld);
  try {
    x.Extract(0, "x.txt");
  } catch (const std::exception& e) {
    if (message) *message = e.what();
    return typeid(e);
  }
  return typeid(void);
}

TEST(ExtractFailures, ExistingFileSurvivesEveryFailure) {
  TestEntry badCrc = Named("x.txt", "contents");
  badCrc.Crc = 0x12345678;
  TestEntry truncated = Named("x.txt", std::string(100, 't'));
  truncated.CompressedSize = 5000;  // far beyond the end of the file
  truncated.UncompressedSize = 5000;
  // A final stored block of 1000 bytes (RFC 1951, 3.2.4) of which 10 are there.
  TestEntry truncatedDeflate = Named("x.txt", std::string("\x01\xe8\x03\x17\xfc", 5) + "0123456789");
  truncatedDeflate.Method = 8;
  truncatedDeflate.CompressedSize = 4000;
  truncatedDeflate.UncompressedSize = 1000;
  TestEntry corrupt = Named("x.txt", std::string("\xff\xff\xff\xff", 4));  // block type 3 is reserved
  corrupt.Method = 8;
  corrupt.UncompressedSize = 10;
  TestEntry tokenized = Named("x.txt", "data");
  tokenized.Method = 7;
  // The block's symbols are there, its end and the stream's CRC are not.
  const TestEntry cutBzip2 = Packed(12, kHelloBzip2.substr(0, 40));
  std::string badBzip2 = kHelloBzip2;
  badBzip2[20] ^= 0x10;  // inside the Huffman code lengths
  const TestEntry corruptBzip2 = Packed(12, badBzip2);
  TestEntry longBzip2 = Packed(12, kHelloBzip2);
  longBzip2.UncompressedSize = 5;
  const TestEntry cutLzma = Packed(14, kHelloLzma.substr(0, 20));
  std::string badLzma = kHelloLzma;
  badLzma[4] = '\xe1';  // lc, lp and pb past their ranges
  const TestEntry corruptLzma = Packed(14, badLzma);
  // After five bytes the end marker is due, and a literal comes.
  TestEntry longLzma = Packed(14, kHelloLzma);
  longLzma.UncompressedSize = 5;
  // Data that end before the declared size, with the CRC-32 of the bytes they hold.
  TestEntry shortBzip2 = Packed(12, kHelloBzip2);
  shortBzip2.UncompressedSize = 2 * kHello.size();
  TestEntry shortLzma = Packed(14, kHelloLzma);
  shortLzma.UncompressedSize = 2 * kHello.size();
  TestEntry shortStored = Named("x.txt", kHello);
  shortStored.UncompressedSize = kHello.size() + 1;
  TestEntry longStored = Named("x.txt", kHello);
  longStored.UncompressedSize = 5;
  deflatetest::DeflateBuilder hello;
  hello.BeginFixed(true);
  for (const char c : kHello) hello.Literal(static_cast<uint8_t>(c));
  hello.End();
  const auto helloBytes = hello.Finish();
  TestEntry shortDeflate = Named("x.txt", std::string(helloBytes.begin(), helloBytes.end()));
  shortDeflate.Method = 8;
  shortDeflate.Crc = CrcOf(kHello);
  shortDeflate.UncompressedSize = 2 * kHello.size();
  struct Case {
    const char* what;
    TestEntry entry;
    const std::type_info& raised;
  } cases[] = {
      {"wrong CRC-32", badCrc, typeid(EAbZipBadCRC)},
      {"stored entry cut short", truncated, typeid(EAbZipTruncated)},
      {"deflated entry cut short", truncatedDeflate, typeid(EAbZipTruncated)},
      {"corrupt deflate data", corrupt, typeid(EAbZipInflateBlock)},
      {"unsupported method", tokenized, typeid(EAbZipInvalidMethod)},
      {"bzip2 entry cut short", cutBzip2, typeid(EAbZipCorruptData)},
      {"corrupt bzip2 data", corruptBzip2, typeid(EAbZipCorruptData)},
      {"bzip2 data longer than the entry", longBzip2, typeid(EAbZipSizeMismatch)},
      {"LZMA entry cut short", cutLzma, typeid(EAbZipCorruptData)},
      {"corrupt LZMA properties", corruptLzma, typeid(EAbZipCorruptData)},
      {"LZMA data longer than the entry", longLzma, typeid(EAbZipSizeMismatch)},
      {"bzip2 data shorter than the entry", shortBzip2, typeid(EAbZipSizeMismatch)},
      {"LZMA data shorter than the entry", shortLzma, typeid(EAbZipSizeMismatch)},
      {"stored data shorter than the entry", shortStored, typeid(EAbZipSizeMismatch)},
      {"deflate data shorter than the entry", shortDeflate, typeid(EAbZipSizeMismatch)},
      {"stored data longer than the entry", longStored, typeid(EAbZipSizeMismatch)},
  };
  for (const Case& c : cases) {
    kvtest::TExtraction x(std::vector<TestEntry>{c.entry});
    EXPECT_EQ(std::string(ExtractOverOldFile(x).name()), c.raised.name()) << c.what;
    EXPECT_EQ(kvtest::ReadFile(x.Out / "x.txt"), std::vector<uint8_t>(kOld.begin(), kOld.end())) << c.what;
    EXPECT_EQ(kvtest::ListTree(x.Out.Path()), std::vector<std::string>{"x.txt"})
        << c.what << ": no temporary file";
  }
}

TEST(ExtractFailures, WrongPasswordLeavesTheOldFile) {
  kvtest::TExtraction x(kvtest::Generated("zipload/encrypted.zip"));
  x.Archive->SetPassword("wrong");
  EXPECT_EQ(std::string(ExtractOverOldFile(x).name()), typeid(EAbZipInvalidPassword).name());
  EXPECT_EQ(kvtest::ReadFile(x.Out / "x.txt"), std::vector<uint8_t>(kOld.begin(), kOld.end()));
  EXPECT_EQ(kvtest::ListTree(x.Out.Path()), std::vector<std::string>{"x.txt"});
}

// Failures through the archive's loop are reported per item with their codes, and
// the loop goes on.
TEST(ExtractFailures, ReportedPerItemThroughTheLoop) {
  TestEntry badCrc = Named("bad.txt", "contents");
  badCrc.Crc = 1;
  kvtest::TExtraction x({badCrc, Named("good.txt", "fine")});
  x.Archive->ExtractMatching("*.*");
  EXPECT_EQ(x.Failures, std::vector<std::string>{"bad.txt:23"});
  EXPECT_EQ(kvtest::ListTree(x.Out.Path()), std::vector<std::string>{"good.txt"});
}

// Names that would leave the base directory when the stored path is restored.
TEST(ExtractFailures, UnsafeNamesAreRefusedAndCreateNothing) {
  for (const char* name :
       {"../x.txt", "/x.txt", "\\x.txt", "C:x.txt", "C:/x.txt", "a/../../x.txt", "a/..", ".."}) {
    SCOPED_TRACE(name);
    TestEntry entry = Named(name, "escape");
    entry.MadeBy = 0x0014;  // MS-DOS, where a backslash separates folders
    kvtest::TExtraction x(std::vector<TestEntry>{entry});
    const std::string base = x.Out / "base";
    kvtest::WriteFile(x.Out / "keep", std::string());  // ListTree sees the folder
    ASSERT_TRUE(plat::MakeDirectory(base));
    x.Archive->SetBaseDirectory(base);
    std::string message;
    try {
      x.Extract(0);
      ADD_FAILURE() << "extracted";
    } catch (const EAbZipUnsafeName& e) {
      message = e.what();
      EXPECT_EQ(e.ErrorCode, 0);
    }
    EXPECT_NE(message.find(name), std::string::npos) << message;
    EXPECT_EQ(kvtest::ListTree(x.Out.Path()), (std::vector<std::string>{"base", "keep"}));
  }
}

// A name with control characters is refused whether or not its path is restored, and
// the message shows them as carets: an escape sequence never reaches a terminal.
TEST(ExtractFailures, NamesWithControlCharactersAreRefused) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {{"red\x1b[31m.txt", "red^[[31m.txt"},
               {"dir/line\nbreak.txt", "dir/line^Jbreak.txt"},
               {"bell\x07.txt", "bell^G.txt"},
               {"del\x7f.txt", "del^?.txt"}};
  for (const Case& c : cases) {
    for (const bool restorePath : {true, false}) {
      SCOPED_TRACE(std::string(c.shown) + (restorePath ? " with path" : " name only"));
      kvtest::TExtraction x(std::vector<TestEntry>{Named(c.name, "x")});
      if (!restorePath) x.Archive->SetExtractOptions({eoCreateDirs});
      std::string message;
      try {
        x.Extract(0);
        ADD_FAILURE() << "extracted";
      } catch (const EAbZipControlCharacterName& e) {
        message = e.what();
      }
      EXPECT_NE(message.find(c.shown), std::string::npos) << message;
      EXPECT_EQ(message.find_first_of("\x1b\n\x07\x7f"), std::string::npos) << message;
      EXPECT_TRUE(kvtest::ListTree(x.Out.Path()).empty());
    }
  }
}

// A colon in any part of a name: on Windows it would name a stream of a file (or
// leave an odd folder under Wine) and is refused; elsewhere it is no reason to refuse.
TEST(ExtractFailures, ColonsInNamesOnlyWhereTheSystemTakesThem) {
  for (const char* name : {"host.txt:", "host.txt::$DATA", "dir/a:b.txt", "d:ir/x.txt:s"}) {
    for (const bool restorePath : {true, false}) {
      SCOPED_TRACE(std::string(name) + (restorePath ? " with path" : " name only"));
      kvtest::TExtraction x(std::vector<TestEntry>{Named(name, "x")});
      if (!restorePath) x.Archive->SetExtractOptions({eoCreateDirs});
      std::string kept = restorePath ? name : std::string(name).substr(std::string(name).rfind('/') + 1);
      std::replace(kept.begin(), kept.end(), '/', '\\');
#ifdef _WIN32
      // Without the path, the name part is what follows the last colon too.
      std::string message;
      try {
        x.Extract(0);
      } catch (const EAbZipColonName& e) {
        message = e.Message();
      } catch (const std::exception&) {
      }
      for (const std::string& made : kvtest::ListTree(x.Out.Path()))
        EXPECT_EQ(made.find(':'), std::string::npos) << made;
      if (restorePath && name[1] != ':') {
        EXPECT_EQ(message,
                  std::string("Unsafe name refused - a colon in it would name a stream of a file: ") + name);
      }
#else
      // Here the name goes on to the system's own rules (a colon at a name's end
      // leaves no name part, as on Windows); a colon inside a part is kept.
      try {
        x.Extract(0);
      } catch (const EAbZipColonName& e) {
        ADD_FAILURE() << e.Message();
      } catch (const std::exception&) {
      }
      if (restorePath && std::string(name) == "dir/a:b.txt") {
        EXPECT_EQ(kvtest::ReadFile(x.Out / kept), std::vector<uint8_t>{'x'});
      }
#endif
    }
  }
}

// Without the stored path only the name part is used, which stays inside.
TEST(ExtractFailures, NamePartOfAnUnsafeNameIsSafe) {
  kvtest::TExtraction x(std::vector<TestEntry>{Named("../../x.txt", "inside")});
  x.Archive->SetExtractOptions({eoCreateDirs});
  x.Extract(0);
  EXPECT_EQ(kvtest::ListTree(x.Out.Path()), std::vector<std::string>{"x.txt"});
}

TEST(ExtractFailures, VersionNeeded) {
  struct Case {
    uint16_t version;
    bool extracts;
  } cases[] = {{20, true}, {0x0B14, true}, {0x0015, true}, {0x0B3F, true},
               {45, true}, {63, true},     {64, false},    {0x0B40, false}};
  for (const Case& c : cases) {
    TestEntry e = Named("v.txt", "versioned");
    e.Version = c.version;
    kvtest::TExtraction x(std::vector<TestEntry>{e});
    if (c.extracts) {
      EXPECT_NO_THROW(x.Extract(0)) << c.version;
      EXPECT_TRUE(kvtest::Exists(x.Out / "v.txt")) << c.version;
    } else {
      EXPECT_THROW(x.Extract(0), EAbZipVersion) << c.version;
      EXPECT_TRUE(kvtest::ListTree(x.Out.Path()).empty()) << c.version;
    }
  }
}

// Deflated data cut inside the final block: what the output lacks fails the CRC-32
// check (message 23), and no file is left; cut only in the last bits of its
// end-of-block code, the entry extracts whole. Both methods.
TEST(ExtractFailures, DeflateCutInsideItsFinalBlock) {
  for (uint8_t Method : {8, 9}) {
    deflatetest::DeflateBuilder B(Method == 9);
    B.BeginFixed(true);
    // 3 bits of header, 23 literals of 8 bits: the end-of-block code has 5 of its 7
    // bits before the last byte, which holds its last 2.
    for (char C : std::string("a text cut short of its")) B.Literal(static_cast<uint8_t>(C));
    B.End();
    const auto Full = B.Finish();
    ASSERT_EQ(Full.size(), 25u);
    for (size_t Keep : {Full.size() - 6, Full.size() - 1}) {
      SCOPED_TRACE(Keep);
      TestEntry e = Named("c.txt", std::string(Full.begin(), Full.begin() + static_cast<long>(Keep)));
      e.Method = Method;
      e.UncompressedSize = static_cast<int32_t>(B.Expected.size());
      e.Crc = kvtest::ReferenceCrc32(B.Expected);
      kvtest::TExtraction x(std::vector<TestEntry>{e});
      if (Keep + 1 == Full.size()) {
        EXPECT_NO_THROW(x.Extract(0));
        EXPECT_EQ(kvtest::ReadFile(x.Out / "c.txt"), B.Expected);
        continue;
      }
      try {
        x.Extract(0);
        ADD_FAILURE() << "extracted";
      } catch (const EAbZipBadCRC& E) {
        EXPECT_EQ(E.ErrorCode, 23);
      }
      EXPECT_TRUE(kvtest::ListTree(x.Out.Path()).empty());
    }
  }
}

// Every method is taken up to version 6.3, as UnZip takes it.
TEST(ExtractFailures, VersionNeededForDeflate64) {
  struct Case {
    uint8_t method;
    uint16_t version;
    bool extracts;
  } cases[] = {{9, 20, true}, {9, 21, true}, {9, 0x0B15, true}, {9, 63, true}, {9, 64, false}, {8, 63, true}};
  for (const Case& c : cases) {
    // One final stored block of five bytes (RFC 1951, 3.2.4), as both methods read it.
    TestEntry e = Named("v.txt", std::string("\x01\x05\x00\xfa\xff", 5) + "hello");
    e.Method = c.method;
    e.UncompressedSize = 5;
    e.Crc = 0x3610A686;  // of "hello"
    e.Version = c.version;
    kvtest::TExtraction x(std::vector<TestEntry>{e});
    if (c.extracts) {
      EXPECT_NO_THROW(x.Extract(0)) << c.version;
      EXPECT_EQ(kvtest::ReadFile(x.Out / "v.txt"), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}))
          << c.version;
    } else {
      EXPECT_THROW(x.Extract(0), EAbZipVersion) << c.version;
      EXPECT_TRUE(kvtest::ListTree(x.Out.Path()).empty()) << c.version;
    }
  }
}

// bzip2 needs version 4.6, LZMA and XZ 6.3: all, and the others, are let through up to 6.3.
TEST(ExtractFailures, VersionNeededOfTheLaterMethods) {
  struct Case {
    uint16_t method, version;
    bool extracts;
  } cases[] = {{12, 46, true},  {12, 63, true}, {12, 64, false}, {14, 63, true},
               {14, 64, false}, {95, 63, true}, {95, 64, false}, {0, 63, true}};
  for (const Case& c : cases) {
    TestEntry e = c.method == 12   ? Packed(12, kHelloBzip2)
                  : c.method == 14 ? Packed(14, kHelloLzma)
                  : c.method == 95 ? Packed(95, kHelloXz)
                                   : Named("x.txt", kHello);
    e.Version = c.version;
    kvtest::TExtraction x(std::vector<TestEntry>{e});
    if (c.extracts) {
      EXPECT_NO_THROW(x.Extract(0)) << c.method << " " << c.version;
      const auto got = kvtest::ReadFile(x.Out / "x.txt");
      EXPECT_EQ(std::string(got.begin(), got.end()), kHello) << c.method;
    } else {
      EXPECT_THROW(x.Extract(0), EAbZipVersion) << c.method << " " << c.version;
    }
  }
}

TEST(ExtractFailures, LocalHeaderWithAWrongSignature) {
  // Pointed at the entry's data, 64 zero bytes: a record of zeros.
  kvtest::TExtraction x(std::vector<TestEntry>{Named("x.txt", std::string(64, '\0'))});
  x.Archive->ItemAt(0)->SetLocalHeaderPosition(30 + 5);
  EXPECT_THROW(x.Extract(0), EAbZipInvalid);
  EXPECT_TRUE(kvtest::ListTree(x.Out.Path()).empty());
}

}  // namespace
