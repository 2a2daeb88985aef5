#include "kunzip_pipe_item.h"

#include <cstdio>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "unzip/extract_item.h"
#include "zip/zip_archive.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kunzip {

namespace {

// Standard output as a stream that is only written in order; its position and size
// follow the writes, as the buffered stream in front of it expects.
class TStdoutStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Count <= 0) return 0;
    const auto written = static_cast<int32_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), stdout));
    FPosition += written;
    if (FPosition > FSize) FSize = FPosition;
    return written;
  }
  int64_t Seek(int64_t Offset, uint16_t Origin) override {
    FPosition = Origin == soFromBeginning ? Offset
                : Origin == soFromCurrent ? FPosition + Offset
                                          : FSize + Offset;
    return FPosition;
  }
  void SetSize(int64_t NewSize) override { FSize = NewSize; }

 private:
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

}  // namespace

void SetStdoutBinary() {
#ifdef _WIN32
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void PipeItem(TAbZipArchive& Archive, TAbZipItem& Item) {
  SeekItemData(Archive, Item);
  TStdoutStream out;
  DecompressItem(Archive, Item, out);
  if (std::fflush(stdout) != 0) throw EWriteError();
}

}  // namespace kunzip
