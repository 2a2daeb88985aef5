#include "unzip/unzip_helper.h"

#include <algorithm>
#include <utility>

#include "support/exceptions.h"
#include "support/percent.h"
#include "zip/disk_prompt.h"
#include "zip/zip_format.h"

TAbUnzipHelper::TAbUnzipHelper(std::unique_ptr<TStream>& InStreamRef, TStream* OutStream,
                               TAbZDecoder* Decoder, TAbUnzipSettings Settings)
    : FUncompressedSize(Settings.UncompressedSize),
      FAlsoEndsAt(Settings.AlsoEndsAt),
      FCompressedSize(Settings.CompressedSize),
      FMethod(Settings.Method),
      FDictionary(Settings.Dictionary),
      FTreeCount(Settings.TreeCount),
      FLzmaEndMarker(Settings.LzmaEndMarker),
      FItemName(std::move(Settings.ItemName)),
      FOnProgress(std::move(Settings.OnProgress)),
      FSpan(std::move(Settings.Span)),
      FAesDecoder(Settings.AesDecoder),
      FEntryThreads(Settings.EntryThreads),
      FCurrentDisk(FSpan ? FSpan->FirstDisk : 0),
      FTarget(OutStream),
      FInput(InStreamRef, Decoder),
      FBits(FInput),
      FInStreamRef(InStreamRef) {
  // Chunks read the archive's bytes as they stand: never ciphered ones.
  FInflateSplit.Threads = Decoder || FAesDecoder || FSpan ? 1 : std::max(Settings.EntryThreads, 1);
}

TAbUnzipHelper::~TAbUnzipHelper() = default;

uint32_t TAbUnzipHelper::Execute() {
  FBits.Reset();
  FOutput.Open(
      *FTarget, FUncompressedSize, [this] { ReportProgress(); },
      // Shrink copies its strings from where they last stood, which may lie further back.
      FMethod == Ab_ZipMethodDeflate64 || FMethod == Ab_ZipMethodShrunk ? TAbOutputWindow::kWindow64Size
                                                                        : TAbOutputWindow::kWindowSize,
      FItemName);
  TellQuietFlushes();
  FInput.SetAesDecoder(FAesDecoder);
  FInput.Start(FCompressedSize);
  if (FSpan)
    FInput.SpanDisks(
        FSpan->ArchiveName, FSpan->ArchiveMode, &FCurrentDisk,
        [this](uint8_t Disk, bool& Abort) { DoRequestNthDisk(Disk, Abort); }, FSpan->LastDisk,
        FSpan->LastDiskMark, FSpan->Split);

  // What was produced reaches the target also when decoding fails; an exception
  // raised here replaces the one in flight.
  try {
    FInput.TakeEncryptionHeader();
    switch (FMethod) {
      case Ab_ZipMethodStored:
        CopyStored();
        break;
      case Ab_ZipMethodShrunk:
        DecodeShrunk();
        break;
      case Ab_ZipMethodReduced1:
      case Ab_ZipMethodReduced2:
      case Ab_ZipMethodReduced3:
      case Ab_ZipMethodReduced4:
        DecodeReduced();
        break;
      case Ab_ZipMethodImploded:
        DecodeImploded();
        break;
      case Ab_ZipMethodDeflated:
        Inflate(false);
        break;
      case Ab_ZipMethodDeflate64:
        Inflate(true);
        break;
      case Ab_ZipMethodBzip2:
        DecodeBzip2();
        break;
      case Ab_ZipMethodLzma:
        DecodeLzma();
        break;
      case Ab_ZipMethodXz:
        DecodeXz();
        break;
      case Ab_ZipMethodZstd:
        DecodeZstd();
        break;
      case Ab_ZipMethodPpmd:
        DecodePpmd();
        break;
      default:
        throw EAbZipInvalidMethod();
    }
    FInput.CheckAuthentication();
  } catch (const EAbZipNoMemory& E) {
    FOutput.Close();
    throw EAbZipNoMemory(FItemName, E.Bytes());
  } catch (const EAbZipCorruptData& E) {
    // Raised by a decoder with the rule alone: said again with the item and where.
    // Over AES data, damage shows as the authentication failure it is (looked at
    // first: the output's last flush may fail too).
    FInput.CheckAuthenticationAfterFailure();
    FOutput.Close();
    RaiseCorrupt(E.Rule, E.Offset);
  } catch (...) {
    FInput.CheckAuthenticationAfterFailure();
    FOutput.Close();
    throw;
  }
  FOutput.Close();
  return FOutput.Crc();
}

int32_t TAbUnzipHelper::TInputSource::Next(const uint8_t*& Data) {
  if (FInput.Held() == 0 && !FInput.Refill()) return 0;
  Data = FInput.Next();
  const int32_t N = FInput.Held();
  FInput.TakeTo(FInput.End());
  return N;
}

