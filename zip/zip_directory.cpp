// Loading: the search for the end of central directory record and the reading of
// the central directory, behind an executable stub or across a spanned set.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "zip/disk_mark.h"
#include "zip/read_ahead_stream.h"
#include "zip/split_set.h"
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
// disk, when it starts on this one). Fields that hold the zip64 marker say nothing
// here: their values are in the zip64 end record.
bool IsConsistentEndRecord(const uint8_t* Record, int64_t Position, int64_t Size) {
  if (Position + kEndRecordSize + GetLE16(Record + kEndCommentLength) != Size) return false;
  const uint16_t disk = GetLE16(Record + kEndDiskNumber);
  const uint16_t startDisk = GetLE16(Record + kEndStartDisk);
  if (disk == Ab_ZipZip64Marker16 || startDisk == Ab_ZipZip64Marker16) return true;
  if (startDisk > disk) return false;
  const uint32_t offset = GetLE32(Record + kEndDirectoryOffset);
  return startDisk != disk || offset == Ab_ZipZip64Marker32 || offset <= Position;
}

// A disk number of a zip64 record in the engine's 16 bits.
uint16_t Zip64Disk(uint32_t Disk) {
  if (Disk >= Ab_ZipZip64Marker16) throw EAbZipInvalid();
  return static_cast<uint16_t>(Disk);
}

// Whether a record's signature stands at Position.
bool SignatureAt(TStream& Stream, int64_t Position, uint32_t Signature) {
  if (Position < 0 || Position + 4 > Stream.Size()) return false;
  uint8_t bytes[4];
  Stream.Seek(Position, soFromBeginning);
  return Stream.Read(bytes, 4) == 4 && GetLE32(bytes) == Signature;
}
bool DirectoryRecordAt(TStream& Stream, int64_t Position) {
  return SignatureAt(Stream, Position, Ab_ZipCentralDirectorySignature);
}
bool LocalHeaderAt(TStream& Stream, int64_t Position) {
  return SignatureAt(Stream, Position, Ab_ZipLocalFileHeaderSignature);
}

// Whether the local header of Item stands in Stream where its record says, under the
// record's name.
bool LocalHeaderOfItemAt(TStream& Stream, const TAbZipItem& Item) {
  constexpr int64_t kLocalFixed = 30;
  const int64_t at = Item.LocalHeaderPosition();
  const std::string name = Item.DirectoryRecord().FileName();
  if (!LocalHeaderAt(Stream, at) || at + kLocalFixed + static_cast<int64_t>(name.size()) > Stream.Size())
    return false;
  uint8_t fixed[kLocalFixed];
  Stream.Seek(at, soFromBeginning);
  Stream.ReadBuffer(fixed, kLocalFixed);
  if (GetLE16(fixed + 26) != name.size()) return false;
  std::string stored(name.size(), '\0');
  Stream.ReadBuffer(stored.data(), static_cast<int32_t>(stored.size()));
  return stored == name;
}

// UnZip's words for offsets that are off by Shift bytes: bytes put in front or inside,
// or bytes missing.
std::string OffBytesText(int64_t Shift) {
  return Shift > 0
             ? std::to_string(Shift) +
                   " extra bytes at beginning or within zipfile\n  (attempting to process anyway)"
             : "missing " + std::to_string(-Shift) + " bytes in zipfile\n  (attempting to process anyway)";
}

}  // namespace

