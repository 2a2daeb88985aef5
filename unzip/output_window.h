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
//     indeterminate: no match may reach before the item's first byte);
//   - FOutBuf + kOutBufSize + kSlack <= the arena's end: a flush that would leave
//     less slides the history back to the arena's front;
//   - FOutWritten + FOutCount bytes have been produced, FOutWritten of them flushed;
//   - FOutWritten <= FSize: no flush goes past the item's declared size. The byte that
//     would is refused with EAbZipSizeMismatch, so data that run on past the size are
//     stopped at their first byte beyond it, whatever the method.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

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
  // flush, bytes or none, to report the progress; it may raise. Name is the item's,
  // for the error that stops output past Size.
  void Open(TStream& Target, int64_t Size, std::function<void()> OnFlushed, int32_t History = kWindowSize,
            const std::string& Name = {});
  // Flushes what waits and writes the buffered stream's bytes to the target; releases
  // the buffered stream also when that raises. Precondition: Open ran.
  void Close();

  int64_t Written() const { return FOutWritten; }
  int64_t Produced() const { return FOutWritten + FOutCount; }
  // The CRC-32 of the bytes flushed so far.
  uint32_t Crc() const { return FCrc ^ 0xFFFFFFFF; }

  int64_t Size() const { return FSize; }
  // Raises the error of output past the item's size.
  [[noreturn]] void RaisePastSize() const;

  // Flushes when FOutBuf is full or the item's size is reached; the byte after the
  // size is refused by the flush it makes.
  void PutByte(uint8_t B) {
    FOutBuf[FOutCount++] = B;
    if (FOutCount == FLimit) Flush();
  }
  // How many bytes FOutBuf may hold before PutByte would flush: kOutBufSize, or what
  // is left of the item's size when that is less.
  int32_t FlushLimit() const { return FLimit; }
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
  // Output decoded elsewhere (unzip/parallel_inflate.h), a whole flush of kOutBufSize
  // bytes at a time, at a flush point (nothing waits, and a whole kOutBufSize to go
  // before the item's size): written and reported as Append would write and report
  // it, but neither copied into FOutBuf nor added to the CRC-32. Data must stay as they
  // are until the next FlushFrom or ReleaseDirect. After the last, the caller releases
  // them, adds the CRC-32 of the bytes so written (AddCrc) and gives the history its
  // bytes: the History bytes before End.
  void FlushFrom(const uint8_t* Data);
  void ReleaseDirect() noexcept;
  void AddCrc(uint32_t Crc, int64_t Length);
  void SetHistory(const uint8_t* End) {
    std::memcpy(FOutBuf - FHistory, End - FHistory, static_cast<size_t>(FHistory));
  }
  // Method 0 passes the window by: Data go to the target as they are, counted and
  // reported like a flush; those past the item's size are refused, the ones before
  // them written. Precondition: nothing waits in FOutBuf.
  void WriteThrough(const uint8_t* Data, int32_t N);

  // The byte Distance back from the next one. Precondition: 0 < Distance <= the
  // item's History, and Distance <= Produced().
  uint8_t Earlier(int32_t Distance) const { return FOutBuf[FOutCount - Distance]; }
  // Appends Length bytes copied from Distance back (preconditions of Earlier),
  // flushing on the way as PutByte does.
  void CopyMatch(int32_t Distance, int32_t Length) {
    // In runs up to each point where PutByte would flush. The history moves on with
    // FOutBuf across a flush.
    while (Length > 0) {
      const int32_t N = Length < Room() ? Length : Room();
      // The word copy's stores past the run stay inside the slack.
      CopyMatchWords(FOutBuf + FOutCount, static_cast<uint32_t>(Distance), static_cast<uint32_t>(N));
      FOutCount += N;
      Length -= N;
      if (FOutCount == FlushLimit()) Flush();
    }
  }

  // The older methods' matches: Length bytes copied from Distance back, with the
  // flush these decoders have always made before each byte they copy, so their
  // writes and progress reports come byte by byte through a match. Bytes before the
  // item's first come as zeros, put as PutByte puts them. Where those flushes can be
  // seen, each is made; elsewhere the bytes are copied in runs and flushed only at
  // the points where a flush shows, with the same bytes, sizes and reports.
  // A match that runs past the item's size is copied up to it, then refused.
  // Precondition: 0 < Distance <= kWindowSize.
  void CopyFlushingEach(int32_t Distance, int32_t Length) {
    const int64_t Base = Produced();
    if (Length > FSize - Base) {
      if (FSize > Base) CopyFlushingEach(Distance, static_cast<int32_t>(FSize - Base));
      RaisePastSize();
    }
    // Most matches hold no flush that shows: copied in words, counted as flushed.
    const int64_t BlockEnd =
        (std::max<int64_t>(FOutWritten, kOutBufSize) + kOutBufSize - 1) & ~int64_t(kOutBufSize - 1);
    if (!FDirect && Distance <= Base && Length <= kSlack - 16 && Base + Length < FQuietUntil &&
        Base + Length <= BlockEnd) {
      CopyMatchWords(FOutBuf + FOutCount, static_cast<uint32_t>(Distance), static_cast<uint32_t>(Length));
      const int32_t Waiting = Base + Length == FSize ? 0 : 1;
      const int32_t N = FOutCount + Length - Waiting;
      FOutWritten += N;
      FOutBuf += N;
      FOutCount = Waiting;
      SetLimit();
      if (FOutBuf > FSlideAt) SlideIfNeeded(FOutCount);
      return;
    }
    CopyFlushingSlowly(Distance, Length);
  }
  // The owner's word after each report: a flush that leaves Written() below Count
  // reports nothing. Until it is given, every flush may report.
  void SetQuietUntil(int64_t Count) { FQuietUntil = Count; }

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

  // Copies N bytes from Distance back to Out as a byte copy would: where the source
  // overlaps what is written, the pattern repeats.
  static void CopyRun(uint8_t* Out, int32_t Distance, int32_t N) {
    const uint8_t* Src = Out - Distance;
    if (Distance >= N) {
      std::memcpy(Out, Src, static_cast<size_t>(N));
    } else if (Distance == 1) {
      std::memset(Out, *Src, static_cast<size_t>(N));
    } else {
      for (int32_t I = 0; I < N; ++I) Out[I] = Src[I];
    }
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
  // CopyFlushingEach where a flush may show.
  void CopyFlushingSlowly(int32_t Distance, int32_t Length);
  // CopyFlushingEach over the buffered stream, for Length <= kSlack.
  void CopyFlushingRun(int32_t Distance, int32_t Length);
  // A flush that shows nowhere: the first N bytes count as written, and go to the
  // buffered stream and the CRC-32 with the next flush made in full (SendHeld).
  void FlushQuietly(int32_t N);
  void SendHeld();
  // At the item's size, one byte more makes the flush that refuses it.
  void SetLimit() {
    const int64_t Left = FSize - FOutWritten;
    FLimit = Left <= 0 ? 1 : Left < kOutBufSize ? static_cast<int32_t>(Left) : kOutBufSize;
  }
  // Slides the history to the arena's front when FOutBuf nears its end.
  void SlideIfNeeded(int32_t Ahead);

  // Gives an arena back to the pool of its size (or to the heap).
  struct TArenaRelease {
    int32_t History;
    void operator()(uint8_t* Arena) const;
  };
  std::unique_ptr<uint8_t[], TArenaRelease> FArena;
  int32_t FArenaHistory = 0;  // the history FArena was made for
  int32_t FHistory = kWindowSize;
  uint8_t* FOutBuf = nullptr;
  uint8_t* FUnsent = nullptr;   // [FUnsent, FOutBuf): flushed quietly, not yet sent
  uint8_t* FSlideAt = nullptr;  // past this FOutBuf the history slides back
  int64_t FOutWritten = 0;
  int32_t FOutCount = 0;
  int64_t FSize = 0;
  int32_t FLimit = kOutBufSize;  // FlushLimit(), kept as FOutWritten moves
  uint32_t FCrc = 0xFFFFFFFF;
  std::unique_ptr<TAbBufferedStream> FSink;  // between Open and Close
  bool FDirect = false;                      // FSink passes each write to the target
  int64_t FQuietUntil = 0;
  std::function<void()> FOnFlushed;
  std::string FName;
};
