#include "unzip/unzip_input.h"

#include <algorithm>
#include <cstring>

#include "support/exceptions.h"
#include "zip/aes_decryption.h"
#include "zip/traditional_decryption.h"

void TAbUnzipInput::Start(int64_t CompressedSize) {
  FInPos = FInCount = 0;
  FCompLeft = FStartLeft = CompressedSize;
  FInputEnd = false;
}

void TAbUnzipInput::Reposition(int64_t Base, int64_t Offset) {
  FStreamRef->Seek(Base + Offset, soFromBeginning);
  FInPos = FInCount = 0;
  FCompLeft = FStartLeft - Offset;
  FInputEnd = false;
}

void TAbUnzipInput::SpanDisks(const std::string& ArchiveName, uint16_t Mode, uint16_t* Disk,
                              TDiskPrompt Prompt, uint16_t LastDisk,
                              const std::optional<TAbDiskMark>& LastMark, const TAbSplitSet* Split) {
  FArchiveName = ArchiveName;
  FArchiveMode = Mode;
  FDisk = Disk;
  FPrompt = std::move(Prompt);
  FLastDisk = LastDisk;
  FLastMark = LastMark;
  FSplit = Split;
}

void TAbUnzipInput::TakeEncryptionHeader() {
  if (FAes) {
    FCompLeft -= FAes->HeaderSize() + TAbAesDecoder::TrailerSize;
    if (FCompLeft < 0) throw EAbZipCorruptData("an AES entry shorter than its salt and code");
    FAes->VerifyHeader();
    FStartLeft = FCompLeft;
    return;
  }
  if (!FDecoder) return;
  // Read as the data are, so that a header that a disk's end cuts in two comes
  // together from both disks; an item too short to hold one is cut off.
  uint8_t Header[TAbZDecoder::HeaderSize];
  for (int32_t Got = 0; Got < TAbZDecoder::HeaderSize;) {
    if (FCompLeft <= 0) throw EAbZipTruncated();
    const int32_t N = ReadRaw(Header + Got, TAbZDecoder::HeaderSize - Got);
    Got += N;
    FCompLeft -= N;
  }
  FDecoder->VerifyHeader(Header);
  FStartLeft = FCompLeft;
}

void TAbUnzipInput::CheckAuthentication() {
  if (!FAes) return;
  while (FCompLeft > 0) ReadBlock();
  uint8_t code[TAbAesDecoder::TrailerSize];
  for (int32_t got = 0; got < TAbAesDecoder::TrailerSize;)
    got += ReadRaw(code + got, TAbAesDecoder::TrailerSize - got);
  FInPos = FInCount = 0;
  FAes->CheckCode(code);
}

void TAbUnzipInput::CheckAuthenticationAfterFailure() {
  if (!FAes || !FAes->KeysReady() || FDisk) return;
  // Only where the decoder found its data corrupt (or running past or short of the
  // entry's size): not after an abort, a failed write or an unknown method.
  try {
    throw;
  } catch (const EAbZipInflateBlock&) {
  } catch (const EAbZipCorruptData&) {
  } catch (const EAbZipInvalidFactor&) {
  } catch (const EAbZipSizeMismatch&) {
  } catch (...) {
    return;
  }
  try {
    CheckAuthentication();
  } catch (const EAbZipBadAuthentication&) {
    throw;
  } catch (...) {
  }
}

int TAbUnzipInput::RefillAndTake() {
  return Refill() ? FInBuf[FInPos++] : -1;
}

bool TAbUnzipInput::Refill() {
  if (FCompLeft <= 0) {
    FInputEnd = true;
    FInPos = FInCount;
    return false;
  }
  FInPos = FInCount = 0;
  FInCount = kHeadroom + ReadBlock();
  FInPos = kHeadroom;
  FInputEnd = false;
  return true;
}

bool TAbUnzipInput::TopUp() {
  if (FCompLeft <= 0) return false;
  const int32_t Kept = FInCount - FInPos;
  std::memmove(FInBuf + kHeadroom - Kept, FInBuf + FInPos, Kept);
  FInPos = FInCount = 0;
  FInCount = kHeadroom + ReadBlock();
  FInPos = kHeadroom - Kept;
  return true;
}

std::span<const uint8_t> TAbUnzipInput::TakeBlock() {
  if (FCompLeft <= 0) return {};
  FInPos = FInCount = 0;
  const int32_t N = ReadBlock();
  FInPos = FInCount = kHeadroom + N;
  return {FInBuf + kHeadroom, static_cast<size_t>(N)};
}

int32_t TAbUnzipInput::ReadBlock() {
  const auto N = static_cast<int32_t>(std::min<int64_t>(FCompLeft, kBlockSize));
  const int32_t Got = ReadRaw(FInBuf + kHeadroom, N);
  if (FDecoder) FDecoder->DecryptBuffer(FInBuf + kHeadroom, Got);
  if (FAes) FAes->DecryptBuffer(FInBuf + kHeadroom, Got);
  FCompLeft -= Got;
  return Got;
}

int32_t TAbUnzipInput::ReadRaw(uint8_t* Into, int32_t N) {
  // A read at the end of the stream returns nothing: that is where a spanned set goes
  // on to the next disk, and where any other archive ends inside the item, which
  // would otherwise be read again and again.
  int32_t Got = FStreamRef->Read(Into, N);
  // Nothing came although the stream goes on: the system failed to deliver the bytes,
  // which is neither the end of a disk nor a truncated archive.
  if (Got <= 0 && N > 0 && FStreamRef->Position() < FStreamRef->Size()) throw EReadError();
  if (Got <= 0 && FDisk) {
    NextDisk();
    Got = FStreamRef->Read(Into, N);
  }
  if (Got <= 0) throw EAbZipTruncated();
  return Got;
}

void TAbUnzipInput::NextDisk() {
  // The set holds no more: the item declares more data than there are.
  if (*FDisk >= FLastDisk) throw EAbZipTruncated();
  ++*FDisk;
  if (!dynamic_cast<TFileStream*>(FStreamRef.get())) throw EAbZipBadSpanStream();
  const TAbDiskMark Left = MarkOfDisk(*FStreamRef);
  FStreamRef.reset();
  const uint16_t Mode = FArchiveMode == fmCreate ? fmOpenRead : FArchiveMode;
  if (FSplit) {
    FStreamRef = FSplit->OpenDisk(*FDisk, Mode);
  } else {
    bool Abort = false;
    FPrompt(static_cast<uint8_t>(*FDisk + 1), Abort);
    if (Abort) throw EAbUserAbort();
    FStreamRef = std::make_unique<TFileStream>(FArchiveName, Mode);
  }
  const TAbDiskMark Mark = MarkOfDisk(*FStreamRef);
  if (Mark == Left || (FLastMark && Mark == *FLastMark && *FDisk != FLastDisk))
    throw EAbZipWrongDisk(*FDisk + 1);
}
