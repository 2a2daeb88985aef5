#pragma once
// The unzipper with kunzip's own extraction handler around the component's: it does
// to each item what the mode asks (a file, a test, standard output), notes the
// outcome, and counts the bytes done for the progress bar.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "component/unzipper.h"

namespace kunzip {

class ProgressBar;
struct Options;

class TKunzipUnZipper : public TAbUnZipper {
 public:
  TKunzipUnZipper(const Options& O, ProgressBar& Bar);

  // The exit status the entries call for; a wrong password counts as one only when no
  // entry went well, as in UnZip.
  int Status() const;
  int Failures() const { return FFailures; }
  // Failures but for wrong passwords, which UnZip counts apart; entries that went well.
  int Errors() const { return FFailures - FPasswordFailures; }
  int PasswordFailures() const { return FPasswordFailures; }
  int Succeeded() const { return FSucceeded; }
  // The archive file's length, which no entry's local header may start at or past (0:
  // not known, as for a spanned set).
  void SetArchiveSize(int64_t Size) { FArchiveSize = Size; }

  // Entries may be handled on worker threads (unzip/parallel_extraction.h): what an entry's
  // handling keeps is per thread, the counts are atomic, and it speaks through Say.

  // The overwrite question was answered no: the entry is passed by, not reported.
  void Declined() { tDeclined = true; }
  // An existing file kept because there was no terminal to ask: a warning, as in UnZip.
  void KeptUnasked();
  // The overwrite question was answered with another name, the path written instead.
  void Renamed(const std::string& Path) {
    if (tRenamed) *tRenamed = Path;
  }

  // The progress bar shows the share of TotalBytes done: the compressed bytes of the
  // entries to be handled.
  void SetTotalBytes(uint64_t TotalBytes) { FTotalBytes = TotalBytes; }
  void StartEntry(TAbArchiveItem& Item);
  void EntryProgress(TAbArchiveItem& Item, uint8_t Percent);
  // In a parallel extraction the bar moves only as entries' messages come out, in order:
  // ShowDone after each chosen one, with the bytes it counts for.
  void SetParallel(bool Value) { FParallel = Value; }
  void ShowDone(TAbArchiveItem& Item, uint64_t Bytes);

  // Makes a folder entry's folder through the component, which gives it its time and
  // mode at FinishFolders.
  // UnZip's closing lines for the symbolic links made: "finishing deferred symbolic links:".
  void FinishLinks();

  void MakeFolder(TAbZipItem& Item, const std::string& Name) { ExtractToFile(Archive(), &Item, Name); }

 protected:
  void BindArchive() override;

 private:
  void Handle(TAbZipArchive& A, TAbZipItem& Item, const std::string& NewName);
  void Process(TAbZipArchive& A, TAbZipItem& Item, const std::string& NewName);
  void Report(const TAbZipArchive& A, const TAbZipItem& Item, const std::string& NewName);
  void Fail(TAbZipArchive& A, TAbZipItem& Item, const std::exception& E);
  void RaiseStatus(int Status);
  int EntryNumber(const TAbZipItem& Item);
  // UnZip's note after an extracted entry's name under -a: whether it is marked text.
  const char* TextMark(const TAbZipItem& Item) const;
  uint8_t ArchivePercent(uint64_t Done) const;
  void ClearBar();

  const Options& FOptions;
  ProgressBar& FBar;
  std::atomic<int> FStatus = 0;
  std::atomic<int> FFailures = 0;
  std::atomic<int> FPasswordFailures = 0;
  std::atomic<int> FSucceeded = 0;
  std::atomic<bool> FOverlaps = false;
  static thread_local bool tDeclined;
  // Points at a string in Handle's frame: code built for MinGW keeps no thread_local
  // with a destructor, since there a thread's TLS is freed before such destructors run.
  static thread_local std::string* tRenamed;
  int64_t FArchiveSize = 0;
  uint64_t FTotalBytes = 0;
  std::atomic<uint64_t> FDoneBytes = 0;
  static thread_local uint64_t tEntryBytes;
  bool FParallel = false;
  // The links made, by where their entries start, each with its line for FinishLinks.
  std::mutex FLinksLock;
  std::vector<std::pair<int64_t, std::string>> FLinks;
  uint64_t FShownBytes = 0;  // by the thread that prints, one at a time
};

}  // namespace kunzip
