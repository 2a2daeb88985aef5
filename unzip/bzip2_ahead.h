#pragma once
// bzip2 blocks decoded ahead, side by side on worker threads.
//
// A block can be decoded without the ones before it once its start is known: the
// 48-bit block magic, at any bit offset. This source reads the item's bytes ahead
// of the decoder (which reads them through it, as it would from the item), looks
// for the magic in them and has its workers decode a block from every place it
// stands. The decoder asks for the block that starts exactly where its last one
// ended; a magic that stands inside a block's data is never asked for, and its
// decoding is dropped. A block that failed to decode ahead, for whatever reason, is
// decoded again by the decoder itself, which then fails (or not) as it always does.
//
// The item's bytes are read ahead, but a read that fails is said only when the
// decoder comes to the bytes it could not get; a block decoded ahead that would
// have needed them counts as failed.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/threads.h"
#include "unzip/byte_pipe.h"

namespace bzip2 {

class TBlockDecoder;

class TBlocksAhead : public TAbByteSource {
 public:
  // Threads counts the decoder's own thread; Limit is the item's declared size.
  TBlocksAhead(TAbByteSource& Source, int Threads, int64_t Limit);
  ~TBlocksAhead() override;
  TBlocksAhead(const TBlocksAhead&) = delete;
  TBlocksAhead& operator=(const TBlocksAhead&) = delete;

  // The item's bytes as they were read from Source.
  int32_t Next(const uint8_t*& Data) override;

  // A block decoded ahead: its text before the first run-length stage, the CRC its
  // header gives, and the bit after its end-of-block symbol.
  struct TBlock {
    const uint8_t* Text = nullptr;
    int32_t Length = 0;
    uint32_t Crc = 0;
    int64_t End = 0;
  };
  // The block whose magic stands at bit Start, decoded with the stream's block size
  // BlockMax and Room (TBlockDecoder::Decode); waits while a worker has it. False
  // when no worker decoded it that way, or its decoding failed. The block stays
  // valid until Release.
  bool Take(int64_t Start, int32_t BlockMax, int32_t Room, TBlock& Block);
  void Release();

 private:
  struct TJob;
  void Pump(int64_t Position);
  void Extend(int64_t MinEnd);
  void Scan();
  void Work();
  // The first block not begun, or null; under FLock.
  TJob* NextQueued();
  // Decodes J on this thread, FLock let go meanwhile (Hold holds it before and after).
  void Decode(TJob& J, TBlockDecoder& Decoder, std::unique_lock<std::mutex>& Hold);
  void Stop();  // ends and joins the workers
  int32_t RoomFor(int32_t BlockMax) const;

  TAbByteSource& FSource;
  const int64_t FLimit;
  const int64_t FAhead;   // bytes read ahead of the decoder
  const size_t FMaxJobs;  // blocks queued, decoding or decoded at once

  // The bytes [FBase, FBase + size) of the item; never changed once made, so the
  // workers read them while the next window is made.
  std::shared_ptr<const std::vector<uint8_t>> FWindow;
  int64_t FBase = 0;
  int64_t FEnd = 0;
  int64_t FServed = 0;  // the item's bytes handed to the decoder
  std::shared_ptr<const std::vector<uint8_t>> FServedWindow;
  bool FSourceEnded = false;
  std::exception_ptr FError;
  int64_t FPosition = 0;  // where the decoder stood at the last Pump

  // The magic search: the next byte to look at, and the block size of the stream
  // header last seen in front of a block (the room the decoder will have for it).
  int64_t FScanned = 0;
  int32_t FGuessMax = 900000;
  int32_t FGuessRoom = 0;
  struct TStart {
    int64_t Bit;
    int32_t BlockMax;
    int32_t Room;
  };
  std::deque<TStart> FStarts;

  std::mutex FLock;
  std::condition_variable FQueued, FDecoded;
  std::deque<std::unique_ptr<TJob>> FJobs;         // by start
  std::vector<std::unique_ptr<uint8_t[]>> FSpare;  // text buffers of 900,000 bytes
  bool FStop = false;
  std::unique_ptr<TJob> FTaken;
  std::unique_ptr<TBlockDecoder> FOwnDecoder;  // the decoder's thread's, for later blocks
  std::vector<plat::ThreadHandle> FWorkers;
};

}  // namespace bzip2
