#pragma once
// The output of one item on its way to the target, and the history that matches copy
// from. Decoders append bytes to FOutBuf; they go to the target through a
// TAbBufferedStream in flushes of at most kOutBufSize, each of which adds them to the
// CRC-32 and reports. Every method that copies earlier output (inflate's matches, the
// older methods' dictionary) reads it here, from memory, never back from the target.
//
// One arena holds it all, so that a match is copied within one buffer and never wraps:
//
//   [ history: FHistory | FOutBuf moves on through kArenaSpan | kSlack ]
//
// The history is as long as the item's method reaches back, chosen when the item
// opens, so that the 64 KiB of Deflate64 cost the other methods nothing: neither the
// clearing nor the slides copy more than their own reach.
//
// Invariants:
//   - FOutBuf[-FHistory .. FOutCount) is readable: the last FHistory bytes flushed,
//     then the FOutCount bytes waiting (before the item's first byte the history is
//     indeterminate, zeros once ClearHistory ran);
//   - FOutBuf + kOutBufSize + kSlack <= the arena's end: a flush that would leave
//     less slides the history back to the arena's front;
//   - FOutWritten + FOutCount bytes have been produced, FOutWritten of them flushed.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/streams.h"

class TAbBufferedStream;

class TAbOutputWindow {
 public:
  static constexpr int32_t kOutBufSize = 32768;
  // Deflate's window (RFC 1951, 3.2.5: distances up to 32768); the older methods
  // reach at most 8192 back.
  static constexpr int32_t kWindowSize = 32768;
  // Deflate64's: distances up to 65536.
  static constexpr int32_t kWindow64Size = 65536;
  // How many bytes a writer may store past FlushLimit() before it flushes them
  // (FlushPassed): room for inflate's fast loop, which ties its worst case to this.
  static constexpr int32_t kSlack = 512;

  TAbOutputWindow();
  ~TAbOutputWindow();

  // Starts an item of Size bytes written to Target, whose matches reach at most
  // History (kWindowSize or kWindow64Size) bytes back. OnFlushed runs after each
  // flush, bytes or none, to report the progress; it may raise.
  void Open(TStream& Target, int64_t Size, std::function<void()> OnFlushed, int32_t History = kWindowSize);
  // Flushes what waits and writes the buffered stream's bytes to the target; releases
  // the buffered stream also when that raises. Precondition: Open ran.
  void Close();

  int64_t Written() const { return FOutWritten; }
  int64_t Produced() const { return FOutWritten + FOutCount; }
  // The CRC-32 of the bytes flushed so far.
  uint32_t Crc() const { return FCrc ^ 0xFFFFFFFF; }

  // Makes the history before the item's first byte zeros, as deflate's window is.
  // Precondition: nothing produced yet.
  void ClearHistory();

  // Flushes when FOutBuf is full or the item's size is reached.
  void PutByte(uint8_t B) {
    FOutBuf[FOutCount++] = B;
    if (FOutCount == kOutBufSize || FOutWritten + FOutCount == FSize) Flush();
  }
  // How many bytes FOutBuf may hold before PutByte would flush.
  int32_t FlushLimit() const {
    const int64_t Left = FSize - FOutWritten;
    return (Left > 0 && Left < kOutBufSize) ? static_cast<int32_t>(Left) : kOutBufSize;
  }
  int32_t Room() const { return FlushLimit() - FOutCount; }
  // Appends N bytes, flushing when that fills FOutBuf as PutByte would. Precondition:
  // N <= Room().
  void Append(const uint8_t* Data, int32_t N) {
    std::memcpy(FOutBuf + FOutCount, Data, static_cast<size_t>(N));
    FOutCount += N;
    if (FOutCount == FlushLimit()) Flush();
  }
  // Writes the bytes waiting to the target, adds them to the CRC-32 and reports.
  void Flush() { FlushFirst(FOutCount); }
  // Method 0 passes the window by: Data go to the target as they are, counted and
  // reported like a flush. Precondition: nothing waits in FOutBuf.
  void WriteThrough(const uint8_t* Data, int32_t N);

