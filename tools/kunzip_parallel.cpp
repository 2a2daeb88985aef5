#include "kunzip_parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/interrupts.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "support/exceptions.h"
#include "support/paths.h"
#include "zip/zip_archive.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/stat.h>
#endif

namespace kunzip {

namespace {

using TOutput = std::vector<std::pair<std::FILE*, std::string>>;

// Where Say keeps what the entry in hand on this thread says; null: straight out.
thread_local TOutput* tCapture = nullptr;

class TCapture {
 public:
  explicit TCapture(TOutput& Into) { tCapture = &Into; }
  ~TCapture() { tCapture = nullptr; }
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;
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

}  // namespace

void Say(std::FILE* To, const char* Format, ...) {
  std::va_list args;
  va_start(args, Format);
  if (!tCapture) {
    std::vfprintf(To, Format, args);
    va_end(args);
    return;
  }
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, Format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, Format, again);
  va_end(again);
  if (!tCapture->empty() && tCapture->back().first == To)
    tCapture->back().second += text;
  else
    tCapture->emplace_back(To, std::move(text));
}

int AvailableCores() {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// On Windows one thread, for now: once in many runs under Wine, the output of an entry
// tested on a worker came out garbled, and the cause is not yet found.
int MaxJobs() {
#ifdef _WIN32
  return 1;
#else
  return plat::kPendingFileSlots;
#endif
}

namespace {

// Names are compared as the file systems they may land on compare them: Windows (and
// Wine on its behalf) without regard to case and to trailing dots and spaces, some
// mounts without regard to case. A key that takes two different names for one only
// orders two entries that could have run side by side; the reverse would let two
// entries write one file at once, so the fold errs on the side of merging.
#ifdef _WIN32
void FoldCase(std::u16string& Text) {
  if (!Text.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(Text.data()), static_cast<DWORD>(Text.size()));
}
#else
// Natively names are case-sensitive; this serves the case-insensitive mounts, for the
// scripts of the names that this program meets.
char16_t Folded(char16_t C) {
  if (C >= u'A' && C <= u'Z') return static_cast<char16_t>(C + 0x20);
  if (C < 0xC0) return C;
  if (C <= 0xDE && C != 0xD7) return static_cast<char16_t>(C + 0x20);    // Latin-1
  if (C >= 0x391 && C <= 0x3AB) return static_cast<char16_t>(C + 0x20);  // Greek
  if (C >= 0x400 && C <= 0x40F) return static_cast<char16_t>(C + 0x50);  // Cyrillic Ѐ-Џ
  if (C >= 0x410 && C <= 0x42F) return static_cast<char16_t>(C + 0x20);  // Cyrillic А-Я
  return C;
}
void FoldCase(std::u16string& Text) {
  for (char16_t& c : Text) c = Folded(c);
}
#endif

// FNV-1a over 16-bit units; equal keys of different names only over-order.
constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;
uint64_t HashUnit(uint64_t H, char16_t C) {
  H = (H ^ (C & 0xFF)) * 0x100000001b3ull;
  return (H ^ (C >> 8)) * 0x100000001b3ull;
}

// A folder that already exists as a link (or junction) may be reached by other names.
bool IsLinkedFolder(const std::string& Path) {
#ifdef _WIN32
  const std::u16string wide = plat::Utf8ToUtf16(Path);
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  std::string native = Path;
  BackslashesToSlashes(native);
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

}  // namespace

struct TParallelExtraction::TEntry {
  TOutput Output;
  bool Done = false;
  bool Unusable = false;
  bool Failed = false;
  TAbErrorClass ErrorClass = ecOther;
  int32_t ErrorCode = 0;
  std::exception_ptr Error;
};

struct TParallelExtraction::TShared {
  std::mutex Lock;
  std::condition_variable Retired;  // workers wait here for an earlier entry's turn
  size_t Next = 0;                  // the next entry to take
  size_t RetiredCount = 0;          // the entries printed
  bool Printing = false;            // a thread prints: the others leave it to that one
  bool Stop = false;
  int Waiting = 0;
  size_t RunLimit = 1;  // workers waiting on Retired: no wake-up call when there are none
  std::exception_ptr Failure;
  const std::function<void(size_t, bool)>* OnTurn = nullptr;
  const std::function<void(size_t)>* OnRetired = nullptr;
  std::vector<TEntry> Ring = std::vector<TEntry>(kWindow);
};

TParallelExtraction::TParallelExtraction(TAbZipArchive& Archive, std::vector<int32_t> Indices,
                                         bool WritesFiles)
    : FArchive(Archive), FIndices(std::move(Indices)), FWritesFiles(WritesFiles) {
  FAfter.assign(FIndices.size(), -1);
  FFolder.assign(FIndices.size(), 0);
  if (FWritesFiles) Plan();
}

TParallelExtraction::~TParallelExtraction() = default;

void TParallelExtraction::Plan() {
  struct TLast {
    int32_t File = -1;    // the last entry that writes this path as a file
    int32_t Folder = -1;  // the last entry that needs it as a folder
  };
  std::unordered_map<uint64_t, TLast> last;
  last.reserve(FIndices.size() * 2);
  const bool restorePath = FArchive.ExtractOptions().Contains(eoRestorePath);
  const std::string& base = FArchive.BaseDirectory();
  int32_t barrier = -1;
  for (size_t k = 0; k < FIndices.size() && FPossible; ++k) {
    const auto entry = static_cast<int32_t>(k);
    const TAbZipItem& item = *FArchive.ItemAt(FIndices[k]);
    std::string name = item.StoredName();
    // A folder entry makes its folder and those above it, and no file.
    const bool folderEntry = name.ends_with('/');
    if (folderEntry) name.pop_back();
    SlashesToBackslashes(name);
    if (!restorePath) name = NamePart(name);
    std::u16string folded = plat::Utf8ToUtf16(name);
    FoldCase(folded);
    // A short name (NAME~1), a stream (name:stream) or a step up can reach a file under
    // another name, and a link an entry makes can lead later names anywhere: such an
    // entry waits for all before it, and all after it wait for it.
    bool alias = item.IsSymbolicLink() || folded.find_first_of(u"~:") != std::u16string::npos;
    std::vector<uint64_t> folders;
    uint64_t hash = kHashStart;
    bool any = false;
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
          const bool fresh = last.try_emplace(hash).second;
          if (fresh && IsLinkedFolder((base.empty() ? "" : base + "\\") + name.substr(0, start8 - 1)))
            FPossible = false;
        }
        hash = HashUnit(hash, u'\\');
        for (size_t i = start; i < stop; ++i) hash = HashUnit(hash, folded[i]);
        any = true;
      }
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
      if (last.try_emplace(hash).second && IsLinkedFolder((base.empty() ? "" : base + "\\") + name))
        FPossible = false;
    }
    int32_t after = barrier;
    for (const uint64_t folder : folders) after = std::max(after, last[folder].File);
    for (const uint64_t folder : folders) last[folder].Folder = entry;
    if (!folderEntry) {
      TLast& file = last[hash];
      after = std::max({after, file.File, file.Folder});
      file.File = entry;
    }
    FAfter[k] = after;
    FFolder[k] = folders.empty() ? kHashStart : folders.back();
  }
}

