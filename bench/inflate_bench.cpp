// Our inflate, through TAbUnzipHelper as an extraction runs it (4096-byte reads,
// 32768-byte flushes, CRC-32 per flush), against libdeflate decompressing the same
// deflate stream from memory into memory, with and without its own CRC-32; and the
// CRC-32 alone. Rates are of output bytes.

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "support/crc32.h"
#include "unzip/unzip_helper.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Made-up prose: words of made-up syllables with Zipf-like frequencies.
Bytes Text(size_t Size) {
  std::mt19937 Rng(1);
  const char* Syllables[] = {"ka", "lo", "ve", "mar", "tin", "es",  "qu", "zor",
                             "an", "el", "ri", "dun", "pe",  "sha", "om", "bi"};
  std::vector<std::string> Words(3000);
  for (auto& W : Words)
    for (int I = 0, N = 1 + static_cast<int>(Rng() % 4); I < N; ++I) W += Syllables[Rng() % 16];
  std::vector<double> Weights(Words.size());
  for (size_t I = 0; I < Weights.size(); ++I) Weights[I] = 1.0 / static_cast<double>(I + 1);
  std::discrete_distribution<size_t> Pick(Weights.begin(), Weights.end());
  Bytes Out;
  while (Out.size() < Size) {
    const std::string& W = Words[Pick(Rng)];
    Out.insert(Out.end(), W.begin(), W.end());
    Out.push_back(Rng() % 11 == 0 ? '\n' : ' ');
  }
  Out.resize(Size);
  return Out;
}

// Machine code and data: this program's own file, repeated up to Size.
Bytes Binary(size_t Size) {
  std::ifstream F("/proc/self/exe", std::ios::binary);
  const Bytes Exe((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
  if (Exe.empty()) throw std::runtime_error("cannot read /proc/self/exe");
  Bytes Out;
  while (Out.size() < Size) Out.insert(Out.end(), Exe.begin(), Exe.end());
  Out.resize(Size);
  return Out;
}

struct Sample {
  Bytes Plain, Deflated;
};

Sample Make(Bytes Plain, int Level) {
  Sample S;
  S.Plain = std::move(Plain);
  auto* C = libdeflate_alloc_compressor(Level);
  S.Deflated.resize(libdeflate_deflate_compress_bound(C, S.Plain.size()));
  S.Deflated.resize(
      libdeflate_deflate_compress(C, S.Plain.data(), S.Plain.size(), S.Deflated.data(), S.Deflated.size()));
  libdeflate_free_compressor(C);
  return S;
}

const Sample& Get(int Kind) {
  static const Sample kText = Make(Text(32 << 20), 6);
  static const Sample kBinary = Make(Binary(32 << 20), 6);
  return Kind == 0 ? kText : kBinary;
}

// A memory stream whose writes vanish: the buffered stream passes them straight on.
class NullStream : public TMemoryStream {
 public:
  int32_t Write(const void*, int32_t Count) override { return Count; }
};

void Ours(benchmark::State& State) {
  const Sample& S = Get(static_cast<int>(State.range(0)));
  auto Archive = std::make_unique<TMemoryStream>();
  Archive->WriteBuffer(S.Deflated.data(), static_cast<int32_t>(S.Deflated.size()));
  std::unique_ptr<TStream> In = std::move(Archive);
  uint32_t Expected = 0xFFFFFFFF;
  for (size_t I = 0; I < S.Plain.size(); I += 32768)
    Crc32UpdateBuffer(Expected, S.Plain.data() + I,
                      static_cast<uint16_t>(std::min<size_t>(32768, S.Plain.size() - I)));
  for (auto _ : State) {
    In->SetPosition(0);
    NullStream Out;
    TAbUnzipHelper H(In, &Out, nullptr);
    H.FMethod = Ab_ZipMethodDeflated;
    H.FCompressedSize = static_cast<int32_t>(S.Deflated.size());
    H.FUncompressedSize = static_cast<int32_t>(S.Plain.size());
    H.FFastInflate = State.range(1) != 0;
    if (H.Execute() != (Expected ^ 0xFFFFFFFF)) State.SkipWithError("wrong CRC-32");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * S.Plain.size()));
}

void Libdeflate(benchmark::State& State) {
  const Sample& S = Get(static_cast<int>(State.range(0)));
  const bool WithCrc = State.range(1) != 0;
  Bytes Out(S.Plain.size());
  auto* D = libdeflate_alloc_decompressor();
  for (auto _ : State) {
    size_t N = 0;
    if (libdeflate_deflate_decompress(D, S.Deflated.data(), S.Deflated.size(), Out.data(), Out.size(), &N) !=
            LIBDEFLATE_SUCCESS ||
        N != Out.size())
      State.SkipWithError("libdeflate failed");
    if (WithCrc) benchmark::DoNotOptimize(libdeflate_crc32(0, Out.data(), N));
    benchmark::ClobberMemory();
  }
  libdeflate_free_decompressor(D);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * S.Plain.size()));
}

void Crc32(benchmark::State& State) {
  const Bytes Data = Binary(32768);
  const bool Portable = State.range(0) != 0;
  uint32_t Crc = 0xFFFFFFFF;
  for (auto _ : State) {
    if (Portable)
      Crc = kvcrc::SlicingBy16(Crc, Data.data(), Data.size());
    else
      Crc32UpdateBuffer(Crc, Data.data(), static_cast<uint16_t>(Data.size()));
    benchmark::DoNotOptimize(Crc);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Data.size()));
}

}  // namespace

// range(0): 0 text, 1 binary. range(1): ours, 1 the fast loop, 0 the simple loop only;
// libdeflate, 1 with its CRC-32.
BENCHMARK(Ours)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"binary", "fast"})->Unit(benchmark::kMillisecond);
BENCHMARK(Libdeflate)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"binary", "crc"})
    ->Unit(benchmark::kMillisecond);
// range(0): 0 Crc32UpdateBuffer (carry-less multiply where the CPU has it), 1 slicing-by-16.
BENCHMARK(Crc32)->Arg(0)->Arg(1)->ArgName("portable");

BENCHMARK_MAIN();
