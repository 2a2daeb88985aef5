// A write that fails before the new contents are in place leaves the old archive as
// it was: the file, and what the model says about it, so it still reads and writes.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <type_traits>

#include "platform/faults.h"
#include "support/exceptions.h"
#include "support/paths.h"
#include "tests/common/vector_stream.h"
#include "tests/save/save_support.h"

namespace {

using kvsave::kReadWrite;
using kvtest::TempDir;

// One way to make a write fail. Arrange runs on the loaded archive before the test takes its
// snapshot, so damage done there counts as the old state; Write then has to meet the failure and
// swallow it, so that the checks after it can run.
struct FailureCase {
  const char* What;
  uint16_t Mode;
  // Prepares the loaded archive for a write that must fail.
  std::function<void(TAbZipArchive&, const std::string& Source)> Arrange;
  std::function<void(TAbZipArchive&)> Write;  // expects the failure
  // Selects the state expected after the failure: stUnusable when true, as in the two abort cases,
  // otherwise stReady.
  bool Unusable;
};
// Found by GoogleTest through argument lookup; it prints the case name where the default would
// dump the bytes of the struct.
void PrintTo(const FailureCase& C, std::ostream* Os) {
  *Os << C.What;
}

// Sets InsertHandler as well as adding the item, so a case that needs its own handler must assign
// it after this call.
void AddStored(TAbZipArchive& Archive, const std::string& Source) {
  kvsave::AddNew(Archive, Source, "added.txt");
  Archive.InsertHandler = kvsave::StoreSource;
}

// Builds a Write step that passes only if an E is raised. An exception of another type leaves the
// lambda and fails the test. Code is compared only for classes derived from EAbException; the
// others pass 0, which is ignored, and the constexpr test keeps ErrorCode from being compiled for
// types that may lack it.
template <typename E>
std::function<void(TAbZipArchive&)> Raises(int32_t Code) {
  return [Code](TAbZipArchive& A) {
    try {
      A.WriteIfChanged();
      ADD_FAILURE() << "the write did not fail";
    } catch (const E& Error) {
      if constexpr (std::is_base_of_v<EAbException, E>) {
        EXPECT_EQ(Error.ErrorCode, Code);
      }
    }
  };
}

struct Placement {
  std::string Name;
  int64_t Position;
  int64_t Disk;
  bool operator==(const Placement&) const = default;
};

void PrintTo(const Placement& P, std::ostream* Os) {
  *Os << P.Name << "@" << P.Position << "/" << P.Disk;
}

// Flattens the positions the model holds into one comparable list, one element per item and two
// for the end record. A three-item archive gives five elements, so a lost or extra item shows up
// as well as a moved one.
std::vector<Placement> LayoutOf(TAbZipArchive& Archive) {
  std::vector<Placement> Result;
  for (int32_t I = 0; I < Archive.ItemCount(); ++I)
    Result.push_back({Archive.ItemAt(I)->StoredName(), Archive.ItemAt(I)->LocalHeaderPosition(),
                      Archive.ItemAt(I)->DiskStart()});
  const TAbZipDirectoryFileFooter& End = Archive.EndRecord();
  Result.push_back({"end record", End.DirectoryOffset(), End.StartDiskNumber()});
  // Reuses the two number fields for other values: Position holds the directory size and Disk the
  // total entry count.
  Result.push_back({"end record counts", End.DirectorySize(), End.TotalEntries()});
  return Result;
}

class SaveFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, LeavesTheOldArchiveIntact) {
  const FailureCase& C = GetParam();
  // Declared first and so destroyed last, after the archive and both folders.
  plat::faults::ScopedFaultPlan Faults;
  TempDir Dir;
  TempDir Temp;
  const std::string Path = kvsave::CopyFixture(Dir, "stored.zip");
  kvtest::WriteFile(Dir / "src.txt", "source\n");
  // Temporary files get a folder apart from the archive's, so anything found there at the end was
  // left by the write.
  kvsave::ScopedTempFolder InTemp(Temp.Path());
  TAbZipArchive Archive(Path, C.Mode);
  Archive.LoadItems();
  C.Arrange(Archive, Dir / "src.txt");
  auto* Foreign = dynamic_cast<kvtest::TVectorStream*>(Archive.ArchiveStream());
  // Taken after Arrange, which may have changed the file itself or replaced the stream. Foreign is
  // non-null only when the archive now writes to memory; the bytes to compare are then the
  // stream's, not those of the file at Path.
  const std::vector<uint8_t> Original = Foreign ? Foreign->Bytes() : kvtest::ReadFile(Path);
  const std::vector<Placement> Layout = LayoutOf(Archive);

  C.Write(Archive);

  EXPECT_EQ(Archive.State(), C.Unusable ? stUnusable : stReady);
  // The failed write must not count as a save: the changes are still pending.
  EXPECT_TRUE(Archive.HasChanges());
  EXPECT_EQ(Foreign ? Foreign->Bytes() : kvtest::ReadFile(Path), Original);
  // Unchanged bytes and unchanged positions: the model still describes the file.
  EXPECT_EQ(LayoutOf(Archive), Layout);
  EXPECT_EQ(kvsave::FilesIn(Temp.Path()), std::vector<std::string>{}) << "temporary file left behind";
}