// Every thread takes the next entry, handles it, and, when no other thread prints,
// prints what is ready in order: no thread hands entries to another, so no wake-up is
// spent on an entry unless a worker has to wait for an earlier one.
void TParallelExtraction::Work(TAbZipArchive& Reader) {
  TShared& s = *FShared;
  for (;;) {
    size_t first, end;
    {
      std::lock_guard lock(s.Lock);
      if (s.Stop || s.Next == FIndices.size()) return;
      first = end = s.Next;
      while (++end < FIndices.size() && end - first < s.RunLimit && FFolder[end] == FFolder[first]) {
      }
      s.Next = end;
    }
    for (size_t k = first; k < end; ++k)
      if (!Handle(Reader, k)) return;
  }
}

// Handles entry k once the entries it waits for are printed; false when the run stops.
bool TParallelExtraction::Handle(TAbZipArchive& Reader, size_t k) {
  TShared& s = *FShared;
  {
    std::unique_lock lock(s.Lock);
    const size_t after = static_cast<size_t>(FAfter[k] + 1);
    if (s.RetiredCount < after || k >= s.RetiredCount + kWindow) {
      ++s.Waiting;
      s.Retired.wait(lock,
                     [&] { return s.Stop || (s.RetiredCount >= after && k < s.RetiredCount + kWindow); });
      --s.Waiting;
    }
    if (s.Stop) return false;
  }
  // The slot was emptied when entry k - kWindow was printed.
  TEntry& e = s.Ring[k % kWindow];
  TAbZipItem* item = FArchive.ItemAt(FIndices[k]);
  {
    TCapture capture(e.Output);
    try {
      // The steps of ExtractOne, on the reader.
      TAbArchive::TWorkScope work(Reader);
      bool confirm = true;
      Reader.ConfirmProcessItem(item, ptUnpack, confirm);
      if (confirm) {
        Reader.SetCurrentItem(item);
        Reader.ExtractHandler(&Reader, item, item->StoredName());
      }
    } catch (const std::exception& error) {
      // The item's failure, consumed as ExtractOne consumes it; reported in turn.
      e.Failed = true;
      ClassifyException(error, e.ErrorClass, e.ErrorCode);
    } catch (...) {
      e.Error = std::current_exception();
    }
  }
  e.Unusable = Reader.State() == stUnusable;
  bool print = false;
  {
    std::lock_guard lock(s.Lock);
    e.Done = true;
    print = !s.Printing;
    s.Printing = true;
  }
  if (print) PrintReady();
  return true;
}

