/*
 * Drives an archive through load, change and WriteIfChanged, then judges the result by reading it
 * back and, in places, by its exact bytes. Tests queue work by setting pending actions on items,
 * and an insertion handler supplies the data for items that are to be stored. WriteIfChanged acts
 * on an archive marked as changed, so tests that only set an action mark it themselves. Most tests
 * close the writing archive in an inner block before they open the file again, so that the check
 * sees what reached the disk.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "support/exceptions.h"
#include "tests/save/save_support.h"

namespace {

using kvsave::AddNew;
using kvsave::Contents;
using kvsave::Entry;
using kvsave::kReadWrite;
using kvtest::TempDir;

// Compares stored names, which use forward slashes. A missing name is reported and gives null, and
// callers here use the result at once, so the name has to exist in the fixture.
TAbZipItem* Find(TAbZipArchive& Archive, const std::string& Name) {
  for (int32_t I = 0; I < Archive.ItemCount(); ++I)
    if (Archive.ItemAt(I)->StoredName() == Name) return Archive.ItemAt(I);
  ADD_FAILURE() << "no item " << Name;
  return nullptr;
}

std::vector<std::string> Names(const Contents& C) {
  std::vector<std::string> Result;
  for (const Entry& E : C.Entries) Result.push_back(E.Name);
  return Result;
}

// The result refers into C, so C must outlive it and must not be a temporary when the reference is
// kept.
const Entry& Named(const Contents& C, const std::string& Name) {
  for (const Entry& E : C.Entries)
    if (E.Name == Name) return E;
  ADD_FAILURE() << "no entry " << Name;
  // Static, so that the reference returned for a missing name stays valid and the test can go on
  // to report its differences.
  static const Entry None;
  return None;
}

// Takes the list by value, so the caller's entries stay complete for later comparisons.
std::vector<Entry> Without(std::vector<Entry> Entries, const std::string& Name) {
  std::erase_if(Entries, [&](const Entry& E) { return E.Name == Name; });
  return Entries;
}

// Count must not exceed the size, or the start would lie before the vector's first byte.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& Bytes, size_t Count) {
  return std::vector<uint8_t>(Bytes.end() - static_cast<std::ptrdiff_t>(Count), Bytes.end());
}

class SaveUnchanged : public testing::TestWithParam<const char*> {};

TEST_P(SaveUnchanged, WritesTheSameEntriesBack) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, GetParam());
  // Read without the strict checks because the fixtures with descriptors come from another tool,
  // whose local headers may lack the sizes.
  const Contents Before = kvsave::ReadContents(Path, /*Strict=*/false);
  {
    TAbZipArchive Archive(Path, kReadWrite);
    Archive.LoadItems();
    // Nothing was edited, so this alone brings about the write. What is compared is therefore the
    // plain copying of entries.
    Archive.SetHasChanges(true);
    int Written = 0;
    Archive.OnWritten = [&](TObject*) { ++Written; };
    Archive.WriteIfChanged();
    EXPECT_EQ(Written, 1);
    EXPECT_FALSE(Archive.HasChanges());
    // The model follows the new file: its items are found where they now lie.
    EXPECT_EQ(kvsave::ReadContents(Archive).Entries, Before.Entries);
  }
  // Strict this time: the rewritten local headers must agree with the directory and descriptors
  // must follow where the flag asks for them, even if the fixture's own headers did not meet that.
  const Contents After = kvsave::ReadContents(Path);
  EXPECT_EQ(After.Entries, Before.Entries);
  EXPECT_EQ(After.Comment, Before.Comment);
  const std::string Fixture = GetParam();
  kvsave::KeepForPeers(Path, "unchanged-" + Fixture.substr(0, Fixture.find('.')));
}

// deflated.zip has an empty file, folder entries and a comment; descriptor.zip and
// stored-descriptor.zip have deflated and stored entries with data descriptors that
// zip wrote to a pipe.
INSTANTIATE_TEST_SUITE_P(Fixtures, SaveUnchanged,
                         testing::Values("deflated.zip", "stored.zip", "descriptor.zip",
                                         "stored-descriptor.zip"),
                         [](const testing::TestParamInfo<const char*>& I) {
                           std::string N = I.param;
                           N = N.substr(0, N.find('.'));
                           // GoogleTest allows only letters, digits and underscores in a parameter
                           // name, so "stored-descriptor.zip" becomes "storeddescriptor". The
                           // results must also differ from one another.
                           std::erase(N, '-');
                           return N;
                         });

