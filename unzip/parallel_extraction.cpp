#include "unzip/parallel_extraction.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/interrupts.h"
#include "platform/metadata.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "support/exceptions.h"
#include "unzip/extract_item.h"
#include "unzip/lzma_decoder.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace {

// Where what the entry in hand on this thread says is kept; null: straight out. A
// plain pointer, so nothing is left to destroy when a thread ends.
thread_local TAbParallelExtraction::TEntryLog* tLog = nullptr;

class TLogScope {
 public:
  explicit TLogScope(TAbParallelExtraction::TEntryLog& Into) { tLog = &Into; }
  ~TLogScope() { tLog = nullptr; }
  TLogScope(const TLogScope&) = delete;
  TLogScope& operator=(const TLogScope&) = delete;
};

// How far workers may run ahead of the entry being printed; bounds what is kept. Wide
// enough that a worker whose turn to print is late (the machine being busy) holds up
// no other for a while.
constexpr size_t kWindow = 4096;
// A worker takes up to this many consecutive entries that go to one folder (fewer when
// the archive is small): archives list a folder's files together, and threads that make
// files in one folder at once wait for each other on that folder in the system. Workers
// stay within the window.
constexpr size_t kRun = 256;
static_assert(kRun * plat::kPendingFileSlots < kWindow);

// FNV-1a over 16-bit units; equal keys of different names only over-order.
constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;
uint64_t HashUnit(uint64_t H, char16_t C) {
  H = (H ^ (C & 0xFF)) * 0x100000001b3ull;
  return (H ^ (C >> 8)) * 0x100000001b3ull;
}

// Which folder an entry's file goes to, only to keep a folder's entries together on
// one worker: a clash of two folders costs nothing but that.
uint32_t FolderKey(uint64_t Hash) {
  return static_cast<uint32_t>(Hash ^ (Hash >> 32));
}

// The last entries that write a path as a file and need it as a folder.
struct TLast {
  int32_t File = -1;
  int32_t Folder = -1;
};

// Path keys and their last entries, open-addressed in one array sized to the entries
// (not to a power of two): the plan is made before any entry is read, beside the whole
// directory, and a node per key took three times as much at many thousand entries.
class TLastTable {
 public:
  explicit TLastTable(size_t Expected) { Resize(Capacity(Expected)); }

  // The entry of Key, made when it is new (Made says so).
  TLast& At(uint64_t Key, bool* Made = nullptr) {
    if ((FCount + 1) * 4 > FSlots.size() * 3) Resize(Capacity(FCount + FCount / 2));
    const size_t at = Find(Key);
    if (Made) *Made = !FUsed[at];
    if (!FUsed[at]) {
      FUsed[at] = true;
      FSlots[at].Key = Key;
      ++FCount;
    }
    return FSlots[at].Last;
  }

 private:
  struct TSlot {
    uint64_t Key = 0;
    TLast Last;
  };
  // Room for Expected keys at three quarters full.
  static size_t Capacity(size_t Expected) { return std::max<size_t>(16, Expected / 3 * 4 + 4); }
  size_t Find(uint64_t Key) const {
    const size_t size = FSlots.size();
    // The keys are FNV hashes, whose high bits are mixed enough with a multiply; their
    // top 32 scaled to the size give the first place.
    const uint64_t mixed = (Key * 0x9E3779B97F4A7C15ull) >> 32;
    for (size_t at = static_cast<size_t>((mixed * size) >> 32);; at = at + 1 == size ? 0 : at + 1)
      if (!FUsed[at] || FSlots[at].Key == Key) return at;
  }
  void Resize(size_t Size) {
    std::vector<TSlot> slots(Size);
    std::vector<bool> used(Size);
    slots.swap(FSlots);
    used.swap(FUsed);
    for (size_t i = 0; i < used.size(); ++i) {
      if (!used[i]) continue;
      const size_t at = Find(slots[i].Key);
      FUsed[at] = true;
      FSlots[at] = slots[i];
    }
  }

