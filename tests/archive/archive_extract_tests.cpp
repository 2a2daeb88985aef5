#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

#include "support/exceptions.h"
#include "tests/archive/listing_archive.h"

namespace {

using kvtest::LoadedListing;
using Names = std::vector<std::string>;
using Percents = std::vector<int>;

struct SelectionCase {
  const char* What;
  Names Items;
  std::string Mask;
  Names Extracted;
  Percents Progress;
};

void PrintTo(const SelectionCase& C, std::ostream* Os) {
  *Os << C.What;
}

class ExtractMatchingSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(ExtractMatchingSelection, ExtractsMatchingItemsAndReportsAfterEveryItem) {
  const SelectionCase& C = GetParam();
  LoadedListing L(C.Items);
  L.Archive->ExtractMatching(C.Mask);
  EXPECT_EQ(L.Archive->Extracted, C.Extracted);
  EXPECT_EQ(L.Progress, C.Progress);
  EXPECT_EQ(L.Archive->State(), stReady);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractMatchingSelection,
    testing::Values(
        SelectionCase{"ThreeMatch",
                      {"a.txt", "b.txt", "c.txt"},
                      "*.*",
                      {"a.txt", "b.txt", "c.txt"},
                      {33, 66, 100, 100}},
        SelectionCase{"OnlySecondMatches", {"a.txt", "b.dat"}, "*.dat", {"b.dat"}, {50, 100, 100}},
        SelectionCase{"NoItems", {}, "*.*", {}, {}},
        SelectionCase{"NothingMatches", {"a.txt"}, "*.dat", {}, {100, 100}},
        // A folder entry has an empty last component; a name without a dot still matches.
        SelectionCase{"FoldersSkipped",
                      {"docs/", "docs/readme", "noext"},
                      "*.*",
                      {"docs/readme", "noext"},
                      {33, 66, 100, 100}},
        SelectionCase{"StarAlone", {"docs/", "x"}, "*", {"x"}, {50, 100, 100}},
        SelectionCase{"NameMaskMatchesInAnyFolder",
                      {"b.txt", "docs/sub/B.TXT", "docs/c.txt"},
                      "b.txt",
                      {"b.txt", "docs/sub/B.TXT"},
                      {33, 66, 100, 100}},
        SelectionCase{"DirectoryPartMustMatchWhole",
                      {"a.txt", "docs/a.txt", "docs/sub/b.txt", "DOCS/C.TXT"},
                      "docs/*.txt",
                      {"docs/a.txt", "DOCS/C.TXT"},
                      {25, 50, 75, 100, 100}},
        SelectionCase{"BackslashMask",
                      {"docs/a.txt", "docs/sub/b.txt"},
                      "docs\\sub\\*",
                      {"docs/sub/b.txt"},
                      {50, 100, 100}},
        SelectionCase{
            "DriveLetterIgnored", {"docs/a.txt", "a.txt"}, "c:\\docs\\*.txt", {"docs/a.txt"}, {50, 100, 100}},
        SelectionCase{"ShareIgnored",
                      {"docs/a.txt", "a.txt"},
                      "\\\\server\\share\\docs\\a.txt",
                      {"docs/a.txt"},
                      {50, 100, 100}}),
    [](const testing::TestParamInfo<SelectionCase>& I) { return std::string(I.param.What); });

TEST(ExtractMatching, AbortInFirstReportLeavesOnlyTheFirstItemExtracted) {
  LoadedListing L({"a", "b", "c"});
  L.Archive->OnArchiveProgress = [&](TObject* Sender, uint8_t P, bool& Abort) {
    EXPECT_EQ(Sender, L.Archive.get());
    EXPECT_FALSE(Abort);
    L.Progress.push_back(P);
    Abort = true;
  };
  try {
    L.Archive->ExtractMatching("*.*");
    FAIL() << "no abort";
  } catch (const EAbUserAbort& E) {
    EXPECT_EQ(E.ErrorCode, 9);
  }
  EXPECT_EQ(L.Archive->Extracted, Names{"a"});
  EXPECT_EQ(L.Progress, Percents{33});
  EXPECT_EQ(L.Archive->State(), stReady);
}

TEST(ExtractMatching, RefusedConfirmationSkipsTheItemButStillReports) {
  LoadedListing L({"a", "b", "c"});
  std::vector<std::pair<std::string, TAbProcessType>> Asked;
  L.Archive->OnConfirmProcessItem = [&](TObject*, TAbArchiveItem* Item, TAbProcessType Type, bool& Confirm) {
    EXPECT_TRUE(Confirm);
    Asked.emplace_back(Item->StoredName(), Type);
    Confirm = Item->StoredName() != "b";
  };
  L.Archive->ExtractMatching("*.*");
  EXPECT_EQ(L.Archive->Extracted, (Names{"a", "c"}));
  EXPECT_EQ(Asked.size(), 3u);
  EXPECT_EQ(Asked[1], std::make_pair(std::string("b"), ptUnpack));
  EXPECT_EQ(L.Progress, (Percents{33, 66, 100, 100}));
}

struct FailureCase {
  const char* What;
  std::function<void()> Raise;
  TAbErrorClass Class;
  int32_t Code;
};

void PrintTo(const FailureCase& C, std::ostream* Os) {
  *Os << C.What;
}

class ExtractOneFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ExtractOneFailure, IsReportedAndTheLoopGoesOn) {
  const FailureCase& C = GetParam();
  LoadedListing L({"a", "b", "c"});
  L.Archive->Behaviour["b"] = C.Raise;
  int Reports = 0;
  L.Archive->OnProcessItemFailure = [&](TObject* Sender, TAbArchiveItem* Item, TAbProcessType Type,
                                        TAbErrorClass Class, int32_t Code) {
    ++Reports;
    EXPECT_EQ(Sender, L.Archive.get());
    EXPECT_EQ(Item->StoredName(), "b");
    EXPECT_EQ(Type, ptUnpack);
    EXPECT_EQ(Class, C.Class);
    EXPECT_EQ(Code, C.Code);
  };
  L.Archive->ExtractMatching("*.*");
  EXPECT_EQ(Reports, 1);
  EXPECT_EQ(L.Archive->Extracted, (Names{"a", "b", "c"}));
  EXPECT_EQ(L.Progress, (Percents{33, 66, 100, 100}));
  EXPECT_EQ(L.Archive->State(), stReady);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ExtractOneFailure,
    testing::Values(FailureCase{"BadCrc", [] { throw EAbZipBadCRC(); }, ecEngine, 23},
                    FailureCase{"NoSuchDirectory", [] { throw EAbNoSuchDirectory(); }, ecEngine, 19},
                    FailureCase{"InOut", [] { throw EInOutError("disk", 5); }, ecInOut, 5},
                    FailureCase{"Read", [] { throw EReadError(); }, ecFiler, 0},
                    FailureCase{"Open", [] { throw EFOpenError("x.txt"); }, ecFileOpen, 0},
                    FailureCase{"Create", [] { throw EFCreateError("x.txt"); }, ecFileCreate, 0},
                    FailureCase{"Foreign", [] { throw std::runtime_error("other"); }, ecOther, 0}),
    [](const testing::TestParamInfo<FailureCase>& I) { return std::string(I.param.What); });