// Queues a rename, a removal, an update and an addition in one write, so that each must keep clear
// of the others' entries. AddNew marks the archive changed for the whole group.
TEST(Save, AddsUpdatesRenamesAndRemovesItems) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, "stored.zip");
  const Contents Before = kvsave::ReadContents(Path);
  const std::string Update = Dir / "guide-v2.txt";
  const std::string Added = Dir / "new.txt";
  kvtest::WriteFile(Update, "the second edition of the guide\n");
  kvtest::WriteFile(Added, "a new file\n");
  TempDir Temp;
  // Declared after Temp and so destroyed before it: the variable is restored while the folder
  // still exists. A folder separate from Dir keeps the sources and the archive out of the listing.
  kvsave::ScopedTempFolder InTemp(Temp.Path());
  std::vector<std::string> TempWhileWriting;
  {
    TAbZipArchive Archive(Path, kReadWrite);
    Archive.LoadItems();
    Archive.InsertHandler = [&](TObject* Sender, TAbZipItem* Item, TStream& Out) {
      // The listing has to be taken inside the handler, since that is when the output is being
      // written. The handler runs for both the update and the addition, and the later listing
      // replaces the earlier one.
      TempWhileWriting = kvsave::FilesIn(Temp.Path());
      kvsave::StoreSource(Sender, Item, Out);
    };
    int Failures = 0;
    Archive.OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int32_t) {
      ++Failures;
    };
    Archive.RenameItem(Find(Archive, "readme.txt"), "renamed\\readme.txt");
    Find(Archive, "empty.dat")->SetPendingAction(paRemove);
    TAbZipItem* Guide = Find(Archive, "docs/guide.txt");
    // StoreSource reads the item's local path, so the path must point at the new text before the
    // write starts.
    Guide->SetLocalPath(Update);
    Guide->SetPendingAction(paStoreUpdate);
    AddNew(Archive, Added, "added/new.txt");
    Archive.WriteIfChanged();
    EXPECT_EQ(Failures, 0);
    EXPECT_FALSE(Archive.HasChanges());
    // One entry leaves and one arrives, so the count is the same as the fixture's seven.
    ASSERT_EQ(Archive.ItemCount(), 7);
    // Finished actions must be reset, or the next write would carry them out again.
    for (int32_t I = 0; I < Archive.ItemCount(); ++I)
      EXPECT_EQ(Archive.ItemAt(I)->PendingAction(), paUnchanged) << Archive.ItemAt(I)->StoredName();
  }
  // Written through one temporary file of ours in the system's folder, gone afterwards.
  ASSERT_EQ(TempWhileWriting.size(), 1u);
  EXPECT_EQ(TempWhileWriting[0].substr(0, 3), "kvz");
  EXPECT_EQ(kvsave::FilesIn(Temp.Path()), std::vector<std::string>{});
  const Contents After = kvsave::ReadContents(Path);
  // Everything in its old place, the removed entry gone, the new one last.
  std::vector<std::string> Expected = Names(Before);
  // Relies on readme.txt being the first entry of the fixture. The rename was given with a
  // backslash and is stored with a slash.
  Expected[0] = "renamed/readme.txt";
  std::erase(Expected, std::string("empty.dat"));
  Expected.push_back("added/new.txt");
  EXPECT_EQ(Names(After), Expected);
  // A renamed entry keeps everything but its name.
  Entry Renamed = Named(Before, "readme.txt");
  Renamed.Name = "renamed/readme.txt";
  EXPECT_EQ(Named(After, "renamed/readme.txt"), Renamed);
  EXPECT_EQ(Named(After, "docs/notes/random.bin"), Named(Before, "docs/notes/random.bin"));
  const Entry& Updated = Named(After, "docs/guide.txt");
  EXPECT_EQ(Updated.Data, kvsave::Bytes("the second edition of the guide\n"));
  EXPECT_EQ(Updated.Time, kvsave::kStampTime);
  EXPECT_EQ(Named(After, "added/new.txt").Data, kvsave::Bytes("a new file\n"));
  EXPECT_EQ(Named(After, "added/new.txt").Date, kvsave::kStampDate);
  kvsave::KeepForPeers(Path, "changed");
}