  std::vector<TSlot> FSlots;
  std::vector<bool> FUsed;
  size_t FCount = 0;
};

}  // namespace

TAbParallelExtraction::TEntryLog* TAbParallelExtraction::CurrentLog() {
  return tLog;
}

int TAbParallelExtraction::MaxJobs() {
  return plat::kPendingFileSlots;
}

int64_t TAbParallelExtraction::MemoryNeed(const TAbZipItem& Item) {
  const int64_t size = std::max<int64_t>(Item.UncompressedSize(), 0);
  switch (Item.Method()) {
    case Ab_ZipMethodLzma:
      return std::min<int64_t>(size, lzma::kMaxDictionary);
    default:
      return 0;
  }
}

struct TAbParallelExtraction::TEntry {
  TEntryLog Log;
  bool Confirmed = false;
  bool Done = false;
  bool Unusable = false;
  bool Failed = false;
  TAbErrorClass ErrorClass = ecOther;
  int32_t ErrorCode = 0;
  std::exception_ptr Error;
};

struct TAbParallelExtraction::TShared {
  std::mutex Lock;
  std::condition_variable Retired;    // workers wait here for an earlier entry's turn
  std::condition_variable Confirmed;  // and here for the confirmations before theirs
  size_t Next = 0;                    // the next entry to take
  size_t ConfirmedCount = 0;          // the entries confirmed, from the first on
  size_t RetiredCount = 0;            // the entries printed
  // No entry past this one starts: a confirmation raised there, or an abort left its
  // reader unusable.
  size_t Last = SIZE_MAX;
  bool Printing = false;  // a thread prints: the others leave it to that one
  bool Stop = false;
  int Waiting = 0;                 // workers waiting on Retired: no wake-up call when there are none
  std::condition_variable Memory;  // and here for the memory budget
  int64_t MemoryInUse = 0;
  size_t RunLimit = 1;  // entries a worker takes at once
  std::exception_ptr Failure;
  const std::function<void(size_t, const TEntryLog&)>* OnTurn = nullptr;
  const std::function<void(size_t)>* OnRetired = nullptr;
  std::vector<TEntry> Ring = std::vector<TEntry>(kWindow);
};

// A worker's reader, and the entry whose failure it reports.
struct TAbParallelExtraction::TWorker {
  std::unique_ptr<TAbZipArchive> Reader;
  TEntry* Current = nullptr;
};

TAbParallelExtraction::TAbParallelExtraction(TAbZipArchive& Archive, std::vector<int32_t> Indices,
                                             bool WritesFiles)
    : FArchive(Archive), FIndices(std::move(Indices)), FWritesFiles(WritesFiles) {
  FAfter.assign(FIndices.size(), -1);
  FFolder.assign(FIndices.size(), FolderKey(kHashStart));
  FPossible = !FArchive.HasChanges() && !FArchive.IsSpannedSet();
  if (FPossible && FWritesFiles) Plan();
}

TAbParallelExtraction::~TAbParallelExtraction() = default;

