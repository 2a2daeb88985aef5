// The decryption header test and data decryption over arbitrary bytes and passwords.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "zip/traditional_decryption.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint32_t crc = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  size_t passwordLength = data[4] % 16;
  if (5 + passwordLength > size) return 0;
  std::string password(reinterpret_cast<const char*>(data) + 5, passwordLength);
  const uint8_t* rest = data + 5 + passwordLength;
  size_t restSize = size - 5 - passwordLength;

  auto memory = std::make_unique<TMemoryStream>();
  memory->Write(rest, static_cast<int32_t>(restSize));
  memory->SetPosition(0);
  std::unique_ptr<TStream> stream = std::move(memory);
  TAbZDecoder decoder(password, stream, crc, (data[4] & 0x80) != 0);
  int answers = 0;
  decoder.SetOnNeedPassword([&](TObject*, std::string& next) { next = password + char('0' + answers++); });
  try {
    if (decoder.VerifyHeader()) {
      uint8_t buffer[256];
      int32_t n = stream->Read(buffer, sizeof buffer);
      decoder.DecryptBuffer(buffer, n);
    }
  } catch (const EAbZipInvalidPassword&) {
  }
  if (answers > 3) __builtin_trap();
  return 0;
}
