// The primitives of platform/crypto.h on CNG (bcrypt.dll), which every Windows since
// Vista has, and Wine too. bcrypt.dll is loaded when first used: only AES entries
// need it, and loading it is a good part of a short run's start-up under Wine.

#include "platform/crypto.h"

// <windows.h> first: <bcrypt.h> builds on its types.
#include "platform/win32/api.h"

#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32/system_function.h"

namespace plat {

namespace {

[[noreturn]] void Fail(const char* What, NTSTATUS Status) {
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(Status));
  throw ECryptoError(std::string("Cryptography failed - CNG: ") + What + " (status 0x" + code + ")");
}

void Check(NTSTATUS Status, const char* What) {
  if (Status < 0) Fail(What, Status);
}

// bcrypt.dll's functions, found once for the process.
struct TCng {
  decltype(&::BCryptOpenAlgorithmProvider) OpenAlgorithmProvider;
  decltype(&::BCryptSetProperty) SetProperty;
  decltype(&::BCryptCloseAlgorithmProvider) CloseAlgorithmProvider;
  decltype(&::BCryptCreateHash) CreateHash;
  decltype(&::BCryptHashData) HashData;
  decltype(&::BCryptFinishHash) FinishHash;
  decltype(&::BCryptDestroyHash) DestroyHash;
  decltype(&::BCryptDeriveKeyPBKDF2) DeriveKeyPBKDF2;
  decltype(&::BCryptGenerateSymmetricKey) GenerateSymmetricKey;
  decltype(&::BCryptEncrypt) Encrypt;
  decltype(&::BCryptDestroyKey) DestroyKey;
  bool Complete;
};

template <typename TFunction>
void Find(TFunction*& Function, const char* Name, bool& Complete) {
  Function = win32::SystemFunctionAs<TFunction>(L"bcrypt.dll", Name);
  Complete = Complete && Function;
}

const TCng& Cng() {
  static const TCng cng = [] {
    TCng c{};
    c.Complete = true;
    Find(c.OpenAlgorithmProvider, "BCryptOpenAlgorithmProvider", c.Complete);
    Find(c.SetProperty, "BCryptSetProperty", c.Complete);
    Find(c.CloseAlgorithmProvider, "BCryptCloseAlgorithmProvider", c.Complete);
    Find(c.CreateHash, "BCryptCreateHash", c.Complete);
    Find(c.HashData, "BCryptHashData", c.Complete);
    Find(c.FinishHash, "BCryptFinishHash", c.Complete);
    Find(c.DestroyHash, "BCryptDestroyHash", c.Complete);
    Find(c.DeriveKeyPBKDF2, "BCryptDeriveKeyPBKDF2", c.Complete);
    Find(c.GenerateSymmetricKey, "BCryptGenerateSymmetricKey", c.Complete);
    Find(c.Encrypt, "BCryptEncrypt", c.Complete);
    Find(c.DestroyKey, "BCryptDestroyKey", c.Complete);
    return c;
  }();
  if (!cng.Complete) Fail("bcrypt.dll or one of its functions not found", static_cast<NTSTATUS>(0xC0000135));
  return cng;
}

// The algorithm providers, opened once for the process: opening one is slow, and a
// provider's handle may be used by several threads at once.
class TProvider {
 public:
  TProvider(const wchar_t* Algorithm, ULONG Flags, const wchar_t* ChainingMode = nullptr) {
    FStatus = Cng().OpenAlgorithmProvider(&FHandle, Algorithm, nullptr, Flags);
    if (FStatus >= 0 && ChainingMode)
      FStatus = Cng().SetProperty(FHandle, BCRYPT_CHAINING_MODE,
                                  reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(ChainingMode)),
                                  static_cast<ULONG>((wcslen(ChainingMode) + 1) * sizeof(wchar_t)), 0);
  }
  ~TProvider() {
    if (FHandle) Cng().CloseAlgorithmProvider(FHandle, 0);
  }
  TProvider(const TProvider&) = delete;
  TProvider& operator=(const TProvider&) = delete;

  BCRYPT_ALG_HANDLE Get(const char* What) const {
    Check(FStatus, What);
    return FHandle;
  }

 private:
  BCRYPT_ALG_HANDLE FHandle = nullptr;
  NTSTATUS FStatus = 0;
};