// Prints the entries that are done, from the first one not printed, until one is not
// done: its thread prints it once it is. Precondition: this thread set Printing.
void TParallelExtraction::PrintReady() {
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
      (*s.OnTurn)(k, !e.Output.empty());
      for (const auto& [to, text] : e.Output) {
        std::fputs(text.c_str(), to);
        std::fflush(to);
      }
      if (e.Error) std::rethrow_exception(e.Error);
      if (e.Failed)
        FArchive.ReportItemFailure(FArchive.ItemAt(FIndices[k]), ptUnpack, e.ErrorClass, e.ErrorCode);
      (*s.OnRetired)(k);
      // Where one thread would have stopped: the next entry meets an unusable archive.
      unusable = e.Unusable;
      if (unusable && k + 1 < FIndices.size()) throw EAbNoArchive();
    } catch (...) {
      std::lock_guard lock(s.Lock);
      s.Failure = std::current_exception();
      s.Stop = true;
      s.Printing = false;
      s.Retired.notify_all();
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
  }
}

bool TParallelExtraction::Run(int Jobs, const std::function<void(size_t, bool)>& Turn,
                              const std::function<void(size_t)>& Retired) {
  // Opened here, before any worker runs: making a reader prepares the archive's index.
  std::vector<std::unique_ptr<TAbZipArchive>> readers;
  const size_t wanted = std::min<size_t>(static_cast<size_t>(std::max(Jobs, 1)), FIndices.size());
  for (size_t i = 0; i < wanted; ++i) {
    try {
      readers.push_back(FArchive.NewReader());
    } catch (const std::exception&) {
      break;  // out of file handles, say: fewer workers
    }
    readers.back()->ExtractHandler = FArchive.ExtractHandler;
    readers.back()->OnConfirmOverwrite = FArchive.OnConfirmOverwrite;
    readers.back()->OnConfirmProcessItem = FArchive.OnConfirmProcessItem;
  }
  if (readers.empty()) return FIndices.empty();

  FShared = std::make_unique<TShared>();
  TShared& s = *FShared;
  s.OnTurn = &Turn;
  s.OnRetired = &Retired;
  // Runs short enough that every worker gets several, also where all go to one folder.
  s.RunLimit = std::clamp<size_t>(FIndices.size() / (readers.size() * 4), 1, kRun);
  {
    std::vector<plat::ThreadHandle> workers;
    // Should this thread's share end in an exception, the others stop; they are joined
    // before the readers go, in any case.
    struct TJoin {
      TShared& S;
      std::vector<plat::ThreadHandle>& Workers;
      ~TJoin() {
        if (std::uncaught_exceptions() > 0) {
          std::lock_guard lock(S.Lock);
          S.Stop = true;
          S.Retired.notify_all();
        }
        for (plat::ThreadHandle& w : Workers) w.Join();
      }
    } join{s, workers};
    for (size_t i = 1; i < readers.size(); ++i)
      workers.push_back(plat::StartThread([this, r = readers[i].get()] { Work(*r); }));
    // This thread is a worker too.
    Work(*readers[0]);
  }
  if (s.Failure) std::rethrow_exception(s.Failure);
  return true;
}

}  // namespace kunzip