TEST(Save, ANewArchiveReportsProgressToNinetyThenToAHundred) {
  TempDir Dir;
  const std::string Path = Dir / "new.zip";
  kvtest::WriteFile(Dir / "one.txt", "one\n");
  kvtest::WriteFile(Dir / "two.txt", "two\n");
  std::vector<int> Progress;
  {
    TAbZipArchive Archive(Path, fmCreate);
    Archive.LoadItems();
    Archive.InsertHandler = kvsave::StoreSource;
    AddNew(Archive, Dir / "one.txt", "one.txt");
    AddNew(Archive, Dir / "two.txt", "two.txt");
    Archive.OnArchiveProgress = [&](TObject*, uint8_t P, bool&) { Progress.push_back(P); };
    Archive.WriteIfChanged();
  }
  // The two sources are the same size and share the first 90 percent: 45 after one, 90 after both.
  // The last three steps come after the items. An extra or missing report fails the comparison, as
  // does a changed order.
  EXPECT_EQ(Progress, (std::vector<int>{45, 90, 92, 95, 100}));
  const Contents After = kvsave::ReadContents(Path);
  EXPECT_EQ(Names(After), (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(After.Entries[1].Data, kvsave::Bytes("two\n"));
  EXPECT_EQ(After.Comment, "");
  kvsave::KeepForPeers(Path, "new");
}

TEST(Save, ADeflatedItemWithBitThreeGetsADataDescriptor) {
  TempDir Dir;
  const std::string Path = Dir / "descriptor.zip";
  // The size is chosen to exceed the 65535 bytes one stored block can hold, so the data is split
  // into 65535 and 4465.
  kvtest::WriteFile(Dir / "text.txt", std::string(70000, 'k'));  // two stored blocks
  {
    TAbZipArchive Archive(Path, fmCreate);
    Archive.LoadItems();
    Archive.InsertHandler = kvsave::DeflateSourceWithDescriptor;
    AddNew(Archive, Dir / "text.txt", "text.txt");
    Archive.WriteIfChanged();
  }
  const Contents After = kvsave::ReadContents(Path);  // reads the descriptor's fields
  ASSERT_EQ(After.Entries.size(), 1u);
  const Entry& E = After.Entries[0];
  EXPECT_EQ(E.Method, 8);
  // Two blocks add a 5-byte header each, giving 70010.
  EXPECT_EQ(E.CompressedSize, 70000 + 2 * 5);
  // Local header, data, 12-byte descriptor, directory record, end record; nothing else.
  const size_t Name = 8;
  // The parts are 38 + 70010 + 12 + 54 + 22 = 70136 bytes. The exact size shows that the
  // descriptor is written once and without the optional 4-byte signature.
  EXPECT_EQ(kvtest::ReadFile(Path).size(), (30 + Name) + 70010 + 12 + (46 + Name) + 22);
  kvsave::KeepForPeers(Path, "descriptor-new");
}

TEST(Save, ASelfExtractingArchiveKeepsItsStub) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, "sfx.exe");
  const Contents Before = kvsave::ReadContents(Path);
  ASSERT_TRUE(Before.HasExeStub);
  {
    TAbZipArchive Archive(Path, kReadWrite);
    Archive.LoadItems();
    // Removing an entry makes the output differ from the input, so the stub has to be carried over
    // into a changed archive.
    Find(Archive, "empty.dat")->SetPendingAction(paRemove);
    Archive.SetHasChanges(true);
    Archive.WriteIfChanged();
  }
  const std::vector<uint8_t> Stub = kvtest::ReadFile(kvtest::Generated("save/stub.bin"));
  const std::vector<uint8_t> File = kvtest::ReadFile(Path);
  ASSERT_GT(File.size(), Stub.size());
  // The stub is compared byte for byte with the file it was generated from, at the very start of
  // the archive.
  EXPECT_EQ(std::vector<uint8_t>(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(Stub.size())),
            Stub);
  const Contents After = kvsave::ReadContents(Path);
  EXPECT_TRUE(After.HasExeStub);
  EXPECT_EQ(After.ExeStubLength, static_cast<int32_t>(Stub.size()));
  // Entries do not record their offsets, so they compare equal although their place in the file
  // may have moved. Their data was still read through the new offsets.
  EXPECT_EQ(After.Entries, Without(Before.Entries, "empty.dat"));
  kvsave::KeepForPeers(Path, "sfx");
}

