// Loading: the search for the end of central directory record and the reading of
// the central directory, behind an executable stub or across a spanned set.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "zip/disk_mark.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace {

constexpr int32_t kFirstWindow = 28;  // the last 28 bytes are searched first
constexpr int32_t kWindow = 32;       // then 32-byte windows, 28 bytes further back each
constexpr int64_t kMaxDistance = 2048;

// The end record's fixed part (application note 4.3.16) and its longest comment.
constexpr int64_t kEndRecordSize = 22;
constexpr int64_t kMaxComment = 0xFFFF;
constexpr size_t kEndDiskNumber = 4, kEndStartDisk = 6, kEndDirectoryOffset = 16, kEndCommentLength = 20;

// An end record at Position of a file of Size bytes that holds together: its comment
// ends where the file does, and the directory it describes starts before it (on this
// disk, when it starts on this one).
bool IsConsistentEndRecord(const uint8_t* Record, int64_t Position, int64_t Size) {
  if (Position + kEndRecordSize + GetLE16(Record + kEndCommentLength) != Size) return false;
  const uint16_t disk = GetLE16(Record + kEndDiskNumber);
  const uint16_t startDisk = GetLE16(Record + kEndStartDisk);
  if (startDisk > disk) return false;
  return startDisk != disk || GetLE32(Record + kEndDirectoryOffset) <= Position;
}

}  // namespace

// The end record is 22 bytes plus a comment of up to 65,535 bytes. The whole tail that
// can hold it is searched for a record that holds together; of several (a comment may
// hold bytes that look like one) the one furthest from the end wins, since each later
// one lies inside its comment. Where none holds together, a damaged archive is read as
// ever: windows that overlap by four bytes are searched backwards from the end, so a
// signature across two windows is found in the earlier one, back to 2044 bytes before
// the end, and the first signature found is taken.
int64_t TAbZipArchive::FindEndRecord(TStream& Stream) {
  const int64_t size = Stream.Size();
  const int64_t tailSize = std::min(size, kEndRecordSize + kMaxComment);
  if (tailSize >= kEndRecordSize) {
    std::vector<uint8_t> tail(static_cast<size_t>(tailSize));
    const int64_t tailStart = Stream.Seek(-tailSize, soFromEnd);
    Stream.ReadBuffer(tail.data(), static_cast<int32_t>(tailSize));
    for (int64_t i = 0; i + kEndRecordSize <= tailSize; ++i) {
      const uint8_t* record = tail.data() + i;
      if (GetLE32(record) == Ab_ZipEndCentralDirectorySignature &&
          IsConsistentEndRecord(record, tailStart + i, size)) {
        Stream.Seek(tailStart + i, soFromBeginning);
        return tailStart + i;
      }
    }
  }

  int64_t distance = 0;
  int32_t length = kFirstWindow;
  uint8_t window[kWindow];
  for (;;) {
    distance += kFirstWindow;
    if (distance == size + kFirstWindow) throw EAbZipInvalid();
    if (distance > size) distance = size;
    if (distance > kMaxDistance) throw EAbZipInvalid();
    const int64_t start = Stream.Seek(-distance, soFromEnd);
    if (size < length) length = static_cast<int32_t>(size);
    Stream.ReadBuffer(window, length);
    for (int32_t i = 0; i + 4 <= length; ++i) {
      if (GetLE32(window + i) == Ab_ZipEndCentralDirectorySignature) {
        Stream.Seek(start + i, soFromBeginning);
        return start + i;
      }
    }
    length = kWindow;
  }
}

