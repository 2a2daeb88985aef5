#include "component/unzipper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/exceptions.h"
#include "tests/common/testing.h"

namespace {

using kvtest::Exists;
using kvtest::ReadFile;
using kvtest::TempDir;

// Two stored entries: a/b/deep.txt, then top.txt.
std::string Nested() {
  return kvtest::Generated("component/nested.zip");
}
// readme.txt, docs/guide.txt and empty.txt encrypted with "open sesame".
std::string Secret() {
  return kvtest::Generated("kunzip/secret.zip");
}

std::string Text(const std::string& path) {
  const auto bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

struct Failure {
  TObject* Sender;
  std::string Name;
  TAbProcessType Type;
  TAbErrorClass Class;
  int32_t Code;
};

// Collects item failures.
void Record(TAbUnZipper& z, std::vector<Failure>& failures) {
  z.OnProcessItemFailure = [&](TObject* S, TAbArchiveItem* I, TAbProcessType T, TAbErrorClass C, int32_t E) {
    failures.push_back({S, I->StoredName(), T, C, E});
  };
}

TEST(UnZipper, Defaults) {
  TAbUnZipper z(nullptr);
  EXPECT_EQ(z.ExtractOptions(), TAbExtractOptions{eoCreateDirs});
  EXPECT_EQ(z.PasswordRetries(), 3);
  EXPECT_EQ(z.Version(), "1.06");
  z.SetVersion("2.0");
  EXPECT_EQ(z.Version(), "1.06");
  EXPECT_EQ(z.Archive(), nullptr);
  EXPECT_EQ(z.BaseDirectory(), "");
  EXPECT_EQ(z.FileName(), "");
  EXPECT_EQ(z.Password(), "");
}

TEST(UnZipper, MissingFileLeavesNoArchive) {
  TempDir dir;
  TAbUnZipper z(nullptr);
  int changes = 0;
  z.OnChange = [&](TObject* S) {
    EXPECT_EQ(S, &z);
    ++changes;
  };
  z.SetFileName(dir / "missing.zip");
  EXPECT_EQ(z.FileName(), dir / "missing.zip");
  EXPECT_EQ(z.Archive(), nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(Exists(dir / "missing.zip")) << "the unzipper creates nothing";
  try {
    z.ExtractMatching("*.*");
    FAIL() << "extracted without an archive";
  } catch (const EAbNoArchive& e) {
    EXPECT_EQ(e.ErrorCode, 27);
    EXPECT_EQ(e.Message(), "Archive does not exist - FileName is blank");
  }
}

TEST(UnZipper, BrowserCreatesAMissingFileAndBindsWithoutLoading) {
  TempDir dir;
  TAbCustomZipBrowser b(nullptr);
  int loads = 0;
  b.OnLoad = [&](TObject*) { ++loads; };
  b.SetFileName(dir / "new.zip");
  ASSERT_NE(b.Archive(), nullptr);
  EXPECT_TRUE(Exists(dir / "new.zip"));
  EXPECT_EQ(ReadFile(dir / "new.zip").size(), 0u);
  EXPECT_EQ(b.Archive()->OpenMode(), fmCreate);
  EXPECT_EQ(loads, 0);
}

TEST(UnZipper, SettingTheSameNameAgainReopens) {
  TAbUnZipper z(nullptr);
  std::vector<std::string> events;
  z.OnLoad = [&](TObject* S) {
    EXPECT_EQ(S, &z);
    events.push_back("load");
  };
  z.OnChange = [&](TObject* S) {
    EXPECT_EQ(S, &z);
    events.push_back("change");
  };
  z.SetFileName(Nested());
  ASSERT_NE(z.Archive(), nullptr);
  EXPECT_EQ(z.Archive()->OpenMode(), fmShareDenyNone | fmOpenRead);
  EXPECT_EQ(z.Archive()->ItemCount(), 2);
  z.SetFileName(Nested());
  ASSERT_NE(z.Archive(), nullptr);
  EXPECT_EQ(z.Archive()->ItemCount(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"load", "change", "load", "change"}));
}

TEST(UnZipper, AFailingWriteOfTheOldArchiveDoesNotKeepTheNextFromOpening) {
  TAbUnZipper z(nullptr);
  z.SetFileName(Nested());
  ASSERT_NE(z.Archive(), nullptr);
  z.Archive()->SetHasChanges(true);
  int asked = 0;
  z.Archive()->OnConfirmWrite = [&](TObject*, bool&) {
    ++asked;
    throw EAbException("write refused");
  };
  EXPECT_NO_THROW(z.SetFileName(Secret()));
  EXPECT_EQ(asked, 1) << "the old archive was asked to write";
  ASSERT_NE(z.Archive(), nullptr);
  EXPECT_EQ(z.Archive()->ArchiveName(), Secret());
}

TEST(UnZipper, AHandlerMayChangeTheFileWhileTheArchiveIsAtWork) {
  // Loading: OnLoad closes the archive that raised it.
  {
    TAbUnZipper z(nullptr);
    int changes = 0;
    z.OnChange = [&](TObject*) { ++changes; };
    z.OnLoad = [&](TObject*) { z.SetFileName(""); };
    z.SetFileName(Nested());
    EXPECT_EQ(z.Archive(), nullptr);
    EXPECT_EQ(changes, 2);
  }
  // Extraction: the first progress report opens another file; the old archive's
  // loop stops at its next item, and the new one works.
  TempDir dir;
  TAbUnZipper z(nullptr);
  z.SetBaseDirectory(dir.Path());
  z.SetFileName(Nested());
  bool switched = false;
  z.OnArchiveProgress = [&](TObject*, uint8_t, bool&) {
    if (!switched) {
      switched = true;
      z.SetFileName(Secret());
    }
  };
  EXPECT_THROW(z.ExtractMatching("*.*"), EAbNoArchive);
  EXPECT_TRUE(Exists(dir / "deep.txt"));
  EXPECT_FALSE(Exists(dir / "top.txt"));
  ASSERT_NE(z.Archive(), nullptr);
  EXPECT_EQ(z.Archive()->ArchiveName(), Secret());
  z.SetPassword("open sesame");
  z.ExtractMatching("readme.txt");
  EXPECT_TRUE(Exists(dir / "readme.txt"));
}

TEST(UnZipper, BaseDirectoryWithAndWithoutAnArchive) {
  TempDir dir;
  TAbUnZipper z(nullptr);
  z.SetBaseDirectory(dir.Path() + "\\");
  EXPECT_EQ(z.BaseDirectory(), dir.Path() + "\\") << "stored unchecked without an archive";
  z.SetFileName(Nested());
  ASSERT_NE(z.Archive(), nullptr);
  EXPECT_EQ(z.Archive()->BaseDirectory(), dir.Path());
  EXPECT_EQ(z.BaseDirectory(), dir.Path()) << "the checked value once an archive is bound";

  z.SetBaseDirectory(dir.Path() + "\\");
  EXPECT_EQ(z.BaseDirectory(), dir.Path());
  EXPECT_THROW(z.SetBaseDirectory(dir / "nowhere"), EAbNoSuchDirectory);
  EXPECT_EQ(z.BaseDirectory(), dir.Path());
  EXPECT_EQ(z.Archive()->BaseDirectory(), dir.Path());
}

TEST(UnZipper, MissingBaseDirectoryRaisesWhenTheArchiveIsBound) {
  TempDir dir;
  TAbUnZipper z(nullptr);
  z.SetBaseDirectory(dir / "nowhere");
  EXPECT_EQ(z.BaseDirectory(), dir / "nowhere");
  int changes = 0;
  z.OnChange = [&](TObject*) { ++changes; };
  try {
    z.SetFileName(Nested());
    FAIL() << "bound to a missing folder";
  } catch (const EAbNoSuchDirectory& e) {
    EXPECT_EQ(e.ErrorCode, 19);
  }
  EXPECT_NE(z.Archive(), nullptr) << "the new archive stays";
  EXPECT_EQ(changes, 0);
}

TEST(UnZipper, ALoadingFailurePropagatesAfterOnLoadAndKeepsTheArchive) {
  TAbUnZipper z(nullptr);
  std::vector<std::string> events;
  z.OnLoad = [&](TObject* S) {
    EXPECT_EQ(S, &z);
    events.push_back("load");
  };
  z.OnChange = [&](TObject*) { events.push_back("change"); };
  EXPECT_THROW(z.SetFileName(kvtest::Generated("kunzip/notzip.zip")), EAbZipInvalid);
  EXPECT_EQ(events, std::vector<std::string>{"load"});
  ASSERT_NE(z.Archive(), nullptr) << "the new archive stays";
  EXPECT_EQ(z.Archive()->ItemCount(), 0);
}

TEST(UnZipper, ExtractOptionsDecideWhereItemsLand) {
  struct Case {
    TAbExtractOptions options;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{{eoCreateDirs}, {"deep.txt", "top.txt"}},
                        Case{{eoCreateDirs, eoRestorePath}, {"a\\b\\deep.txt", "top.txt"}}}) {
    SCOPED_TRACE(c.options.Bits());
    TempDir dir;
    TAbUnZipper z(nullptr);
    std::vector<Failure> failures;
    Record(z, failures);
    z.SetExtractOptions(c.options);
    z.SetBaseDirectory(dir.Path());
    z.SetFileName(Nested());
    z.ExtractMatching("*.*");
    EXPECT_TRUE(failures.empty());
    for (const auto& name : c.expected) EXPECT_TRUE(Exists(dir / name)) << name;
    EXPECT_EQ(Text(dir / c.expected[0]), "deep file\n");
    EXPECT_EQ(Exists(dir / "deep.txt"), !c.options.Contains(eoRestorePath));
  }
}

TEST(UnZipper, RestorePathWithoutCreateDirsFailsTheItemAndGoesOn) {
  TempDir dir;
  TAbUnZipper z(nullptr);
  std::vector<Failure> failures;
  Record(z, failures);
  z.SetBaseDirectory(dir.Path());
  z.SetFileName(Nested());
  z.SetExtractOptions({eoRestorePath});
  EXPECT_EQ(z.Archive()->ExtractOptions(), TAbExtractOptions{eoRestorePath}) << "copied at once";
  z.ExtractMatching("*.*");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Sender, &z);
  EXPECT_EQ(failures[0].Name, "a/b/deep.txt");
  EXPECT_EQ(failures[0].Type, ptUnpack);
  EXPECT_EQ(failures[0].Class, ecEngine);
  EXPECT_EQ(failures[0].Code, 19);
  EXPECT_FALSE(Exists(dir / "a"));
  EXPECT_EQ(Text(dir / "top.txt"), "top file\n");
}

