/*
 * Sets up and tears down the state that archive operations share, brackets work with a lock and a
 * state value, and passes events to handlers that may be unset. The constructor opens the stream
 * first, and the archive becomes ready only when InitArchive has made the item list and the lock.
 * TWorkScope calls BeginWork and EndWork around an operation, and the progress and confirm methods
 * set a default answer before a handler can change it.
 */
#include "archive/archive.h"

#include "platform/files.h"
#include "support/exceptions.h"
#include "support/folders.h"
#include "support/paths.h"

TAbArchive::TAbArchive(const std::string& FileName, uint16_t Mode) {
  FState = stUnusable;
  FArchiveStream = std::make_unique<TFileStream>(FileName, Mode);
  FStreamOwned = true;
  FArchiveName = FileName;
  // The sink captures this archive's address, so a copy of it must not be called after the archive
  // is destroyed.
  ItemProgressSink = [this](uint8_t Progress, bool& Abort) { ReportCurrentItemProgress(Progress, Abort); };
  FOpenMode = Mode;
  SetBaseDirectory(DirectoryPart(plat::ProgramFilePath()));
  InitArchive();
}

TAbArchive::~TAbArchive() {
  if (FItemTable) {
    // The list holds plain pointers and Clear only forgets them, so the items have to be deleted
    // first.
    for (int32_t I = FItemTable->Count() - 1; I >= 0; --I) delete FItemTable->Item(I);
    FItemTable->Clear();
    FItemTable.reset();
  }
  FGuard.reset();
  // A stream the archive does not own belongs to someone else.
  if (!FStreamOwned) (void)FArchiveStream.release();
}

void TAbArchive::InitArchive() {
  FHasChanges = false;
  FSaveAfterChange = false;
  FItemTable = std::make_unique<TAbArchiveList>();
  FGuard = std::make_unique<TAbPadLock>();
  FStoreNameOptions = {};
  FExtractOptions = {};
  FState = stReady;
}

void TAbArchive::SetBaseDirectory(const std::string& Value) {
  std::string Dir = Value;
  // One trailing backslash is dropped: "C:\Data\" is kept as "C:\Data".
  if (!Dir.empty() && Dir.back() == '\\') Dir.pop_back();
  if (!Dir.empty() && !DirectoryPathExists(Dir)) throw EAbNoSuchDirectory();
  FBaseDirectory = Dir;
}

int32_t TAbArchive::ItemCount() const {
  return FItemTable ? FItemTable->Count() : 0;
}

void TAbArchive::EnsureUsable() {
  if (FState == stUnusable) throw EAbNoArchive();
}

void TAbArchive::AbortUnusable() {
  FState = stUnusable;
  throw EAbUserAbort();
}

void TAbArchive::BeginWork() {
  FGuard->SetLocked(true);
  FState = stWorking;
}

void TAbArchive::EndWork() {
  // When AbortUnusable throws inside a TWorkScope, unwinding comes through here, and the test
  // keeps stUnusable from turning back into stReady.
  if (FState == stWorking) FState = stReady;
  FGuard->SetLocked(false);
}

void TAbArchive::LoadItems() {
  TWorkScope Work(*this);
  try {
    ReadDirectory();
    // Set before ReportLoaded, so an OnLoad handler sees a ready archive although the scope still
    // holds the lock.
    FState = stReady;
  } catch (...) {
    ReportLoaded();
    throw;
  }
  ReportLoaded();
}

void TAbArchive::ReportItemFailure(TAbArchiveItem* Item, TAbProcessType ProcessType, TAbErrorClass ErrorClass,
                                   int32_t ErrorCode) {
  RaiseEvent(OnProcessItemFailure, this, Item, ProcessType, ErrorClass, ErrorCode);
}

void TAbArchive::ReportProgress(uint8_t Progress, bool& Abort) {
  RaiseEventWithDefault(OnArchiveProgress, Abort, false, this, Progress);
}

void TAbArchive::ReportItemProgress(TAbArchiveItem* Item, uint8_t Progress, bool& Abort) {
  RaiseEventWithDefault(OnArchiveItemProgress, Abort, false, this, Item, Progress);
}

void TAbArchive::ConfirmProcessItem(TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm) {
  RaiseEventWithDefault(OnConfirmProcessItem, Confirm, true, this, Item, ProcessType);
}

void TAbArchive::ConfirmWrite(bool& Confirm) {
  RaiseEventWithDefault(OnConfirmWrite, Confirm, true, this);
}

void TAbArchive::ReportLoaded() {
  RaiseEvent(OnLoad, this);
}

void TAbArchive::ReportCurrentItemProgress(uint8_t Progress, bool& Abort) {
  // Cleared here too, so an override of ReportItemProgress that leaves Abort alone cannot pass on
  // an old value.
  Abort = false;
  ReportItemProgress(FCurrentItem, Progress, Abort);
}

void TAbArchive::ReportWritten() {
  RaiseEvent(OnWritten, this);
}
