#include "component/unzipper.h"

#include "support/exceptions.h"
#include "unzip/extract_item.h"

namespace {

void ApplyFolderStamps(TAbFolderStamps& Stamps, TAbZipArchive& Archive,
                       const TAbRestoreSettings& Restore) noexcept {
  try {
    Stamps.Apply(Archive, Restore);
  } catch (...) {
    // Times and modes are a run's last touch; their failure loses no data.
    Stamps.Clear();
  }
}

}  // namespace

TAbCustomUnZipper::TAbCustomUnZipper(TComponent* AOwner)
    : TAbCustomZipBrowser(AOwner), FExtractOptions{eoCreateDirs} {}

void TAbCustomUnZipper::ExtractMatching(const std::string& FileMask) {
  if (!FArchive) throw EAbNoArchive();
  TArchiveCall Call(*this);
  // A handler may replace the archive meanwhile; the old one lives on, retired.
  TAbZipArchive& archive = *FArchive;
  struct TStampsAtEnd {
    TAbFolderStamps& Stamps;
    TAbZipArchive& Archive;
    const TAbRestoreSettings& Restore;
    ~TStampsAtEnd() { ApplyFolderStamps(Stamps, Archive, Restore); }
  } stamps{FFolderStamps, archive, FRestoreSettings};
  archive.ExtractMatching(FileMask);
}

void TAbCustomUnZipper::FinishFolders() {
  if (FArchive) ApplyFolderStamps(FFolderStamps, *FArchive, FRestoreSettings);
}

void TAbCustomUnZipper::SetExtractOptions(TAbExtractOptions Value) {
  FExtractOptions = Value;
  if (FArchive) FArchive->SetExtractOptions(Value);
}

void TAbCustomUnZipper::SetPassword(const std::string& Value) {
  FPassword = Value;
  if (FArchive) FArchive->SetPassword(Value);
}

void TAbCustomUnZipper::SetPasswordRetries(uint8_t Value) {
  FPasswordRetries = Value;
  if (FArchive) FArchive->SetPasswordRetries(Value);
}

void TAbCustomUnZipper::SetEntryThreads(int Value) {
  FEntryThreads = Value < 1 ? 1 : Value;
  if (FArchive) FArchive->SetEntryThreads(FEntryThreads);
}

void TAbCustomUnZipper::SetFileName(const std::string& Value) {
  ReplaceArchive(Value, false);
}

void TAbCustomUnZipper::BindArchive() {
  TAbCustomZipBrowser::BindArchive();
  FFolderStamps.Clear();
  TAbZipArchive& a = *FArchive;
  a.SetExtractOptions(FExtractOptions);
  a.ExtractHandler = [this](TObject* S, TAbZipItem* I, const std::string& N) { ExtractToFile(S, I, N); };
  a.OnConfirmOverwrite = [this](std::string& N, bool& C) { ForwardConfirmOverwrite(N, C); };
  a.PasswordRequest = [this](TObject* S, std::string& P) { ForwardNeedPassword(S, P); };
  a.SetPassword(FPassword);
  a.SetPasswordRetries(FPasswordRetries);
  a.SetEntryThreads(FEntryThreads);
}

void TAbCustomUnZipper::ForwardConfirmOverwrite(std::string& Name, bool& Confirm) {
  RaiseEventWithDefault(OnConfirmOverwrite, Confirm, true, Name);
}

void TAbCustomUnZipper::ForwardNeedPassword(TObject*, std::string& NewPassword) {
  if (!OnNeedPassword) return;
  OnNeedPassword(this, NewPassword);
  SetPassword(NewPassword);
}

void TAbCustomUnZipper::ExtractToFile(TObject* Sender, TAbZipItem* Item, const std::string& NewName) {
  ExtractItemToFile(*static_cast<TAbZipArchive*>(Sender), *Item, NewName, &FFolderStamps, FRestoreSettings);
}