TEST(UnZipper, OverwriteConfirmation) {
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    TempDir dir;
    kvtest::WriteFile(dir / "top.txt", std::string("old"));
    TAbUnZipper z(nullptr);
    std::vector<Failure> failures;
    Record(z, failures);
    std::vector<std::string> asked;
    z.OnConfirmOverwrite = [&](std::string& Name, bool& Confirm) {
      EXPECT_TRUE(Confirm) << "true before the handler";
      asked.push_back(Name);
      Confirm = confirm;
    };
    z.SetBaseDirectory(dir.Path());
    z.SetFileName(Nested());
    z.ExtractMatching("top.txt");
    EXPECT_EQ(asked, std::vector<std::string>{dir / "top.txt"});
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(Text(dir / "top.txt"), confirm ? "top file\n" : "old");
  }
}

TEST(UnZipper, OverwriteHandlerMayRenameTheOutput) {
  TempDir dir;
  kvtest::WriteFile(dir / "top.txt", std::string("old"));
  TAbUnZipper z(nullptr);
  z.OnConfirmOverwrite = [&](std::string& Name, bool&) { Name = dir / "renamed.txt"; };
  z.SetBaseDirectory(dir.Path());
  z.SetFileName(Nested());
  z.ExtractMatching("top.txt");
  EXPECT_EQ(Text(dir / "top.txt"), "old");
  EXPECT_EQ(Text(dir / "renamed.txt"), "top file\n");
}