void TAbUnzipHelper::TOutputSink::Put(const uint8_t* Data, int32_t Count) {
  while (Count > 0) {
    const int32_t N = std::min(Count, FOutput.Room());
    FOutput.Append(Data, N);
    Data += N;
    Count -= N;
  }
}

void TAbUnzipHelper::ReportProgress() {
  bool Abort = false;
  DoProgress(ComputePercent(FOutput.Written(), FUncompressedSize), Abort);
  if (Abort) throw EAbUserAbort();
  if (FOutput.Written() >= FNextReport) TellQuietFlushes();
}

void TAbUnzipHelper::TellQuietFlushes() {
  // A report says something only with a callback and a percentage other than the
  // last one. The percentage never falls as the output grows: the first count that
  // changes it lies where the next whole percent begins, give or take the rounding,
  // and is found from there by halving.
  FNextReport = INT64_MAX;
  const int64_t Written = FOutput.Written();
  const int64_t Total = FUncompressedSize;
  if (FOnProgress && ComputePercent(Total, Total) != FLastProgress && Written < Total) {
    const auto Changed = [&](int64_t Count) { return ComputePercent(Count, Total) != FLastProgress; };
    // (A declared size too large for the product starts the halving from the next count.)
    const int64_t Guess =
        Total < INT64_MAX / 128
            ? std::clamp<int64_t>(((FLastProgress + 1) * Total + 99) / 100, Written + 1, Total)
            : Written + 1;
    // Unchanged at Low, changed at High.
    int64_t Low = Written, High = Total;
    if (Changed(Guess)) {
      High = Guess;
      if (!Changed(Guess - 1)) Low = Guess - 1;
    } else {
      Low = Guess;
    }
    while (High - Low > 1) {
      const int64_t Mid = Low + (High - Low) / 2;
      (Changed(Mid) ? High : Low) = Mid;
    }
    FNextReport = High;
  }
  FOutput.SetQuietUntil(FNextReport);
}

void TAbUnzipHelper::DoProgress(uint8_t Progress, bool& Abort) {
  if (FOnProgress && Progress != FLastProgress) {
    FLastProgress = Progress;
    FOnProgress(Progress, Abort);
  }
}

void TAbUnzipHelper::DoRequestNthDisk(uint8_t DiskNumber, bool& Abort) {
  PromptForDisk(FSpan ? FSpan->OnRequestNthDisk : TAbRequestNthDiskEvent(), this, DiskNumber, Abort);
}

void TAbUnzipHelper::CopyStored() {
  for (auto Block = FInput.TakeBlock(); !Block.empty(); Block = FInput.TakeBlock())
    FOutput.WriteThrough(Block.data(), static_cast<int32_t>(Block.size()));
  // The stored data are the compressed bytes, so their end is known exactly.
  StreamEnded();
}

void TAbUnzipHelper::StreamEnded() {
  if (FOutput.Produced() < FOutput.Size() && FOutput.Produced() != FAlsoEndsAt)
    throw EAbZipSizeMismatch::EndedShort(FItemName, FOutput.Produced(), FOutput.Size());
}

int64_t TAbUnzipHelper::InputOffset() const {
  return std::max<int64_t>(0, BitPosition() / 8);
}

namespace {

const char* MethodName(uint8_t Method) {
  switch (Method) {
    case Ab_ZipMethodStored:
      return "stored";
    case Ab_ZipMethodShrunk:
      return "shrink";
    case Ab_ZipMethodReduced1:
    case Ab_ZipMethodReduced2:
    case Ab_ZipMethodReduced3:
    case Ab_ZipMethodReduced4:
      return "reduce";
    case Ab_ZipMethodImploded:
      return "implode";
    case Ab_ZipMethodDeflated:
      return "deflate";
    case Ab_ZipMethodDeflate64:
      return "Deflate64";
    case Ab_ZipMethodBzip2:
      return "bzip2";
    case Ab_ZipMethodLzma:
      return "LZMA";
    case Ab_ZipMethodZstd:
      return "Zstandard";
    case Ab_ZipMethodXz:
      return "XZ";
    case Ab_ZipMethodPpmd:
      return "PPMd";
    default:
      return "unknown method";
  }
}

}  // namespace

void TAbUnzipHelper::RaiseCorrupt(const std::string& Rule, int64_t Offset) {
  const int64_t At = Offset >= 0 ? Offset : InputOffset();
  if (FMethod == Ab_ZipMethodDeflated || FMethod == Ab_ZipMethodDeflate64)
    throw EAbZipInflateBlock(CorruptDataDetail(FItemName, MethodName(FMethod), At, Rule));
  throw EAbZipCorruptData(Rule, FItemName, MethodName(FMethod), At);
}
