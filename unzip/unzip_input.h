#pragma once
// The compressed bytes of one item as the decoders take them: read from the archive
// stream in blocks of at most kBlockSize, decrypted as they come, and, for a spanned
// set, carried on into the next disk's file where a disk ends inside the item.
//
// Invariants:
//   - FInBuf[FInPos .. FInCount) are the bytes read and not taken yet, and
//     FInPos <= FInCount <= kHeadroom + kBlockSize;
//   - FCompLeft counts the item's bytes not yet read from the stream;
//   - FInputEnd: a refill found none left; it then stays set, and FInPos == FInCount.
// A read that fails raises and leaves nothing held.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/streams.h"
#include "zip/disk_mark.h"
#include "zip/split_set.h"

class TAbZDecoder;
class TAbAesDecoder;

class TAbUnzipInput {
 public:
  static constexpr int32_t kBlockSize = 4096;
  // Each block is read to FInBuf + kHeadroom. A reader that takes words moves the few
  // bytes it has not taken yet in front of the next block (TopUp), and so reads on
  // across blocks; kTail bytes behind the block keep a word load at its last byte
  // inside the buffer.
  static constexpr int32_t kHeadroom = 32;
  static constexpr int32_t kTail = 8;

  // Asks for disk Number (counted from 1) of a spanned set; setting Abort stops the item.
  using TDiskPrompt = std::function<void(uint8_t Number, bool& Abort)>;

  // StreamRef is the archive's stream variable: a disk change frees what it holds and
  // puts the next disk's stream into it. Decoder is not owned and may be null.
  TAbUnzipInput(std::unique_ptr<TStream>& StreamRef, TAbZDecoder* Decoder)
      : FStreamRef(StreamRef), FDecoder(Decoder) {}

  // Starts an item of CompressedSize bytes (its encryption header included); nothing
  // is held, so the first byte asked for reads a block.
  void Start(int64_t CompressedSize);
  // For a spanned set, before the first read: where a read finds the disk's file at
  // its end, *Disk (counted from 0, the caller's own counter) moves on, the used-up
  // stream is freed, Prompt asks for the next disk and ArchiveName is opened with
  // Mode (create becomes read). *Disk names the disk that is open also after a failure.
  // Data that go on past LastDisk raise EAbZipTruncated with no prompt; a new disk that
  // looks like the one just left, or like LastMark while it is not the last, raises
  // EAbZipWrongDisk. With Split (not owned), the next disk is its file of the split
  // set instead, opened with no prompt.
  void SpanDisks(const std::string& ArchiveName, uint16_t Mode, uint16_t* Disk, TDiskPrompt Prompt,
                 uint16_t LastDisk = 0xFFFF, const std::optional<TAbDiskMark>& LastMark = std::nullopt,
                 const TAbSplitSet* Split = nullptr);
  // With a decoder: reads the 12-byte encryption header as it reads the data (across
  // disks), has the decoder test it, and the header's bytes are no longer the item's to
  // read; an item too short for one raises EAbZipTruncated. Precondition: Start ran and
  // nothing has been read.
  void TakeEncryptionHeader();
  // WinZip AES instead of the traditional cipher (not owned; before Start): the
  // header TakeEncryptionHeader takes is its salt and verifier, and the code at the
  // end is no byte of the item's either.
  void SetAesDecoder(TAbAesDecoder* Aes) { FAes = Aes; }
  // With an AES decoder, once decoding is done: decrypts what the decoder left of the
  // encrypted data, reads the code behind them and checks it (EAbZipBadAuthentication).
  void CheckAuthentication();
  // In a handler of a decoder's failure over AES data (corrupt data): when the code
  // shows them damaged, raises EAbZipBadAuthentication, the real cause; else returns,
  // as it does when anything else fails meanwhile, and for other exceptions. Not
  // across the disks of a spanned set, which would ask for them.
  void CheckAuthenticationAfterFailure();

  bool InputEnd() const { return FInputEnd; }
  // The item's bytes taken so far, the encryption header not counted.
  int64_t Taken() const { return FStartLeft - FCompLeft - Held(); }
  // The last byte read of the item, 0 before the first.
  uint8_t LastByte() const { return FInCount > 0 ? FInBuf[FInCount - 1] : 0; }

  // Byte at a time: the next byte, refilling when none is held; -1, with InputEnd()
  // set, once the item's bytes are used up.
  int NextByte() { return FInPos < FInCount ? FInBuf[FInPos++] : RefillAndTake(); }

  // Block at a time: the bytes held are [Next(), End()).
  const uint8_t* Next() const { return FInBuf + FInPos; }
  const uint8_t* End() const { return FInBuf + FInCount; }
  int32_t Held() const { return FInCount - FInPos; }
  // Takes the bytes before P. Precondition: Next() <= P <= End().
  void TakeTo(const uint8_t* P) { FInPos = static_cast<int32_t>(P - FInBuf); }
  // Reads the next block in place of what is held; false at the item's end, which sets
  // InputEnd(). Precondition: Held() == 0.
  bool Refill();
  // Reads the next block behind the bytes not taken yet, which move in front of it;
  // false, changing nothing, when the item has no bytes left. Precondition:
  // Held() <= kHeadroom.
  bool TopUp();
  // Plain data of one stream only (no cipher, no disks): drops what is held and reads
  // on from the item's byte Offset, whose first byte stands at Base in the stream.
  // Taken() then counts Offset bytes, as if they had been read.
  void Reposition(int64_t Base, int64_t Offset);
  // Method 0: reads the next block and takes all of it; empty once the item's bytes
  // are used up. The bytes stay valid until the next read.
  std::span<const uint8_t> TakeBlock();

 private:
  // The refill of NextByte: reads a block and takes its first byte.
  int RefillAndTake();
  // Reads the next block of at most kBlockSize item bytes to FInBuf + kHeadroom,
  // decrypts it and returns its size, going on to the next disk of a spanned set
  // where the read finds the disk's file at its end. Precondition: FCompLeft > 0.
  int32_t ReadBlock();
  // Reads at most N (> 0) of the item's bytes to Into as they stand in the archive,
  // going on to the next disk where the disk's file ends; at least one byte or a raise.
  int32_t ReadRaw(uint8_t* Into, int32_t N);
  // Frees the exhausted disk's stream and opens the next one (asking for it first).
  void NextDisk();

  std::unique_ptr<TStream>& FStreamRef;
  TAbZDecoder* FDecoder;
  TAbAesDecoder* FAes = nullptr;

  uint8_t FInBuf[kHeadroom + kBlockSize + kTail] = {};
  int32_t FInPos = 0;    // index of the next byte to take
  int32_t FInCount = 0;  // index after the last byte held
  int64_t FCompLeft = 0;
  int64_t FStartLeft = 0;  // FCompLeft before the first read
  bool FInputEnd = false;

  // Spanned sets only (FDisk set).
  std::string FArchiveName;
  uint16_t FArchiveMode = 0;
  uint16_t* FDisk = nullptr;
  TDiskPrompt FPrompt;
  uint16_t FLastDisk = 0xFFFF;
  std::optional<TAbDiskMark> FLastMark;
  const TAbSplitSet* FSplit = nullptr;
};
