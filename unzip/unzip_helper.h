#pragma once
// The decompression engine for one zip item: reads the item's compressed bytes from
// the archive stream (FInput), decrypting them when the item is encrypted, decodes
// them by method through one bit reader (FBits) and hands the output, in flushes of
// 32768 bytes, to the target through its window (FOutput), which keeps the CRC-32
// and whose flushes report progress.
//
// One object serves one item: construct with its settings, Execute once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/events.h"
#include "platform/object.h"
#include "platform/streams.h"
#include "unzip/bit_reader.h"
#include "unzip/byte_pipe.h"
#include "unzip/output_window.h"
#include "unzip/parallel_inflate.h"
#include "unzip/unzip_input.h"
#include "zip/zip_format.h"

class TAbZDecoder;
class TAbAesDecoder;

// A spanned set: where a disk ends inside the item, the next one is asked for and
// opened under ArchiveName with ArchiveMode. The set's last disk (counted from 0)
// and, when known, what it looks like: data that go on past it, or a disk that is
// the one just left or the last one again, fail instead of asking for one disk after
// the other. A set split into files (Split, not owned) opens each disk's own file
// with no prompt.
struct TAbUnzipSpan {
  std::string ArchiveName;
  uint16_t ArchiveMode = 0;
  uint16_t FirstDisk = 0;  // the disk that is open at the start, counted from 0
  uint16_t LastDisk = 0xFFFF;
  std::optional<TAbDiskMark> LastDiskMark;
  const TAbSplitSet* Split = nullptr;
  TAbRequestNthDiskEvent OnRequestNthDisk;
};

// What one item's decompression needs to know, fixed before it starts.
struct TAbUnzipSettings {
  int64_t UncompressedSize = 0;
  // A second size the data may rightly end at, below UncompressedSize (the other
  // header's, where the two disagree); -1 for none. The CRC-32 still decides.
  int64_t AlsoEndsAt = -1;
  int64_t CompressedSize = 0;  // the 12-byte encryption header included
  uint8_t Method = Ab_ZipMethodDeflated;
  uint8_t Dictionary = 0;      // implode: 1 = 4 KB, 2 = 8 KB
  uint8_t TreeCount = 0;       // implode: 2 or 3
  bool LzmaEndMarker = false;  // LZMA: flag bit 1, an end marker follows the data
  // The threads the decoding of this one entry may use, its own among them: bzip2
  // decodes blocks side by side, inflate the chunks of deflated data of plain bytes in
  // one stream, of 16 MiB and more (unzip/parallel_inflate.h); 1 keeps it to the
  // calling thread.
  int EntryThreads = 1;
  // The entry's name, for messages.
  std::string ItemName;
  TAbProgressSink OnProgress;
  // A spanned set: the disks to go on to.
  std::optional<TAbUnzipSpan> Span;
  // WinZip AES decryption in place of the traditional cipher (not owned): Method is
  // then the method of the data inside, CompressedSize the whole entry's.
  TAbAesDecoder* AesDecoder = nullptr;
};

class TAbUnzipHelper : public TObject {
 public:
  // InStreamRef is the archive's stream variable (TAbArchive::ArchiveStreamRef()):
  // a disk change frees what it holds and puts the next disk's stream into it.
  // OutStream and Decoder are not owned; Decoder may be null.
  TAbUnzipHelper(std::unique_ptr<TStream>& InStreamRef, TStream* OutStream, TAbZDecoder* Decoder,
                 TAbUnzipSettings Settings);
  ~TAbUnzipHelper() override;

  // Decompresses the whole item into the target; returns the CRC-32 of the output.
  uint32_t Execute();

  // The disk of a spanned set that is open (counted from 0), also after a failure.
  uint16_t CurrentDisk() const { return FCurrentDisk; }

 protected:
  // Virtual operations, in this slot order.
  virtual void DoProgress(uint8_t Progress, bool& Abort);
  virtual void DoRequestNthDisk(uint8_t DiskNumber, bool& Abort);

  // Output, through FOutput: PutByte flushes when 32768 bytes wait or the item's size
  // is reached; FlushOutput writes what waits, updates the CRC-32 and reports progress.
  void PutByte(uint8_t B) { FOutput.PutByte(B); }
  void FlushOutput() { FOutput.Flush(); }
  // The report after each flush (raising EAbUserAbort when the callback aborts).
  void ReportProgress();
  // Tells the output window from which count on a flush may report (FNextReport).
  void TellQuietFlushes();

  // Method 0: copied block by block from the archive straight to the target.
  void CopyStored();

  // A method's stream has reached its own end: output short of the declared size is
  // an error, whatever the CRC-32 says.
  void StreamEnded();
  // Corrupt data: raises the class the method's callers know (EAbZipInflateBlock for
  // deflate and Deflate64, else EAbZipCorruptData), with the item, the method, the
  // byte offset in the compressed data (Offset, or where the input stands when it is
  // -1) and the broken rule in its text.
  [[noreturn]] void RaiseCorrupt(const std::string& Rule, int64_t Offset = -1);
  // The byte of the compressed data the decoder is at, as the input and the bit
  // reader stand.
  int64_t InputOffset() const;

