#include "unzip/unzip_helper.h"

#include "platform/messagebox.h"
#include "support/catalogue.h"
#include "support/exceptions.h"
#include "support/format.h"
#include "support/percent.h"

namespace {

// Message texts of the disk prompt.
constexpr int32_t kInsertDiskText = 14;     // "Insert disk number %d of the spanned disk set"
constexpr int32_t kInsertDiskCaption = 11;  // "Insert floppy"

}  // namespace

TAbUnzipHelper::TAbUnzipHelper(std::unique_ptr<TStream>& InStreamRef, TStream* OutStream,
                               TAbZDecoder* Decoder)
    : FTarget(OutStream), FInput(InStreamRef, Decoder), FBits(FInput) {}

TAbUnzipHelper::~TAbUnzipHelper() = default;

uint32_t TAbUnzipHelper::Execute() {
  FBits.Reset();
  FOutput.Open(*FTarget, FUncompressedSize, [this] { ReportProgress(); });
  FInput.Start(FCompressedSize);
  if (FSpanned)
    FInput.SpanDisks(FArchiveName, FArchiveMode, &FCurrentDisk,
                     [this](uint8_t Disk, bool& Abort) { DoRequestNthDisk(Disk, Abort); });

  // What was produced reaches the target also when decoding fails; an exception
  // raised here replaces the one in flight.
  try {
    FInput.TakeEncryptionHeader();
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
      default:
        throw EAbZipInvalidMethod();
    }
  } catch (...) {
    FOutput.Close();
    throw;
  }
  FOutput.Close();
  return FOutput.Crc();
}

void TAbUnzipHelper::ReportProgress() {
  bool Abort = false;
  DoProgress(ComputePercent(FOutput.Written(), FUncompressedSize), Abort);
  if (Abort) throw EAbUserAbort();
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
  for (auto Block = FInput.TakeBlock(); !Block.empty(); Block = FInput.TakeBlock())
    FOutput.WriteThrough(Block.data(), static_cast<int32_t>(Block.size()));
}