void TAbParallelExtraction::Plan() {
  TLastTable last(FIndices.size() + FIndices.size() / 8);
  const std::string& base = FArchive.BaseDirectory();
  const size_t below = base.empty() ? 0 : base.size() + 1;
  // A folder that already exists as a link (or junction) may be reached by other names.
  const auto linked = [](const std::string& Path) { return plat::PathKind(Path) == plat::TPathKind::Link; };
  int32_t barrier = -1;
  for (size_t k = 0; k < FIndices.size() && FPossible; ++k) {
    const auto entry = static_cast<int32_t>(k);
    const TAbZipItem& item = *FArchive.ItemAt(FIndices[k]);
    // The path the extraction writes; one it refuses waits its turn, as one thread's would.
    std::string output;
    bool alias = item.IsSymbolicLink();
    try {
      output = OutputName(FArchive, item.StoredName());
    } catch (const std::exception&) {
      alias = true;
    }
    if (!alias && (output.size() < below || (below > 0 && output.compare(0, below - 1, base) != 0)))
      alias = true;
    // A folder entry makes its folder and those above it, and no file.
    const bool folderEntry = item.IsFolder();
    const std::string name = alias ? std::string() : output.substr(below);
    std::u16string folded = plat::Utf8ToUtf16(name);
    plat::FoldNameCase(folded);
    // A short name (NAME~1), a stream (name:stream) or a step up can reach a file under
    // another name, and a link an entry makes can lead later names anywhere: such an
    // entry waits for all before it, and all after it wait for it.
    alias = alias || folded.find_first_of(u"~:") != std::u16string::npos;
    std::vector<uint64_t> folders;
    uint64_t hash = kHashStart;
    bool any = false;
    bool trailing = false;  // the name ended with a backslash: a folder's own path
    // Backslashes stand one for one in both forms of the name.
    for (size_t start = 0, start8 = 0; start <= folded.size() && !alias;) {
      size_t end = folded.find(u'\\', start);
      if (end == std::u16string::npos) end = folded.size();
      size_t end8 = name.find('\\', start8);
      if (end8 == std::string::npos) end8 = name.size();
      size_t stop = end;
      while (stop > start && (folded[stop - 1] == u'.' || folded[stop - 1] == u' ')) --stop;
      const bool dot = end - start == 1 && folded[start] == u'.';
      if (stop == start && end > start && !dot) alias = true;  // "..", "...", " ."
      if (stop > start) {
        if (any) {
          folders.push_back(hash);
          // Each folder on the way, the first time it is met.
          bool made = false;
          last.At(hash, &made);
          if (made && linked(output.substr(0, below + start8 - 1))) FPossible = false;
        }
        hash = HashUnit(hash, u'\\');
        for (size_t i = start; i < stop; ++i) hash = HashUnit(hash, folded[i]);
        any = true;
      }
      trailing = end == folded.size() && end == start && start > 0;
      start = end + 1;
      start8 = end8 + 1;
    }
    if (alias) {
      FAfter[k] = entry - 1;
      barrier = entry;
      continue;
    }
    if (folderEntry && any) {
      folders.push_back(hash);
      std::string path = output;
      if (trailing) path.pop_back();
      bool made = false;
      last.At(hash, &made);
      if (made && linked(path)) FPossible = false;
    }
    int32_t after = barrier;
    for (const uint64_t folder : folders) after = std::max(after, last.At(folder).File);
    for (const uint64_t folder : folders) last.At(folder).Folder = entry;
    if (!folderEntry) {
      TLast& file = last.At(hash);
      after = std::max({after, file.File, file.Folder});
      file.File = entry;
    }
    FAfter[k] = after;
    FFolder[k] = FolderKey(folders.empty() ? kHashStart : folders.back());
  }
}

// Every thread takes the next entries, confirms them in their turn, handles them, and,
// when no other thread prints, prints what is ready in order: no thread hands entries
// to another, so no wake-up is spent on an entry unless a worker has to wait for an
// earlier one.
void TAbParallelExtraction::Work(TWorker& Worker) {
  TShared& s = *FShared;
  for (;;) {
    size_t first, end;
    {
      std::lock_guard lock(s.Lock);
      if (s.Stop || s.Next == FIndices.size() || s.Next > s.Last) return;
      first = end = s.Next;
      while (++end < FIndices.size() && end - first < s.RunLimit && FFolder[end] == FFolder[first]) {
      }
      s.Next = end;
    }
    if (!Confirm(Worker, first, end)) return;
    for (size_t k = first; k < end; ++k)
      if (!Handle(Worker, k)) return;
  }
}

