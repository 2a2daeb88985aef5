// What an extracted entry carries besides its bytes: its time (extended timestamp,
// NTFS, DOS), its folder's time once the folder is complete, its Unix permissions and,
// natively, symbolic links that stay inside the target folder and are never written
// through. Peer archives are compared with what unzip extracted from them.

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/metadata.h"
#include "support/exceptions.h"
#include "tests/unzip/extract_test_support.h"

namespace {

using kvtest::Named;
using kvtest::NtfsField;
using kvtest::TestEntry;
using kvtest::TimestampField;
using kvtest::WithMode;

constexpr int64_t kT1 = 1577934245;  // 2020-01-02 03:04:05 UTC
constexpr int64_t kT2 = 1600000001;
constexpr int64_t kT3 = 1234567891;
constexpr uint64_t kT2QuarterTicks = (uint64_t{kT2} + 11644473600) * 10000000 + 2500000;

std::optional<plat::TUtcTime> Utc(int64_t seconds, uint32_t nanoseconds = 0) {
  return plat::TUtcTime{seconds, nanoseconds};
}

// An archive opened for extraction into a fresh folder, whose items are extracted one
// by one as kunzip does (folder entries too), each noting its folders; then the folders
// get their times.
struct TRun {
  kvtest::TExtraction X;
  TAbFolderStamps Stamps;
  TAbRestoreSettings Restore;
  std::vector<std::string> Errors;  // "name: text" of each item that failed

  explicit TRun(const std::vector<TestEntry>& entries) : X(entries) {}
  explicit TRun(const std::string& path) : X(path) {}

