#include "kunzip_test_item.h"

#include <algorithm>
#include <utility>

#include "kunzip_sink_stream.h"
#include "support/crc32.h"
#include "support/exceptions.h"
#include "unzip/item_reader.h"
#include "zip/zip_archive.h"

namespace kunzip {

namespace {

// Swallows what is written.
class TNullStream : public TSinkStream {
 protected:
  int32_t Put(const void*, int32_t Count) override { return Count; }
};

// Swallows what is written, counting its CRC-32.
class TCrcStream : public TSinkStream {
 public:
  uint32_t Crc() const { return ~FCrc; }

 protected:
  int32_t Put(const void* Buffer, int32_t Count) override {
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    for (int32_t done = 0; done < Count;) {
      const auto n = static_cast<uint16_t>(std::min<int32_t>(Count - done, 0x8000));
      Crc32UpdateBuffer(FCrc, bytes + done, n);
      done += n;
    }
    return Count;
  }

 private:
  uint32_t FCrc = 0xFFFFFFFF;
};

}  // namespace

std::optional<TCrcs> ComputedCrc(TAbZipArchive& Archive, TAbZipItem& Item) {
  // What the entry's headers forgave was told on its first reading.
  struct TQuiet {
    TAbZipArchive& Archive;
    decltype(TAbZipArchive::OnItemWarning) Saved;
    ~TQuiet() { Archive.OnItemWarning = std::move(Saved); }
  } quiet{Archive, std::exchange(Archive.OnItemWarning, nullptr)};
  TCrcStream out;
  TAbItemReader reader(Archive, Item);
  try {
    reader.SeekData();
    reader.Decompress(out);
  } catch (const EAbZipBadCRC&) {
    // The check at the end: every byte has come out.
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return TCrcs{out.Crc(), reader.Crc()};
}

void TestItem(TAbZipArchive& Archive, TAbZipItem& Item) {
  TAbItemReader reader(Archive, Item);
  reader.SeekData();
  TNullStream out;
  reader.Decompress(out);
}

}  // namespace kunzip
