#include "unzip/unzip_helper.h"

#include <algorithm>
#include <cstring>

#include "platform/messagebox.h"
#include "support/buffered_stream.h"
#include "support/catalogue.h"
#include "support/crc32.h"
#include "support/exceptions.h"
#include "support/format.h"
#include "support/percent.h"
#include "zip/traditional_decryption.h"

namespace {

// FOutBuf moves through this much of the arena before the window is slid back to its
// front, so the slide (one kWindowSize copy) happens once every few flushes.
constexpr int32_t kArenaSpan = 4 * TAbUnzipHelper::kOutBufSize;
// Room behind the furthest byte FOutBuf may hold before a flush: inflate's fast loop
// may write up to two literals and a match past the flush point (then flushed with
// FlushFirst), and its word-wide stores run a little past a match's end.
constexpr int32_t kArenaSlack = 512;
constexpr int32_t kArenaSize = TAbUnzipHelper::kWindowSize + kArenaSpan + kArenaSlack;

// Message texts of the disk prompt.
constexpr int32_t kInsertDiskText = 14;     // "Insert disk number %d of the spanned disk set"
constexpr int32_t kInsertDiskCaption = 11;  // "Insert floppy"

}  // namespace

TAbUnzipHelper::TAbUnzipHelper(std::unique_ptr<TStream>& InStreamRef, TStream* OutStream,
                               TAbZDecoder* Decoder)
    : FTarget(OutStream), FDecoder(Decoder), FArena(new uint8_t[kArenaSize]), FInStreamRef(InStreamRef) {
  // Uninitialised: inflate zeroes its window, and the arena past it is written before
  // it is read.
  FOutBuf = FArena.get() + kWindowSize;
}

TAbUnzipHelper::~TAbUnzipHelper() = default;

