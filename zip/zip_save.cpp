// Writing a zip archive anew with its pending changes: unchanged and renamed
// entries are copied from the old archive, new data comes from InsertHandler,
// removed entries are left out, and a new central directory and end record follow.

#include <algorithm>
#include <vector>

#include "support/exceptions.h"
#include "support/percent.h"
#include "support/vmstream.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"
#include "zip/zip_save_output.h"

namespace {

// Data of a new entry goes to the output in pieces of this size, so that a disk
// change repeats at most one piece.
constexpr int32_t kCopyPiece = 32768;

// What a write changes in the model before the new contents are in place, so that
// a failure outside spanning mode leaves the model describing the old file, which
// is still there.
class TLayoutSnapshot {
 public:
  explicit TLayoutSnapshot(TAbZipArchive& Archive) : FArchive(Archive) {
    for (int32_t I = 0; I < Archive.ItemCount(); ++I)
      FItems.push_back({Archive.ItemAt(I)->LocalHeaderPosition(), Archive.ItemAt(I)->DiskStart()});
    const TAbZipDirectoryFileFooter& End = Archive.EndRecord();
    FEnd = {End.DiskNumber(),   End.StartDiskNumber(), End.EntriesOnDisk(),
            End.TotalEntries(), End.DirectorySize(),   End.DirectoryOffset()};
  }

  void Restore() {
    for (int32_t I = 0; I < FArchive.ItemCount(); ++I) {
      FArchive.ItemAt(I)->SetLocalHeaderPosition(FItems[static_cast<size_t>(I)].Position);
      FArchive.ItemAt(I)->SetDiskStart(FItems[static_cast<size_t>(I)].Disk);
    }
    TAbZipDirectoryFileFooter& End = FArchive.EndRecord();
    End.SetDiskNumber(FEnd.DiskNumber);
    End.SetStartDiskNumber(FEnd.StartDisk);
    End.SetEntriesOnDisk(FEnd.EntriesOnDisk);
    End.SetTotalEntries(FEnd.TotalEntries);
    End.SetDirectorySize(FEnd.Size);
    End.SetDirectoryOffset(FEnd.Offset);
  }

 private:
  struct ItemLayout {
    int64_t Position;
    uint16_t Disk;
  };
  struct EndLayout {
    uint16_t DiskNumber, StartDisk;
    int64_t EntriesOnDisk, TotalEntries, Size, Offset;
  };
  TAbZipArchive& FArchive;
  std::vector<ItemLayout> FItems;
  EndLayout FEnd{};
};

class TZipWriter {
 public:
  TZipWriter(TAbZipArchive& Archive, TAbZipSaveOutput& Output) : FArchive(Archive), FOut(Output) {}

  void CopyExeStub();
  void WriteEntries();
  void WriteDirectory();
  void SettlePendingActions();

 private:
  void CopyEntry(TAbZipItem& Item);
  // False when the item failed and was reported.
  bool StoreEntry(int32_t Index, TAbZipItem& Item);
  TStream& Out() { return *FOut.Stream(); }
  void Report(uint8_t Progress);