// The directory ends where the end record (or the zip64 end record) begins. Where no
// record stands where its offset says but one stands where its size says it begins,
// bytes were put in front of the archive or inside it (a self-extractor's stub that
// was not accounted for, a mail header): every offset is off by as many, as UnZip
// finds too. An archive whose directory is where its offset says is read as it
// stands, whatever its size says (the size is not needed).
int64_t TAbZipArchive::FirstRecordShift(TStream& Stream, int64_t DirectoryEnd) {
  const int64_t offset = FEndRecord->DirectoryOffset();
  const int64_t size = FEndRecord->DirectorySize();
  // A zip64 marker left with no zip64 record to replace it says nothing of where the
  // directory is.
  if (offset > DirectoryEnd || size > DirectoryEnd || offset == Ab_ZipZip64Marker32) return 0;
  const int64_t shift = DirectoryEnd - size - offset;
  if (shift == 0) return 0;
  // An empty directory has no record to find; it is where the end record is.
  if (size != 0 && DirectoryRecordAt(Stream, offset)) {
    // The directory is where its offset says, and its records run on to the end
    // record: the size is wrong, and the records are read all the same. UnZip tells
    // first of the bytes the size leaves over or lacks.
    FLoadWarnings.push_back({true, OffBytesText(shift), shift > 0 ? 1 : 2});
    FLoadWarnings.push_back({true,
                             "reported length of central directory is\n  " + std::to_string(-shift) +
                                 " bytes too long (Atari STZip zipfile?  J.H.Holm ZIPSPLIT 1.1\n"
                                 "  zipfile?).  Compensating...",
                             2});
    return 0;
  }
  if (size != 0 && !DirectoryRecordAt(Stream, offset + shift)) return 0;
  FLoadWarnings.push_back({true, OffBytesText(shift)});
  return shift;
}

// A zip64 end record that ends where the locator at LocatorAt begins: its size field
// says how far back it starts (56 bytes and what its extensible part holds, which no
// writer makes longer than a few kilobytes). -1 for none.
int64_t TAbZipArchive::FindZip64EndRecord(TStream& Stream, int64_t LocatorAt) {
  constexpr int64_t kMaxExtensible = 64 * 1024;
  const int64_t from = std::max<int64_t>(0, LocatorAt - TAbZip64EndRecord::kFixedSize - kMaxExtensible);
  const int64_t length = LocatorAt - from;
  if (length < TAbZip64EndRecord::kFixedSize) return -1;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  Stream.Seek(from, soFromBeginning);
  Stream.ReadBuffer(bytes.data(), static_cast<int32_t>(length));
  for (int64_t i = length - TAbZip64EndRecord::kFixedSize; i >= 0; --i) {
    const uint8_t* p = bytes.data() + i;
    if (GetLE32(p) != Ab_ZipZip64EndSignature) continue;
    const uint64_t size = GetLE32(p + 4) | static_cast<uint64_t>(GetLE32(p + 8)) << 32;
    if (size == static_cast<uint64_t>(length - i - 12)) return from + i;
  }
  return -1;
}

// An end record that numbers its disk N > 0 and puts the whole directory on it, in a
// file with no pieces beside it on a fixed drive, whose every entry's local header is
// in this file where its record says: one file whose writer numbered its disk, which
// UnZip reads as the parts of a set put together in order, with a warning. The last
// disk of a real set holds the headers of few of its entries, if any.
bool TAbZipArchive::IsNumberedSingleFile(const std::string& LastName) {
  const TAbZipDirectoryFileFooter& end = *FEndRecord;
  if (!FIsSpannedSet || FStartsAsSet || FSplitSet || end.DiskNumber() == 0 ||
      end.DiskNumber() != end.StartDiskNumber() || RemovableDrive(LastName) != 0)
    return false;
  TStream& stream = *ArchiveStream();
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (!LocalHeaderOfItemAt(stream, *ItemAt(i))) return false;
  return true;
}

// The bytes that moved the directory may lie before the entries too (a prefix), or
// only between the entries and the directory (a gap): the first entry's local header
// tells, where it stands. Only the entries on the directory's disk move.
void TAbZipArchive::ShiftItems(int64_t Shift) {
  TStream& stream = *ArchiveStream();
  const uint16_t disk = FEndRecord->DiskNumber();
  const TAbZipItem* first = nullptr;
  for (int32_t i = 0; i < ItemCount(); ++i) {
    const TAbZipItem* item = ItemAt(i);
    if (item->DiskStart() == disk && (!first || item->LocalHeaderPosition() < first->LocalHeaderPosition()))
      first = item;
  }
  if (!first || !LocalHeaderAt(stream, first->LocalHeaderPosition() + Shift)) return;
  for (int32_t i = 0; i < ItemCount(); ++i) {
    TAbZipItem* item = ItemAt(i);
    if (item->DiskStart() == disk) item->SetLocalHeaderPosition(item->LocalHeaderPosition() + Shift);
  }
}