  void Extract(int32_t i) {
    TAbZipItem& item = *X.Archive->ItemAt(i);
    try {
      ExtractItemToFile(*X.Archive, item, item.StoredName(), &Stamps, Restore);
    } catch (const std::exception& e) {
      Errors.push_back(item.StoredName() + ": " + e.what());
    }
  }
  void All(const std::function<bool(const std::string&)>& Wanted = nullptr) {
    for (int32_t i = 0; i < X.Archive->ItemCount(); ++i)
      if (!Wanted || Wanted(X.Archive->ItemAt(i)->StoredName())) Extract(i);
    Stamps.Apply(*X.Archive, Restore);
  }
  std::string Out(const std::string& name) const { return X.Out / name; }
  std::optional<plat::TUtcTime> Time(const std::string& name) const {
    return plat::PathLastWriteUtcTime(Out(name));
  }
};

TEST(ExtractMetadata, TimesFromTheExtraFieldsElseTheDosTime) {
  TestEntry ut = Named("ut.txt", "ut");
  ut.Extra = TimestampField(kT1);
  TestEntry ntfs = Named("ntfs.txt", "ntfs");
  ntfs.Extra = NtfsField(kT2QuarterTicks);
  TestEntry local = Named("local.txt", "local");  // the local header's time wins
  local.Extra = TimestampField(kT1);
  local.LocalExtra = TimestampField(kT3);
  TestEntry dos = Named("dos.txt", "dos");
  TestEntry damaged = Named("damaged.txt", "damaged");  // a field longer than the bytes
  damaged.Extra = TimestampField(kT1).substr(0, 7);
  TRun run({ut, ntfs, local, dos, damaged});
  run.All();
  ASSERT_TRUE(run.Errors.empty()) << run.Errors.front();

  EXPECT_EQ(run.Time("ut.txt"), Utc(kT1));
  EXPECT_EQ(run.Time("ntfs.txt"), Utc(kT2, 250000000));
  EXPECT_EQ(run.Time("local.txt"), Utc(kT3));
  const auto dosTime = plat::DosTimeToUtc((uint32_t{dos.Date} << 16) | dos.Time);
  ASSERT_TRUE(dosTime);
  EXPECT_EQ(run.Time("dos.txt"), dosTime);
  EXPECT_EQ(run.Time("damaged.txt"), dosTime);
}

// A field's time that the system's time type does not hold (before 1970 natively,
// not after 1601 or past what FILETIME takes on Windows) is a damaged one: the DOS
// time stands, for files and folders alike.
TEST(ExtractMetadata, FieldTimesOutsideWhatTheSystemHoldsGiveTheDosTime) {
  // What each build gives: the DOS time, or the field's time, which is not read back
  // where the file system may keep less than the time type (ext4 under Wine ends in
  // 1901 and 2446), except the first second of the signed field, which all hold.
  enum TGives { Dos, Field, FieldExactly };
  const struct {
    const char* Name;
    std::string Extra;
    TGives Native, Windows;
  } cases[] = {
      {"1901.txt", TimestampField(0x80000000u), Dos, FieldExactly},
      {"1601.txt", NtfsField(1), Dos, Field},
      {"60056.txt", NtfsField(~uint64_t{0}), Field, Dos},
      {"1901/", TimestampField(0x80000000u), Dos, FieldExactly},
  };
  std::vector<TestEntry> entries;
  for (const auto& c : cases) {
    TestEntry e = Named(c.Name, std::string(c.Name).ends_with("/") ? "" : "x");
    e.Extra = c.Extra;
    entries.push_back(e);
  }
  TRun run(entries);
  run.All();
  ASSERT_TRUE(run.Errors.empty()) << run.Errors.front();
  const auto dosTime = plat::DosTimeToUtc((uint32_t{entries[0].Date} << 16) | entries[0].Time);
  ASSERT_TRUE(dosTime);
  for (const auto& c : cases) {
    std::string name = c.Name;
    if (name.ends_with("/")) name.pop_back();
#ifdef _WIN32
    const TGives gives = c.Windows;
#else
    const TGives gives = c.Native;
#endif
    switch (gives) {
      case Dos:
        EXPECT_EQ(run.Time(name), dosTime) << c.Name;
        break;
      case FieldExactly:
        EXPECT_EQ(run.Time(name), Utc(-2147483648)) << c.Name;
        break;
      case Field:
        EXPECT_NE(run.Time(name), dosTime) << c.Name;
        break;
    }
  }
}

// Folders get the times of their entries once everything in them is written: also a
// folder whose entry comes before its files, and one whose entry comes after them. A
// folder the run did not write into keeps its time.
TEST(ExtractMetadata, FolderTimesAreSetAfterTheirContents) {
  TestEntry top = Named("top/");
  top.Extra = TimestampField(kT1);
  TestEntry mid = Named("top/mid/");
  mid.Extra = TimestampField(kT2);
  TestEntry late = Named("late/");
  late.Extra = TimestampField(kT3);
  TestEntry other = Named("other/");
  other.Extra = TimestampField(kT3);
  TRun run({top, mid, Named("top/mid/f.txt", "f"), Named("top/g.txt", "g"), Named("late/x.txt", "x"), late,
            other, Named("implicit/y.txt", "y")});
  ASSERT_TRUE(plat::MakeDirectory(run.Out("other")));
  ASSERT_EQ(plat::SetPathLastWriteUtcTime(run.Out("other"), plat::TUtcTime{kT2, 0}), 0u);
  run.All([](const std::string& name) { return name != "other/"; });
  ASSERT_TRUE(run.Errors.empty()) << run.Errors.front();

  EXPECT_EQ(run.Time("top"), Utc(kT1));
  EXPECT_EQ(run.Time("top\\mid"), Utc(kT2));
  EXPECT_EQ(run.Time("late"), Utc(kT3));
  EXPECT_EQ(run.Time("other"), Utc(kT2));
  EXPECT_TRUE(kvtest::Exists(run.Out("top\\mid\\f.txt")));
  EXPECT_TRUE(kvtest::Exists(run.Out("implicit\\y.txt")));
}

#ifdef _WIN32

TEST(ExtractMetadata, UnixLinksArePlainFilesOnWindows) {
  TestEntry link = WithMode(Named("link", "target.txt"), 0120777);
  link.Extra = TimestampField(kT1);
  TRun run({Named("target.txt", "the target"), link, WithMode(Named("run.sh", "echo"), 0100700)});
  run.All();
  ASSERT_TRUE(run.Errors.empty()) << run.Errors.front();
  EXPECT_EQ(plat::PathKind(run.Out("link")), plat::TPathKind::File);
  const auto bytes = kvtest::ReadFile(run.Out("link"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "target.txt");
  EXPECT_EQ(run.Time("link"), Utc(kT1));
  EXPECT_TRUE(kvtest::Exists(run.Out("run.sh")));
}

// A later entry through such a file says what the file is.
TEST(ExtractMetadata, AnEntryThroughALinkWrittenAsAFileSaysSo) {
  TRun run({WithMode(Named("dir/link", "sub"), 0120777), Named("dir/link/x.txt", "x")});
  run.All();
  ASSERT_EQ(run.Errors.size(), 1u);
  EXPECT_EQ(
      run.Errors[0],
      "dir/link/x.txt: Cannot extract file - its folder dir/link is a link entry, written here as a file "
      "holding its target: dir/link/x.txt");
  EXPECT_EQ(plat::PathKind(run.Out("dir\\link")), plat::TPathKind::File);
}

#else

// Sets TZ for its lifetime.
class TTimeZone {
 public:
  explicit TTimeZone(const char* Zone) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    ::setenv("TZ", Zone, 1);
    ::tzset();
  }
  ~TTimeZone() {
    if (FOld)
      ::setenv("TZ", FOld->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> FOld;
};

TEST(ExtractMetadata, ExtendedTimesDoNotMoveWithTheTimeZone) {
  TestEntry ut = Named("ut.txt", "ut");
  ut.Extra = TimestampField(kT1);
  const std::vector<TestEntry> entries{ut, Named("dos.txt", "dos")};
  std::optional<plat::TUtcTime> utc[2], dos[2];
  const char* zones[2] = {"UTC0", "EST5"};
  for (int i = 0; i < 2; ++i) {
    TTimeZone zone(zones[i]);
    TRun run(entries);
    run.All();
    ASSERT_TRUE(run.Errors.empty()) << run.Errors.front();
    utc[i] = run.Time("ut.txt");
    dos[i] = run.Time("dos.txt");
  }
  EXPECT_EQ(utc[0], Utc(kT1));
  EXPECT_EQ(utc[1], Utc(kT1));
  ASSERT_TRUE(dos[0] && dos[1]);
  EXPECT_EQ(dos[1]->Seconds - dos[0]->Seconds, 5 * 3600);  // the DOS time is local
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

TEST(ExtractMetadata, PermissionsOfEntriesMadeOnUnix) {
  const uint32_t plain = 0666 & ~CurrentUmask();
  TestEntry dos = Named("dos.txt", "made on DOS");
  dos.MadeBy = 0x0014;
  dos.ExternalAttributes = 0x20;
  struct Case {
    TestEntry entry;
    uint32_t expected;  // st_mode
  } cases[] = {
      {WithMode(Named("run.sh", "#!/bin/sh\n"), 0100755), 0100755},
      {WithMode(Named("secret.txt", "s"), 0100600), 0100600},
      {WithMode(Named("readonly.txt", "r"), 0100444), 0100444},
      {WithMode(Named("setid.sh", "s"), 0106755), 0100755},  // never setuid or setgid
      {WithMode(Named("sticky/"), 041777), 040777},          // nor sticky
      {WithMode(Named("locked/"), 040500), 040500},          // set after what it holds
      {WithMode(Named("locked/inside.txt", "i"), 0100640), 0100640},
      {dos, 0100000 | plain},                                  // the umask's
      {Named("unix-without-mode.txt", "u"), 0100000 | plain},  // Unix, attributes 0
  };
  std::vector<TestEntry> entries;
  for (const Case& c : cases) entries.push_back(c.entry);
  TRun run(entries);
  run.All();
  EXPECT_TRUE(run.Errors.empty()) << run.Errors.front();
  for (const Case& c : cases) {
    std::string name = c.entry.Name;
    if (name.back() == '/') name.pop_back();
    EXPECT_EQ(plat::PathMode(run.Out(name)), c.expected) << name;
  }
  ::chmod(kvtest::Native(run.Out("locked")).c_str(), 0700);  // so that the folder can go
}

// Setuid and setgid are kept only where asked and the owner (group) that the entry's
// "ux" field records is the file's, root's only when the owner was restored too;
// sticky whenever asked.
TEST(ExtractMetadata, SpecialBitsOnlyUnderTheOwnerTheArchiveRecords) {
  const uint32_t uid = ::geteuid(), gid = ::getegid();
  const auto ux = [](uint32_t u, uint32_t g) {
    const auto le = [](uint32_t id) {
      std::string bytes;
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>(id >> (8 * i));
      return bytes;
    };
    return std::string("\x75\x78\x0b\x00\x01\x04", 6) + le(u) + "\x04" + le(g);
  };
  const auto entry = [](const char* name, uint32_t mode, std::string extra) {
    TestEntry e = WithMode(Named(name, "x"), mode);
    e.Extra = std::move(extra);
    return e;
  };
  // Root's own ids count as the archive's only when the owner was restored.
  const bool own = uid != 0;
  struct Case {
    TestEntry entry;
    uint32_t asked, withOwner, plain;  // st_mode under SpecialBits, with Owner too, neither
  } cases[] = {
      {entry("mine", 0106755, ux(uid, gid)), own ? 0106755u : 0100755u, 0106755, 0100755},
      {entry("others", 0106755, ux(uid + 1, gid + 1)), 0100755, uid == 0 ? 0106755u : 0100755u, 0100755},
      {entry("unrecorded", 0106755, ""), 0100755, 0100755, 0100755},
      {entry("sticky/", 041777, ""), 041777, 041777, 040777},
  };
  for (const int run : {0, 1, 2}) {
    std::vector<TestEntry> entries;
    for (const Case& c : cases) entries.push_back(c.entry);
    TRun x(entries);
    x.Restore.SpecialBits = run < 2;
    x.Restore.Owner = run == 1;
    x.All();
    EXPECT_TRUE(x.Errors.empty()) << x.Errors.front();
    for (const Case& c : cases) {
      std::string name = c.entry.Name;
      if (name.back() == '/') name.pop_back();
      EXPECT_EQ(plat::PathMode(x.Out(name)), run == 0 ? c.asked
                                             : run == 1 ? c.withOwner
                                                        : c.plain)
          << name << " in run " << run;
    }
  }
}

// One link entry per case, named Name, to Target; made when its target resolves inside
// the base folder, refused (and nothing made) otherwise.
TEST(ExtractMetadata, LinksThatStayInsideAreMadeOthersRefused) {
  struct Case {
    const char* name;
    std::string target;
    bool made;
  } cases[] = {
      {"same-folder", "f.txt", true},
      {"d\\up-one", "../f.txt", true},
      {"d\\e\\up-two", "../../d", true},
      {"dot", ".", true},
      {"d\\to-base", "..", true},
      {"d\\dot-then-up", "./../f.txt", true},
      {"doubled-slash", "d//e", true},
      {"above", "..", false},
      {"absolute", "/tmp", false},
      {"d\\too-far", "../../f.txt", false},
      {"up-after-a-name", "d/../f.txt", false},  // d may be a link: its ".." is not the base
      {"empty", "", false},
      {"nul", std::string("f.txt\0x", 7), false},
      {"too-long", std::string(5000, 'a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored = c.name;
    for (char& ch : stored)
      if (ch == '\\') ch = '/';
    TestEntry link = WithMode(Named(stored, c.target), 0120777);
    link.Extra = TimestampField(kT1);
    TRun run({Named("f.txt", "f"), Named("d/e/g.txt", "g"), link});
    run.All();
    if (c.made) {
      EXPECT_TRUE(run.Errors.empty()) << run.Errors.front();
      EXPECT_EQ(plat::PathKind(run.Out(c.name)), plat::TPathKind::Link);
      EXPECT_EQ(plat::ReadSymbolicLink(run.Out(c.name)), c.target);
      EXPECT_EQ(run.Time(c.name), Utc(kT1));
    } else {
      ASSERT_EQ(run.Errors.size(), 1u);
      EXPECT_NE(run.Errors[0].find("Unsafe name refused"), std::string::npos) << run.Errors[0];
      EXPECT_EQ(plat::PathKind(run.Out(c.name)), plat::TPathKind::Missing);
    }
  }
}

// No entry is written through a link: not one an earlier entry made (even one to
// inside the folder), not one that was there before.
TEST(ExtractMetadata, NothingIsWrittenThroughALink) {
  kvtest::TempDir outside;
  TRun run({WithMode(Named("in", "sub"), 0120777), Named("sub/"), Named("in/x.txt", "through a link"),
            WithMode(Named("up", ".."), 0120777), Named("up/x.txt", "in a folder of its own"),
            Named("pre/x.txt", "x"), Named("pre/"), Named("pre/deep/y.txt", "y"),
            Named("victim.txt", "new")});
  ASSERT_EQ(plat::MakeSymbolicLink(kvtest::Native(outside.Path()).string(), run.Out("pre")), 0u);
  kvtest::WriteFile(outside / "victim.txt", std::string("old"));
  ASSERT_EQ(plat::MakeSymbolicLink(kvtest::Native(outside / "victim.txt").string(), run.Out("victim.txt")),
            0u);
  int confirmations = 0;
  run.X.Archive->OnConfirmOverwrite = [&](std::string&, bool& confirm) {
    ++confirmations;
    confirm = true;
  };
  run.All();

  ASSERT_EQ(run.Errors.size(), 5u);
  for (const char* name : {"in/x.txt", "pre/x.txt", "pre/", "pre/deep/y.txt"}) {
    const auto found = std::find_if(run.Errors.begin(), run.Errors.end(), [&](const std::string& e) {
      return e.starts_with(std::string(name) + ": ") && e.find("symbolic link") != std::string::npos;
    });
    EXPECT_NE(found, run.Errors.end()) << name;
  }
  EXPECT_TRUE(run.Errors[1].starts_with("up: ")) << run.Errors[1];
  EXPECT_EQ(plat::PathKind(run.Out("sub\\x.txt")), plat::TPathKind::Missing);
  EXPECT_EQ(plat::PathKind(run.Out("up")), plat::TPathKind::Folder);
  EXPECT_TRUE(kvtest::Exists(run.Out("up\\x.txt")));
  // The link in victim.txt's place was asked about and replaced; its target was not.
  EXPECT_EQ(confirmations, 1);
  EXPECT_EQ(plat::PathKind(run.Out("victim.txt")), plat::TPathKind::File);
  EXPECT_EQ(kvtest::ReadFile(run.Out("victim.txt")), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(kvtest::ListTree(outside.Path()), std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(kvtest::ReadFile(outside / "victim.txt"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// Extracting again replaces the links, also one to a folder.
TEST(ExtractMetadata, LinksAreReplacedWhenExtractedAgain) {
  TRun run({Named("sub/f.txt", "f"), WithMode(Named("to-folder", "sub"), 0120777),
            WithMode(Named("to-file", "sub/f.txt"), 0120777)});
  run.All();
  run.All();
  EXPECT_TRUE(run.Errors.empty()) << run.Errors.front();
  EXPECT_EQ(plat::ReadSymbolicLink(run.Out("to-folder")), "sub");
  EXPECT_EQ(plat::ReadSymbolicLink(run.Out("to-file")), "sub/f.txt");
  EXPECT_EQ(kvtest::ListTree(run.X.Out.Path()),
            (std::vector<std::string>{"sub", "sub/f.txt", "to-file", "to-folder"}));
}

#endif

// The manifest line of each path below Root, as tests/fixtures/make.d/tree_manifest.py
// prints them.
std::vector<std::string> Manifest(const std::string& Root) {
  std::vector<std::string> lines;
  for (const std::string& rel : kvtest::ListTree(Root)) {
    std::string engine = rel;
    for (char& c : engine)
      if (c == '/') c = '\\';
    const std::string path = Root + "\\" + engine;
    const plat::TPathKind kind = plat::PathKind(path);
    const auto time = plat::PathLastWriteUtcTime(path);
    const std::string seconds = time ? std::to_string(time->Seconds) : "?";
    char mode[16] = "-";
    if (const auto m = plat::PathMode(path)) std::snprintf(mode, sizeof mode, "%o", *m & 07777);
    std::string line = rel + "\t";
    if (kind == plat::TPathKind::Link) {
      line += "l\t-\t-\t" + plat::ReadSymbolicLink(path).value_or("?");
    } else if (kind == plat::TPathKind::Folder) {
      line += std::string("d\t") + mode + "\t" + seconds + "\t-";
    } else {
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08x", kvtest::ReferenceCrc32(kvtest::ReadFile(path)));
      line += std::string("f\t") + mode + "\t" + seconds + "\t" + crc;
    }
    lines.push_back(line);
  }
  return lines;
}

// What this build makes of unzip's manifest: on Windows no modes, and each link a file
// holding its target, with the link's time (unzip's tree has none to compare).
std::vector<std::string> Expected(const std::string& ManifestPath) {
  std::ifstream in(kvtest::Native(ManifestPath));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
#ifdef _WIN32
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() != 5) {
      lines.push_back(line);
      continue;
    }
    if (f[1] == "l") {
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08x", kvtest::ReferenceCrc32(f[4]));
      f[1] = "f";
      f[3] = "-";
      f[4] = crc;
    }
    line = f[0] + "\t" + f[1] + "\t-\t" + f[3] + "\t" + f[4];
#endif
    lines.push_back(line);
  }
  return lines;
}

TEST(ExtractMetadata, SameNamesBytesTimesModesAndLinksAsUnzip) {
  int compared = 0;
  for (const char* name : {"infozip", "python", "7zz"}) {
    SCOPED_TRACE(name);
    const std::string archive = kvtest::Generated(std::string("metadata/") + name + ".zip");
    if (!kvtest::Exists(archive)) {
      std::printf("%s.zip was not made here (no such peer tool); not compared\n", name);
      continue;
    }
    TRun run(archive);
    run.All();
    EXPECT_TRUE(run.Errors.empty()) << run.Errors.front();
    std::vector<std::string> ours = Manifest(run.X.Out.Path());
    const std::vector<std::string> theirs =
        Expected(kvtest::Generated(std::string("metadata/") + name + ".manifest"));
#ifdef _WIN32
    // A link became a file here: its time is the entry's, which unzip's tree lacks.
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
      if (theirs[i].find("\tf\t-\t-\t") != std::string::npos) {
        const size_t tab = ours[i].find("\t-\t") + 3;
        ours[i].replace(tab, ours[i].find('\t', tab) - tab, "-");
      }
#endif
    EXPECT_EQ(ours, theirs);
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "no peer archive was made";
}

}  // namespace