TEST(UnZipper, EventsCarryTheComponentAndDiskPromptsTheArchive) {
  TempDir dir;
  TAbUnZipper z(nullptr);
  std::vector<TObject*> senders;
  int progress = 0, itemProgress = 0, confirms = 0;
  z.OnArchiveProgress = [&](TObject* S, uint8_t, bool& Abort) {
    EXPECT_FALSE(Abort);
    senders.push_back(S);
    ++progress;
  };
  z.OnArchiveItemProgress = [&](TObject* S, TAbArchiveItem*, uint8_t, bool& Abort) {
    EXPECT_FALSE(Abort);
    senders.push_back(S);
    ++itemProgress;
  };
  z.OnConfirmProcessItem = [&](TObject* S, TAbArchiveItem*, TAbProcessType T, bool& Confirm) {
    EXPECT_TRUE(Confirm);
    EXPECT_EQ(T, ptUnpack);
    senders.push_back(S);
    ++confirms;
  };
  z.SetBaseDirectory(dir.Path());
  z.SetFileName(Nested());
  z.ExtractMatching("*.*");
  EXPECT_GT(progress, 0);
  EXPECT_EQ(itemProgress, 2);
  EXPECT_EQ(confirms, 2);
  for (TObject* s : senders) EXPECT_EQ(s, &z);

  std::vector<TObject*> diskSenders;
  z.SetOnRequestLastDisk([&](TObject* S, bool& Abort) {
    diskSenders.push_back(S);
    Abort = true;
  });
  z.SetOnRequestNthDisk([&](TObject* S, uint8_t Disk, bool&) {
    EXPECT_EQ(Disk, 2);
    diskSenders.push_back(S);
  });
  bool abort = false;
  z.Archive()->AskForLastDisk(abort);
  EXPECT_TRUE(abort);
  z.Archive()->AskForDisk(2, abort);
  EXPECT_FALSE(abort);
  EXPECT_EQ(diskSenders, (std::vector<TObject*>{z.Archive(), z.Archive()}));
}