  TAbZipArchive& FArchive;
  TAbZipSaveOutput& FOut;
};

void TZipWriter::Report(uint8_t Progress) {
  bool Abort = false;
  FArchive.ReportProgress(Progress, Abort);
  if (Abort) FArchive.AbortUnusable();
}

void TZipWriter::CopyExeStub() {
  if (!FArchive.HasExeStub()) return;
  // CopyFrom would take a count of 0 to mean the whole stream.
  if (FArchive.ExeStubLength() <= 0) return;
  TStream& Old = *FArchive.ArchiveStream();
  Old.SetPosition(0);
  Out().CopyFrom(Old, FArchive.ExeStubLength());
}

void TZipWriter::CopyEntry(TAbZipItem& Item) {
  if (Item.PendingAction() == paUnchanged) Item.SetDiskStart(FArchive.CurrentDisk());
  const int64_t Position = Out().Position();
  Item.WriteLocalHeader(Out());
  TStream& Old = *FArchive.ArchiveStream();
  Old.SetPosition(Item.LocalHeaderPosition());
  // Passing over the old header leaves the stream at the entry's data, wherever the
  // old header's own name and extra field lengths put it.
  TAbZipLocalFileHeader OldHeader;
  OldHeader.ReadFromStream(Old);
  Item.SetLocalHeaderPosition(Position);
  if (Item.CompressedSize() > 0) Out().CopyFrom(Old, Item.CompressedSize());
}

bool TZipWriter::StoreEntry(int32_t Index, TAbZipItem& Item) {
  const int64_t Position = Out().Position();
  const uint16_t Disk = FArchive.CurrentDisk();
  Item.SetLocalHeaderPosition(Position);
  TAbVirtualMemoryStream Data;
  try {
    FArchive.InsertAtIndex(Index, Data);
    Item.SetDiskStart(FArchive.CurrentDisk());
    FOut.Guarded([&] { Item.WriteLocalHeader(Out()); },
                 [&] {
                   Item.SetLocalHeaderPosition(0);
                   Item.SetDiskStart(FArchive.CurrentDisk());
                 });
    const int64_t Size = Item.CompressedSize();
    for (int64_t Left = Size; Left > 0;) {
      const int64_t Piece = std::min<int64_t>(Left, kCopyPiece);
      FOut.Guarded([&] {
        Data.SetPosition(Size - Left);
        Out().CopyFrom(Data, Piece);
      });
      Left -= Piece;
    }
    return true;
  } catch (const EAbUserAbort&) {
    FArchive.SetState(stUnusable);
    Item.SetPendingAction(paStoreFailed);
    throw;
  } catch (const std::exception& E) {
    // Without a stream (a disk change failed half-way) there is nowhere to go on.
    if (FOut.Stream() == nullptr) throw;
    TAbErrorClass ErrorClass = ecOther;
    int32_t ErrorCode = 0;
    ClassifyException(E, ErrorClass, ErrorCode);
    // The next entry goes where this one began; once the item has moved on to
    // another disk its start is out of reach, and its bytes there stay unused.
    if (FArchive.CurrentDisk() == Disk) Out().SetPosition(Position);
    FArchive.ReportItemFailure(&Item, Item.PendingAction() == paStoreNew ? ptStoreNew : ptStoreUpdate,
                               ErrorClass, ErrorCode);
    Item.SetPendingAction(paStoreFailed);
    return false;
  }
}

void TZipWriter::WriteEntries() {
  const int32_t Count = FArchive.ItemCount();
  for (int32_t I = 0; I < Count; ++I) {
    TAbZipItem& Item = *FArchive.ItemAt(I);
    FArchive.SetCurrentItem(&Item);
    bool Written = false;
    switch (Item.PendingAction()) {
      case paUnchanged:
      case paRename:
        CopyEntry(Item);
        Written = true;
        break;
      case paStoreNew:
      case paStoreUpdate:
        Written = StoreEntry(I, Item);
        break;
      case paRemove:
      case paStoreFailed:
        break;
    }
    // Whatever the method: an entry whose flag says a descriptor follows and that has
    // none (stored entries that zip wrote to a pipe) is refused by other readers.
    if (Written && (Item.BitFlag() & Ab_ZipFlagDataDescriptor) != 0)
      FOut.Guarded([&] { Item.WriteDataDescriptor(Out()); });
    Report(ComputePercent(int64_t{I + 1} * 9, int64_t{Count} * 10));
  }
}

void TZipWriter::WriteDirectory() {
  TAbZipDirectoryFileFooter& End = FArchive.EndRecord();
  End.SetStartDiskNumber(FArchive.CurrentDisk());
  End.SetDirectoryOffset(Out().Position());
  End.SetEntriesOnDisk(0);
  End.SetTotalEntries(0);
  int64_t DirectorySize = 0;
  // The count "on this disk" is that of the disk the end record lies on (zip
  // application note 4.4.20): a disk change inside the directory starts it again.
  bool First = true;
  const int32_t Count = FArchive.ItemCount();
  for (int32_t I = 0; I < Count; ++I) {
    TAbZipItem& Item = *FArchive.ItemAt(I);
    if (Item.PendingAction() != paStoreFailed && Item.PendingAction() != paRemove) {
      End.SetTotalEntries(End.TotalEntries() + 1);
      End.SetEntriesOnDisk(End.EntriesOnDisk() + 1);
      int64_t Start = 0;
      FOut.Guarded(
          [&] {
            Start = Out().Position();
            Item.WriteDirectoryRecord(Out());
          },
          [&] {
            // Before the first record the directory has not begun: all of it moves.
            if (First) {
              End.SetStartDiskNumber(FArchive.CurrentDisk());
              End.SetDirectoryOffset(Out().Position());
            }
            End.SetEntriesOnDisk(1);
          });
      DirectorySize += Out().Position() - Start;
      First = false;
    }
    Report(static_cast<uint8_t>(90 + ComputePercent(int64_t{I + 1} * 5, int64_t{Count} * 100)));
  }
  End.SetDirectorySize(DirectorySize);
  End.SetDiskNumber(FArchive.CurrentDisk());
  FOut.Guarded([&] { End.WriteToStream(Out()); },
               [&] {
                 End.SetDiskNumber(FArchive.CurrentDisk());
                 End.SetEntriesOnDisk(0);  // no record is on the end record's new disk
               });
}

void TZipWriter::SettlePendingActions() {
  for (int32_t I = FArchive.ItemCount() - 1; I >= 0; --I) {
    TAbArchiveItem* Item = FArchive.ItemTable().Item(I);
    if (Item->PendingAction() == paRemove) {
      if (FArchive.CurrentItem() == Item) FArchive.SetCurrentItem(nullptr);
      FArchive.ItemTable().Delete(I);
    } else if (Item->PendingAction() != paStoreFailed)
      Item->SetPendingAction(paUnchanged);
  }
}

}  // namespace

void TAbZipArchive::WriteArchive() {
  if (ItemCount() == 0) return;
  if (IsSpannedSet()) throw EAbZipSpanOverwrite();
  // The end record counts entries in 16 bits: refused before a byte is written.
  int64_t kept = 0;
  for (int32_t I = 0; I < ItemCount(); ++I) kept += ItemAt(I)->PendingAction() != paRemove;
  if (kept > 0xFFFF) throw EAbZipTooLarge("the number of entries");
  FItemStartsValid = false;  // the items move
  TLayoutSnapshot Layout(*this);
  TAbZipSaveOutput Output(*this);
  TZipWriter Writer(*this, Output);
  try {
    Writer.CopyExeStub();
    Writer.WriteEntries();
    Writer.WriteDirectory();
    if (!Output.Spanning()) Output.ReplaceArchiveContents();
  } catch (...) {
    // Outside spanning mode the old file is still there (a stream that cannot be
    // cut, or cannot be written, fails before its first byte changes): the model
    // must go on describing it.
    if (!Output.Spanning()) Layout.Restore();
    throw;
  }
  Writer.SettlePendingActions();
  bool Abort = false;
  ReportProgress(100, Abort);
}

void TAbZipArchive::InsertAtIndex(int32_t Index, TStream& OutStream) {
  if (!InsertHandler) throw EAbZipNoInsertion();
  InsertHandler(this, ItemAt(Index), OutStream);
}
