#pragma once
// Inflate of one large deflate stream on several threads: its compressed bytes are
// cut into chunks, each decoded on its own (unzip/chunk_inflate.h), and the serial
// decoder, which stays the authority, takes a chunk's output in place of decoding
// its blocks when it stands right where the chunk starts. Whatever does not meet
// (a false block start, a chunk that failed, one cut short by its limits) the serial
// decoder decodes itself, block by block, until it meets the next chunk: its bytes,
// flushes, progress and errors are its own. A chunk is taken only where nothing in
// it reaches before the item's first byte or past its declared size, which the
// serial decoder refuses at the byte where it meets them.
//
// The stream is read by the workers while the serial decoder waits in Offer, and
// only then. Markers are resolved, and the flushes' CRC-32 made, on the workers; the
// serial thread writes whole flushes straight from the chunks' memory.
//
// The threads are the caller's count, this one included; chunks in memory at once,
// one more than that count, so that the next is decoded while one is written.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/streams.h"
#include "platform/threads.h"
#include "unzip/chunk_inflate.h"

class TAbOutputWindow;

struct TAbInflateSplit {
  int Threads = 1;  // 1: serial
  // Entries smaller than this (uncompressed) take one thread.
  int64_t MinSize = int64_t(16) << 20;
  // Compressed bytes per chunk; 0: a quarter of each thread's share, from 256 KiB to
  // 1 MiB.
  int64_t ChunkBytes = 0;
  // Compressed bytes past its range a chunk may read, to end its last block (0: a
  // quarter of the chunk, at least 256 KiB).
  int64_t OverlapBytes = 0;
  // Output after which a chunk ends at its next block boundary (0: 8 chunks' worth).
  int64_t OutputLimit = 0;
  // For tests: count the chunks whose output was taken, and those that decoded from
  // a start the chunk before did not meet.
  std::atomic<int64_t>* Taken = nullptr;
  std::atomic<int64_t>* Missed = nullptr;
};

class TAbParallelInflate {
 public:
  // The stream's data are In's bytes [DataStart, DataStart + CompressedSize); In
  // stands somewhere in them, and every read here puts it back where it stood.
  // Declared: the item's uncompressed size.
  TAbParallelInflate(TStream& In, int64_t DataStart, int64_t CompressedSize, int64_t Declared,
                     const TAbInflateSplit& Options);
  ~TAbParallelInflate();
  TAbParallelInflate(const TAbParallelInflate&) = delete;
  TAbParallelInflate& operator=(const TAbParallelInflate&) = delete;

  // At a block boundary Bit of the stream: appends to Out the output of the chunks
  // that start there, one after the other, and returns the bit where the last ends
  // (Bit when none starts there). Chunks behind Bit are let go. Nothing is appended
  // that would take Out past its size, nor a chunk whose matches reach before the
  // output's start: there the serial decoder meets what it refuses.
  uint64_t Offer(uint64_t Bit, TAbOutputWindow& Out);

 private:
  static constexpr int32_t kWindow = 32768;
  struct TChunk {
    int64_t Index = 0;
    std::unique_ptr<uint8_t[]> In;
    TAbChunkJob Job;
    TAbChunkOutput Out;
    // Decoded: Out is there (Ok or not). Resolving and Resolved: its markers become
    // bytes, in place, with Window, once that is known (Ready).
    enum { Queued, Running, Decoded, Resolving, Resolved } State = Queued;
    bool HasWindow = false;  // Window: the 32 KiB of output before the chunk
    bool HasTail = false;    // Tail: the chunk's last 32 KiB, for the next one's window
    bool Ready = false;      // both, so its markers may be resolved
    uint8_t Window[kWindow];
    uint8_t Tail[kWindow];
    // Where its output would start in the item's, when it follows on from the chunk
    // taken last; and the bytes of it that fill whole flushes, with their CRC-32.
    int64_t OutStart = 0;
    int64_t DirectBegin = 0, DirectEnd = 0;
    uint32_t DirectCrc = 0;
  };
  static void ResolveChunk(TChunk& C);
  // Reads the next chunk in behind the others, under L, which it lets go meanwhile:
  // false when none is due, or the stream is not to be read now.
  bool ReadAChunk(std::unique_lock<std::mutex>& L);
  bool Read(TChunk& C);
  void Work();
  // Takes the next job under L (FrontOnly: of the front chunk), runs it without;
  // false when there is none.
  bool RunAJob(std::unique_lock<std::mutex>& L, bool FrontOnly = false);
  // Windows and tails along the chunks that follow each other, from the front on.
  // Under the lock.
  void Propagate();
  // A chunk with its window may be taken where its matches reach no further back
  // than the output before it.
  static bool Reaches(const TChunk& C) { return C.Out.Reach <= C.OutStart; }
  // Waits, running jobs meanwhile, until the front chunk is at least State.
  void WaitFront(int State);
  // The front chunk, which the caller knows is there; and its letting go, false when
  // there is none.
  TChunk& Front();
  bool DropFront();
  void Emit(const TChunk& C, TAbOutputWindow& Out);

  TStream& FIn;
  int64_t FDataStart, FSize, FDeclared;
  TAbInflateSplit FOptions;
  int64_t FChunks = 0;
  int64_t FNextRead = 0;
  bool FReadFailed = false;
  std::mutex FLock;
  std::condition_variable FWake, FDone;
  std::deque<std::unique_ptr<TChunk>> FWindow;  // in order; guarded by FLock
  std::vector<TAbChunkOutput> FSpare;
  std::vector<std::unique_ptr<uint8_t[]>> FSpareIn;  // of FInSize bytes each
  int64_t FInSize = 0;
  bool FStop = false;
  bool FLent = false;     // the serial decoder is in Offer: the stream may be read
  bool FReading = false;  // a chunk is being read
  std::atomic<bool> FCancel{false};
  std::vector<plat::ThreadHandle> FWorkers;
};
