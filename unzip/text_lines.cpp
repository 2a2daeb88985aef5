#include "unzip/text_lines.h"

#include "platform/exceptions.h"

int32_t TAbTextLineStream::Write(const void* Buffer, int32_t Count) {
  const auto* in = static_cast<const uint8_t*>(Buffer);
  FOut.clear();
  FOut.reserve(static_cast<size_t>(Count) + static_cast<size_t>(Count) / 8 + 2);
  for (int32_t i = 0; i < Count; ++i) {
    const uint8_t c = in[i];
    const bool afterCr = FAfterCr;
    FAfterCr = c == '\r';
    if (c == '\n' && afterCr) continue;  // the LF of a CR LF, whose end is written
    if (c == '\r' || c == '\n') {
      if (FCrLf) FOut.push_back('\r');
      FOut.push_back('\n');
    } else if (c != 0x1A || FCrLf) {
      FOut.push_back(c);
    }
  }
  if (!FOut.empty()) FTarget.WriteBuffer(FOut.data(), static_cast<int32_t>(FOut.size()));
  FTaken += Count;
  return Count;
}

int64_t TAbTextLineStream::Seek(int64_t Offset, uint16_t Origin) {
  // Where it stands already, which a buffer asks for before each flush.
  if ((Origin == soFromCurrent && Offset == 0) || (Origin == soFromBeginning && Offset == FTaken))
    return FTaken;
  throw EStreamError("a text conversion cannot seek");
}