// The last argument turns What into the end of the test name, so each What must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    testing::Values(FailureCase{"SpannedSet", kReadWrite,
                                [](TAbZipArchive& A, const std::string& S) {
                                  AddStored(A, S);
                                  A.SetIsSpannedSet(true);
                                },
                                Raises<EAbZipSpanOverwrite>(15), false},
                    FailureCase{"AbortInProgress", kReadWrite,
                                [](TAbZipArchive& A, const std::string& S) {
                                  AddStored(A, S);
                                  A.OnArchiveProgress = [](TObject*, uint8_t P, bool& Abort) {
                                    // Reports below 30 let the write go on, so the abort comes
                                    // from a progress report at 30 or later and not from the first
                                    // call at 0.
                                    Abort = P >= 30;
                                  };
                                },
                                Raises<EAbUserAbort>(9), true},
                    FailureCase{"AbortInHandler", kReadWrite,
                                [](TAbZipArchive& A, const std::string& S) {
                                  AddStored(A, S);
                                  // Replaces the handler that AddStored has just set, so the abort
                                  // is raised from inside the callback that should supply the
                                  // item's data.
                                  A.InsertHandler = [](TObject*, TAbZipItem*, TStream&) {
                                    throw EAbUserAbort();
                                  };
                                },
                                Raises<EAbUserAbort>(9), true},
                    FailureCase{"StreamThatCannotBeCut", kReadWrite,
                                [](TAbZipArchive& A, const std::string&) {
                                  TStream& File = *A.ArchiveStream();
                                  std::vector<uint8_t> Bytes(static_cast<size_t>(File.Size()));
                                  // The whole archive is copied out before the stream is replaced,
                                  // because File refers to the old stream and must not be used
                                  // after the assignment. The rewind is needed since loading may
                                  // have left the position anywhere.
                                  File.SetPosition(0);
                                  File.ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
                                  A.ArchiveStreamRef() = std::make_unique<kvtest::TVectorStream>(Bytes);
                                  A.ItemAt(0)->SetPendingAction(paRemove);  // the output gets shorter
                                  A.SetHasChanges(true);
                                },
                                Raises<EAbBadStream>(21), false},
                    FailureCase{"ReadOnlyFile", fmOpenRead | fmShareDenyNone,
                                [](TAbZipArchive& A, const std::string& S) { AddStored(A, S); },
                                Raises<EWriteError>(0), false},
                    // The new archive is written in full, then the disk fills: there is
                    // room for the temporary file but not for the archive to grow by
                    // 10,000 bytes over its old ones.
                    FailureCase{"DiskFullWhileGrowingInPlace", kReadWrite,
                                [](TAbZipArchive& A, const std::string& S) {
                                  const std::string Big = DirectoryPart(S) + "big.txt";
                                  kvtest::WriteFile(Big, std::string(10000, 'b'));
                                  AddStored(A, Big);
                                  // Works for any fixture size N: the temporary file takes N plus
                                  // 10,000 plus some header bytes, leaving less than 5,000 of the
                                  // budget, too little for 10,000 bytes of growth. Set last, so
                                  // writing big.txt cannot use any of it up.
                                  plat::faults::SetWriteBudget(A.ArchiveStream()->Size() + 15000);
                                },
                                Raises<EWriteError>(0), false},
                    FailureCase{"BadOldLocalHeader", kReadWrite,
                                [](TAbZipArchive& A, const std::string&) {
                                  TStream& File = *A.ArchiveStream();
                                  File.SetPosition(A.ItemAt(1)->LocalHeaderPosition());
                                  // Spoils the first byte of the second item's local header
                                  // signature, "PK", after loading, so the model still holds good
                                  // positions and the fault is met only when the write reads the
                                  // old header. No item is changed, hence the explicit
                                  // SetHasChanges that makes WriteIfChanged do any work.
                                  File.WriteBuffer("XK", 2);
                                  A.SetHasChanges(true);
                                },
                                Raises<EAbZipInvalid>(28), false}),
    [](const testing::TestParamInfo<FailureCase>& I) { return std::string(I.param.What); });

// Looks at the item where the parameterised test looks at the archive. The source file is never
// created, which does not matter because the handler throws without reading it.
TEST(SaveFailure, AStoredItemThatAbortsIsMarkedFailed) {
  TempDir Dir;
  const std::string Path = kvsave::CopyFixture(Dir, "stored.zip");
  TAbZipArchive Archive(Path, kReadWrite);
  Archive.LoadItems();
  AddStored(Archive, Dir / "missing-anyway.txt");
  Archive.InsertHandler = [](TObject*, TAbZipItem*, TStream&) { throw EAbUserAbort(); };
  EXPECT_THROW(Archive.WriteIfChanged(), EAbUserAbort);
  // The added item is the last in the table, so count minus one finds it.
  EXPECT_EQ(Archive.ItemTable().Item(Archive.ItemCount() - 1)->PendingAction(), paStoreFailed);
  // Unusable now: nothing more is written.
  Archive.WriteIfChanged();
  EXPECT_EQ(Archive.State(), stUnusable);
}

}  // namespace
