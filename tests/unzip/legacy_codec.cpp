/*
 * Builds compressed streams for the Shrink, Reduce and Implode methods of zip and runs streams
 * through the unzip helper. Plain bytes go straight into ShrinkData; for the other two methods
 * Tokenize first turns them into literals and matches. ReduceBytes and then ReduceStream make a
 * Reduce stream of such tokens, ImplodeStream makes an Implode stream in one call, and Expand
 * gives the plain bytes the tokens stand for. Archives take another path: ReadEntries cuts out the
 * entries, and DecodeEntry derives the parameters that Decode passes on.
 */
#include "tests/unzip/legacy_codec.h"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <queue>
#include <stdexcept>
#include <unordered_map>

#include "tests/unzip/helper_run.h"
#include "unzip/legacy_bits.h"

namespace legacy {

// Writes the codes just as given, each in its own width. Nothing is checked or added, so width
// changes and clears have to be among Codes.
Bytes ShrinkStream(const std::vector<TCode>& Codes) {
  BitWriter W;
  for (const TCode& C : Codes) W.Put(C.Value, C.Width);
  return W.Finish();
}

namespace {

// The decoder's table, kept step for step as it keeps it, so that the encoder knows
// which code each new string gets, also after a partial clear.
struct TShrinkMirror {
  // Code 256 introduces a control code, so strings start at 257. The table ends where 13-bit codes
  // do.
  static constexpr int kFirstFree = 257, kTableEnd = 8192;
  // Codes stay below 8192, which leaves bit 15 of a prefix for the mark. kFree has that bit set
  // too, so a test for kMark must rule out kFree first.
  static constexpr uint16_t kFree = 0xFFFF, kMark = 0x8000;
  std::vector<uint16_t> Prefix = std::vector<uint16_t>(kTableEnd, kFree);
  std::vector<uint8_t> Suffix = std::vector<uint8_t>(kTableEnd);
  // The lowest free code, or kTableEnd when the table is full.
  int FreeEnt = kFirstFree;

