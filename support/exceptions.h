#pragma once
// The engine's exception tree. Every class but EAbException's literal form takes its
// text from MessageCatalogue by its catalogue id and keeps that id in ErrorCode; an
// id the catalogue does not hold gives an empty text.
// Linking any of them links the catalogues' start-up (see catalogue_startup.cpp).

#include <cstdint>
#include <string>

#include "platform/exceptions.h"
#include "platform/text.h"
#include "support/message_ids.h"

class EAbException : public Exception {
 public:
  // A literal text; ErrorCode 0.
  explicit EAbException(const std::string& Text) : Exception(Text), ErrorCode(0) {}
  EAbException(const EAbException&) = default;
  ~EAbException() override;
  int32_t ErrorCode;  // catalogue id of the message, 0 for a literal text

 protected:
  // The text of catalogue entry Id; ErrorCode = Id.
  explicit EAbException(int32_t Id);
  EAbException(int32_t Id, const std::string& FormattedText) : Exception(FormattedText), ErrorCode(Id) {}
};

#define KV_ENGINE_ERROR(Name, Base, Id) \
  class Name : public Base {            \
   public:                              \
    Name() : Base(Id) {}                \
                                        \
   protected:                           \
    using Base::Base;                   \
  };

KV_ENGINE_ERROR(EAbBadStream, EAbException, msg::kBadStream)
KV_ENGINE_ERROR(EAbFileNotFound, EAbException, msg::kFileNotFound)
KV_ENGINE_ERROR(EAbNoArchive, EAbException, msg::kNoArchive)
KV_ENGINE_ERROR(EAbUserAbort, EAbException, msg::kUserAbort)
KV_ENGINE_ERROR(EAbNoSuchDirectory, EAbException, msg::kNoSuchDirectory)

// Base of the zip-format errors and of the virtual memory stream's errors.
class EAbZipException : public EAbException {
 protected:
  using EAbException::EAbException;
};

KV_ENGINE_ERROR(EAbZipBadSpanStream, EAbZipException, msg::kZipBadSpanStream)
KV_ENGINE_ERROR(EAbZipBadCRC, EAbZipException, msg::kZipBadCRC)
KV_ENGINE_ERROR(EAbZipInvalid, EAbZipException, msg::kZipInvalid)
KV_ENGINE_ERROR(EAbZipInvalidFactor, EAbZipException, msg::kZipInvalidFactor)
KV_ENGINE_ERROR(EAbZipInvalidMethod, EAbZipException, msg::kZipInvalidMethod)
KV_ENGINE_ERROR(EAbZipInvalidPassword, EAbZipException, msg::kZipInvalidPassword)
KV_ENGINE_ERROR(EAbZipNoExtraction, EAbZipException, msg::kZipNoExtraction)
KV_ENGINE_ERROR(EAbZipNoInsertion, EAbZipException, msg::kZipNoInsertion)
KV_ENGINE_ERROR(EAbZipSpanOverwrite, EAbZipException, msg::kZipSpanOverwrite)
KV_ENGINE_ERROR(EAbZipVersion, EAbZipException, msg::kZipVersion)

#undef KV_ENGINE_ERROR

// Corrupt deflate or Deflate64 data. With a detail (the entry, the method, where and
// which rule broke), the catalogue's text with the detail after it.
class EAbZipInflateBlock : public EAbZipException {
 public:
  EAbZipInflateBlock() : EAbZipException(msg::kZipInflateBlock) {}
  explicit EAbZipInflateBlock(const std::string& Detail);
};

// An entry whose data do not end at its declared uncompressed size: they run past it,
// or they end before it (a stream's own end reached early).
class EAbZipSizeMismatch : public EAbZipException {
 public:
  static EAbZipSizeMismatch PastSize(const std::string& Entry, int64_t Declared);
  static EAbZipSizeMismatch EndedShort(const std::string& Entry, int64_t Produced, int64_t Declared);

 private:
  using EAbZipException::EAbZipException;
};

// Swap-file errors of the virtual memory stream, formatted with their arguments.
class EAbVMSInvalidOrigin : public EAbZipException {
 public:
  explicit EAbVMSInvalidOrigin(int32_t Value);
};
class EAbVMSErrorOpenSwap : public EAbZipException {
 public:
  explicit EAbVMSErrorOpenSwap(const std::string& Value);
};
class EAbVMSSeekFail : public EAbZipException {
 public:
  explicit EAbVMSSeekFail(const std::string& Value);
};
class EAbVMSReadFail : public EAbZipException {
 public:
  EAbVMSReadFail(int32_t Count, const std::string& Value);
};
class EAbVMSWriteFail : public EAbZipException {
 public:
  EAbVMSWriteFail(int32_t Count, const std::string& Value);
};

// An entry whose bytes reach into another entry's or into the directory, named by
// its stored name.
class EAbZipOverlap : public EAbZipException {
 public:
  explicit EAbZipOverlap(const std::string& StoredName);
};
// An AES-encrypted entry whose authentication code does not match its data: a failed
// check of the data, as a bad CRC-32 is, named by its stored name.
class EAbZipBadAuthentication : public EAbZipBadCRC {
 public:
  explicit EAbZipBadAuthentication(const std::string& StoredName);
};
// A file offered as disk DiskNumber (counted from 1) that cannot be that disk.
class EAbZipWrongDisk : public EAbZipException {
 public:
  explicit EAbZipWrongDisk(int32_t DiskNumber);
};

// Failures that the catalogue has no text for; literal texts, ErrorCode 0.
// A stored name that would leave the base folder; shown with its control characters
// as carets.
class EAbZipUnsafeName : public EAbZipException {
 public:
  explicit EAbZipUnsafeName(const std::string& StoredName)
      : EAbZipUnsafeName(StoredName, "it would leave the target folder") {}