  // The byte Distance back from the next one. Precondition: 0 < Distance <= the
  // item's History, and Distance <= Produced() unless ClearHistory ran.
  uint8_t Earlier(int32_t Distance) const { return FOutBuf[FOutCount - Distance]; }
  // Appends Length bytes copied from Distance back (preconditions of Earlier),
  // flushing on the way as PutByte does.
  void CopyMatch(int32_t Distance, int32_t Length) {
    // Byte by byte, up to each point where PutByte would flush: a distance shorter
    // than the length repeats what was just written. The history moves on with
    // FOutBuf across a flush.
    while (Length > 0) {
      const int32_t N = Length < Room() ? Length : Room();
      uint8_t* const Out = FOutBuf + FOutCount;
      const uint8_t* const Src = Out - Distance;
      for (int32_t I = 0; I < N; ++I) Out[I] = Src[I];
      FOutCount += N;
      Length -= N;
      if (FOutCount == FlushLimit()) Flush();
    }
  }

  // Hot loops write FOutBuf themselves: from Next() on, also past FlushPoint() (where
  // PutByte would flush) by up to kSlack bytes; then they Advance to where they
  // stopped and FlushPassed.
  uint8_t* Next() { return FOutBuf + FOutCount; }
  uint8_t* FlushPoint() { return FOutBuf + FlushLimit(); }
  // Precondition: Next() <= P <= FlushPoint() + kSlack.
  void Advance(uint8_t* P) { FOutCount = static_cast<int32_t>(P - FOutBuf); }
  // The flushes PutByte would have made on the way, at the same points; the bytes
  // past the last stay waiting.
  void FlushPassed() {
    while (FOutCount >= FlushLimit()) FlushFirst(FlushLimit());
  }

  // Copies a match of Length (1 to 258) bytes from Distance back to Out, which the
  // caller then moves on to Out + Length, in words: it may store up to 31 bytes past
  // the match's end, which later output overwrites. Preconditions: those of Earlier
  // for Out, and room for the stores past the end.
  static constexpr int32_t kMatchOverrun = 31;
  static void CopyMatchWords(uint8_t* Out, uint32_t Distance, uint32_t Length) {
    const uint8_t* Src = Out - Distance;
    uint8_t* const End = Out + Length;
    // Each word read lies wholly before the word written, so where the match overlaps
    // itself a word reads what the words before it have just stored, as a byte copy
    // would. Most matches are short: their first words are stored whatever the
    // length, so that only long ones take the loop.
    if (Distance >= 16) {
      std::memcpy(Out, Src, 16);
      std::memcpy(Out + 16, Src + 16, 16);
      for (Out += 32, Src += 32; Out < End; Out += 16, Src += 16) std::memcpy(Out, Src, 16);
    } else if (Distance >= 8) {
      std::memcpy(Out, Src, 8);
      std::memcpy(Out + 8, Src + 8, 8);
      for (Out += 16, Src += 16; Out < End; Out += 8, Src += 8) std::memcpy(Out, Src, 8);
    } else if (Distance == 1) {
      const uint64_t Run = *Src * 0x0101010101010101ull;
      do {
        std::memcpy(Out, &Run, 8);
        std::memcpy(Out + 8, &Run, 8);
        Out += 16;
      } while (Out < End);
    } else {
      // A pattern shorter than a word: each word stored is right in its first Distance
      // bytes, which the next one, Distance further on, reads.
      do {
        std::memcpy(Out, Src, 8);
        Out += Distance;
        Src += Distance;
      } while (Out < End);
    }
  }

 private:
  // Flushes the first N bytes of FOutBuf as Flush would have when FOutCount reached
  // N; the bytes after them, already decoded, stay as the next FOutBuf's first bytes,
  // which the progress report cannot tell apart.
  void FlushFirst(int32_t N);

  std::unique_ptr<uint8_t[]> FArena;
  int32_t FArenaHistory = 0;  // the history FArena was made for
  int32_t FHistory = kWindowSize;
  uint8_t* FOutBuf = nullptr;
  int64_t FOutWritten = 0;
  int32_t FOutCount = 0;
  int64_t FSize = 0;
  uint32_t FCrc = 0xFFFFFFFF;
  std::unique_ptr<TAbBufferedStream> FSink;  // between Open and Close
  std::function<void()> FOnFlushed;
};
