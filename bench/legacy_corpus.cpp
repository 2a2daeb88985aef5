// Makes the archives of the older methods that bench/run.sh times: no tool here
// shrinks, reduces or implodes, so the test-only encoders of tests/unzip make them.
//
//   legacy_corpus TEXT FIXTURES OUT_DIR
//
// From TEXT, cut into entries of 512 KiB: shrink.zip, reduce.zip (factor 4, follower
// sets of up to 32 bytes) and implode.zip (8 KB dictionary, three trees; the other
// three variants in implode-*.zip). From the real archives in FIXTURES/legacy:
// real-shrink.zip, real-reduce.zip and real-implode.zip, each entry of the original
// repeated under 48 names, so that realistic encoder output makes a few MB.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/reference_crc.h"
#include "tests/unzip/legacy_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  if (!F) throw std::runtime_error("cannot read " + Path);
  return Bytes(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

struct TItem {
  std::string Name;
  uint16_t Method, Flag;
  uint32_t Crc, Size;
  Bytes Data;
};

void Put(Bytes& Out, uint32_t V, int Size) {
  for (int I = 0; I < Size; ++I) Out.push_back(static_cast<uint8_t>(V >> (8 * I)));
}

// A plain archive: local headers with the data, then the central directory.
void WriteZip(const std::string& Path, const std::vector<TItem>& Items) {
  Bytes Out, Directory;
  for (const TItem& It : Items) {
    const auto Offset = static_cast<uint32_t>(Out.size());
    for (Bytes* B : {&Out, &Directory}) {
      const bool Central = B == &Directory;
      Put(*B, Central ? 0x02014b50 : 0x04034b50, 4);
      if (Central) Put(*B, 20, 2);  // made by
      Put(*B, 10, 2);               // needed
      Put(*B, It.Flag, 2);
      Put(*B, It.Method, 2);
      Put(*B, 0x5A21, 4);  // 2025-01-01 11:09
      Put(*B, It.Crc, 4);
      Put(*B, static_cast<uint32_t>(It.Data.size()), 4);
      Put(*B, It.Size, 4);
      Put(*B, static_cast<uint32_t>(It.Name.size()), 2);
      Put(*B, 0, 2);
      if (Central) {
        Put(*B, 0, 4);  // comment length, disk
        Put(*B, 0, 2);  // internal attributes
        Put(*B, 0, 4);  // external attributes
        Put(*B, Offset, 4);
      }
      B->insert(B->end(), It.Name.begin(), It.Name.end());
      if (!Central) B->insert(B->end(), It.Data.begin(), It.Data.end());
    }
  }
  const auto DirectoryAt = static_cast<uint32_t>(Out.size());
  Out.insert(Out.end(), Directory.begin(), Directory.end());
  Put(Out, 0x06054b50, 4);
  Put(Out, 0, 4);
  Put(Out, static_cast<uint32_t>(Items.size()), 2);
  Put(Out, static_cast<uint32_t>(Items.size()), 2);
  Put(Out, static_cast<uint32_t>(Directory.size()), 4);
  Put(Out, DirectoryAt, 4);
  Put(Out, 0, 2);
  std::ofstream F(Path, std::ios::binary);
  F.write(reinterpret_cast<const char*>(Out.data()), static_cast<std::streamsize>(Out.size()));
  if (!F) throw std::runtime_error("cannot write " + Path);
}

TItem Item(const std::string& Name, uint16_t Method, uint16_t Flag, const Bytes& Plain, Bytes Data) {
  return {Name,           Method, Flag, kvtest::ReferenceCrc32(Plain), static_cast<uint32_t>(Plain.size()),
          std::move(Data)};
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 4) {
    std::fprintf(stderr, "usage: legacy_corpus TEXT FIXTURES OUT_DIR\n");
    return 2;
  }
  try {
    const Bytes Text = ReadFile(Argv[1]);
    const std::string Fixtures = Argv[2], Out = Argv[3];
    constexpr size_t kPiece = 512 * 1024;
    std::vector<Bytes> Pieces;
    for (size_t At = 0; At < Text.size(); At += kPiece)
      Pieces.emplace_back(Text.begin() + static_cast<long>(At),
                          Text.begin() + static_cast<long>(std::min(Text.size(), At + kPiece)));

    std::vector<TItem> Shrunk, Reduced;
    std::vector<TItem> Imploded[4];
    for (size_t I = 0; I < Pieces.size(); ++I) {
      const Bytes& P = Pieces[I];
      const std::string Name = "text" + std::to_string(I) + ".txt";
      Shrunk.push_back(Item(Name, 1, 0, P, legacy::ShrinkData(P)));
      Reduced.push_back(
          Item(Name, 5, 0, P,
               legacy::ReduceStream(legacy::ReduceBytes(legacy::Tokenize(P, 4096, 4, 15 + 258), 4), 32)));
      for (int V = 0; V < 4; ++V) {
        const bool EightK = V & 1, ThreeTrees = V & 2;
        const int32_t Min = ThreeTrees ? 3 : 2;
        Imploded[V].push_back(
            Item(Name, 6, static_cast<uint16_t>((EightK ? 2 : 0) | (ThreeTrees ? 4 : 0)), P,
                 legacy::ImplodeStream(legacy::Tokenize(P, EightK ? 8192 : 4096, Min, Min + 63 + 255), EightK,
                                       ThreeTrees)));
      }
    }
    WriteZip(Out + "/shrink.zip", Shrunk);
    WriteZip(Out + "/reduce.zip", Reduced);
    WriteZip(Out + "/implode.zip", Imploded[3]);
    WriteZip(Out + "/implode-8k2.zip", Imploded[1]);
    WriteZip(Out + "/implode-4k3.zip", Imploded[2]);
    WriteZip(Out + "/implode-4k2.zip", Imploded[0]);

    for (const auto& [Archive, Name] :
         {std::pair{"HWSHRINK.ZIP", "real-shrink.zip"}, std::pair{"HWREDUCE.ZIP", "real-reduce.zip"},
          std::pair{"HWIMPODE.ZIP", "real-implode.zip"}}) {
      std::vector<TItem> Items;
      const auto Entries = legacy::ReadEntries(ReadFile(Fixtures + "/legacy/" + Archive));
      for (int Copy = 0; Copy < 48; ++Copy) {
        for (const legacy::TEntry& E : Entries) {
          if (E.Method == 0) continue;
          std::string Name = std::to_string(Copy);
          Name.insert(0, 1, 'c').append(1, '/').append(E.Name);
          Items.push_back({Name, E.Method, E.Flag, E.Crc, E.UncompressedSize, E.Data});
        }
      }
      WriteZip(Out + "/" + Name, Items);
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "legacy_corpus: %s\n", E.what());
    return 1;
  }
  return 0;
}
