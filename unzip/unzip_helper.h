#pragma once
// The decompression engine for one zip item: reads the item's compressed bytes from
// the archive stream in blocks of at most 4096 (changing disks of a spanned set when
// a disk's file is used up), decrypts them when the item is encrypted, decodes them
// by method and hands the output, in flushes of the 32768-byte FOutBuf, to a
// TAbBufferedStream over the target, keeping the CRC-32 and reporting progress.
//
// One object serves one item: construct, set the public fields, Execute once.

#include <cstdint>
#include <memory>
#include <string>

#include "archive/events.h"
#include "platform/object.h"
#include "platform/streams.h"

class TAbBufferedStream;
class TAbZDecoder;

class TAbUnzipHelper : public TObject {
 public:
  static constexpr int32_t kInBufSize = 4096;
  static constexpr int32_t kOutBufSize = 32768;
  // Deflate's window (RFC 1951, 3.2.5: distances up to 32768).
  static constexpr int32_t kWindowSize = 32768;

  // InStreamRef is the archive's stream variable (TAbArchive::ArchiveStreamRef()):
  // a disk change frees what it holds and puts the next disk's stream into it.
  // OutStream and Decoder are not owned; Decoder may be null.
  TAbUnzipHelper(std::unique_ptr<TStream>& InStreamRef, TStream* OutStream, TAbZDecoder* Decoder);
  ~TAbUnzipHelper() override;

  // Decompresses the whole item into the target; returns the CRC-32 of the output.
  uint32_t Execute();

  // Set by the caller before Execute.
  int32_t FUncompressedSize = 0;
  int32_t FCompressedSize = 0;  // the 12-byte encryption header included
  uint8_t FMethod = 8;
  uint8_t FDictionary = 0;      // implode: 1 = 4 KB, 2 = 8 KB
  uint8_t FTreeCount = 0;       // implode: 2 or 3
  bool FLzmaEndMarker = false;  // LZMA: flag bit 1, an end marker follows the data
  TAbProgressSink FOnProgress;
  TAbRequestNthDiskEvent FOnRequestNthDisk;
  bool FSpanned = false;
  std::string FArchiveName;
  uint16_t FCurrentDisk = 0;  // counted from 0; after Execute, the disk that is open
  uint16_t FArchiveMode = 0;

  // Inflate takes its fast loop wherever its margins hold; false keeps it on the
  // symbol-at-a-time loop everywhere, so tests can compare the two.
  bool FFastInflate = true;

 protected:
  // Virtual operations, in this slot order.
  virtual void DoProgress(uint8_t Progress, bool& Abort);
  virtual void DoRequestNthDisk(uint8_t DiskNumber, bool& Abort);

  // Input. ReadInput refills FInBuf and takes its first byte into FCurByte; once the
  // item's bytes are used up it sets FInputEnd and leaves FCurByte alone. A stream
  // that ends before the item does raises EAbZipTruncated.
  void ReadInput();
  void NextInputByte() {
    if (FInPos < FInCount) {
      FCurByte = FInBuf[FInPos++];
    } else {
      ReadInput();
    }
  }

  // Output. PutByte flushes when FOutBuf is full or the item's size is reached.
  void PutByte(uint8_t B) {
    FOutBuf[FOutCount++] = B;
    if (FOutCount == kOutBufSize || FOutWritten + FOutCount == FUncompressedSize) FlushOutput();
  }
  // Writes FOutBuf's bytes to FOutStream, updates the CRC-32 and reports progress
  // (raising EAbUserAbort when the callback aborts).
  void FlushOutput();
  // Flushes the first N bytes of FOutBuf as FlushOutput would have when FOutCount
  // reached N; the bytes after them, already decoded, stay as the next FOutBuf's
  // first bytes, which the progress callback cannot tell apart.
  void FlushFirst(int32_t N);
  // How many bytes FOutBuf may hold before PutByte would flush.
  int32_t FlushLimit() const;

  // Method 0: copied block by block from the archive straight to FOutStream.
  void CopyStored();