 protected:
  EAbZipUnsafeName(const std::string& StoredName, const char* Why)
      : EAbZipException(
            0, std::string("Unsafe name refused - ") + Why + ": " + plat::ShowableText(StoredName)) {}
};
// A name with control characters (an escape sequence, a line break) is never made a file.
class EAbZipControlCharacterName : public EAbZipUnsafeName {
 public:
  explicit EAbZipControlCharacterName(const std::string& StoredName)
      : EAbZipUnsafeName(StoredName, "it holds control characters") {}
};
// A name with a colon where the system takes it for a stream of a file (Windows), as
// a device name is never made a file there either.
class EAbZipColonName : public EAbZipUnsafeName {
 public:
  explicit EAbZipColonName(const std::string& StoredName)
      : EAbZipUnsafeName(StoredName, "a colon in it would name a stream of a file") {}
};
// A name with a symbolic link among its folders: nothing is written through a link.
class EAbZipLinkOnPath : public EAbZipUnsafeName {
 public:
  explicit EAbZipLinkOnPath(const std::string& StoredName)
      : EAbZipUnsafeName(StoredName, "a folder on its path is a symbolic link") {}
};
// A symbolic link that is not made: its target leads out of the target folder, or is
// no path at all.
class EAbZipUnsafeLink : public EAbZipUnsafeName {
 public:
  EAbZipUnsafeLink(const std::string& StoredName, const std::string& Target, const char* Why)
      : EAbZipUnsafeName(StoredName + " -> " + Target, Why) {}
};
// A piece of a set split into files (x.z01, ..., x.zip) that is not beside the
// others, named by its file name; Disk and Disks count from 1. What says what stands
// there instead of a file: "missing", "a folder, not a file", ...
class EAbZipMissingDisk : public EAbZipException {
 public:
  EAbZipMissingDisk(const std::string& FileName, int32_t Disk, int32_t Disks, const char* What = "missing")
      : EAbZipException(0, "Cannot read the split archive - its piece " + plat::ShowableText(FileName) +
                               " (disk " + std::to_string(Disk) + " of " + std::to_string(Disks) + ") is " +
                               What) {}
};
// Where links are written as files holding their targets (Windows), an entry whose
// path goes through such a file: its folder Level (a stored name) is that link.
class EAbZipLinkWrittenAsFile : public EAbZipException {
 public:
  EAbZipLinkWrittenAsFile(const std::string& StoredName, const std::string& Level)
      : EAbZipException(0, "Cannot extract file - its folder " + plat::ShowableText(Level) +
                               " is a link entry, written here as a file holding its target: " +
                               plat::ShowableText(StoredName)) {}
};
// An entry whose decoder cannot get the memory its window or model needs; the decoder
// raises it without the name, and the extraction adds it.
class EAbZipNoMemory : public EAbZipException {
 public:
  EAbZipNoMemory(const std::string& StoredName, int64_t Bytes)
      : EAbZipException(0,
                        "Cannot extract " +
                            (StoredName.empty() ? std::string("the entry") : plat::ShowableText(StoredName)) +
                            " - it needs " + std::to_string((Bytes + (int64_t{1} << 20) - 1) >> 20) +
                            " MiB of memory for its dictionary"),
        FBytes(Bytes) {}
  int64_t Bytes() const { return FBytes; }

 private:
  int64_t FBytes;
};
// The archive ends before an entry's compressed bytes do.
class EAbZipTruncated : public EAbZipException {
 public:
  EAbZipTruncated() : EAbZipException(0, "Invalid file - the archive ends inside an entry's data") {}
};
// Saving: a value (What: "an entry's size", "the number of entries", ...) past what
// its 32- or 16-bit zip field holds. The engine writes no zip64 records, and a field
// written cut would describe another archive.
class EAbZipTooLarge : public EAbZipException {
 public:
  explicit EAbZipTooLarge(const std::string& What)
      : EAbZipException(0, "Cannot write archive - " + What + " is too large for its zip field") {}
};
// Corrupt compressed data of the methods but deflate (which raises EAbZipInflateBlock):
// data that would take a decoder outside its tables, or that fail its own checks.
// A decoder raises it with the rule that broke and, where it knows, the byte offset in
// the compressed data; the helper raises it again with the entry and the method.
class EAbZipCorruptData : public EAbZipException {
 public:
  explicit EAbZipCorruptData(const std::string& BrokenRule, int64_t At = -1)
      : EAbZipException(0, "Cannot extract file - corrupt compressed data (" + BrokenRule + ")"),
        Rule(BrokenRule),
        Offset(At) {}
  EAbZipCorruptData(const std::string& BrokenRule, const std::string& Entry, const char* Method, int64_t At);
  std::string Rule;
  int64_t Offset;  // -1: not known
};

// The detail of a corrupt-data error: "ENTRY, METHOD data, byte OFFSET: RULE".
std::string CorruptDataDetail(const std::string& Entry, const char* Method, int64_t Offset,
                              const std::string& Rule);

// The catalogue reader's own failures, texts from ManagerCatalogue.
class EQorStringResourceError : public Exception {
 public:
  using Exception::Exception;
};

// Error class of an item failure.
enum TAbErrorClass : uint8_t { ecEngine, ecInOut, ecFiler, ecFileCreate, ecFileOpen, ecOther };

// Turns a caught exception into an error class and code, testing in a fixed order.
void ClassifyException(const std::exception& E, TAbErrorClass& ErrorClass, int32_t& ErrorCode);