TEST(UnZipper, SettingsReachTheOpenArchive) {
  TAbUnZipper z(nullptr);
  z.SetPassword("before");
  z.SetPasswordRetries(5);
  z.SetFileName(Nested());
  ASSERT_NE(z.Archive(), nullptr);
  EXPECT_EQ(z.Archive()->Password(), "before");
  EXPECT_EQ(z.Archive()->PasswordRetries(), 5);
  EXPECT_EQ(z.Archive()->ExtractOptions(), TAbExtractOptions{eoCreateDirs});
  z.SetPassword("after");
  z.SetPasswordRetries(1);
  EXPECT_EQ(z.Archive()->Password(), "after");
  EXPECT_EQ(z.Archive()->PasswordRetries(), 1);
}

TEST(UnZipper, NeedPasswordHandlerSuppliesThePassword) {
  TempDir dir;
  TAbUnZipper z(nullptr);
  std::vector<Failure> failures;
  Record(z, failures);
  int asked = 0;
  z.OnNeedPassword = [&](TObject* S, std::string& NewPassword) {
    EXPECT_EQ(S, &z);
    EXPECT_EQ(NewPassword, asked == 0 ? "wrong" : "open sesame");
    ++asked;
    NewPassword = "open sesame";
  };
  z.SetPassword("wrong");
  z.SetBaseDirectory(dir.Path());
  z.SetFileName(Secret());
  z.ExtractMatching("readme.txt");
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(z.Password(), "open sesame");
  EXPECT_EQ(z.Archive()->Password(), "open sesame");
  EXPECT_EQ(Text(dir / "readme.txt").substr(0, 15), "Read me first.\n");
}

TEST(UnZipper, WrongPasswordWithoutHandlerFailsTheItem) {
  TempDir dir;
  TAbUnZipper z(nullptr);
  std::vector<Failure> failures;
  Record(z, failures);
  z.SetPassword("wrong");
  z.SetBaseDirectory(dir.Path());
  z.SetFileName(Secret());
  z.ExtractMatching("readme.txt");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Class, ecEngine);
  EXPECT_EQ(failures[0].Code, 4);
  EXPECT_FALSE(Exists(dir / "readme.txt"));
}

TEST(UnZipper, StoredFormAndDesigner) {
  TAbUnZipper z(nullptr);
  int changes = 0;
  z.OnChange = [&](TObject*) { ++changes; };
  z.BeginLoading();
  z.EndLoading();
  EXPECT_EQ(changes, 1) << "the loading-finished notification raises OnChange";

  z.SetDesigning(true);
  z.SetFileName(Nested());
  EXPECT_EQ(z.FileName(), Nested());
  EXPECT_EQ(z.Archive(), nullptr) << "a designer only stores the name";
  EXPECT_EQ(changes, 1);
}

TEST(UnZipper, OwnerDestroysTheComponent) {
  auto* owner = new TComponent(nullptr);
  auto* z = new TAbUnZipper(owner);
  z->SetName("AbUnZipper1");
  ASSERT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), z);
  z->SetFileName(Nested());
  delete owner;  // frees z and its archive; ASan would see a leak or a double free
}

}  // namespace

namespace {

// A large deflated entry over four threads: the same file and the same events, in the
// same order, as on one; one thread is the default.
TEST(UnZipper, InflateThreadsKeepTheFileAndEveryEvent) {
  const auto run = [](int Threads, std::vector<int>& Events) {
    TempDir dir;
    TAbUnZipper z(nullptr);
    if (Threads > 1) z.SetEntryThreads(Threads);
    z.OnArchiveProgress = [&](TObject*, uint8_t P, bool&) { Events.push_back(1000 + P); };
    z.OnArchiveItemProgress = [&](TObject*, TAbArchiveItem*, uint8_t P, bool&) { Events.push_back(P); };
    z.SetBaseDirectory(dir.Path());
    z.SetFileName(kvtest::Generated("deflate/big.zip"));
    z.ExtractMatching("*.*");
    return ReadFile(dir / "big.txt");
  };
  EXPECT_EQ(TAbUnZipper(nullptr).EntryThreads(), 1);
  std::vector<int> one, four;
  const auto serial = run(1, one);
  const auto parallel = run(4, four);
  ASSERT_GT(serial.size(), size_t(16) << 20);
  EXPECT_TRUE(serial == parallel);
  EXPECT_EQ(one, four);
  EXPECT_GT(one.size(), size_t(50));
}

}  // namespace
