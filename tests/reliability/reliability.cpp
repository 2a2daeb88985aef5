#include "tests/reliability/reliability.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "archive/component/unzipper.h"
#include "support/crc32.h"
#include "support/exceptions.h"
#include "tests/common/testing.h"

namespace reliability {
namespace {

std::filesystem::path Native(const std::string& Path) {
#ifdef _WIN32
  return std::filesystem::path(Path);
#else
  std::string p = Path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return std::filesystem::path(p);
#endif
}

void Append16(Bytes& B, uint16_t V) {
  B.push_back(static_cast<uint8_t>(V));
  B.push_back(static_cast<uint8_t>(V >> 8));
}
void Append32(Bytes& B, uint32_t V) {
  Append16(B, static_cast<uint16_t>(V));
  Append16(B, static_cast<uint16_t>(V >> 16));
}
void AppendText(Bytes& B, const std::string& S) {
  B.insert(B.end(), S.begin(), S.end());
}

// 12:30:00 on 15 March 2024, DOS format.
constexpr uint16_t kTime = 0x63C0;
constexpr uint16_t kDate = 0x586F;

}  // namespace

void Put16(Bytes& B, size_t At, uint16_t V) {
  B.at(At) = static_cast<uint8_t>(V);
  B.at(At + 1) = static_cast<uint8_t>(V >> 8);
}
void Put32(Bytes& B, size_t At, uint32_t V) {
  Put16(B, At, static_cast<uint16_t>(V));
  Put16(B, At + 2, static_cast<uint16_t>(V >> 16));
}

uint32_t Crc32Of(const std::string& Data) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t at = 0; at < Data.size(); at += 0x8000) {
    const size_t n = std::min<size_t>(0x8000, Data.size() - at);
    Crc32UpdateBuffer(crc, Data.data() + at, static_cast<uint16_t>(n));
  }
  return crc ^ 0xFFFFFFFF;
}

ZipImage BuildZip(const std::vector<Entry>& Entries) {
  ZipImage z;
  Bytes& b = z.Image;
  for (const Entry& e : Entries) {
    const std::string& packed = e.Method == 0 ? e.Data : e.Packed;
    EntryPlace p;
    p.Local = b.size();
    Append32(b, 0x04034B50);
    Append16(b, 20);
    Append16(b, 0);
    Append16(b, e.Method);
    Append16(b, kTime);
    Append16(b, kDate);
    Append32(b, Crc32Of(e.Data));
    Append32(b, static_cast<uint32_t>(packed.size()));
    Append32(b, static_cast<uint32_t>(e.Data.size()));
    Append16(b, static_cast<uint16_t>(e.Name.size()));
    Append16(b, 0);
    AppendText(b, e.Name);
    p.Data = b.size();
    AppendText(b, packed);
    z.Places.push_back(p);
  }
  z.DirectoryStart = b.size();
  for (size_t i = 0; i < Entries.size(); ++i) {
    const Entry& e = Entries[i];
    const std::string& packed = e.Method == 0 ? e.Data : e.Packed;
    z.Places[i].Directory = b.size();
    Append32(b, 0x02014B50);
    Append16(b, 20);
    Append16(b, 20);
    Append16(b, 0);
    Append16(b, e.Method);
    Append16(b, kTime);
    Append16(b, kDate);
    Append32(b, Crc32Of(e.Data));
    Append32(b, static_cast<uint32_t>(packed.size()));
    Append32(b, static_cast<uint32_t>(e.Data.size()));
    Append16(b, static_cast<uint16_t>(e.Name.size()));
    Append16(b, 0);
    Append16(b, 0);
    Append16(b, 0);
    Append16(b, 0);
    Append32(b, 0);
    Append32(b, static_cast<uint32_t>(z.Places[i].Local));
    AppendText(b, e.Name);
  }
  z.End = b.size();
  Append32(b, 0x06054B50);
  Append16(b, 0);
  Append16(b, 0);
  Append16(b, static_cast<uint16_t>(Entries.size()));
  Append16(b, static_cast<uint16_t>(Entries.size()));
  Append32(b, static_cast<uint32_t>(z.End - z.DirectoryStart));
  Append32(b, static_cast<uint32_t>(z.DirectoryStart));
  Append16(b, 0);
  return z;
}

