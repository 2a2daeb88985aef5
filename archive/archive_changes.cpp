// Pending changes: renaming, stored names, and writing the archive when it changed.

#include <algorithm>

#include "archive/archive.h"
#include "support/exceptions.h"
#include "support/folders.h"
#include "support/paths.h"

namespace {

// Stored names compare equal when they differ only in the case of ASCII letters.
bool SameStoredName(const std::string& A, const std::string& B) {
  // Only a to z are shifted, so 'b' (98) becomes 98 - 97 + 65 = 66, 'B'; bytes above 127 must be
  // equal as they are.
  auto Fold = [](unsigned char C) { return (C >= 'a' && C <= 'z') ? C - 'a' + 'A' : C; };
  // The sizes are compared first because this form of std::equal reads as many characters from B
  // as A has.
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [&](char X, char Y) { return Fold(X) == Fold(Y); });
}

}  // namespace

void TAbArchive::WriteIfChanged() {
  if (FState == stUnusable || !FHasChanges) return;
  TWorkScope Work(*this);
  bool Confirm = true;
  ConfirmWrite(Confirm);
  // A refusal keeps FHasChanges set, so the next call asks again.
  if (!Confirm) return;
  WriteArchive();
  // Cleared only once WriteArchive returns; if it throws, the changes still count as pending.
  FHasChanges = false;
  ReportWritten();
}

void TAbArchive::WriteBefore(TAbArchiveItem* Item) {
  // An item holds a single pending action, so an earlier one is offered for writing before
  // RenameItem replaces it or ExtractOne reads the item.
  if (Item->PendingAction() != paUnchanged) WriteIfChanged();
}

void TAbArchive::RenameItem(TAbArchiveItem* Item, const std::string& NewName) {
  EnsureUsable();
  // Names are compared in their stored form, since different inputs can end up equal: with
  // snoDropPath, "a\x.txt" and "b\x.txt" both become "x.txt".
  const std::string Stored = MakeStoredName(NewName);
  for (int32_t I = 0; I < ItemCount(); ++I) {
    TAbArchiveItem* Other = FItemTable->Item(I);
    if (Other->PendingAction() != paRemove && SameStoredName(Stored, Other->StoredName())) {
      ReportItemFailure(Item, ptRename, ecEngine, 7);
      return;
    }
  }
  WriteBefore(Item);
  TWorkScope Work(*this);
  bool Confirm = true;
  ConfirmProcessItem(Item, ptRename, Confirm);
  if (!Confirm) return;
  Item->SetStoredName(MakeStoredName(NewName));
  Item->SetPendingAction(paRename);
  FHasChanges = true;
  if (FSaveAfterChange) WriteIfChanged();
}

std::string TAbArchive::MakeStoredName(const std::string& Name) {
  std::string Result = Name;
  if (FUseShortPaths) {
    std::string Short;
    ResolveShortPath(Result, Short);
    Result = Short;
  }
  if (FStoreNameOptions.Contains(snoDropDrive)) StripDrive(Result);
  // Tested after the drive is stripped, which can bring a backslash to the front; "\docs\a.txt"
  // becomes "docs\a.txt".
  if (!Result.empty() && Result.front() == '\\') Result.erase(0, 1);
  if (FStoreNameOptions.Contains(snoDropPath)) Result = NamePart(Result);
  if (FStoreNameOptions.Contains(snoDropParentRefs)) StripParentPrefixes(Result);
  return Result;
}
