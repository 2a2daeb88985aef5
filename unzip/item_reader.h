#pragma once
// One extraction's reading of one zip item: it reaches the item's disk, reads the
// local header, decrypts and decompresses the data into a target and checks them. All
// the state of that reading lives here (what the local header says, the decoder of an
// encrypted item, the disk that is open), never in the item, which stays as loaded:
// readers of one archive on several threads (TAbZipArchive::NewReader) share its
// items, each extraction with a reader of its own.

#include <memory>
#include <optional>

#include "platform/metadata.h"
#include "zip/zip_extra.h"

class TStream;
class TAbAesDecoder;
class TAbZDecoder;
class TAbZipArchive;
class TAbZipItem;

class TAbItemReader {
 public:
  // Archive is the archive whose stream is read, or a reader of it; Item is one of its
  // items (a reader's are its directory's). Both outlive this object.
  TAbItemReader(TAbZipArchive& Archive, const TAbZipItem& Item);
  ~TAbItemReader();
  TAbItemReader(const TAbItemReader&) = delete;
  TAbItemReader& operator=(const TAbItemReader&) = delete;

  // The first steps of every extraction, also for a destination of the caller's own:
  // checks the version needed, reaches the item's disk of a spanned set and reads past
  // its local header, whose times this reading takes, so the archive stream stands at
  // the item's data. Raises EAbZipVersion, EAbUserAbort (a cancelled disk prompt),
  // EAbNoArchive, EAbZipInvalid, EAbZipTruncated and EAbZipOverlap.
  void SeekData();
  // From there: decrypts and decompresses the item into Out with the archive's
  // progress and disk events, keeps the archive's CurrentDisk, checks the CRC-32
  // (EAbZipBadCRC; an AE-2 entry of WinZip AES has its authentication code checked
  // instead); an abort makes the archive unusable. An encrypted item gets a decoder of
  // its own here (the traditional cipher's or WinZip AES's), with the archive's
  // password, retries and password request (the decoder is the request's Sender).
  // Precondition: SeekData ran.
  void Decompress(TStream& Out);

  // The entry's time in UTC from an extra field: the local header's once SeekData ran
  // (UnZip restores that one), else the directory record's; none where neither has one
  // and the DOS time holds.
  const std::optional<plat::TUtcTime>& ModTimeUtc() const { return FModTimeUtc; }
  // The owner the Unix extra fields record, once SeekData ran: the local header's (where
  // UnZip reads it), else the directory record's.
  const std::optional<TAbUnixOwner>& UnixOwner() const { return FUnixOwner; }

 private:
  void SetUpDecoder();

  TAbZipArchive& FArchive;
  const TAbZipItem& FItem;
  std::optional<plat::TUtcTime> FModTimeUtc;
  std::optional<TAbUnixOwner> FUnixOwner;
  std::unique_ptr<TAbZDecoder> FDecoder;
  std::unique_ptr<TAbAesDecoder> FAes;
};