uint32_t TAbUnzipHelper::Execute() {
  FCurBits = 0;
  FCurByte = 0;
  FInCount = 0;
  FOutWritten = 0;
  FOutCount = 0;
  FInputEnd = false;
  FOutStream = std::make_unique<TAbBufferedStream>(*FTarget, kOutBufSize);
  FCompLeft = FCompressedSize;
  FInPos = 0;  // nothing held: the first byte taken refills

  // What was produced reaches the target also when decoding fails; an exception
  // raised here replaces the one in flight.
  auto Finish = [this] {
    struct Release {
      TAbUnzipHelper* H;
      ~Release() { H->FOutStream.reset(); }
    } R{this};
    FlushOutput();
    FOutStream->Flush();
  };
  try {
    if (FDecoder) {
      FDecoder->VerifyHeader();
      FCompLeft -= TAbZDecoder::HeaderSize;
    }
    switch (FMethod) {
      case 0:
        CopyStored();
        break;
      case 1:
        DecodeShrunk();
        break;
      case 2:
      case 3:
      case 4:
      case 5:
        DecodeReduced();
        break;
      case 6:
        DecodeImploded();
        break;
      case 8:
        Inflate();
        break;
      case 12:
        DecodeBzip2();
        break;
      case 14:
        DecodeLzma();
        break;
      default:
        throw EAbZipInvalidMethod();
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return FCrc ^ 0xFFFFFFFF;
}

int32_t TAbUnzipHelper::ReadBlock() {
  // A read at the end of the stream returns nothing: that is where a spanned set goes
  // on to the next disk, and where any other archive ends inside the item, which
  // would otherwise be read again and again.
  const int32_t N = std::min(FCompLeft, kInBufSize);
  int32_t Got = FInStreamRef->Read(FInBuf + kInHeadroom, N);
  // Nothing came although the stream goes on: the system failed to deliver the bytes,
  // which is neither the end of a disk nor a truncated archive.
  if (Got <= 0 && N > 0 && FInStreamRef->Position() < FInStreamRef->Size()) throw EReadError();
  if (Got <= 0 && FSpanned) {
    NextDisk();
    Got = FInStreamRef->Read(FInBuf + kInHeadroom, N);
  }
  if (Got <= 0) throw EAbZipTruncated();
  if (FDecoder) FDecoder->DecryptBuffer(FInBuf + kInHeadroom, Got);
  FCompLeft -= Got;
  return Got;
}

void TAbUnzipHelper::ReadInput() {
  if (FCompLeft <= 0) {
    FInputEnd = true;
    FInPos = FInCount;
    return;
  }
  FInPos = FInCount = 0;
  FInCount = kInHeadroom + ReadBlock();
  FInputEnd = false;
  FCurByte = FInBuf[kInHeadroom];
  FInPos = kInHeadroom + 1;
}

void TAbUnzipHelper::RefillInBuf() {
  ReadInput();
  if (!FInputEnd) FInPos = kInHeadroom;
}

bool TAbUnzipHelper::TopUpInput() {
  if (FCompLeft <= 0) return false;
  const int32_t Kept = FInCount - FInPos;
  std::memmove(FInBuf + kInHeadroom - Kept, FInBuf + FInPos, Kept);
  FInPos = FInCount = 0;
  FInCount = kInHeadroom + ReadBlock();
  FInPos = kInHeadroom - Kept;
  return true;
}

int32_t TAbUnzipHelper::TakeInput(const uint8_t*& Data) {
  if (FInPos >= FInCount) {
    RefillInBuf();
    if (FInputEnd) return 0;
  }
  Data = FInBuf + FInPos;
  const int32_t N = FInCount - FInPos;
  FInPos = FInCount;
  return N;
}

void TAbUnzipHelper::PutBytes(const uint8_t* Data, int32_t Count) {
  while (Count > 0) {
    const int32_t Limit = FlushLimit();
    const int32_t N = std::min(Count, Limit - FOutCount);
    std::memcpy(FOutBuf + FOutCount, Data, N);
    FOutCount += N;
    Data += N;
    Count -= N;
    if (FOutCount == Limit) FlushOutput();
  }
}

void TAbUnzipHelper::NextDisk() {
  ++FCurrentDisk;
  if (!dynamic_cast<TFileStream*>(FInStreamRef.get())) throw EAbZipBadSpanStream();
  FInStreamRef.reset();
  bool Abort = false;
  DoRequestNthDisk(static_cast<uint8_t>(FCurrentDisk + 1), Abort);
  if (Abort) throw EAbUserAbort();
  const uint16_t Mode = FArchiveMode == fmCreate ? fmOpenRead : FArchiveMode;
  FInStreamRef = std::make_unique<TFileStream>(FArchiveName, Mode);
}

int32_t TAbUnzipHelper::FlushLimit() const {
  const int64_t Left = int64_t(FUncompressedSize) - FOutWritten;
  return (Left > 0 && Left < kOutBufSize) ? static_cast<int32_t>(Left) : kOutBufSize;
}

void TAbUnzipHelper::FlushOutput() {
  FlushFirst(FOutCount);
}

void TAbUnzipHelper::FlushFirst(int32_t N) {
  const int32_t Ahead = FOutCount - N;
  FOutStream->Write(FOutBuf, N);
  FOutWritten += N;
  Crc32UpdateBuffer(FCrc, FOutBuf, static_cast<uint16_t>(N));
  FOutCount = 0;
  FOutBuf += N;
  if (FOutBuf + kOutBufSize > FArena.get() + kWindowSize + kArenaSpan) {
    std::memmove(FArena.get(), FOutBuf - kWindowSize, kWindowSize + Ahead);
    FOutBuf = FArena.get() + kWindowSize;
  }
  bool Abort = false;
  DoProgress(ComputePercent(FOutWritten, FUncompressedSize), Abort);
  if (Abort) throw EAbUserAbort();
  FOutCount = Ahead;
}

void TAbUnzipHelper::DoProgress(uint8_t Progress, bool& Abort) {
  if (FOnProgress && Progress != FLastProgress) {
    FLastProgress = Progress;
    FOnProgress(Progress, Abort);
  }
}

void TAbUnzipHelper::DoRequestNthDisk(uint8_t DiskNumber, bool& Abort) {
  if (FOnRequestNthDisk) {
    FOnRequestNthDisk(this, DiskNumber, Abort);
    return;
  }
  const std::string Text =
      FormatText(MessageCatalogue->GetString(kInsertDiskText), {int32_t(DiskNumber)}).substr(0, 255);
  const std::string Caption = MessageCatalogue->GetString(kInsertDiskCaption).substr(0, 80);
  plat::ShowMessageBox(Text, Caption, plat::mbOk | plat::mbTaskModal);
}

void TAbUnzipHelper::CopyStored() {
  while (FCompLeft > 0) {
    FInPos = FInCount = 0;
    const int32_t N = ReadBlock();
    FInPos = FInCount = kInHeadroom + N;
    Crc32UpdateBuffer(FCrc, FInBuf + kInHeadroom, static_cast<uint16_t>(N));
    FOutStream->Write(FInBuf + kInHeadroom, N);
    FOutWritten += N;
    bool Abort = false;
    DoProgress(ComputePercent(FOutWritten, FUncompressedSize), Abort);
    if (Abort) throw EAbUserAbort();
  }
  FOutCount = 0;
}
