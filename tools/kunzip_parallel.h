#pragma once
// Parallel extraction for kunzip: the entries of one loaded archive spread over worker
// threads, each with a reader of its own (TAbZipArchive::NewReader: its own open of
// the file, the directory shared), while everything the entries say comes out as one
// thread would say it, entry by entry in archive order, from the thread that runs
// the walk.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class TAbZipArchive;

namespace kunzip {

// kunzip's messages about an entry, printf-style: written at once, or, while a worker
// handles the entry, kept for the entry's turn.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Say(std::FILE* To, const char* Format, ...);

// The processors this process may run on (its affinity mask), at least 1.
int AvailableCores();

// At most this many workers: each may have one temporary file registered for removal
// on an interrupt (platform/interrupts.h).
int MaxJobs();

class TParallelExtraction {
 public:
  // Indices: items of Archive, in archive order, each to go as ExtractOne takes it
  // through Archive's OnConfirmProcessItem and then its ExtractHandler with its stored
  // name (OnConfirmOverwrite asked on the way), on a reader of the archive.
  // WritesFiles: they make files (not a test run), so entries whose files could meet
  // are ordered: the same name (in any case, as Windows and some mounts take names),
  // or a file where another entry needs a folder. Each such entry starts once every
  // entry up to the last one it could meet is done.
  TParallelExtraction(TAbZipArchive& Archive, std::vector<int32_t> Indices, bool WritesFiles);
  ~TParallelExtraction();
  TParallelExtraction(const TParallelExtraction&) = delete;
  TParallelExtraction& operator=(const TParallelExtraction&) = delete;

  // False when the entries cannot be spread: a folder they go through exists already as
  // a symbolic link or junction, by which two names could reach one file.
  bool Possible() const { return FPossible; }

  // Extracts every entry on Jobs threads, this one among them, and prints each entry's
  // messages once those of the entries before it are out. On the thread that prints
  // the k-th entry, Turn(k, HasOutput) comes before its output and Retired(k) after it
  // (ReportItemFailure before that, for an entry that failed); no two threads print at
  // once. An entry that leaves its reader unusable (a user's abort) ends the run as the
  // walk would end: EAbNoArchive is raised when entries remain. False, with nothing
  // done, when no reader could be opened.
  bool Run(int Jobs, const std::function<void(size_t, bool)>& Turn,
           const std::function<void(size_t)>& Retired);

 private:
  struct TEntry;
  void Plan();
  void Work(TAbZipArchive& Reader);
  bool Handle(TAbZipArchive& Reader, size_t k);
  void PrintReady();

  TAbZipArchive& FArchive;
  std::vector<int32_t> FIndices;
  // For each entry, the last earlier entry whose files it could meet; -1 for none.
  std::vector<int32_t> FAfter;
  // For each entry, a key of the folder its file goes to (all 0 when no files are made).
  std::vector<uint64_t> FFolder;
  bool FWritesFiles;
  bool FPossible = true;
  struct TShared;
  std::unique_ptr<TShared> FShared;
};

}  // namespace kunzip