  // Method 8 (RFC 1951) and, with Deflate64 set, method 9: the same format with a
  // window of 64 KiB, lengths up to 65538 (symbol 285) and distance symbols 30 and
  // 31. Each block operation returns false on corrupt data, having named the broken
  // rule in FFault, upon which Inflate raises EAbZipInflateBlock.
  void Inflate(bool Deflate64);
  bool InflateBlock(bool& Last);
  bool InflateStored();
  bool InflateFixed();
  bool InflateDynamic();
  // Decodes the symbols of one block up to its end-of-block code. The tables are
  // those of unzip/inflate_tables.h.
  bool InflateSymbols(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits, int DistBits);

  // Methods 1 to 6 (zip application note: shrinking, reducing, imploding).
  void DecodeShrunk();
  void DecodeReduced();
  void DecodeImploded();
  // Their bit reader: the next N bits (1 to 13).
  uint32_t GetBits(int N) { return FBits.GetBits(N); }
  // Appends Length bytes copied from Distance (1 to 8192) bytes back in the output.
  void CopyFromOutput(int32_t Distance, int32_t Length);

  // Methods 12 and 14 (unzip/bzip2.cpp, unzip/lzma.cpp): decoders with buffers of
  // their own, allocated per item, behind unzip/byte_pipe.h.
  void DecodeBzip2();
  void DecodeLzma();
  void DecodeXz();    // method 95, unzip/xz.cpp
  void DecodeZstd();  // method 93, unzip/zstd.cpp
  void DecodePpmd();  // method 98 (unzip/ppmd.cpp)
  // The input blocks as their source: the item's bytes as they come, 0 at its end.
  class TInputSource : public TAbByteSource {
   public:
    explicit TInputSource(TAbUnzipInput& Input) : FInput(Input) {}
    int32_t Next(const uint8_t*& Data) override;

   private:
    TAbUnzipInput& FInput;
  };
  // The output window as their sink: bytes appended, flushed where PutByte would.
  class TOutputSink : public TAbByteSink {
   public:
    explicit TOutputSink(TAbOutputWindow& Output) : FOutput(Output) {}
    void Put(const uint8_t* Data, int32_t Count) override;
    [[noreturn]] void PastSize() override { FOutput.RaisePastSize(); }

   private:
    TAbOutputWindow& FOutput;
  };
  // From the settings.
  int64_t FUncompressedSize;
  int64_t FAlsoEndsAt;
  int64_t FCompressedSize;
  uint8_t FMethod;
  uint8_t FDictionary;
  uint8_t FTreeCount;
  bool FLzmaEndMarker;
  std::string FItemName;
  TAbProgressSink FOnProgress;
  std::optional<TAbUnzipSpan> FSpan;
  TAbAesDecoder* FAesDecoder;
  // Threads from the settings: bzip2's blocks take FEntryThreads, inflate's chunks
  // FInflateSplit (whose other knobs are for tests, from a subclass).
  int FEntryThreads;
  TAbInflateSplit FInflateSplit;
  uint16_t FCurrentDisk = 0;

  // Entries declared smaller than this decode on one thread whatever EntryThreads
  // says: their few blocks would not pay for the threads. Tests lower it.
  int64_t FEntryThreadsFrom = int64_t{4} << 20;

  // Inflate takes its fast loop wherever its margins hold; false keeps it on the
  // symbol-at-a-time loop everywhere, which tests compare it with (from a subclass).
  bool FFastInflate = true;

  TStream* FTarget;
  uint8_t FLastProgress = 0;
  int64_t FNextReport = 0;

  // The three parts of the engine's state, each with its own invariants.
  TAbUnzipInput FInput;
  TAbBitReader FBits;
  TAbOutputWindow FOutput;

 private:
  // Decodes one symbol of Table; returns its entry (unzip/inflate_tables.h).
  uint32_t DecodeSymbol(const uint32_t* Table, int RootBits);
  template <bool Deflate64>
  bool InflateSymbolsFast(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits, int DistBits,
                          bool& Done);
  bool FDeflate64 = false;  // while inflating

  // Inflate over several threads (unzip/inflate_split.cpp): null where the item does
  // not qualify; else, at each block boundary, the output of the chunks that start
  // there is taken in place of decoding them.
  std::unique_ptr<TAbParallelInflate> StartParallelInflate();
  void TakeParallelOutput(TAbParallelInflate& Parallel);
  std::unique_ptr<TStream>& FInStreamRef;
  int64_t FDataStart = 0;
  const char* FFault = nullptr;
  int64_t FFaultAt = -1;  // the byte where the broken symbol begins; -1: where the input stands
  // Names the broken rule for Inflate to raise; returns false, the block's result.
  bool Fault(const char* Rule, int64_t At = -1) {
    FFault = Rule;
    FFaultAt = At;
    return false;
  }
  // The compressed bits the decoder has used so far.
  int64_t BitPosition() const { return FInput.Taken() * 8 - FBits.InputBits(); }
};
