// The serial decoder's side of parallel inflate: where it stands in the stream, and
// how it moves on past the chunks it takes.

#include <algorithm>

#include "unzip/unzip_helper.h"

std::unique_ptr<TAbParallelInflate> TAbUnzipHelper::StartParallelInflate() {
  TAbInflateSplit S = FInflateSplit;
  // A chunk in flight holds its input and two bytes a value of its output while that
  // is marked: 1 MiB of deflate keeps that near 10 MB (text), and costs no more time
  // than larger ones.
  if (S.ChunkBytes <= 0)
    S.ChunkBytes = std::clamp<int64_t>(FCompressedSize / (4 * std::max(S.Threads, 1)), int64_t(256) << 10,
                                       int64_t(1) << 20);
  // One stream of plain data, nothing of it read yet (Threads is 1 otherwise).
  if (S.Threads <= 1 || FUncompressedSize < S.MinSize || FCompressedSize < 2 * S.ChunkBytes ||
      !FInStreamRef || FInput.Taken() != 0 || FInput.Held() != 0)
    return nullptr;
  // Without its threads or its memory the item is inflated as ever.
  try {
    FDataStart = FInStreamRef->Position();
    return std::make_unique<TAbParallelInflate>(*FInStreamRef, FDataStart, FCompressedSize, FUncompressedSize,
                                                S);
  } catch (...) {
    return nullptr;
  }
}

void TAbUnzipHelper::TakeParallelOutput(TAbParallelInflate& Parallel) {
  // At the data's end only the serial decoder knows what the bits past it mean.
  if (FInput.InputEnd()) return;
  const uint64_t Bit = static_cast<uint64_t>(BitPosition());
  const uint64_t End = Parallel.Offer(Bit, FOutput);
  if (End == Bit) return;
  // On from the bit where the last chunk taken ends, the offsets of faults counted
  // from the item's first byte as before.
  FInput.Reposition(FDataStart, static_cast<int64_t>(End / 8));
  FBits.Reset();
  const auto Rest = static_cast<uint32_t>(End % 8);
  if (Rest) {
    FBits.Need(Rest);
    FBits.Drop(Rest);
  }
}