std::string KindOfCurrent() {
  try {
    throw;
  } catch (const EAbZipUnsafeName&) {
    return "EAbZipUnsafeName";
  } catch (const EAbZipTruncated&) {
    return "EAbZipTruncated";
  } catch (const EAbZipCorruptData&) {
    return "EAbZipCorruptData";
  } catch (const EAbZipInvalid&) {
    return "EAbZipInvalid";
  } catch (const EAbZipBadCRC&) {
    return "EAbZipBadCRC";
  } catch (const EAbZipInflateBlock&) {
    return "EAbZipInflateBlock";
  } catch (const EAbZipInvalidMethod&) {
    return "EAbZipInvalidMethod";
  } catch (const EAbZipVersion&) {
    return "EAbZipVersion";
  } catch (const EAbNoSuchDirectory&) {
    return "EAbNoSuchDirectory";
  } catch (const EAbUserAbort&) {
    return "EAbUserAbort";
  } catch (const EAbException&) {
    return "EAbException";
  } catch (const EReadError&) {
    return "EReadError";
  } catch (const EWriteError&) {
    return "EWriteError";
  } catch (const EFCreateError&) {
    return "EFCreateError";
  } catch (const EFOpenError&) {
    return "EFOpenError";
  } catch (const EInOutError&) {
    return "EInOutError";
  } catch (const EStreamError&) {
    return "EStreamError";
  } catch (...) {
    return "other";
  }
}

void RecordFailures(TAbUnZipper& Z, Outcome& O) {
  // Called inside the archive's catch block: the exception is still in flight.
  Z.OnProcessItemFailure = [&O](TObject*, TAbArchiveItem* I, TAbProcessType, TAbErrorClass C, int32_t E) {
    ItemFailure f{I->StoredName(), C, E, KindOfCurrent(), ""};
    try {
      throw;
    } catch (const std::exception& e) {
      f.Text = e.what();
    }
    O.Failures.push_back(f);
  };
}

Outcome Unzip(const std::string& Archive, const std::string& Base, TAbExtractOptions Options) {
  Outcome o;
  TAbUnZipper z(nullptr);
  z.SetExtractOptions(Options);
  z.SetBaseDirectory(Base);
  RecordFailures(z, o);
  try {
    z.SetFileName(Archive);
  } catch (const std::exception& e) {
    o.LoadKind = KindOfCurrent();
    o.LoadText = e.what();
    if (const auto* engine = dynamic_cast<const EAbException*>(&e)) o.LoadCode = engine->ErrorCode;
    return o;
  }
  if (!z.Archive()) {
    o.LoadKind = "no archive";
    return o;
  }
  o.Items = z.Archive()->ItemCount();
  z.ExtractMatching("*.*");
  return o;
}

std::vector<std::string> Tree(const std::string& Root) {
  std::vector<std::string> names;
  const auto root = Native(Root);
  const size_t prefix = root.generic_string().size() + 1;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // By prefix: relative() resolves every folder of the path, which takes minutes
    // on a name a thousand folders deep.
    std::string name = it->path().generic_string().substr(prefix);
    if (it->is_directory()) name += '/';
    names.push_back(name);
  }
  // A folder the system cannot walk (beyond its path limit) shows in the listing.
  if (ec) names.push_back(kUnreadable);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(const std::string& Path) {
  const Bytes bytes = kvtest::ReadFile(Path);
  return std::string(bytes.begin(), bytes.end());
}

bool HasTemporaries(const std::string& Root) {
  for (const std::string& name : Tree(Root)) {
    const std::string leaf = name.substr(name.find_last_of('/', name.size() - 2) + 1);
    if (leaf.starts_with("kvx") || leaf.ends_with(".tmp")) return true;
  }
  return false;
}

}  // namespace reliability
