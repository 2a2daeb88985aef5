#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/exceptions.h"
#include "support/paths.h"
#include "tests/archive/listing_archive.h"

namespace {

using kvtest::LoadedListing;
using kvtest::TempDir;
using kvtest::TListingArchive;

TEST(ArchiveLifecycle, ConstructorOpensTheFileAndStartsReadyInTheProgramFolder) {
  TempDir Dir;
  const std::string Path = kvtest::WriteListing(Dir, {"a"});
  TListingArchive A(Path, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(A.State(), stReady);
  EXPECT_EQ(A.ArchiveName(), Path);
  EXPECT_EQ(A.OpenMode(), fmOpenRead | fmShareDenyNone);
  EXPECT_TRUE(A.StreamOwned());
  EXPECT_NE(dynamic_cast<TFileStream*>(A.ArchiveStream()), nullptr);
  EXPECT_EQ(A.ItemCount(), 0);
  EXPECT_FALSE(A.HasChanges());
  EXPECT_TRUE(A.ExtractOptions().Empty());
  EXPECT_TRUE(A.StoreNameOptions().Empty());
  std::string Folder = DirectoryPart(plat::ProgramFilePath());
  Folder.pop_back();
  EXPECT_EQ(A.BaseDirectory(), Folder);
  // The sink reaches this archive's item progress.
  bool Called = false;
  A.OnArchiveItemProgress = [&](TObject* Sender, TAbArchiveItem*, uint8_t P, bool&) {
    Called = Sender == &A && P == 7;
  };
  bool Abort = true;
  A.ItemProgressSink(7, Abort);
  EXPECT_TRUE(Called);
  EXPECT_FALSE(Abort);
}

TEST(ArchiveLifecycle, ConstructorPassesOnTheOpenError) {
  TempDir Dir;
  EXPECT_THROW(TListingArchive(Dir / "missing.zip", fmOpenRead), EFOpenError);
}

TEST(ArchiveLifecycle, DestructorDestroysEveryItem) {
  TempDir Dir;
  int Destroyed = 0;
  {
    TListingArchive A(kvtest::WriteListing(Dir, {}), fmOpenRead);
    A.DestroyedItems = &Destroyed;
    for (const char* N : {"a", "b", "c"}) A.ItemTable().Add(A.NewItemFor(N).release());
  }
  EXPECT_EQ(Destroyed, 3);
}

TEST(ArchiveLifecycle, OnLoadIsRaisedAfterASuccessfulAndAFailedLoad) {
  for (bool Bad : {false, true}) {
    TempDir Dir;
    std::vector<std::string> Names{"a", "b"};
    if (Bad) Names.push_back("#bad");
    TListingArchive A(kvtest::WriteListing(Dir, Names), fmOpenRead);
    int Loads = 0;
    A.OnLoad = [&](TObject* Sender) {
      EXPECT_EQ(Sender, &A);
      ++Loads;
    };
    if (Bad) {
      EXPECT_THROW(A.LoadItems(), EAbZipInvalid);
    } else {
      A.LoadItems();
    }
    EXPECT_EQ(Loads, 1) << Bad;
    EXPECT_EQ(A.ItemCount(), 2) << Bad;  // what was read before the failure stays
    EXPECT_EQ(A.State(), stReady) << Bad;
  }
}

TEST(ArchiveLifecycle, AnUnusableArchiveRefusesWorkAndWritesNothing) {
  LoadedListing L({"a"});
  TListingArchive& A = *L.Archive;
  A.RenameItem(A.ItemTable().Item(0), "b");
  A.SetState(stUnusable);
  try {
    A.ExtractMatching("*.*");
    FAIL();
  } catch (const EAbNoArchive& E) {
    EXPECT_EQ(E.ErrorCode, 27);
  }
  EXPECT_THROW(A.ExtractOne(0, ""), EAbNoArchive);
  EXPECT_THROW(A.RenameItem(A.ItemTable().Item(0), "c"), EAbNoArchive);
  A.WriteIfChanged();
  EXPECT_EQ(A.Writes, 0);
  EXPECT_TRUE(L.Progress.empty());
}

TEST(ArchiveBaseDirectory, DropsOneTrailingBackslashAndRefusesMissingFolders) {
  LoadedListing L({});
  TListingArchive& A = *L.Archive;
  const std::string Folder = L.Dir.Path();
  A.SetBaseDirectory(Folder + "\\");
  EXPECT_EQ(A.BaseDirectory(), Folder);
  try {
    A.SetBaseDirectory(Folder + "\\missing\\");
    FAIL();
  } catch (const EAbNoSuchDirectory& E) {
    EXPECT_EQ(E.ErrorCode, 19);
  }
  EXPECT_EQ(A.BaseDirectory(), Folder);
  // A file is not a folder.
  EXPECT_THROW(A.SetBaseDirectory(A.ArchiveName()), EAbNoSuchDirectory);
  A.SetBaseDirectory("");
  EXPECT_EQ(A.BaseDirectory(), "");
  A.SetBaseDirectory("\\");  // the one backslash goes, and empty is not checked
  EXPECT_EQ(A.BaseDirectory(), "");
}

struct RenameFailure {
  TAbArchiveItem* Item = nullptr;
  TAbProcessType Type = ptUnpack;
  TAbErrorClass Class = ecOther;
  int32_t Code = 0;
  int Count = 0;
};

void RecordFailures(TListingArchive& A, RenameFailure& F) {
  A.OnProcessItemFailure = [&F](TObject*, TAbArchiveItem* Item, TAbProcessType Type, TAbErrorClass Class,
                                int32_t Code) {
    F = {Item, Type, Class, Code, F.Count + 1};
  };
}

TEST(ArchiveRename, ATakenNameIsReportedWithSevenAndNothingChanges) {
  for (const char* Taken : {"b.txt", "B.TXT", "a.txt"}) {  // another item's name, in any case, or its own
    LoadedListing L({"a.txt", "b.txt"});
    TListingArchive& A = *L.Archive;
    RenameFailure F;
    RecordFailures(A, F);
    TAbArchiveItem* Item = A.ItemTable().Item(0);
    A.RenameItem(Item, Taken);
    EXPECT_EQ(F.Count, 1) << Taken;
    EXPECT_EQ(F.Item, Item);
    EXPECT_EQ(F.Type, ptRename);
    EXPECT_EQ(F.Class, ecEngine);
    EXPECT_EQ(F.Code, 7);
    EXPECT_EQ(Item->StoredName(), "a.txt");
    EXPECT_EQ(Item->PendingAction(), paUnchanged);
    EXPECT_FALSE(A.HasChanges());
  }
}

TEST(ArchiveRename, RenamesWhenConfirmedAndFreesTheNamesOfRemovedItems) {
  LoadedListing L({"a.txt", "gone.txt"});
  TListingArchive& A = *L.Archive;
  A.ItemTable().Item(1)->SetPendingAction(paRemove);
  A.SetStoreNameOptions({snoDropPath});
  RenameFailure F;
  RecordFailures(A, F);
  TAbProcessType Asked = ptUnpack;
  A.OnConfirmProcessItem = [&](TObject*, TAbArchiveItem*, TAbProcessType Type, bool& Confirm) {
    Asked = Type;
    Confirm = true;
  };
  TAbArchiveItem* Item = A.ItemTable().Item(0);
  A.RenameItem(Item, "c:\\dir\\gone.txt");
  EXPECT_EQ(F.Count, 0);
  EXPECT_EQ(Asked, ptRename);
  EXPECT_EQ(Item->StoredName(), "gone.txt");
  EXPECT_EQ(Item->PendingAction(), paRename);
  EXPECT_TRUE(A.HasChanges());
  EXPECT_EQ(A.Writes, 0);  // SaveAfterChange is off
  EXPECT_EQ(A.State(), stReady);
}

TEST(ArchiveRename, ARefusedConfirmationChangesNothing) {
  LoadedListing L({"a.txt"});
  TListingArchive& A = *L.Archive;
  A.OnConfirmProcessItem = [](TObject*, TAbArchiveItem*, TAbProcessType, bool& Confirm) { Confirm = false; };
  A.RenameItem(A.ItemTable().Item(0), "b.txt");
  EXPECT_EQ(A.ItemTable().Item(0)->StoredName(), "a.txt");
  EXPECT_FALSE(A.HasChanges());
}

TEST(ArchiveWrite, SaveAfterChangeWritesInsideTheRename) {
  LoadedListing L({"a.txt"});
  TListingArchive& A = *L.Archive;
  A.SetSaveAfterChange(true);
  int Written = 0;
  A.OnWritten = [&](TObject* Sender) { Written += Sender == &A; };
  A.RenameItem(A.ItemTable().Item(0), "b.txt");
  EXPECT_EQ(A.Writes, 1);
  EXPECT_EQ(Written, 1);
  EXPECT_FALSE(A.HasChanges());
  EXPECT_EQ(A.State(), stReady);
}

TEST(ArchiveWrite, WriteIfChangedAsksFirstAndKeepsChangesWhenRefused) {
  LoadedListing L({"a.txt"});
  TListingArchive& A = *L.Archive;
  A.WriteIfChanged();
  EXPECT_EQ(A.Writes, 0);  // nothing to write
  A.SetHasChanges(true);
  bool Answer = false;
  A.OnConfirmWrite = [&](TObject*, bool& Confirm) {
    EXPECT_TRUE(Confirm);
    Confirm = Answer;
  };
  A.WriteIfChanged();
  EXPECT_EQ(A.Writes, 0);
  EXPECT_TRUE(A.HasChanges());
  Answer = true;
  A.WriteIfChanged();
  EXPECT_EQ(A.Writes, 1);
  EXPECT_FALSE(A.HasChanges());
}

struct StoredNameCase {
  TAbStoreNameOptions Options;
  const char* Name;
  const char* Stored;
};

TEST(ArchiveStoredName, FollowsTheStoreNameOptions) {
  const StoredNameCase Cases[] = {
      {{}, "\\dir\\f.txt", "dir\\f.txt"},  // one leading backslash goes
      {{}, "\\\\f.txt", "\\f.txt"},
      {{}, "", ""},
      {{}, "c:\\dir\\f.txt", "c:\\dir\\f.txt"},
      {{snoDropDrive}, "c:\\dir\\f.txt", "dir\\f.txt"},
      {{snoDropPath}, "dir\\sub\\f.txt", "f.txt"},
      {{snoDropPath}, "c:f.txt", "f.txt"},
      {{snoDropParentRefs}, "..\\..\\a\\b.txt", "a\\b.txt"},
      {{snoDropDrive, snoDropParentRefs}, "d:\\..\\x.txt", "x.txt"},
  };
  LoadedListing L({});
  for (const StoredNameCase& C : Cases) {
    L.Archive->SetStoreNameOptions(C.Options);
    EXPECT_EQ(L.Archive->MakeStoredName(C.Name), C.Stored) << C.Name << " options " << int(C.Options.Bits());
  }
}

}  // namespace