// The end record is 22 bytes plus a comment of up to 65,535 bytes. The whole tail that
// can hold it is searched for a record that holds together; of several (a comment may
// hold bytes that look like one) the one furthest from the end wins, since each later
// one lies inside its comment. Where none holds together, a damaged archive is read as
// ever: windows that overlap by four bytes are searched backwards from the end, so a
// signature across two windows is found in the earlier one, back to 2044 bytes before
// the end, and the first signature found is taken.
int64_t TAbZipArchive::ReadZip64EndRecord(TStream& Stream, int64_t EndPosition) {
  if (EndPosition < TAbZip64Locator::kSize + TAbZip64EndRecord::kFixedSize) return EndPosition;
  TAbZip64Locator locator;
  const int64_t locatorAt = EndPosition - TAbZip64Locator::kSize;
  Stream.Seek(locatorAt, soFromBeginning);
  locator.ReadFromStream(Stream);
  if (!locator.IsValid()) return EndPosition;
  // The record lies before its locator, on the end record's disk: a set whose zip64
  // record went on an earlier disk is not one this engine writes or meets.
  if (locator.EndRecordDisk() != FEndRecord->DiskNumber() && FEndRecord->DiskNumber() != Ab_ZipZip64Marker16)
    throw EAbZipInvalid();
  // Where the locator says, else (its offset off by bytes glued in front) just before
  // the locator, where the record ends.
  const auto recordAt = [&](int64_t At) {
    if (At < 0 || At > locatorAt - TAbZip64EndRecord::kFixedSize) return false;
    Stream.Seek(At, soFromBeginning);
    try {
      TAbZip64EndRecord probe;
      probe.ReadFromStream(Stream);
      return true;
    } catch (const EAbException&) {
      return false;
    }
  };
  int64_t at = locator.EndRecordOffset() <= static_cast<uint64_t>(INT64_MAX)
                   ? static_cast<int64_t>(locator.EndRecordOffset())
                   : -1;
  if (!recordAt(at)) {
    at = FindZip64EndRecord(Stream, locatorAt);
    if (at < 0) {
      // The signature was a locator's by chance (in a name or a comment): an end record
      // that needs none stands on its own.
      const TAbZipDirectoryFileFooter& end = *FEndRecord;
      if (end.DiskNumber() != Ab_ZipZip64Marker16 && end.StartDiskNumber() != Ab_ZipZip64Marker16 &&
          end.EntriesOnDisk() != Ab_ZipZip64Marker16 && end.TotalEntries() != Ab_ZipZip64Marker16 &&
          end.DirectorySize() != Ab_ZipZip64Marker32 && end.DirectoryOffset() != Ab_ZipZip64Marker32)
        return EndPosition;
      throw EAbZipInvalid();
    }
  }
  TAbZip64EndRecord record;
  Stream.Seek(at, soFromBeginning);
  record.ReadFromStream(Stream);
  TAbZipDirectoryFileFooter& end = *FEndRecord;
  if (end.DiskNumber() == Ab_ZipZip64Marker16) end.SetDiskNumber(Zip64Disk(record.DiskNumber()));
  if (end.StartDiskNumber() == Ab_ZipZip64Marker16)
    end.SetStartDiskNumber(Zip64Disk(record.StartDiskNumber()));
  // The counts, size and offset are the zip64 record's whenever it is there: writers
  // that fill the old fields with their values cut to 16 or 32 bits exist too.
  constexpr auto kMax = static_cast<uint64_t>(INT64_MAX);
  if (record.EntriesOnDisk() > kMax || record.TotalEntries() > kMax || record.DirectorySize() > kMax ||
      record.DirectoryOffset() > kMax)
    throw EAbZipInvalid();
  end.SetEntriesOnDisk(static_cast<int64_t>(record.EntriesOnDisk()));
  end.SetTotalEntries(static_cast<int64_t>(record.TotalEntries()));
  end.SetDirectorySize(static_cast<int64_t>(record.DirectorySize()));
  end.SetDirectoryOffset(static_cast<int64_t>(record.DirectoryOffset()));
  return static_cast<int64_t>(at);
}