  int NextFree(int From) const {
    while (From < kTableEnd && Prefix[From] != kFree) ++From;
    return From;
  }
  // Frees the entries that no other entry has as its prefix. With 257 = 'a' + 'b' and 258 = 257 +
  // 'c' alone in the table, 258 goes and 257 stays; the next clear would take 257.
  void PartialClear() {
    for (int E = kFirstFree; E < kTableEnd; ++E)
      if (Prefix[E] != kFree) Prefix[E] |= kMark;
    for (int E = kFirstFree; E < kTableEnd; ++E) {
      if (Prefix[E] == kFree) continue;
      // The entry may still carry its own mark, which is not part of the prefix code.
      const int P = Prefix[E] & ~kMark;
      // A free slot must be left alone: clearing the mark bit of 0xFFFF would give 0x7FFF, which
      // reads as an entry in use.
      if (P >= kFirstFree && Prefix[P] != kFree) Prefix[P] &= ~kMark;
    }
    // Freeing waits for a pass of its own, so that the pass before sees the prefixes of all
    // entries, also of those about to go.
    for (int E = kFirstFree; E < kTableEnd; ++E)
      if (Prefix[E] != kFree && (Prefix[E] & kMark)) Prefix[E] = kFree;
    FreeEnt = NextFree(kFirstFree);
  }
};

}  // namespace

// Greedy LZW: Current is the code of the longest known string so far, sent once the next byte no
// longer extends it. The mirror table advances with each code sent, so both sides number new
// strings alike.
Bytes ShrinkData(const Bytes& Data) {
  BitWriter W;
  if (Data.empty()) return W.Finish();
  TShrinkMirror T;
  // The strings the encoder may match: entries the decoder will hold as they are here.
  // An entry made on a code that a clear has just freed is the decoder's too, but its
  // string is not what the codes say, so it is never used.
  std::unordered_map<uint32_t, uint16_t> Known;
  // By code: whether the entry's string is really what its prefix and suffix spell here. It
  // outlasts a clear, when Known is rebuilt from it.
  std::vector<bool> Sound(TShrinkMirror::kTableEnd);
  const auto Key = [](int Code, uint8_t B) { return static_cast<uint32_t>(Code) << 8 | B; };
  int Width = 9;
  const auto Emit = [&](int Code) {
    // 256 followed by 1 widens the codes by one bit. At width 9, code 600 does not fit below 512,
    // so 256 and 1 go out in 9 bits and 600 then in 10.
    while (Code >= (1 << Width)) {
      W.Put(256, Width);
      W.Put(1, Width);
      ++Width;
    }
    W.Put(static_cast<uint32_t>(Code), Width);
  };
  int Current = Data[0];
  // Runs one past the last byte, so that the string still pending is sent too.
  for (size_t I = 1; I <= Data.size(); ++I) {
    if (I < Data.size()) {
      const auto It = Known.find(Key(Current, Data[I]));
      if (It != Known.end()) {
        Current = It->second;
        continue;
      }
    }
    Emit(Current);
    if (I == Data.size()) break;
    // The decoder makes this entry (Current and the next string's first byte) once it
    // has read the next code; a full table is cleared first, in front of that code.
    if (T.FreeEnt >= TShrinkMirror::kTableEnd) {
      // 256 followed by 2 asks for the partial clear. 256 fits in any width, so Emit adds no width
      // change here.
      Emit(256);
      W.Put(2, Width);
      T.PartialClear();
      // Freed codes will be given to other strings, so a key left from before the clear could
      // yield a wrong code.
      Known.clear();
      for (int E = TShrinkMirror::kFirstFree; E < TShrinkMirror::kTableEnd; ++E)
        if (T.Prefix[E] != TShrinkMirror::kFree && Sound[E])
          Known[Key(T.Prefix[E], T.Suffix[E])] = static_cast<uint16_t>(E);
    }
    if (T.FreeEnt < TShrinkMirror::kTableEnd) {
      // The clear may have freed Current itself, and FreeEnt may then be that very code. The test
      // must therefore come before the prefix is stored, or the slot would look occupied.
      Sound[T.FreeEnt] = Current < TShrinkMirror::kFirstFree || T.Prefix[Current] != TShrinkMirror::kFree;
      T.Prefix[T.FreeEnt] = static_cast<uint16_t>(Current);
      T.Suffix[T.FreeEnt] = Data[I];
      if (Sound[T.FreeEnt]) Known[Key(Current, Data[I])] = static_cast<uint16_t>(T.FreeEnt);
      // After a clear the free codes lie scattered between surviving entries, so the next one need
      // not be FreeEnt + 1.
      T.FreeEnt = T.NextFree(T.FreeEnt + 1);
    }
    Current = Data[I];
  }
  return W.Finish();
}

TToken Lit(uint8_t B) {
  return {true, B, 0, 0};
}
// The distance comes first here, while DeflateBuilder::Match takes the length first.
TToken Match(int32_t Distance, int32_t Length) {
  return {false, 0, Distance, Length};
}

// Greedy search: the longest match at each position is taken if it has MinLength bytes, otherwise
// one literal. A match may run into its own output: "aaaa" gives a literal and, where the limits
// allow length 3, a match of distance 1 and length 3.
std::vector<TToken> Tokenize(const Bytes& Data, int32_t MaxDistance, int32_t MinLength, int32_t MaxLength) {
  // Candidates are the earlier positions that start with the same two bytes, the most
  // recent first; enough for test data of a few kilobytes.
  std::unordered_map<uint32_t, std::vector<int32_t>> Seen;
  const int32_t Size = static_cast<int32_t>(Data.size());
  const auto Key = [&](int32_t At) { return static_cast<uint32_t>(Data[At] << 8 | Data[At + 1]); };
  std::vector<TToken> Out;
  for (int32_t At = 0; At < Size;) {
    int32_t Best = 0, BestDistance = 0;
    // The last byte has no pair to look up and becomes a literal.
    if (At + 1 < Size) {
      const auto& Chain = Seen[Key(At)];
      int Tried = 0;
      for (auto It = Chain.rbegin(); It != Chain.rend() && At - *It <= MaxDistance && Tried < 512;
           ++It, ++Tried) {
        int32_t L = 0;
        while (L < MaxLength && At + L < Size && Data[At + L] == Data[*It + L]) ++L;
        // Only a longer match replaces the best, so among equal lengths the nearest one wins.
        if (L > Best) {
          Best = L;
          BestDistance = At - *It;
        }
      }
    }
    const int32_t Step = Best >= MinLength ? Best : 1;
    if (Best >= MinLength) {
      Out.push_back(Match(BestDistance, Best));
    } else {
      Out.push_back(Lit(Data[At]));
    }
    // Positions inside a match are recorded as well, so later matches can start there.
    for (int32_t I = At; I < At + Step; ++I)
      if (I + 1 < Size) Seen[Key(I)].push_back(I);
    At += Step;
  }
  return Out;
}

// Copies byte by byte, so an overlapping match repeats what it has just written, and positions
// before the start read as 0. Literal 'x' with a match of distance 3 and length 5 gives x 0 0 x 0
// 0.
Bytes Expand(const std::vector<TToken>& Tokens) {
  Bytes Out;
  for (const TToken& T : Tokens) {
    if (T.Literal) {
      Out.push_back(T.Byte);
      continue;
    }
    for (int32_t I = 0; I < T.Length; ++I) {
      const int64_t From = static_cast<int64_t>(Out.size()) - T.Distance;
      Out.push_back(From < 0 ? 0 : Out[static_cast<size_t>(From)]);
    }
  }
  return Out;
}

// The inner layer of Reduce, with 144 as the escape byte. With Factor 4, distance 300 and length
// 20 become 144, 31, 2, 43: 31 holds the distance's high part 1 and the full length field 15, 2 is
// the rest of the length, 43 the low byte of 299.
Bytes ReduceBytes(const std::vector<TToken>& Tokens, int Factor) {
  const int Shift = 8 - Factor;
  const int Mask = (1 << Shift) - 1;
  Bytes Out;
  for (const TToken& T : Tokens) {
    if (T.Literal) {
      Out.push_back(T.Byte);
      // A 0 behind the escape marks it as a literal 144.
      if (T.Byte == 144) Out.push_back(0);
      continue;
    }
    const int High = (T.Distance - 1) >> 8;
    const int Len = T.Length - 3;
    if (High >= (1 << Factor) || Len < 0 || Len > Mask + 255) throw std::logic_error("match out of range");
    const int V = (High << Shift) | std::min(Len, Mask);
    // Reached by length 3 at a distance of up to 256, so the tokens must avoid that pair; a
    // minimum length of 4 does.
    if (V == 0) throw std::logic_error("a match byte of 0 would read as a literal DLE");
    Out.push_back(144);
    Out.push_back(static_cast<uint8_t>(V));
    // A full length field announces this byte, so it is written even when the remainder is 0.
    if (Len >= Mask) Out.push_back(static_cast<uint8_t>(Len - Mask));
    Out.push_back(static_cast<uint8_t>(T.Distance - 1));
  }
  return Out;
}

// The outer layer: each byte is coded by its place among the followers of the byte before it.
// FollowerLimit must stay below 64, since a set's size is written in 6 bits; a limit of 0 leaves
// every byte plain.
Bytes ReduceStream(const Bytes& Sequence, int FollowerLimit) {
  // The most frequent followers of each byte, in the sequence as the decoder sees it.
  std::array<std::map<uint8_t, int>, 256> Counts;
  uint8_t Last = 0;
  for (uint8_t C : Sequence) {
    ++Counts[Last][C];
    Last = C;
  }
  std::array<Bytes, 256> Sets;
  for (int C = 0; C < 256; ++C) {
    std::vector<std::pair<int, uint8_t>> Ranked;
    // Negated counts sort the most frequent first, and ties go to the lower byte, so the output is
    // reproducible.
    for (auto [B, N] : Counts[C]) Ranked.push_back({-N, B});
    std::sort(Ranked.begin(), Ranked.end());
    for (size_t I = 0; I < Ranked.size() && static_cast<int>(I) < FollowerLimit; ++I)
      Sets[C].push_back(Ranked[I].second);
  }
  BitWriter W;
  for (int C = 255; C >= 0; --C) {
    W.Put(static_cast<uint32_t>(Sets[C].size()), 6);
    for (uint8_t B : Sets[C]) W.Put(B, 8);
  }
  Last = 0;
  for (uint8_t C : Sequence) {
    const Bytes& S = Sets[Last];
    if (S.empty()) {
      // An empty set has no flag bit in front of the byte.
      W.Put(C, 8);
    } else {
      const auto It = std::find(S.begin(), S.end(), C);
      if (It == S.end()) {
        W.Put(1, 1);
        W.Put(C, 8);
      } else {
        W.Put(0, 1);
        W.Put(static_cast<uint32_t>(It - S.begin()), FollowerBits(static_cast<uint8_t>(S.size())));
      }
    }
    Last = C;
  }
  return W.Finish();
}

namespace {

// Huffman code lengths of Counts (every symbol gets a code), at most 16 bits: where
// the counts of a long stream make deeper codes, they are flattened and tried again.
std::vector<int> CodeLengths(std::vector<int> Counts) {
  // Leaves are nodes 0 to N - 1, joined nodes follow, and the root keeps parent -1. At least two
  // symbols are needed: a single one would be the root, with length 0, and throws.
  const int N = static_cast<int>(Counts.size());
  for (;;) {
    std::vector<int> Parent(2 * N, -1);
    using Node = std::pair<int64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> Queue;
    // The added 1 gives unused symbols a weight and thus a code.
    for (int I = 0; I < N; ++I) Queue.push({Counts[I] + 1, I});
    int Next = N;
    while (Queue.size() > 1) {
      const Node A = Queue.top();
      Queue.pop();
      const Node B = Queue.top();
      Queue.pop();
      Parent[A.second] = Parent[B.second] = Next;
      Queue.push({A.first + B.first, Next++});
    }
    std::vector<int> Lengths(N);
    bool Fits = true;
    for (int I = 0; I < N; ++I) {
      for (int P = Parent[I]; P != -1; P = Parent[P]) ++Lengths[I];
      if (Lengths[I] < 1) throw std::logic_error("code length out of range");
      Fits = Fits && Lengths[I] <= 16;
    }
    if (Fits) return Lengths;
    // Repeated halving ends with all weights equal, where 256 symbols need just 8 bits, so the
    // loop terminates.
    for (int& C : Counts) C /= 2;
  }
}

// A Shannon-Fano code as the application note assigns it: sorted by length then
// value, the longest codes get the smallest values. Codes[v] is left-aligned in 16 bits.
struct TSfCode {
  std::vector<int> Lengths;
  std::vector<uint32_t> Codes;
};

TSfCode MakeCode(const std::vector<int>& Counts) {
  TSfCode C{CodeLengths(Counts), std::vector<uint32_t>(Counts.size())};
  std::vector<int> Order(Counts.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = static_cast<int>(I);
  std::sort(Order.begin(), Order.end(),
            [&](int A, int B) { return C.Lengths[A] != C.Lengths[B] ? C.Lengths[A] < C.Lengths[B] : A < B; });
  uint32_t Code = 0, Increment = 0;
  int Last = 0;
  for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
    // The increment still belongs to the code before, so it is added before being updated. Lengths
    // {1, 2, 2} give symbol 2 the code 00, symbol 1 the code 01 and symbol 0 the code 1.
    Code = (Code + Increment) & 0xFFFF;
    if (C.Lengths[*It] != Last) {
      Last = C.Lengths[*It];
      Increment = 1u << (16 - Last);
    }
    C.Codes[*It] = Code;
  }
  return C;
}

// Each byte holds a run of equal lengths: run minus 1 in the high four bits, length minus 1 in the
// low four. Five symbols of length 8 give 0x47; runs over 16 are split.
void PutTree(BitWriter& W, const TSfCode& C) {
  Bytes Description;
  for (size_t I = 0; I < C.Lengths.size();) {
    size_t Run = 1;
    while (Run < 16 && I + Run < C.Lengths.size() && C.Lengths[I + Run] == C.Lengths[I]) ++Run;
    Description.push_back(static_cast<uint8_t>((Run - 1) << 4 | (C.Lengths[I] - 1)));
    I += Run;
  }
  W.Put(static_cast<uint32_t>(Description.size() - 1), 8);
  for (uint8_t B : Description) W.Put(B, 8);
}

void PutSymbol(BitWriter& W, const TSfCode& C, int Value) {
  // Codes are left-aligned, so the bits go out one at a time from bit 15 down.
  for (int I = 0; I < C.Lengths[Value]; ++I) W.Put((C.Codes[Value] >> (15 - I)) & 1u, 1);
}

}  // namespace

// Takes two passes, because the trees stand before the data and need the counts of all tokens.
// With EightK and LiteralTree, distance 300 and length 70 become low bits 43, distance symbol 2,
// length symbol 63 and an extra byte 4.
Bytes ImplodeStream(const std::vector<TToken>& Tokens, bool EightK, bool LiteralTree) {
  const int DictBits = EightK ? 7 : 6;
  const int MinMatch = LiteralTree ? 3 : 2;
  std::vector<int> LitCounts(256), LenCounts(64), DistCounts(64);
  for (const TToken& T : Tokens) {
    if (T.Literal) {
      ++LitCounts[T.Byte];
    } else {
      const int High = (T.Distance - 1) >> DictBits;
      const int Len = T.Length - MinMatch;
      if (High > 63 || Len < 0 || Len > 63 + 255) throw std::logic_error("match out of range");
      ++DistCounts[High];
      ++LenCounts[std::min(Len, 63)];
    }
  }
  const TSfCode Literals = MakeCode(LitCounts), Lengths = MakeCode(LenCounts),
                Distances = MakeCode(DistCounts);
  BitWriter W;
  if (LiteralTree) PutTree(W, Literals);
  PutTree(W, Lengths);
  PutTree(W, Distances);
  for (const TToken& T : Tokens) {
    if (T.Literal) {
      W.Put(1, 1);
      if (LiteralTree) {
        PutSymbol(W, Literals, T.Byte);
      } else {
        W.Put(T.Byte, 8);
      }
      continue;
    }
    const int Len = T.Length - MinMatch;
    W.Put(0, 1);
    W.Put(static_cast<uint32_t>(T.Distance - 1), DictBits);
    PutSymbol(W, Distances, (T.Distance - 1) >> DictBits);
    PutSymbol(W, Lengths, std::min(Len, 63));
    // Symbol 63 always has the extra byte behind it, also when it is 0.
    if (Len >= 63) W.Put(static_cast<uint32_t>(Len - 63), 8);
  }
  return W.Finish();
}

TDecoded Decode(uint8_t Method, const Bytes& Data, int32_t UncompressedSize, uint8_t Dictionary,
                uint8_t Trees) {
  unziptest::RunOptions O;
  O.Method = Method;
  O.UncompressedSize = UncompressedSize;
  O.Dictionary = Dictionary;
  O.Trees = Trees;
  O.Buffered = true;
  unziptest::RunResult R = unziptest::RunHelper(Data, O);
  // A failure in the helper reaches the caller as the exception it was, not as partial output.
  if (R.Error) std::rethrow_exception(R.Error);
  return {std::move(R.Out), R.Crc};
}

namespace {

// Reads a little-endian number of up to 4 bytes; at() throws when it would run past the data.
uint32_t Le(const Bytes& b, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

}  // namespace

// The entries of an archive, by its central directory (zip application note 4.3.12
// and 4.3.16), each with its data from behind its local header.
std::vector<TEntry> ReadEntries(const Bytes& zip) {
  // The end record takes at least 22 bytes; an archive comment behind it moves it forward, hence
  // the search backwards.
  size_t end = zip.size() - 22;
  while (Le(zip, end, 4) != 0x06054b50) --end;
  std::vector<TEntry> entries;
  size_t at = Le(zip, end + 16, 4);
  for (uint32_t n = Le(zip, end + 10, 2); n > 0; --n) {
    TEntry e;
    e.Flag = static_cast<uint16_t>(Le(zip, at + 8, 2));
    e.Method = static_cast<uint16_t>(Le(zip, at + 10, 2));
    e.Crc = Le(zip, at + 16, 4);
    // Sizes come from the central directory, as a local header may leave them 0 when a data
    // descriptor follows the data.
    const uint32_t compressed = Le(zip, at + 20, 4);
    e.UncompressedSize = Le(zip, at + 24, 4);
    const uint32_t nameLength = Le(zip, at + 28, 2);
    e.Name.assign(zip.begin() + static_cast<long>(at + 46),
                  zip.begin() + static_cast<long>(at + 46 + nameLength));
    const size_t local = Le(zip, at + 42, 4);
    // The local header's own name and extra lengths count here, since its extra field can differ
    // from the central one.
    const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    e.Data.assign(zip.begin() + static_cast<long>(data), zip.begin() + static_cast<long>(data + compressed));
    entries.push_back(std::move(e));
    at += 46 + nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
  }
  return entries;
}

// Data is separate from Entry, so other bytes can be decoded with the entry's parameters. A flag
// of 6 gives dictionary 2 and trees 3.
TDecoded DecodeEntry(const TEntry& Entry, const Bytes& Data) {
  // Implode parameters from bits 1 and 2 of the flag (application note 4.4.4).
  return Decode(static_cast<uint8_t>(Entry.Method), Data, static_cast<int32_t>(Entry.UncompressedSize),
                (Entry.Flag & 2) ? 2 : 1, (Entry.Flag & 4) ? 3 : 2);
}

}  // namespace legacy