BCRYPT_ALG_HANDLE AesEcb() {
  static const TProvider provider(BCRYPT_AES_ALGORITHM, 0, BCRYPT_CHAIN_MODE_ECB);
  return provider.Get("AES provider");
}
BCRYPT_ALG_HANDLE HmacSha1() {
  static const TProvider provider(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return provider.Get("HMAC-SHA1 provider");
}
BCRYPT_ALG_HANDLE Sha256() {
  static const TProvider provider(BCRYPT_SHA256_ALGORITHM, 0);
  return provider.Get("SHA-256 provider");
}

// CNG takes ULONG lengths; larger pieces go in several calls.
constexpr size_t kMaxPiece = static_cast<size_t>(ULONG_MAX) & ~(kAesBlockSize - 1);

// CNG's pointers are not const; it does not write through the input ones.
PUCHAR In(const uint8_t* Data) {
  static uint8_t none = 0;
  return Data ? const_cast<PUCHAR>(Data) : &none;
}

// A hash object over one provider, with an optional HMAC key.
BCRYPT_HASH_HANDLE CreateHash(BCRYPT_ALG_HANDLE Algorithm, std::span<const uint8_t> Secret,
                              const char* What) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  Check(Cng().CreateHash(Algorithm, &hash, nullptr, 0, Secret.empty() ? nullptr : In(Secret.data()),
                         static_cast<ULONG>(Secret.size()), 0),
        What);
  return hash;
}

void HashData(BCRYPT_HASH_HANDLE Hash, const uint8_t* Data, size_t Count, const char* What) {
  while (Count > 0) {
    const size_t piece = Count < kMaxPiece ? Count : kMaxPiece;
    Check(Cng().HashData(Hash, In(Data), static_cast<ULONG>(piece), 0), What);
    Data += piece;
    Count -= piece;
  }
}

}  // namespace

void Pbkdf2HmacSha1(std::span<const uint8_t> Password, std::span<const uint8_t> Salt, uint32_t Iterations,
                    std::span<uint8_t> Key) {
  if (Password.size() > ULONG_MAX || Salt.size() > ULONG_MAX || Key.size() > ULONG_MAX)
    Fail("PBKDF2 arguments too large", 0);
  Check(Cng().DeriveKeyPBKDF2(HmacSha1(), In(Password.data()), static_cast<ULONG>(Password.size()),
                              In(Salt.data()), static_cast<ULONG>(Salt.size()), Iterations, Key.data(),
                              static_cast<ULONG>(Key.size()), 0),
        "PBKDF2");
}

struct TAesEncryptor::TState {
  BCRYPT_KEY_HANDLE Key = nullptr;
  ~TState() {
    if (Key) Cng().DestroyKey(Key);
  }
};

TAesEncryptor::TAesEncryptor(std::span<const uint8_t> Key) : FState(std::make_unique<TState>()) {
  if (Key.size() != 16 && Key.size() != 24 && Key.size() != 32) Fail("AES key of a wrong size", 0);
  // With no key object given, CNG allocates and frees its own.
  Check(Cng().GenerateSymmetricKey(AesEcb(), &FState->Key, nullptr, 0, In(Key.data()),
                                   static_cast<ULONG>(Key.size()), 0),
        "AES key");
}

TAesEncryptor::~TAesEncryptor() = default;

void TAesEncryptor::EncryptBlocks(const uint8_t* Input, uint8_t* Out, size_t Count) {
  while (Count > 0) {
    const size_t piece = Count < kMaxPiece ? Count : kMaxPiece;
    ULONG written = 0;
    Check(Cng().Encrypt(FState->Key, In(Input), static_cast<ULONG>(piece), nullptr, nullptr, 0, Out,
                        static_cast<ULONG>(piece), &written, 0),
          "AES");
    if (written != piece) Fail("AES output size", 0);
    Input += piece;
    Out += piece;
    Count -= piece;
  }
}

struct THmacSha1::TState {
  BCRYPT_HASH_HANDLE Hash = nullptr;
  ~TState() {
    if (Hash) Cng().DestroyHash(Hash);
  }
};

THmacSha1::THmacSha1(std::span<const uint8_t> Key) : FState(std::make_unique<TState>()) {
  FState->Hash = CreateHash(HmacSha1(), Key, "HMAC key");
}

THmacSha1::~THmacSha1() = default;

void THmacSha1::Update(const uint8_t* Data, size_t Count) {
  HashData(FState->Hash, Data, Count, "HMAC");
}

std::array<uint8_t, kSha1Size> THmacSha1::Final() {
  std::array<uint8_t, kSha1Size> code{};
  Check(Cng().FinishHash(FState->Hash, code.data(), static_cast<ULONG>(code.size()), 0), "HMAC");
  return code;
}

struct TSha256::TState {
  BCRYPT_HASH_HANDLE Hash = nullptr;
  ~TState() {
    if (Hash) Cng().DestroyHash(Hash);
  }
};

TSha256::TSha256() : FState(std::make_unique<TState>()) {
  FState->Hash = CreateHash(Sha256(), {}, "SHA-256");
}

TSha256::~TSha256() = default;

void TSha256::Update(const uint8_t* Data, size_t Count) {
  HashData(FState->Hash, Data, Count, "SHA-256");
}

std::array<uint8_t, kSha256Size> TSha256::Final() {
  std::array<uint8_t, kSha256Size> digest{};
  Check(Cng().FinishHash(FState->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "SHA-256");
  return digest;
}

}  // namespace plat
