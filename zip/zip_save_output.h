#pragma once
// Where one write of a zip archive goes. On a fixed disk that is a temporary file,
// which replaces the archive's contents once it is complete and is deleted in every
// case. A new archive on removable media is written straight into the archive's own
// stream instead, and a write that fills the disk moves on to a blank disk under
// the same file name: a spanned disk set (zip application note, section 8).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/streams.h"

class TAbZipArchive;

class TAbZipSaveOutput {
 public:
  // Decides the mode; in spanning mode writes the "PK00" mark at the start of the
  // archive's stream, otherwise creates the temporary file.
  explicit TAbZipSaveOutput(TAbZipArchive& Archive);
  // Frees the temporary file's stream and deletes the file.
  ~TAbZipSaveOutput();
  TAbZipSaveOutput(const TAbZipSaveOutput&) = delete;
  TAbZipSaveOutput& operator=(const TAbZipSaveOutput&) = delete;

  bool Spanning() const { return FSpanning; }
  // The stream written now: the temporary file, or the archive's stream of the
  // current disk. Null only after a disk change that failed half-way.
  TStream* Stream() const;

  // Runs Write. In spanning mode, a write that the disk does not take (EWriteError)
  // is cut off, the disk is changed, AfterChange adjusts what the new disk needs,
  // and Write runs once more; a second failure propagates.
  void Guarded(const std::function<void()>& Write, const std::function<void()>& AfterChange = {});

  // Puts the whole output in place of the archive's contents (outside spanning mode).
  // Raises EAbBadStream, before anything is written, when the output is not longer
  // than the archive's stream and that stream can be neither reloaded nor cut.
  void ReplaceArchiveContents();

 private:
  void ChangeDisk(int64_t FailedWriteStart);
  void LabelDisk(const std::string& Label);

  TAbZipArchive& FArchive;
  bool FSpanning = false;
  char FDrive = 0;  // drive letter of the archive in spanning mode
  std::string FTempName;
  std::unique_ptr<TStream> FTemp;
};
