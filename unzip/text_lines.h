#pragma once
// Text conversion on the way to a file, as UnZip's -a does it: every line end of the
// entry (CR LF, a lone CR or a lone LF) becomes the system's, and where that is LF the
// DOS end-of-file mark ^Z is dropped as well. The CRC-32 is the decoder's business: it
// sees the bytes as stored, before this stream.

#include <cstdint>
#include <vector>

#include "platform/streams.h"

class TAbTextLineStream : public TStream {
 public:
  // Target is not owned. CrLf: lines end with CR LF (Windows), else with LF.
  TAbTextLineStream(TStream& Target, bool CrLf) : FTarget(Target), FCrLf(CrLf) {}

  // Converts and writes all of Buffer, or raises as the target's WriteBuffer does.
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Read(void*, int32_t) override { return 0; }
  // Only the position, which counts the bytes taken in, may be asked or kept.
  int64_t Seek(int64_t Offset, uint16_t Origin) override;
  void SetSize(int64_t) override {}

 private:
  TStream& FTarget;
  bool FCrLf;
  // The last byte taken was a CR, whose LF (if one follows in the next write) is part
  // of the same line end.
  bool FAfterCr = false;
  int64_t FTaken = 0;
  std::vector<uint8_t> FOut;
};