// Confirms entries [First, End) once those before First are confirmed, as one thread
// would ask, in archive order; false when the run stops.
bool TAbParallelExtraction::Confirm(TWorker&, size_t First, size_t End) {
  TShared& s = *FShared;
  {
    std::unique_lock lock(s.Lock);
    // The last entry's slot is free once the entry kWindow before it is printed.
    s.Confirmed.wait(lock, [&] {
      return s.Stop || s.Last < First || (s.ConfirmedCount == First && End - 1 < s.RetiredCount + kWindow);
    });
    if (s.Stop || s.Last < First) return false;
  }
  size_t k = First;
  for (; k < End; ++k) {
    TEntry& e = s.Ring[k % kWindow];
    const TLogScope log(e.Log);
    try {
      bool confirm = true;
      FArchive.ConfirmProcessItem(FArchive.ItemAt(FIndices[k]), ptUnpack, confirm);
      e.Confirmed = confirm;
    } catch (...) {
      // It propagates, at its turn, as from one thread's walk; nothing after it starts.
      e.Error = std::current_exception();
      break;
    }
  }
  bool print = false;
  {
    std::lock_guard lock(s.Lock);
    if (k < End) {
      s.Last = k;
      s.Ring[k % kWindow].Done = true;
      print = !s.Printing;
      s.Printing = s.Printing || print;
    }
    s.ConfirmedCount = k < End ? SIZE_MAX : End;
  }
  s.Confirmed.notify_all();
  if (print) PrintReady();
  return k == End;
}

// Handles entry k once the entries it waits for are printed; false when the run stops.
bool TAbParallelExtraction::Handle(TWorker& Worker, size_t k) {
  TShared& s = *FShared;
  {
    std::unique_lock lock(s.Lock);
    const size_t after = static_cast<size_t>(FAfter[k] + 1);
    if (s.RetiredCount < after) {
      ++s.Waiting;
      s.Retired.wait(lock, [&] { return s.Stop || s.Last < k || s.RetiredCount >= after; });
      --s.Waiting;
    }
    if (s.Stop || s.Last < k) return false;
  }
  // The slot was emptied when entry k - kWindow was printed, before this run's
  // confirmations.
  TEntry& e = s.Ring[k % kWindow];
  if (e.Confirmed) {
    // Its share of the memory budget, given back whatever happens.
    const int64_t need = MemoryNeed(*FArchive.ItemAt(FIndices[k]));
    struct TMemory {
      TShared& S;
      int64_t Taken = 0;
      ~TMemory() {
        if (Taken == 0) return;
        {
          std::lock_guard lock(S.Lock);
          S.MemoryInUse -= Taken;
        }
        S.Memory.notify_all();
      }
    } memory{s};
    if (need > 0) {
      std::unique_lock lock(s.Lock);
      s.Memory.wait(lock,
                    [&] { return s.Stop || s.MemoryInUse == 0 || s.MemoryInUse + need <= FMemoryBudget; });
      if (s.Stop) return false;
      s.MemoryInUse += need;
      memory.Taken = need;
    }
    const TLogScope log(e.Log);
    Worker.Current = &e;
    try {
      Worker.Reader->ExtractConfirmedItem(FArchive.ItemAt(FIndices[k]), std::string());
    } catch (...) {
      // Not the item's own failure (that is reported and consumed): it propagates.
      e.Error = std::current_exception();
    }
    Worker.Current = nullptr;
    e.Unusable = Worker.Reader->State() == stUnusable;
  }
  bool print = false;
  {
    std::lock_guard lock(s.Lock);
    e.Done = true;
    // Where one thread would have stopped: the next entry meets an unusable archive.
    if (e.Unusable) s.Last = std::min(s.Last, k);
    print = !s.Printing;
    s.Printing = true;
  }
  if (print) PrintReady();
  return true;
}

