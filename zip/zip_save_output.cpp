#include "zip/zip_save_output.h"

#include <cstdio>

#include "platform/files.h"
#include "support/exceptions.h"
#include "support/files.h"
#include "zip/split_set.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace {

// Prefix of our temporary files (the system uses its first three letters).
constexpr const char* kTempPrefix = "kvz";

void WriteSignature(TStream& Stream, uint32_t Signature) {
  uint8_t Bytes[4];
  PutLE32(Bytes, Signature);
  Stream.WriteBuffer(Bytes, 4);
}

// The label of disk Number (from 1) of the set.
std::string DiskLabel(int Number) {
  char Label[16];
  std::snprintf(Label, sizeof Label, Ab_ZipSpannedDiskLabel, Number);
  return Label;
}

}  // namespace

TAbZipSaveOutput::TAbZipSaveOutput(TAbZipArchive& Archive) : FArchive(Archive) {
  TStream& Stream = *FArchive.ArchiveStream();
  FDrive = RemovableDrive(FArchive.ArchiveName());
  FSpanning = FDrive != 0 && Stream.Size() == 0;
  if (FSpanning) {
    Stream.SetPosition(0);
    WriteSignature(Stream, Ab_ZipPossiblySpannedSignature);
    return;
  }
  FTempName = plat::MakeTempFileName(plat::TempFolder(), kTempPrefix, 0);
  if (FTempName.empty()) throw EFCreateError(plat::TempFolder() + kTempPrefix);
  try {
    FTemp = std::make_unique<TFileStream>(FTempName, fmCreate);
  } catch (...) {
    plat::RemoveFile(FTempName);
    throw;
  }
}

TAbZipSaveOutput::~TAbZipSaveOutput() {
  FTemp.reset();
  if (!FTempName.empty()) plat::RemoveFile(FTempName);
}

TStream* TAbZipSaveOutput::Stream() const {
  return FSpanning ? FArchive.ArchiveStream() : FTemp.get();
}

void TAbZipSaveOutput::Guarded(const std::function<void()>& Write, const std::function<void()>& AfterChange) {
  if (!FSpanning) {
    Write();
    return;
  }
  const int64_t Start = Stream()->Position();
  try {
    Write();
    return;
  } catch (const EWriteError&) {
    ChangeDisk(Start);
  }
  if (AfterChange) AfterChange();
  Write();
}

void TAbZipSaveOutput::ChangeDisk(int64_t FailedWriteStart) {
  std::unique_ptr<TStream>& Disk = FArchive.ArchiveStreamRef();
  auto* Handle = dynamic_cast<THandleStream*>(Disk.get());
  if (Handle == nullptr) throw EAbBadStream();
  const bool FirstDisk = FArchive.CurrentDisk() == 0;
  if (FirstDisk) {
    // Rewriting bytes that are already there needs no room on the full disk.
    Disk->SetPosition(0);
    WriteSignature(*Disk, Ab_ZipSpannedSetSignature);
  }
  TruncateFileStream(*Handle, FailedWriteStart);
  Disk.reset();
  if (FirstDisk) LabelDisk(DiskLabel(1));
  FArchive.SetCurrentDisk(static_cast<uint16_t>(FArchive.CurrentDisk() + 1));
  bool Abort = false;
  FArchive.AskForBlankDisk(Abort);
  if (Abort) FArchive.AbortUnusable();
  LabelDisk(DiskLabel(FArchive.CurrentDisk() + 1));
  Disk = std::make_unique<TFileStream>(FArchive.ArchiveName(), fmCreate);
}

void TAbZipSaveOutput::LabelDisk(const std::string& Label) {
  // A disk that keeps no label is still usable: the labels only help the user.
  static_cast<void>(SetDiskLabel(Label, FDrive));
}

void TAbZipSaveOutput::ReplaceArchiveContents() {
  TStream& Archive = *FArchive.ArchiveStream();
  TStream& Output = *FTemp;
  // A store that failed may have left bytes beyond the end record; they are not part
  // of the new archive.
  const int64_t Length = Output.Position();
  Output.SetSize(Length);
  if (Length > Archive.Size()) {
    // The old bytes are overwritten from the first one on: a disk that filled on the
    // way would leave neither archive. The space is taken first, while the old one
    // is still whole; failing, it gives the error that the copy would have given.
    if (auto* Handle = dynamic_cast<THandleStream*>(&Archive);
        Handle && !plat::FileReserve(Handle->Handle(), Length))
      throw EWriteError();
    Archive.SetPosition(0);
    Archive.CopyFrom(Output, 0);
  } else if (auto* Memory = dynamic_cast<TMemoryStream*>(&Archive)) {
    Memory->LoadFromStream(Output);
  } else if (auto* Handle = dynamic_cast<THandleStream*>(&Archive)) {
    Archive.SetPosition(0);
    Archive.CopyFrom(Output, 0);
    TruncateFileStream(*Handle, Length);
  } else {
    throw EAbBadStream();
  }
}
