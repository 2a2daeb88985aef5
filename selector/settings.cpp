#include "selector/settings.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

HKEY RootKey(TLMDRegRoot Root) {
  return Root == rpLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Closes a registry key at the end of its scope.
class TRegKey {
 public:
  TRegKey() = default;
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;
  ~TRegKey() {
    if (FKey) RegCloseKey(FKey);
  }
  HKEY* Out() { return &FKey; }
  HKEY Get() const { return FKey; }

 private:
  HKEY FKey = nullptr;
};

LONG CreateKey(HKEY Parent, const std::string& Path, TRegKey& Key) {
  return RegCreateKeyExA(Parent, Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                         Key.Out(), nullptr);
}

std::string ReadRegistry(TLMDRegRoot Root, const std::string& Path, const std::string& Section,
                         const std::string& Name, const std::string& Default) {
  TRegKey key;
  if (CreateKey(RootKey(Root), Path, key) != ERROR_SUCCESS) return Default;
  TRegKey section;
  if (RegOpenKeyExA(key.Get(), Section.c_str(), 0, KEY_ALL_ACCESS, section.Out()) != ERROR_SUCCESS)
    return Default;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(section.Get(), Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return Default;
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException("Invalid data type for '" + Name + "'");
  std::vector<char> data(size + 1, '\0');
  if (RegQueryValueExA(section.Get(), Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    return Default;
  // The stored bytes may or may not end in their terminating zero.
  return std::string(data.data(), strnlen(data.data(), size));
}

void WriteRegistry(TLMDRegRoot Root, const std::string& Path, const std::string& Section,
                   const std::string& Name, const std::string& Value) {
  TRegKey key;
  if (const LONG error = CreateKey(RootKey(Root), Path, key))
    throw ERegistryException("Failed to create key " + Path, error);
  TRegKey section;
  if (const LONG error = CreateKey(key.Get(), Section, section))
    throw ERegistryException("Failed to create key " + Section, error);
  if (const LONG error =
          RegSetValueExA(section.Get(), Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                         static_cast<DWORD>(Value.size() + 1)))
    throw ERegistryException("Failed to set data for '" + Name + "'", error);
}

}  // namespace

void TLMDIniCtrl::SetIniFile(const std::string& Value) {
  // The extension is what follows the last full stop of the name part.
  const auto nameStart = Value.find_last_of("\\:/");
  const auto dot = Value.rfind('.');
  const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
  FIniFile = hasExtension ? Value : Value + ".INI";
}

std::string TLMDIniCtrl::ReadValue(const std::string& Section, const std::string& Name,
                                   const std::string& Default) {
  if (FTarget == itRegistry) return ReadRegistry(FRegRoot, FRegPath, Section, Name, Default);
  char buffer[2048];
  GetPrivateProfileStringA(Section.c_str(), Name.c_str(), Default.c_str(), buffer, sizeof buffer,
                           FIniFile.c_str());
  return buffer;
}

void TLMDIniCtrl::WriteValue(const std::string& Section, const std::string& Name, const std::string& Value) {
  if (FTarget == itRegistry) return WriteRegistry(FRegRoot, FRegPath, Section, Name, Value);
  if (!WritePrivateProfileStringA(Section.c_str(), Name.c_str(), Value.c_str(), FIniFile.c_str()))
    throw EIniFileException("Unable to write to " + FIniFile, static_cast<int32_t>(GetLastError()));
}