void TAbZipArchive::ReadDirectory() {
  int32_t lowestLocalHeader = 0x7FFFFFFF;
  bool abort = false;
  TStream* stream = ArchiveStream();
  FItemStartsValid = false;
  FLastDiskMark.reset();
  FSplitSet.reset();
  if (stream->Size() == 0) return;

  uint8_t head[4] = {};
  stream->Seek(0, soFromBeginning);
  const int32_t got = stream->Read(head, 2);
  FHasExeStub = got == 2 && GetLE16(head) == Ab_ExeStubSignature;
  const bool startsPK = got == 2 && GetLE16(head) == Ab_ZipSignaturePrefix;
  if (startsPK) {
    stream->Seek(0, soFromBeginning);
    if (stream->Read(head, 4) == 4) FIsSpannedSet = GetLE32(head) == Ab_ZipSpannedSetSignature;
  }

  // The file the end record is read from.
  std::string lastName = ArchiveName();
  if (FIsSpannedSet && startsPK) {
    // The first disk of a set: the directory is on the last one, which a set split
    // into files (x.z01 opened) has beside it as x.zip.
    std::unique_ptr<TStream>& ref = ArchiveStreamRef();
    if (!dynamic_cast<TFileStream*>(ref.get())) throw EAbZipBadSpanStream();
    const std::optional<std::string> lastPiece = FindLastPiece(ArchiveName());
    ref.reset();
    if (lastPiece) {
      lastName = *lastPiece;
    } else {
      AskForLastDisk(abort);
      if (abort) AbortUnusable();
    }
    ref = std::make_unique<TFileStream>(lastName, OpenMode());
    stream = ref.get();
  }

  const int64_t endPosition = FindEndRecord(*stream);
  // A file that begins with neither is taken to be the last disk of a set.
  if (!startsPK && !FHasExeStub) FIsSpannedSet = true;

  FEndRecord->ReadFromStream(*stream);
  // The last disk of a set may also begin with "PK" (an entry or the directory going
  // on there); an end record on any disk but the first says it is one all the same.
  // Read as a single file it would lose every record on the earlier disks.
  if (FEndRecord->DiskNumber() != 0) FIsSpannedSet = true;
  FCurrentDisk = FEndRecord->DiskNumber();
  // What the last disk looks like, so that it cannot come back as another disk.
  if (FIsSpannedSet) FLastDiskMark = MarkOfDisk(*stream);
  if (FIsSpannedSet)
    FSplitSet = TAbSplitSet::Find(lastName, FEndRecord->DiskNumber(), FEndRecord->StartDiskNumber());
  if (FIsSpannedSet && FEndRecord->DiskNumber() != FEndRecord->StartDiskNumber()) {
    FCurrentDisk = FEndRecord->StartDiskNumber();
    ChangeDisk(static_cast<uint8_t>(FCurrentDisk + 1), OpenMode());
  }

  stream = ArchiveStream();
  stream->Seek(static_cast<uint32_t>(FEndRecord->DirectoryOffset()), soFromBeginning);
  int32_t count = 0;
  while (!(stream->Position() == endPosition && FEndRecord->DiskNumber() == FCurrentDisk)) {
    // The directory goes on at the start of the next disk once this disk's file is
    // used up; records never cross a disk (Info-ZIP ends a disk early rather than
    // split one). The end record's count of entries on its own disk says nothing
    // about how many records the earlier disks hold, so it cannot be the signal.
    if (FIsSpannedSet && FCurrentDisk < FEndRecord->DiskNumber() && stream->Position() == stream->Size()) {
      ++FCurrentDisk;
      ChangeDisk(static_cast<uint8_t>(FCurrentDisk + 1), OpenMode());
      stream = ArchiveStream();
      // The new disk may hold no record at all: the end record alone, when the
      // directory filled the disk before it.
      continue;
    }
    auto item = std::make_unique<TAbZipItem>();
    item->ReadDirectoryRecord(*stream);
    if (FHasExeStub && item->LocalHeaderPosition() < lowestLocalHeader)
      lowestLocalHeader = item->LocalHeaderPosition();
    TAbZipItem* added = item.get();
    ItemTable().Add(item.release());
    added->SetPendingAction(paUnchanged);
    ++count;
    // A directory whose end record counts no entries reports 100 for each record
    // rather than dividing by zero.
    const int32_t total = FEndRecord->TotalEntries();
    const uint8_t progress = total == 0 ? 100 : static_cast<uint8_t>((count * 100) / total);
    ReportProgress(progress, abort);
    if (abort) AbortUnusable();
  }
  ReportProgress(100, abort);
  if (FHasExeStub) FExeStubLength = lowestLocalHeader;
  SetHasChanges(false);
}