TEST(Save, AnArchiveInAMemoryStreamIsReloadedFromTheOutput) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, "stored.zip");
  const std::vector<uint8_t> Original = kvtest::ReadFile(Path);
  TAbZipArchive Archive(Path, fmOpenRead | fmShareDenyNone);
  auto Memory = std::make_unique<TMemoryStream>();
  Memory->WriteBuffer(Original.data(), static_cast<int32_t>(Original.size()));
  // The archive takes ownership in the next step, and this pointer is used again after the write.
  // The test thus depends on the archive keeping the same stream object and replacing its content.
  TMemoryStream* M = Memory.get();
  // The stream must be put in place before LoadItems, so that the items are read from memory and
  // not from the file.
  Archive.ArchiveStreamRef() = std::move(Memory);
  Archive.LoadItems();
  const Contents Before = kvsave::ReadContents(Archive);
  Find(Archive, "docs/notes/random.bin")->SetPendingAction(paRemove);
  Archive.SetHasChanges(true);
  Archive.WriteIfChanged();
  EXPECT_LT(M->Size(), static_cast<int64_t>(Original.size()));
  // The end record is 22 bytes long when it has no comment, so its signature must begin exactly
  // that far from the end.
  EXPECT_EQ(Tail(M->Bytes(), 22)[0], 0x50);  // ends with the end record, no comment
  EXPECT_EQ(kvsave::ReadContents(Archive).Entries, Without(Before.Entries, "docs/notes/random.bin"));
  EXPECT_EQ(kvtest::ReadFile(Path), Original);  // the file was never the archive's stream
}

// What serves as the test's name and as part of a file label, so it has to keep to letters and
// digits. Reported is the process type the failure callback should receive for Action.
struct MissingHandlerCase {
  const char* What;
  TAbPendingAction Action;
  TAbProcessType Reported;
};
void PrintTo(const MissingHandlerCase& C, std::ostream* Os) {
  *Os << C.What;
}

class SaveWithoutHandler : public testing::TestWithParam<MissingHandlerCase> {};

// InsertHandler is left unset on purpose. The write must still finish, reporting the one item it
// could not store and keeping the rest.
TEST_P(SaveWithoutHandler, ReportsTheItemWithFiveAndLeavesItOut) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, "deflated.zip");
  kvtest::WriteFile(Dir / "src.txt", "source\n");
  const Contents Before = kvsave::ReadContents(Path, false);
  // Declared outside the block but pointing to an item of the archive inside it, so it must not be
  // used once that archive is gone.
  TAbZipItem* Target = nullptr;
  {
    TAbZipArchive Archive(Path, kReadWrite);
    Archive.LoadItems();
    if (GetParam().Action == paStoreNew) {
      Target = AddNew(Archive, Dir / "src.txt", "src.txt");
    } else {
      Target = Find(Archive, "readme.txt");
      Target->SetLocalPath(Dir / "src.txt");
      Target->SetPendingAction(paStoreUpdate);
      Archive.SetHasChanges(true);
    }
    std::vector<std::tuple<TAbArchiveItem*, TAbProcessType, TAbErrorClass, int32_t>> Failures;
    Archive.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType Type,
                                       TAbErrorClass Class,
                                       int32_t Code) { Failures.emplace_back(Item, Type, Class, Code); };
    Archive.WriteIfChanged();
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_EQ(Failures[0],
              std::make_tuple(static_cast<TAbArchiveItem*>(Target), GetParam().Reported, ecEngine, 5));
    EXPECT_EQ(Target->PendingAction(), paStoreFailed);  // kept, and left out of the next write too
  }
  // A failed update also loses the old readme.txt, since the entry is left out and not put back. A
  // failed addition leaves the earlier entries as they were.
  const std::vector<Entry> Expected =
      GetParam().Action == paStoreUpdate ? Without(Before.Entries, "readme.txt") : Before.Entries;
  EXPECT_EQ(kvsave::ReadContents(Path).Entries, Expected);
  kvsave::KeepForPeers(Path, std::string("no-handler-") + GetParam().What);
}