// Prints the entries that are done, from the first one not printed, until one is not
// done: its thread prints it once it is. Precondition: this thread set Printing.
void TAbParallelExtraction::PrintReady() {
  TShared& s = *FShared;
  for (;;) {
    size_t k;
    {
      std::lock_guard lock(s.Lock);
      k = s.RetiredCount;
      if (s.Stop || k == FIndices.size() || !s.Ring[k % kWindow].Done) {
        s.Printing = false;
        return;
      }
    }
    TEntry& e = s.Ring[k % kWindow];
    bool unusable = false;
    try {
      (*s.OnTurn)(k, e.Log);
      if (e.Error) std::rethrow_exception(e.Error);
      if (e.Failed)
        FArchive.ReportItemFailure(FArchive.ItemAt(FIndices[k]), ptUnpack, e.ErrorClass, e.ErrorCode);
      (*s.OnRetired)(k);
      unusable = e.Unusable;
      if (unusable && k + 1 < FIndices.size()) throw EAbNoArchive();
    } catch (...) {
      {
        std::lock_guard lock(s.Lock);
        s.Failure = std::current_exception();
        s.Stop = true;
        s.Printing = false;
      }
      s.Retired.notify_all();
      s.Confirmed.notify_all();
      s.Memory.notify_all();
      return;
    }
    e = TEntry{};
    bool waiting;
    {
      std::lock_guard lock(s.Lock);
      ++s.RetiredCount;
      if (unusable) s.Stop = true;
      waiting = s.Waiting > 0;
    }
    if (waiting || unusable) s.Retired.notify_all();
    // A slot came free for the confirmations.
    s.Confirmed.notify_all();
  }
}

bool TAbParallelExtraction::Run(int Jobs, const std::function<void(size_t, const TEntryLog&)>& Turn,
                                const std::function<void(size_t)>& Retired) {
  // Opened here, before any worker runs: making a reader prepares the archive's index.
  std::vector<TWorker> workers;
  const size_t wanted =
      std::min<size_t>(static_cast<size_t>(std::clamp(Jobs, 1, MaxJobs())), FIndices.size());
  workers.reserve(wanted);
  for (size_t i = 0; i < wanted; ++i) {
    TWorker& w = workers.emplace_back();
    try {
      w.Reader = FArchive.NewReader();
    } catch (const std::exception&) {
      workers.pop_back();
      break;  // out of file handles, say: fewer workers
    }
    w.Reader->ExtractHandler = FArchive.ExtractHandler;
    w.Reader->OnConfirmOverwrite = FArchive.OnConfirmOverwrite;
    // The item's failure is kept for its turn, when the archive reports it.
    w.Reader->OnProcessItemFailure = [&w](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass Class,
                                          int32_t Code) {
      w.Current->Failed = true;
      w.Current->ErrorClass = Class;
      w.Current->ErrorCode = Code;
    };
  }
  if (workers.empty()) return FIndices.empty();

  FShared = std::make_unique<TShared>();
  TShared& s = *FShared;
  s.OnTurn = &Turn;
  s.OnRetired = &Retired;
  // Runs short enough that every worker gets several, also where all go to one folder.
  s.RunLimit = std::clamp<size_t>(FIndices.size() / (workers.size() * 4), 1, kRun);
  {
    std::vector<plat::ThreadHandle> threads;
    // Should this thread's share end in an exception, the others stop; they are joined
    // before the readers go, in any case.
    struct TJoin {
      TShared& S;
      std::vector<plat::ThreadHandle>& Threads;
      ~TJoin() {
        if (std::uncaught_exceptions() > 0) {
          std::lock_guard lock(S.Lock);
          S.Stop = true;
        }
        S.Retired.notify_all();
        S.Confirmed.notify_all();
        S.Memory.notify_all();
        for (plat::ThreadHandle& t : Threads) t.Join();
      }
    } join{s, threads};
    for (size_t i = 1; i < workers.size(); ++i)
      threads.push_back(plat::StartThread([this, w = &workers[i]] { Work(*w); }));
    // This thread is a worker too.
    Work(workers[0]);
  }
  if (s.Failure) std::rethrow_exception(s.Failure);
  return true;
}