int64_t TAbZipArchive::FindEndRecord(TStream& Stream) {
  const int64_t size = Stream.Size();
  const int64_t tailSize = std::min(size, kEndRecordSize + kMaxComment);
  if (tailSize >= kEndRecordSize) {
    std::vector<uint8_t> tail(static_cast<size_t>(tailSize));
    const int64_t tailStart = Stream.Seek(-tailSize, soFromEnd);
    Stream.ReadBuffer(tail.data(), static_cast<int32_t>(tailSize));
    // Failing that, the last record whose comment alone runs past the end: the file
    // was cut inside its comment (UnZip reads it, the comment cut short).
    int64_t cut = -1;
    for (int64_t i = 0; i + kEndRecordSize <= tailSize; ++i) {
      const uint8_t* record = tail.data() + i;
      if (GetLE32(record) != Ab_ZipEndCentralDirectorySignature) continue;
      if (IsConsistentEndRecord(record, tailStart + i, size)) {
        Stream.Seek(tailStart + i, soFromBeginning);
        return tailStart + i;
      }
      const int64_t commentEnd = tailStart + i + kEndRecordSize + GetLE16(record + kEndCommentLength);
      if (commentEnd > size && IsConsistentEndRecord(record, tailStart + i, commentEnd)) cut = tailStart + i;
    }
    if (cut >= 0) {
      Stream.Seek(cut, soFromBeginning);
      return cut;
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
  try {
    ReadCentralDirectory();
  } catch (const EAbUserAbort&) {
    throw;
  } catch (const std::exception&) {
    // A set is never walked: its entries' offsets are each disk's own.
    if (!FRecoverEntries || FSplitSet || !ArchiveStream() || FStartsAsSet) throw;
    if (!RecoverFromLocalHeaders()) throw;
    FLoadWarnings.push_back(
        {true, "the central directory is missing or damaged: entries recovered from their local headers"});
  }
}

void TAbZipArchive::ReadCentralDirectory() {
  int64_t lowestLocalHeader = 0x7FFFFFFF;
  bool abort = false;
  TStream* stream = ArchiveStream();
  FItemStartsValid = false;
  FLastDiskMark.reset();
  FSplitSet.reset();
  FLoadWarnings.clear();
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
  FStartsAsSet = FIsSpannedSet;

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

  FEndRecord->ReadFromStream(*stream, true);
  if (FEndRecord->CommentCut()) FLoadWarnings.push_back({false, "zipfile comment truncated"});
  // Where the directory's records end on the last disk: at the end record, or at the
  // zip64 end record in front of it.
  const int64_t directoryEnd = ReadZip64EndRecord(*stream, endPosition);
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

  // Only where the directory lies whole on the disk that is open, the end record's.
  int64_t shift = 0;
  if (FEndRecord->DiskNumber() == FEndRecord->StartDiskNumber()) {
    shift = FirstRecordShift(*ArchiveStream(), directoryEnd);
    FEndRecord->SetDirectoryOffset(FEndRecord->DirectoryOffset() + shift);
  }
  ArchiveStream()->Seek(FEndRecord->DirectoryOffset(), soFromBeginning);
  auto records = std::make_unique<TAbReadAheadStream>(*ArchiveStream());
  // No more records than the directory's bytes hold (46 bytes each at least), however
  // many the end record or the zip64 end record claims: where the directory lies whole
  // on this disk, the bytes between its start and its end; else its size, within the file.
  const int64_t offset = FEndRecord->DirectoryOffset();
  const int64_t span = FEndRecord->DiskNumber() == FCurrentDisk && offset >= 0 && offset <= directoryEnd
                           ? directoryEnd - offset
                           : std::min<int64_t>(FEndRecord->DirectorySize(), records->Size());
  ItemTable().Reserve(static_cast<int32_t>(
      std::clamp<int64_t>(FEndRecord->TotalEntries(), 0, std::min<int64_t>(span / 46, INT32_MAX))));
  int64_t count = 0;
  bool cutShort = false;
  while (!(records->Position() == directoryEnd && FEndRecord->DiskNumber() == FCurrentDisk)) {
    // The directory goes on at the start of the next disk once this disk's file is
    // used up; records never cross a disk (Info-ZIP ends a disk early rather than
    // split one). The end record's count of entries on its own disk says nothing
    // about how many records the earlier disks hold, so it cannot be the signal.
    if (FIsSpannedSet && FCurrentDisk < FEndRecord->DiskNumber() && records->Position() == records->Size()) {
      ++FCurrentDisk;
      records.reset();  // before the disk's stream goes
      ChangeDisk(static_cast<uint8_t>(FCurrentDisk + 1), OpenMode());
      records = std::make_unique<TAbReadAheadStream>(*ArchiveStream());
      // The new disk may hold no record at all: the end record alone, when the
      // directory filled the disk before it.
      continue;
    }
    // A record that is not where the one before it ends (that one's lengths, its
    // comment's among them, say more than it holds) ends the directory, where the
    // reader forgives damage (RecoverEntries): UnZip reads the records before it, with
    // its error; a directory with none is not read. Otherwise the load fails, as ever.
    if (count > 0 && !FIsSpannedSet && FRecoverEntries) {
      const int64_t at = records->Position();
      if (!DirectoryRecordAt(*records, at)) {
        cutShort = true;
        break;
      }
      records->Seek(at, soFromBeginning);
    }
    auto item = std::make_unique<TAbZipItem>();
    item->ReadDirectoryRecord(*records, &ItemTable().Arena());
    if (FHasExeStub && item->LocalHeaderPosition() + shift < lowestLocalHeader)
      lowestLocalHeader = item->LocalHeaderPosition() + shift;
    TAbZipItem* added = item.get();
    ItemTable().Add(item.release());
    added->SetPendingAction(paUnchanged);
    ++count;
    // A directory whose end record counts no entries reports 100 for each record
    // rather than dividing by zero.
    const int64_t total = FEndRecord->TotalEntries();
    const uint8_t progress = total == 0 ? 100 : static_cast<uint8_t>((count * 100) / total);
    ReportProgress(progress, abort);
    if (abort) AbortUnusable();
  }
  if (shift != 0) ShiftItems(shift);
  // The records are read as the directory holds them, whatever the end record or the
  // zip64 end record counts; a count that disagrees is UnZip's damaged directory, though
  // it reads every entry. Only the end record's 16 bits may wrap: writers that make no
  // zip64 records count more than 65,535 entries modulo 65,536.
  const int64_t expected = FEndRecord->TotalEntries();
  const bool counted = directoryEnd != endPosition ? count == expected : (count & 0xFFFF) == expected;
  if (!counted || cutShort)
    FLoadWarnings.push_back(
        {false,
         "expected central file header signature not found (file #" + std::to_string(count + 1) +
             ").\n  (please check that you have transferred or created the zipfile in the\n"
             "  appropriate BINARY mode and that you have compiled UnZip properly)",
         3});
  if (IsNumberedSingleFile(lastName)) {
    FIsSpannedSet = false;
    FLastDiskMark.reset();
    FCurrentDisk = 0;
    FLoadWarnings.push_back(
        {true,
         "zipfile claims to be last disk of a multi-part archive;\n"
         "  attempting to process anyway, assuming all parts have been concatenated\n"
         "  together in order.  Expect \"errors\" and warnings...true multi-part support\n"
         "  doesn't exist yet (coming soon)."});
  }
  ReportProgress(100, abort);
  if (FHasExeStub) FExeStubLength = lowestLocalHeader;
  SetHasChanges(false);
}