  // Method 8 (RFC 1951). Each block operation returns false on corrupt data, upon
  // which Inflate raises EAbZipInflateBlock.
  void Inflate();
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
  // Legacy bit reader over FCurByte/FCurBits: the next N bits (1 to 13).
  uint32_t GetBits(int N);
  // Appends Length bytes copied from Distance bytes back in the output.
  void CopyFromOutput(int32_t Distance, int32_t Length);

  // Methods 12 and 14 (unzip/bzip2.cpp, unzip/lzma.cpp): decoders with buffers of
  // their own, allocated per item, behind unzip/byte_pipe.h.
  void DecodeBzip2();
  void DecodeLzma();
  // The item's bytes as they come, block by block; 0 at its end.
  int32_t TakeInput(const uint8_t*& Data);
  // Appends Count bytes, flushing where PutByte would.
  void PutBytes(const uint8_t* Data, int32_t Count);

  std::unique_ptr<TAbBufferedStream> FOutStream;  // during Execute
  TStream* FTarget;
  uint32_t FCrc = 0xFFFFFFFF;
  TAbZDecoder* FDecoder;
  uint8_t FLastProgress = 0;

  // FOutBuf points into FArena, which also keeps the kWindowSize bytes of output
  // before it (zeros before the item's first byte, once inflate has cleared them):
  // that is inflate's window, so a match is copied within one buffer and never
  // wraps. FlushOutput moves FOutBuf on past the bytes written and slides the last
  // kWindowSize bytes back to the front when the arena runs out;
  // FOutBuf[-kWindowSize .. FOutCount) is always valid.
  std::unique_ptr<uint8_t[]> FArena;
  uint8_t* FOutBuf;
  int32_t FOutWritten = 0;
  int32_t FOutCount = 0;

  // Each block is read to FInBuf + kInHeadroom. Inflate's fast loop moves the few
  // bytes it has not taken yet in front of the next block, so that it reads on across
  // blocks; 8 bytes of slack behind allow word loads.
  static constexpr int32_t kInHeadroom = 16;
  uint8_t FInBuf[kInHeadroom + kInBufSize + 8] = {};
  int32_t FInPos = 0;    // index of the next byte to take
  int32_t FInCount = 0;  // index after the last byte held
  int32_t FCompLeft = 0;
  bool FInputEnd = false;
  uint8_t FCurByte = 0;
  uint8_t FCurBits = 0;

  // Inflate's bit reader: FBitCount valid bits in FBitBuf, least significant first,
  // nothing above them. Bytes asked for past the item's data come in as zeros and are
  // counted in FPadBits; consuming any of them (FBitCount < FPadBits) fails the block.
  uint64_t FBitBuf = 0;
  uint32_t FBitCount = 0;
  uint32_t FPadBits = 0;

  std::unique_ptr<TStream>& FInStreamRef;

 private:
  // Frees the exhausted disk's stream and opens the next one (asking for it first).
  void NextDisk();
  // Reads the next block of at most kInBufSize item bytes to FInBuf + kInHeadroom and
  // decrypts it; returns its size. A spanned set goes on to the next disk where a read
  // finds the disk's file at its end.
  int32_t ReadBlock();
  // Refills FInBuf for readers that take whole blocks: FInBuf[FInPos..FInCount) is new.
  void RefillInBuf();
  // Reads the next block behind the bytes not taken yet; false when the item has none.
  bool TopUpInput();
  // Inflate's bit reader, symbol at a time.
  void NeedBits(uint32_t N);
  uint32_t PeekBits(uint32_t N) const { return static_cast<uint32_t>(FBitBuf) & ((1u << N) - 1); }
  void DumpBits(uint32_t N) {
    FBitBuf >>= N;
    FBitCount -= N;
  }
  bool Overrun() const { return FBitCount < FPadBits; }
  // Decodes one symbol of Table; returns its entry (unzip/inflate_tables.h).
  uint32_t DecodeSymbol(const uint32_t* Table, int RootBits);
  bool InflateSymbolsFast(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits, int DistBits,
                          bool& Done);
};
