// Damaged archives made from one good archive in the test: each must fail with the
// engine error that names what is wrong, extract the entries that are still sound,
// and leave nothing outside the base folder and no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/exceptions.h"
#include "tests/common/testing.h"
#include "tests/reliability/reliability.h"

namespace reliability {
namespace {

const std::string kA(100, 'a');
const std::string kB = [] {
  std::string s;
  for (int i = 0; i < 300; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}();

ZipImage Good() {
  return BuildZip({{"a.txt", kA}, {"dir/b.txt", kB}});
}

// Offsets inside the records (zip application note 4.3.7, 4.3.12, 4.3.16).
constexpr size_t kLocalSignature = 0, kLocalCompressed = 18, kLocalUncompressed = 22, kLocalNameLength = 26;
constexpr size_t kDirCompressed = 20, kDirUncompressed = 24, kDirNameLength = 28, kDirLocalOffset = 42;
constexpr size_t kDirSignature = 0;
constexpr size_t kEndThisDiskCount = 8, kEndTotal = 10, kEndDirSize = 12, kEndDirOffset = 16;

// Entry Index's compressed size, in its directory record and its local header.
void PutSize(ZipImage& z, size_t Index, uint32_t Size) {
  Put32(z.Image, z.Places[Index].Directory + kDirCompressed, Size);
  Put32(z.Image, z.Places[Index].Local + kLocalCompressed, Size);
}
// The same for its uncompressed size.
void PutUncompressed(ZipImage& z, size_t Index, uint32_t Size) {
  Put32(z.Image, z.Places[Index].Directory + kDirUncompressed, Size);
  Put32(z.Image, z.Places[Index].Local + kLocalUncompressed, Size);
}

struct Expected {
  std::string Name;
  std::string Kind;
  TAbErrorClass Class;
  int32_t Code;
};

struct Damage {
  const char* What;
  std::function<void(ZipImage&)> Apply;
  // Either the load fails with LoadKind and LoadCode ...
  std::string LoadKind;
  int32_t LoadCode;
  // ... or these items fail, and these files come out whole.
  std::vector<Expected> Failures = {};
  std::vector<std::string> Files = {};
};

// Runs one damaged archive and checks the outcome against the table's row; the
// archive lies outside the work folder, so every file there came from the run.
void Check(const Damage& d, const Bytes& Image,
           TAbExtractOptions Options = TAbExtractOptions{eoCreateDirs, eoRestorePath}) {
  SCOPED_TRACE(d.What);
  kvtest::TempDir in, work;
  const std::string archive = in / "damaged.zip";
  kvtest::WriteFile(archive, Image);
  const std::string base = work / "base";
  kvtest::WriteFile(work / "keep.txt", std::string("was here before"));
  ASSERT_TRUE(plat::MakeDirectory(base));

  const Outcome o = Unzip(archive, base, Options);
  EXPECT_EQ(o.LoadKind, d.LoadKind) << o.LoadText;
  if (!d.LoadKind.empty()) {
    EXPECT_EQ(o.LoadCode, d.LoadCode) << o.LoadText;
  }
  ASSERT_EQ(o.Failures.size(), d.Failures.size());
  for (size_t i = 0; i < d.Failures.size(); ++i) {
    EXPECT_EQ(o.Failures[i].Name, d.Failures[i].Name);
    EXPECT_EQ(o.Failures[i].Kind, d.Failures[i].Kind) << o.Failures[i].Text;
    EXPECT_EQ(o.Failures[i].Class, d.Failures[i].Class) << o.Failures[i].Text;
    EXPECT_EQ(o.Failures[i].Code, d.Failures[i].Code) << o.Failures[i].Text;
    EXPECT_FALSE(o.Failures[i].Text.empty());
  }

  std::vector<std::string> expectedTree = {"base/", "keep.txt"};
  for (const std::string& f : d.Files) {
    expectedTree.push_back("base/" + f);
    if (f.find('/') != std::string::npos) expectedTree.push_back("base/" + f.substr(0, f.rfind('/') + 1));
  }
  std::sort(expectedTree.begin(), expectedTree.end());
  expectedTree.erase(std::unique(expectedTree.begin(), expectedTree.end()), expectedTree.end());
  std::vector<std::string> tree = Tree(work.Path());
  // A folder made for an entry that then failed may stay; nothing else may appear.
  std::erase_if(tree, [&](const std::string& n) {
    return n == "base/dir/" && std::find(expectedTree.begin(), expectedTree.end(), n) == expectedTree.end();
  });
  EXPECT_EQ(tree, expectedTree);
  EXPECT_EQ(Text(work / "keep.txt"), "was here before");
  for (const std::string& f : d.Files) {
    std::string path = base + "\\" + f;
    std::replace(path.begin(), path.end(), '/', '\\');
    EXPECT_EQ(Text(path), f == "a.txt" ? kA : kB) << f;
  }
}

const TAbExtractOptions kRestore{eoCreateDirs, eoRestorePath};

std::vector<Damage> Damages() {
  return {
      {"end record signature wrong", [](ZipImage& z) { Put32(z.Image, z.End, 0x06054B51); }, "EAbZipInvalid",
       28},
      {"first directory record's signature wrong",
       [](ZipImage& z) { Put32(z.Image, z.Places[0].Directory + kDirSignature, 0x02014B51); },
       "EAbZipInvalid", 28},
      {"directory offset past the end",
       [](ZipImage& z) { Put32(z.Image, z.End + kEndDirOffset, 0x00100000); }, "EReadError", -1},
      {"directory offset negative", [](ZipImage& z) { Put32(z.Image, z.End + kEndDirOffset, 0xFFFFFF00); },
       "EReadError", -1},
      // No directory record stands there, but one stands where the directory's size
      // says it begins: read from there, as UnZip reads it ("extra bytes").
      {"directory offset at the first local header",
       [](ZipImage& z) { Put32(z.Image, z.End + kEndDirOffset, 0); },
       "",
       0,
       {},
       {"a.txt", "dir/b.txt"}},
      {"last directory record's name runs past the end",
       [](ZipImage& z) { Put16(z.Image, z.Places[1].Directory + kDirNameLength, 0xFFFF); }, "EReadError", -1},
      {"local header signature wrong",
       [](ZipImage& z) { Put32(z.Image, z.Places[0].Local + kLocalSignature, 0x04034B51); },
       "",
       0,
       {{"a.txt", "EAbZipInvalid", ecEngine, 28}},
       {"dir/b.txt"}},
      {"local header offset past the end",
       [](ZipImage& z) { Put32(z.Image, z.Places[0].Directory + kDirLocalOffset, 0x7FFFFFF0); },
       "",
       0,
       {{"a.txt", "EReadError", ecFiler, 0}},
       {"dir/b.txt"}},
      {"local header offset negative",
       [](ZipImage& z) { Put32(z.Image, z.Places[1].Directory + kDirLocalOffset, 0xFFFFFFF0); },
       "",
       0,
       {{"dir/b.txt", "EReadError", ecFiler, 0}},
       {"a.txt"}},
      {"local header offset inside the directory",
       [](ZipImage& z) {
         Put32(z.Image, z.Places[0].Directory + kDirLocalOffset, uint32_t(z.DirectoryStart));
       },
       "",
       0,
       {{"a.txt", "EAbZipInvalid", ecEngine, 28}},
       {"dir/b.txt"}},
      {"local name runs past the end",
       [](ZipImage& z) { Put16(z.Image, z.Places[1].Local + kLocalNameLength, 0xFFFF); },
       "",
       0,
       {{"dir/b.txt", "EReadError", ecFiler, 0}},
       {"a.txt"}},
      {"local name shorter than stored: the data start early",
       [](ZipImage& z) { Put16(z.Image, z.Places[0].Local + kLocalNameLength, 1); },
       "",
       0,
       {{"a.txt", "EAbZipBadCRC", ecEngine, 23}},
       {"dir/b.txt"}},
      // Sizes and method are the local header's (UnZip's rule), so both headers carry
      // the damage.
      {"compressed size past the end of the file",
       [](ZipImage& z) { PutSize(z, 1, 0x7FFF0000); },
       "",
       0,
       {{"dir/b.txt", "EAbZipTruncated", ecEngine, 0}},
       {"a.txt"}},
      {"compressed size of 4 GiB - 1: more than the archive holds",
       [](ZipImage& z) { PutSize(z, 0, 0xFFFFFFFF); },
       "",
       0,
       {{"a.txt", "EAbZipTruncated", ecEngine, 0}},
       {"dir/b.txt"}},
      {"local compressed size the zip64 marker, with no zip64 field: the directory's counts",
       [](ZipImage& z) { Put32(z.Image, z.Places[0].Local + kLocalCompressed, 0xFFFFFFFF); },
       "",
       0,
       {},
       {"a.txt", "dir/b.txt"}},
      // A stored entry's data are its compressed bytes: they end short of the size.
      {"uncompressed size huge",
       [](ZipImage& z) { PutUncompressed(z, 0, 0x7FFFFFFF); },
       "",
       0,
       {{"a.txt", "EAbZipSizeMismatch", ecEngine, msg::kZipShortData}},
       {"dir/b.txt"}},
      {"uncompressed size with its top bit set",
       [](ZipImage& z) { PutUncompressed(z, 0, 0x80000000); },
       "",
       0,
       {{"a.txt", "EAbZipSizeMismatch", ecEngine, msg::kZipShortData}},
       {"dir/b.txt"}},
      {"uncompressed size too small",
       [](ZipImage& z) { PutUncompressed(z, 0, 99); },
       "",
       0,
       {{"a.txt", "EAbZipSizeMismatch", ecEngine, msg::kZipPastSize}},
       {"dir/b.txt"}},
      {"uncompressed size wrong in the directory alone: the local header's holds",
       [](ZipImage& z) { Put32(z.Image, z.Places[0].Directory + kDirUncompressed, 0x7FFFFFFF); },
       "",
       0,
       {},
       {"a.txt", "dir/b.txt"}},
      // Overlaps, refused before the entry's file is made: of records that share a
      // local header the first keeps it.
      {"overlapping entries: the second points at the first's local header",
       [](ZipImage& z) {
         Put32(z.Image, z.Places[1].Directory + kDirLocalOffset, uint32_t(z.Places[0].Local));
       },
       "",
       0,
       {{"dir/b.txt", "EAbZipOverlap", ecEngine, 29}},
       {"a.txt"}},
      {"overlapping entries: the first one's data reach the second's local header",
       [](ZipImage& z) { PutSize(z, 0, uint32_t(kA.size() + 1)); },
       "",
       0,
       {{"a.txt", "EAbZipOverlap", ecEngine, 29}},
       {"dir/b.txt"}},
      {"overlapping entries: the last one's data reach into the directory",
       [](ZipImage& z) { PutSize(z, 1, uint32_t(kB.size() + 1)); },
       "",
       0,
       {{"dir/b.txt", "EAbZipOverlap", ecEngine, 29}},
       {"a.txt"}},
      {"directory claims more records than it holds",
       [](ZipImage& z) {
         Put16(z.Image, z.End + kEndThisDiskCount, 9);
         Put16(z.Image, z.End + kEndTotal, 9);
       },
       "",
       0,
       {},
       {"a.txt", "dir/b.txt"}},
      {"directory claims fewer records than it holds",
       [](ZipImage& z) {
         Put16(z.Image, z.End + kEndThisDiskCount, 1);
         Put16(z.Image, z.End + kEndTotal, 1);
       },
       "",
       0,
       {},
       {"a.txt", "dir/b.txt"}},
      {"directory size wrong",
       [](ZipImage& z) { Put32(z.Image, z.End + kEndDirSize, 0xFFFFFFFF); },
       "",
       0,
       {},
       {"a.txt", "dir/b.txt"}},
      {"method 7 in the directory alone: the local header's method holds",
       [](ZipImage& z) { Put16(z.Image, z.Places[0].Directory + 10, 7); },
       "",
       0,
       {},
       {"a.txt", "dir/b.txt"}},
      {"method 7 (tokenized)",
       [](ZipImage& z) {
         Put16(z.Image, z.Places[0].Directory + 10, 7);
         Put16(z.Image, z.Places[0].Local + 8, 7);
       },
       "",
       0,
       {{"a.txt", "EAbZipInvalidMethod", ecEngine, 2}},
       {"dir/b.txt"}},
      {"version needed 6.4",
       [](ZipImage& z) { Put16(z.Image, z.Places[1].Directory + 6, 64); },
       "",
       0,
       {{"dir/b.txt", "EAbZipVersion", ecEngine, 1}},
       {"a.txt"}},
  };
}

TEST(DamagedArchive, EachDamageFailsWithItsError) {
  for (const Damage& d : Damages()) {
    ZipImage z = Good();
    d.Apply(z);
    Check(d, z.Image);
  }
}

// 2000 directory records that all point at one deflate stream of 64 MiB (a zip
// bomb of 170 KB): the first record keeps the entry, every other one fails, named,
// before its file is made.
TEST(DamagedArchive, RecordsSharingOneEntryAreRefused) {
  kvtest::TempDir work;
  const Outcome o = Unzip(kvtest::Generated("reliability/bomb.zip"), work.Path(), kRestore);
  ASSERT_EQ(o.LoadKind, "") << o.LoadText;
  ASSERT_EQ(o.Failures.size(), 1999u);
  for (size_t i = 0; i < o.Failures.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "b/%04zu", i + 1);
    ASSERT_EQ(o.Failures[i].Name, name);
    ASSERT_EQ(o.Failures[i].Kind, "EAbZipOverlap") << o.Failures[i].Text;
    ASSERT_EQ(o.Failures[i].Code, 29);
    ASSERT_NE(o.Failures[i].Text.find(name), std::string::npos) << o.Failures[i].Text;
  }
  EXPECT_EQ(Tree(work.Path()), (std::vector<std::string>{"b/", "b/0000"}));
  EXPECT_FALSE(HasTemporaries(work.Path()));
}

// Every boundary between two fields of every record of the good archive.
std::vector<size_t> FieldBoundaries(const ZipImage& z) {
  std::vector<size_t> cuts;
  const size_t names[] = {5, 9};
  for (size_t i = 0; i < z.Places.size(); ++i) {
    for (size_t f : {0, 4, 6, 8, 10, 12, 14, 18, 22, 26, 28, 30}) cuts.push_back(z.Places[i].Local + f);
    cuts.push_back(z.Places[i].Local + 30 + names[i] / 2);
    cuts.push_back(z.Places[i].Data);
    cuts.push_back(z.Places[i].Data + 1);
    for (size_t f : {0, 4, 6, 8, 10, 12, 14, 16, 20, 24, 28, 30, 32, 34, 36, 38, 42, 46})
      cuts.push_back(z.Places[i].Directory + f);
    cuts.push_back(z.Places[i].Directory + 46 + names[i] / 2);
  }
  for (size_t f : {0, 4, 6, 8, 10, 12, 16, 20}) cuts.push_back(z.End + f);
  return cuts;
}

// The file ends at a field boundary: without the whole end record nothing loads.
TEST(DamagedArchive, FileCutAtEveryFieldBoundary) {
  const ZipImage good = Good();
  for (size_t cut : FieldBoundaries(good)) {
    Bytes image(good.Image.begin(), good.Image.begin() + static_cast<std::ptrdiff_t>(cut));
    Damage d{"", nullptr, "", 0, {}, {}};
    const std::string what = "cut at " + std::to_string(cut);
    d.What = what.c_str();
    if (cut == 0) {
      // An empty file is an archive without entries.
    } else if (cut >= good.End + 4) {
      d.LoadKind = "EReadError";
      d.LoadCode = -1;
    } else {
      d.LoadKind = "EAbZipInvalid";
      d.LoadCode = 28;
    }
    Check(d, image);
  }
}

// A record cut at a field boundary with the rest of the archive, end record
// included, moved up behind it: whatever the loader makes of the shifted offsets,
// it fails with a format or read error, and what it extracts is whole.
TEST(DamagedArchive, RecordCutWithTheRestMovedUp) {
  const ZipImage good = Good();
  const size_t size = good.Image.size();
  for (size_t cut : FieldBoundaries(good)) {
    // Drop the bytes from the cut to the start of the next record.
    size_t next = size;
    for (const EntryPlace& p : good.Places)
      for (size_t r : {p.Local, p.Directory})
        if (r > cut && r < next) next = r;
    if (good.End > cut && good.End < next) next = good.End;
    if (next == size || next == cut) continue;
    Bytes image(good.Image.begin(), good.Image.begin() + static_cast<std::ptrdiff_t>(cut));
    image.insert(image.end(), good.Image.begin() + static_cast<std::ptrdiff_t>(next), good.Image.end());
    SCOPED_TRACE("cut " + std::to_string(cut) + " to " + std::to_string(next));

    kvtest::TempDir in, work;
    const std::string archive = in / "cut.zip";
    kvtest::WriteFile(archive, image);
    const std::string base = work / "base";
    ASSERT_TRUE(plat::MakeDirectory(base));
    const Outcome o = Unzip(archive, base, kRestore);
    if (!o.LoadKind.empty()) {
      EXPECT_TRUE(o.LoadKind == "EAbZipInvalid" || o.LoadKind == "EReadError")
          << o.LoadKind << ": " << o.LoadText;
    }
    for (const ItemFailure& f : o.Failures)
      EXPECT_TRUE(f.Class == ecEngine || f.Class == ecFiler) << f.Name << ": " << f.Kind << ": " << f.Text;
    EXPECT_FALSE(HasTemporaries(work.Path()));
    for (const std::string& n : Tree(work.Path())) {
      ASSERT_TRUE(n.starts_with("base/")) << n;
      if (n == "base/a.txt") {
        EXPECT_EQ(Text(base + "\\a.txt"), kA);
      }
      if (n == "base/dir/b.txt") {
        EXPECT_EQ(Text(base + "\\dir\\b.txt"), kB);
      }
      EXPECT_TRUE(n == "base/" || n == "base/a.txt" || n == "base/dir/" || n == "base/dir/b.txt") << n;
    }
  }
}

// Stored names that point outside the base folder. Restoring paths refuses them;
// without paths only their last part is used, inside the base folder.
TEST(DamagedArchive, NamesThatLeaveTheBaseFolder) {
  const std::vector<std::string> names = {
      "../evil1.txt",        "/evil2.txt",  "c:/evil3.txt",           "c:evil4.txt", "..\\evil5.txt",
      "dir/../../evil6.txt", "\\evil7.txt", "dir\\..\\..\\evil8.txt", "a/.."};
  std::vector<Entry> entries;
  for (const std::string& n : names) entries.push_back({n, "bad " + n});
  ZipImage zip = BuildZip(entries);
  // Made on Windows (NTFS), where a backslash separates folders; from Unix it would
  // be a byte of the name.
  for (const EntryPlace& p : zip.Places) Put16(zip.Image, p.Directory + 4, 0x0A14);
  const Bytes image = zip.Image;

  for (bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "paths restored" : "names only");
    kvtest::TempDir in, work;
    const std::string archive = in / "names.zip";
    kvtest::WriteFile(archive, image);
    const std::string base = work / "base";
    ASSERT_TRUE(plat::MakeDirectory(base));
    const Outcome o = Unzip(archive, base, restore ? kRestore : TAbExtractOptions{eoCreateDirs});
    ASSERT_EQ(o.LoadKind, "");
    EXPECT_FALSE(HasTemporaries(work.Path()));
    std::vector<std::string> tree = Tree(work.Path());
    if (restore) {
      ASSERT_EQ(o.Failures.size(), names.size());
      for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(o.Failures[i].Name, names[i]);
        EXPECT_EQ(o.Failures[i].Kind, "EAbZipUnsafeName") << o.Failures[i].Text;
        EXPECT_EQ(o.Failures[i].Class, ecEngine);
        EXPECT_EQ(o.Failures[i].Code, 0);
      }
      EXPECT_EQ(tree, std::vector<std::string>{"base/"});
    } else {
      // "a/.." names the base folder's parent: it cannot be made a file.
      ASSERT_EQ(o.Failures.size(), 1u);
      EXPECT_EQ(o.Failures[0].Name, "a/..");
      EXPECT_EQ(o.Failures[0].Class, ecFileCreate) << o.Failures[0].Text;
      const std::vector<std::string> expected = {"base/",          "base/evil1.txt", "base/evil2.txt",
                                                 "base/evil3.txt", "base/evil4.txt", "base/evil5.txt",
                                                 "base/evil6.txt", "base/evil7.txt", "base/evil8.txt"};
      EXPECT_EQ(tree, expected);
    }
  }
}

}  // namespace
}  // namespace reliability