INSTANTIATE_TEST_SUITE_P(Actions, SaveWithoutHandler,
                         testing::Values(MissingHandlerCase{"New", paStoreNew, ptStoreNew},
                                         MissingHandlerCase{"Update", paStoreUpdate, ptStoreUpdate}),
                         [](const testing::TestParamInfo<MissingHandlerCase>& I) { return I.param.What; });

// The item the writer last worked on may be one the save removes: the archive must not
// go on naming it.
TEST(Save, RemovingTheLastItemWorkedOnLeavesNoCurrentItemBehind) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, "stored.zip");
  TAbZipArchive Archive(Path, kReadWrite);
  Archive.LoadItems();
  const int32_t Count = Archive.ItemCount();
  ASSERT_GT(Count, 1);
  Archive.ItemAt(Count - 1)->SetPendingAction(paRemove);
  Archive.SetHasChanges(true);
  Archive.WriteIfChanged();
  ASSERT_EQ(Archive.ItemCount(), Count - 1);
  // Null is as good as an item still in the list. The pointer is just compared and not followed,
  // because following it would be invalid if it named a removed item.
  bool Known = Archive.CurrentItem() == nullptr;
  for (int32_t I = 0; I < Archive.ItemCount(); ++I)
    Known = Known || Archive.CurrentItem() == Archive.ItemAt(I);
  EXPECT_TRUE(Known) << "CurrentItem names an item that is gone";
}

TEST(Save, AFailedStoreLeavesNoBytesBehindTheEndRecord) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, "stored.zip");
  kvtest::WriteFile(Dir / "src.txt", "source\n");
  {
    TAbZipArchive Archive(Path, kReadWrite);
    Archive.LoadItems();
    // With the fixture's entries gone, the output consists of the two new items alone and its size
    // can be worked out exactly.
    for (int32_t I = 0; I < Archive.ItemCount(); ++I) Archive.ItemAt(I)->SetPendingAction(paRemove);
    AddNew(Archive, Dir / "src.txt", "good.txt");
    AddNew(Archive, Dir / "src.txt", "bad.txt");
    // The last item's large local header reaches the output before its data turns
    // out to be missing; the directory written over it is much shorter.
    Archive.InsertHandler = [](TObject* Sender, TAbZipItem* Item, TStream& Out) {
      kvsave::StoreSource(Sender, Item, Out);
      if (Item->StoredName() != "bad.txt") return;
      // Both changes come after StoreSource, which sets the compressed size itself. The local
      // header grows to 30 + 7 + 3000 = 3037 bytes, and the size claims one byte more than was
      // written, so copying the data runs out of input.
      Item->SetExtraData(std::string(3000, 'x'));
      Item->SetCompressedSize(Item->CompressedSize() + 1);
    };
    // Starts at a class other than the expected one, so the test also fails if the callback does
    // not run.
    TAbErrorClass Class = ecOther;
    Archive.OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass C, int32_t) {
      Class = C;
    };
    Archive.WriteIfChanged();
    EXPECT_EQ(Class, ecFiler);  // the read of the missing byte
  }
  const std::vector<uint8_t> File = kvtest::ReadFile(Path);
  EXPECT_EQ(Tail(File, 22)[0], 0x50);
  // The first byte is common to zip signatures; the fourth, 06, belongs to the end record, where a
  // local header has 04 and a directory record 02.
  EXPECT_EQ(Tail(File, 22)[3], 0x06);
  EXPECT_EQ(Names(kvsave::ReadContents(Path)), std::vector<std::string>{"good.txt"});
  // The directory starts where the failed item began: its header is not kept.
  EXPECT_EQ(File.size(), (30 + 8 + 7) + (46 + 8) + 22u);
  kvsave::KeepForPeers(Path, "failed-store");
}

}  // namespace
