#pragma once
// Inflate of one piece of a deflate stream (RFC 1951) held in memory, without the
// output before it: the 32 KiB a match may reach back into are unknown, so the
// output starts as 16-bit values, bytes (below 256) and markers (0x8000 + i: byte i
// of the unknown window, i = 32767 the one just before the piece), until 32 KiB in a
// row hold no marker; from there on it is bytes.
//
// Where the piece before is known to its end, the piece starts there with that
// output's last 32 KiB as its window, and is bytes from the start.
//
// Else where the piece starts is not known either (but for the stream's first): a block
// start is looked for from the piece's first bit on, a dynamic block header whose
// codes are sound, and trial-decoded; the first from which the piece decodes without
// fault to its end is taken. It may still be a false one, which whoever joins the
// pieces finds out: the piece before does not end there.
//
// A piece ends at the first block boundary at or past its range's end, or past the
// output limit, or before the stream's final block, which it leaves undecoded.
// Whatever fails (corrupt data, data past the buffer, too much output) only makes
// the piece unusable: the serial decoder decides what the stream holds there.

#include <atomic>
#include <cstdint>
#include <memory>

struct TAbChunkJob {
  // The stream's bytes [Begin, Begin + Size), with 16 readable bytes past them.
  const uint8_t* Data = nullptr;
  int64_t Begin = 0;
  int64_t Size = 0;
  // The piece's own range ends here (a byte offset of the stream): decoding goes on to
  // the first block boundary at or past it.
  int64_t RangeEnd = 0;
  // The stream's first piece: a block starts at Begin.
  bool KnownStart = false;
  // Where the piece before ends, when that is known: a block starts StartBit bits
  // after Begin, and Window holds the 32 KiB of output before it, so the piece is
  // decoded to bytes straight away.
  const uint8_t* Window = nullptr;
  uint64_t StartBit = 0;
  // Decoding stops at the first block boundary past this much output; a block that
  // goes twice as far fails the piece.
  int64_t OutputLimit = 0;
  // Set by the owner to end the work early (the piece then fails).
  const std::atomic<bool>* Cancel = nullptr;
};

struct TAbChunkOutput {
  bool Ok = false;
  // Bit offsets of the stream: where the piece's first block starts and where the
  // block after its last one starts.
  uint64_t StartBit = 0;
  uint64_t EndBit = 0;
  // The output: MarkedCount values, then PlainCount bytes. Each buffer holds 32 KiB
  // of window in front.
  std::unique_ptr<uint16_t[]> Marked;
  int64_t MarkedCount = 0;
  std::unique_ptr<uint8_t[]> Plain;
  int64_t PlainCount = 0;
  // How far before the piece's first byte its furthest match reaches, past the 32 KiB
  // of window a match may reach into: the output before the piece must be at least
  // this long, or a match of it reaches before the stream's start.
  int64_t Reach = 0;
  // The buffers' sizes in values, their fronts included. InflateChunk takes the
  // buffers it is given, so that a caller may hand them on from chunk to chunk.
  int64_t MarkedCapacity = 0;
  int64_t PlainCapacity = 0;
  static constexpr int64_t kFront = 32768;
  const uint16_t* MarkedValues() const { return MarkedCount > 0 ? Marked.get() + kFront : nullptr; }
  const uint8_t* PlainBytes() const { return PlainCount > 0 ? Plain.get() + kFront : nullptr; }
  int64_t Produced() const { return MarkedCount + PlainCount; }
};

constexpr uint16_t kAbChunkMarker = 0x8000;

void InflateChunk(const TAbChunkJob& Job, TAbChunkOutput& Out);
