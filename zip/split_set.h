#pragma once
// A set that zip -s splits into files on a fixed disk: x.z01, x.z02, ... and x.zip,
// side by side. Disk N (counted from 0, as the records number them) is the file with
// the number N + 1, at least two digits (x.z01, x.z100); the last disk, which holds
// the end record, is the .zip file. Each disk is opened by its own name, so nobody is
// asked to swap a medium; a set on a removable drive keeps every disk under the one
// name and its prompts (disk_prompt.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TStream;

// The name of disk Disk's file in the set whose last disk LastDisk is LastName:
// LastName itself for the last disk, else LastName with its extension (or none)
// replaced by "z" (Upper: "Z") and the number. Either slash separates folders, so
// a dot in a folder's name is not an extension.
std::string SplitPieceName(const std::string& LastName, uint16_t Disk, uint16_t LastDisk, bool Upper);

// For a file named like a piece (x.z01, X.Z07: "z" and two digits or more), the
// last disk's file of its set as it lies beside it (x.zip or x.ZIP); none when the
// name is not a piece's, no such file is there, or it lies on a removable drive.
std::optional<std::string> FindLastPiece(const std::string& PieceName);

class TAbSplitSet {
 public:
  // The set whose last disk LastDisk (counted from 0, above 0) is the file LastName,
  // when it is split into files: not on a removable drive, and one of its pieces
  // lies beside it: the first, the one before the last, or that of StartDisk (where
  // the directory begins). Else none: the disks are reached under one name.
  static std::optional<TAbSplitSet> Find(const std::string& LastName, uint16_t LastDisk, uint16_t StartDisk);

  uint16_t LastDisk() const { return FLastDisk; }
  // The file of disk Disk: of the two cases of a piece's "z" the one that is there,
  // else the one the pieces found use.
  std::string FileOfDisk(uint16_t Disk) const;
  // Opens the file of disk Disk with Mode. A file that is not there raises
  // EAbZipMissingDisk naming it; one that cannot be opened, the file stream's error.
  std::unique_ptr<TStream> OpenDisk(uint16_t Disk, uint16_t Mode) const;

 private:
  TAbSplitSet(std::string LastName, uint16_t LastDisk, bool Upper)
      : FLastName(std::move(LastName)), FLastDisk(LastDisk), FUpper(Upper) {}

  std::string FLastName;
  uint16_t FLastDisk;
  bool FUpper;  // the pieces are named .Z01 rather than .z01
};

// The drive letter of Name when it lies on a removable drive, else 0.
char RemovableDrive(const std::string& Name);
