#pragma once
// Extraction of one loaded archive's entries on several threads, each with a reader
// of its own (TAbZipArchive::NewReader: its own open of the file, the directory
// shared), while everything a caller sees comes as one thread would give it: the
// confirmations in archive order, and the entries' failures and what they said entry
// by entry in archive order, from the thread whose turn it is to print.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TAbZipArchive;
class TAbZipItem;

class TAbParallelExtraction {
 public:
  // What the handling of one entry said, kept for its turn: pieces of text, each for
  // a stream of the caller's.
  using TEntryLog = std::vector<std::pair<std::FILE*, std::string>>;
  // The log of the entry this thread works on, while it works on one in a parallel
  // run; null otherwise (what is said then goes straight out).
  static TEntryLog* CurrentLog();

  // At most this many workers: each may have one temporary file registered for
  // removal on an interrupt (platform/interrupts.h).
  static int MaxJobs();

  // Indices: items of Archive, in archive order, each to go as TAbArchive::ExtractOne
  // takes it: Archive's ConfirmProcessItem, then ExtractConfirmedItem on a reader, so
  // through Archive's ExtractHandler with the item's stored name (OnConfirmOverwrite
  // asked on the way). WritesFiles: they make files (not a test run), so entries whose
  // files could meet are ordered, by their target paths (OutputName): the same path in
  // any case, as Windows and some mounts take names, or a file where another entry
  // needs a folder. Each such entry starts once every entry up to the last one it
  // could meet is done.
  TAbParallelExtraction(TAbZipArchive& Archive, std::vector<int32_t> Indices, bool WritesFiles);
  ~TAbParallelExtraction();
  TAbParallelExtraction(const TAbParallelExtraction&) = delete;
  TAbParallelExtraction& operator=(const TAbParallelExtraction&) = delete;

  // The memory that the entries running at once may take for their decoders' windows
  // and models, beyond what every decoder takes anyway. An entry that needs more than
  // what is left waits for the others to give theirs back; one that needs more than the
  // whole budget runs alone. The default suits the process's address space.
  void SetMemoryBudget(int64_t Bytes) { FMemoryBudget = Bytes; }
  // The memory Item's decoder may take at most for its window or model: the
  // dictionary that its method allows, no more than its declared size; 0 for the
  // methods whose few tables and windows every worker may take at once.
  static int64_t MemoryNeed(const TAbZipItem& Item);

  // False when the entries cannot be spread: the archive has changes not yet written,
  // is a spanned set (its disks change under one name), or a folder the entries go
  // through exists already as a symbolic link or junction, by which two names could
  // reach one file.
  bool Possible() const { return FPossible; }

  // Extracts every entry on Jobs threads, this one among them. Confirmations come in
  // archive order, each entry's before its extraction. On the thread that prints the
  // k-th entry, once every entry before it has printed, Turn(k, Log) comes with what
  // it said, then Archive's ReportItemFailure for an entry that failed, then
  // Retired(k); no two threads print at once. A confirmation that raises ends the run
  // with its exception at that entry's turn, as it would end one thread's walk; an
  // entry that leaves its reader unusable (a user's abort) ends it as the walk would
  // end: EAbNoArchive is raised when entries remain. The readers raise no progress or
  // password events (they have none); the caller shows progress by the turns. False,
  // with nothing done, when no reader could be opened.
  bool Run(int Jobs, const std::function<void(size_t, const TEntryLog&)>& Turn,
           const std::function<void(size_t)>& Retired);

 private:
  struct TEntry;
  struct TShared;
  struct TWorker;
  void Plan();
  void Work(TWorker& Worker);
  bool Confirm(TWorker& Worker, size_t First, size_t End);
  bool Handle(TWorker& Worker, size_t k);
  void PrintReady();

  TAbZipArchive& FArchive;
  std::vector<int32_t> FIndices;
  // For each entry, the last earlier entry whose files it could meet; -1 for none.
  std::vector<int32_t> FAfter;
  // For each entry, a key of the folder its file goes to (all alike when no files are made).
  std::vector<uint32_t> FFolder;
  bool FWritesFiles;
  bool FPossible = true;
  int64_t FMemoryBudget = (sizeof(void*) < 8 ? int64_t{768} : int64_t{2048}) << 20;
  std::unique_ptr<TShared> FShared;
};
