#include "component/zip_browser.h"

#include "platform/files.h"
#include "platform/streams.h"

TAbCustomZipBrowser::TAbCustomZipBrowser(TComponent* AOwner) : TAbBaseComponent(AOwner) {}

TAbCustomZipBrowser::~TAbCustomZipBrowser() = default;

void TAbCustomZipBrowser::SetBaseDirectory(const std::string& Value) {
  if (FArchive) {
    FArchive->SetBaseDirectory(Value);
    FBaseDirectory = FArchive->BaseDirectory();
  } else {
    FBaseDirectory = Value;
  }
}

void TAbCustomZipBrowser::SetEntryThreads(int Value) {
  FEntryThreads = Value < 1 ? 1 : Value;
  if (FArchive) FArchive->SetEntryThreads(FEntryThreads);
}

void TAbCustomZipBrowser::SetOnRequestLastDisk(TAbRequestDiskEvent Value) {
  FOnRequestLastDisk = std::move(Value);
  if (FArchive) FArchive->OnRequestLastDisk = FOnRequestLastDisk;
}

void TAbCustomZipBrowser::SetOnRequestNthDisk(TAbRequestNthDiskEvent Value) {
  FOnRequestNthDisk = std::move(Value);
  if (FArchive) FArchive->OnRequestNthDisk = FOnRequestNthDisk;
}

void TAbCustomZipBrowser::ForwardItemProgress(TObject*, TAbArchiveItem* Item, uint8_t Progress, bool& Abort) {
  RaiseEventWithDefault(OnArchiveItemProgress, Abort, false, static_cast<TObject*>(this), Item, Progress);
}

void TAbCustomZipBrowser::ForwardProgress(TObject*, uint8_t Progress, bool& Abort) {
  RaiseEventWithDefault(OnArchiveProgress, Abort, false, static_cast<TObject*>(this), Progress);
}

void TAbCustomZipBrowser::NotifyChange() {
  RaiseEvent(OnChange, static_cast<TObject*>(this));
}

void TAbCustomZipBrowser::ForwardConfirmProcessItem(TObject*, TAbArchiveItem* Item,
                                                    TAbProcessType ProcessType, bool& Confirm) {
  RaiseEventWithDefault(OnConfirmProcessItem, Confirm, true, static_cast<TObject*>(this), Item, ProcessType);
}

void TAbCustomZipBrowser::ForwardLoad(TObject*) {
  RaiseEvent(OnLoad, static_cast<TObject*>(this));
}

void TAbCustomZipBrowser::ForwardItemFailure(TObject*, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                             TAbErrorClass ErrorClass, int32_t ErrorCode) {
  RaiseEvent(OnProcessItemFailure, static_cast<TObject*>(this), Item, ProcessType, ErrorClass, ErrorCode);
}

void TAbCustomZipBrowser::BindArchive() {
  TAbZipArchive& a = *FArchive;
  a.OnArchiveProgress = [this](TObject* S, uint8_t P, bool& A) { ForwardProgress(S, P, A); };
  a.OnArchiveItemProgress = [this](TObject* S, TAbArchiveItem* I, uint8_t P, bool& A) {
    ForwardItemProgress(S, I, P, A);
  };
  a.OnConfirmProcessItem = [this](TObject* S, TAbArchiveItem* I, TAbProcessType T, bool& C) {
    ForwardConfirmProcessItem(S, I, T, C);
  };
  a.OnLoad = [this](TObject* S) { ForwardLoad(S); };
  a.OnProcessItemFailure = [this](TObject* S, TAbArchiveItem* I, TAbProcessType T, TAbErrorClass C,
                                  int32_t E) { ForwardItemFailure(S, I, T, C, E); };
  a.OnRequestLastDisk = FOnRequestLastDisk;
  a.OnRequestNthDisk = FOnRequestNthDisk;
  // Through the setter, so that the component keeps the value the archive checked.
  SetBaseDirectory(FBaseDirectory);
}

void TAbCustomZipBrowser::SetFileName(const std::string& Value) {
  ReplaceArchive(Value, true);
}

void TAbCustomZipBrowser::Loaded() {
  TAbBaseComponent::Loaded();
  NotifyChange();
}

void TAbCustomZipBrowser::ReplaceArchive(const std::string& Value, bool CreateMissing) {
  FFileName = Value;
  if (Designing()) return;
  if (FArchive) {
    // An unzipper never has changes to write; whatever this fails with must not keep
    // the next file from opening.
    try {
      FArchive->WriteIfChanged();
    } catch (...) {
    }
    if (FArchiveCalls > 0 || FArchive->State() == stWorking) {
      FArchive->SetState(stUnusable);
      FRetired.push_back(std::move(FArchive));
    }
    FArchive.reset();
  }
  if (!Value.empty()) {
    if (plat::FileExists(Value)) {
      FArchive = std::make_unique<TAbZipArchive>(Value, fmShareDenyNone | fmOpenRead);
      FArchive->SetRecoverEntries(FRecoverEntries);
      FArchive->SetEntryThreads(FEntryThreads);
      BindArchive();
      TArchiveCall Call(*this);
      FArchive->LoadItems();
    } else if (CreateMissing) {
      FArchive = std::make_unique<TAbZipArchive>(Value, fmCreate);
      BindArchive();
    }
  }
  NotifyChange();
}
