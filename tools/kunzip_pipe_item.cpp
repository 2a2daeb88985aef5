#include "kunzip_pipe_item.h"

#include <cstdio>

#include "kunzip_sink_stream.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "unzip/item_reader.h"
#include "unzip/text_lines.h"
#include "zip/zip_archive.h"

namespace kunzip {

namespace {

// Standard output, in binary mode on Windows (plat::SetStdoutBinary).
class TStdoutStream : public TSinkStream {
 protected:
  int32_t Put(const void* Buffer, int32_t Count) override {
    return static_cast<int32_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), stdout));
  }
};

}  // namespace

void PipeItem(TAbZipArchive& Archive, TAbZipItem& Item, bool Text) {
  TAbItemReader reader(Archive, Item);
  reader.SeekData();
  TStdoutStream out;
  if (Text) {
    TAbTextLineStream lines(out, plat::TextLinesEndWithCrLf());
    reader.Decompress(lines);
  } else {
    reader.Decompress(out);
  }
  if (std::fflush(stdout) != 0) throw EWriteError();
}

}  // namespace kunzip