// An item extraction that the user aborts through the item progress, the way the
// zip extraction reacts to it: the archive becomes unusable and the abort is raised.
void AbortThroughItemProgress(kvtest::TListingArchive& A) {
  bool Abort = false;
  A.ItemProgressSink(40, Abort);
  if (Abort) {
    A.SetState(stUnusable);
    throw EAbUserAbort();
  }
}

TEST(ExtractMatching, AbortInsideAnItemMakesTheNextMatchingItemRaiseNoArchive) {
  LoadedListing L({"a.txt", "b.txt", "c.txt"});
  L.Archive->Behaviour["b.txt"] = [&] { AbortThroughItemProgress(*L.Archive); };
  TAbArchiveItem* Seen = nullptr;
  L.Archive->OnArchiveItemProgress = [&](TObject*, TAbArchiveItem* Item, uint8_t P, bool& Abort) {
    EXPECT_EQ(P, 40);
    Seen = Item;
    Abort = true;
  };
  std::vector<std::pair<TAbErrorClass, int32_t>> Failures;
  L.Archive->OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass Class,
                                        int32_t Code) { Failures.emplace_back(Class, Code); };
  EXPECT_THROW(L.Archive->ExtractMatching("*.txt"), EAbNoArchive);
  EXPECT_EQ(Seen, L.Archive->ItemTable().Item(1));
  EXPECT_EQ(Failures, (std::vector<std::pair<TAbErrorClass, int32_t>>{{ecEngine, 9}}));
  EXPECT_EQ(L.Archive->Extracted, (Names{"a.txt", "b.txt"}));
  EXPECT_EQ(L.Archive->State(), stUnusable);
}

TEST(ExtractMatching, AbortInsideTheLastMatchingItemEndsTheLoopNormally) {
  LoadedListing L({"a.txt", "b.txt", "c.dat"});
  L.Archive->Behaviour["b.txt"] = [&] { AbortThroughItemProgress(*L.Archive); };
  L.Archive->OnArchiveItemProgress = [](TObject*, TAbArchiveItem*, uint8_t, bool& Abort) { Abort = true; };
  L.Archive->ExtractMatching("*.txt");
  EXPECT_EQ(L.Archive->Extracted, (Names{"a.txt", "b.txt"}));
  EXPECT_EQ(L.Progress, (Percents{33, 66, 100, 100}));
  EXPECT_EQ(L.Archive->State(), stUnusable);
}

TEST(ExtractOne, WorksInsideTheBusyStateAndUsesTheGivenName) {
  LoadedListing L({"a", "b"});
  TAbArchiveState During = stUnusable;
  L.Archive->Behaviour["b"] = [&] { During = L.Archive->State(); };
  L.Archive->ExtractOne(1, "elsewhere\\b.out");
  EXPECT_EQ(During, stWorking);
  EXPECT_EQ(L.Archive->State(), stReady);
  EXPECT_EQ(L.Archive->CurrentItem(), L.Archive->ItemTable().Item(1));
  EXPECT_EQ(L.Archive->Extracted, Names{"elsewhere\\b.out"});
}

TEST(ExtractOne, AFailingConfirmHandlerPropagatesAndTheArchiveIsReadyAgain) {
  LoadedListing L({"a"});
  L.Archive->OnConfirmProcessItem = [](TObject*, TAbArchiveItem*, TAbProcessType, bool&) {
    throw std::runtime_error("handler");
  };
  EXPECT_THROW(L.Archive->ExtractOne(0, ""), std::runtime_error);
  EXPECT_EQ(L.Archive->State(), stReady);
  EXPECT_TRUE(L.Archive->Extracted.empty());
}

TEST(ExtractOne, WritesPendingChangesFirst) {
  LoadedListing L({"a", "b"});
  L.Archive->RenameItem(L.Archive->ItemTable().Item(0), "c");
  ASSERT_TRUE(L.Archive->HasChanges());
  L.Archive->ExtractOne(0, "");
  EXPECT_EQ(L.Archive->Writes, 1);
  EXPECT_FALSE(L.Archive->HasChanges());
  EXPECT_EQ(L.Archive->Extracted, Names{"c"});
}

}  // namespace
