/*
 * Reads and writes single string values, in the registry or in an INI-format file, as the
 * component's target decides. ReadValue and WriteValue branch to the registry helpers or to the
 * Windows profile calls, turning UTF-8 into UTF-16 on the way in and back on the way out. No
 * registry key stays open between calls. A read answers a missing value with the caller's default,
 * while a failed write throws; a registry read throws too when the value is not text.
 */
#include "selector/settings.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/text.h"

namespace {

// Values, keys and file names are UTF-8 here; the wide calls take any character
// whatever the system's ANSI code page.
std::wstring Wide(const std::string& Text) {
  const std::u16string units = plat::Utf8ToUtf16(Text);
  return std::wstring(units.begin(), units.end());
}

std::string Utf8(const wchar_t* Text, size_t Count) {
  return plat::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(Text), Count));
}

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
  // The handle is written over without closing an earlier one, so a TRegKey takes one key in its
  // life.
  HKEY* Out() { return &FKey; }
  HKEY Get() const { return FKey; }

 private:
  HKEY FKey = nullptr;
};

// Opens the key or creates it, missing parents included. The result does not tell why it failed: a
// reader falls back on its default, a writer throws.
bool CreateKey(HKEY Parent, const std::string& Path, TRegKey& Key) {
  return RegCreateKeyExW(Parent, Wide(Path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, Key.Out(), nullptr) == ERROR_SUCCESS;
}

std::string ReadRegistry(TLMDRegRoot Root, const std::string& Path, const std::string& Section,
                         const std::string& Name, const std::string& Default) {
  TRegKey key;
  if (!CreateKey(RootKey(Root), Path, key)) return Default;
  TRegKey section;
  // The section is only opened, unlike the key above it, so reading a missing section does not
  // create it.
  if (RegOpenKeyExW(key.Get(), Wide(Section).c_str(), 0, KEY_ALL_ACCESS, section.Out()) != ERROR_SUCCESS)
    return Default;
  const std::wstring name = Wide(Name);
  DWORD type = 0;
  DWORD size = 0;
  // Asks for type and size alone. A value that grows before the second query makes that one fail,
  // and the default is returned.
  if (RegQueryValueExW(section.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return Default;
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException("Invalid data type for '" + Name + "'");
  // One zeroed character more than the value needs. "rus" stored with its zero is 8 bytes, so 5
  // characters are reserved; stored without it, 6 bytes and 4 characters. The count below comes to
  // 3 both times.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(section.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    return Default;
  // The stored characters may or may not end in their terminating zero.
  return Utf8(data.data(), wcsnlen(data.data(), size / sizeof(wchar_t)));
}

void WriteRegistry(TLMDRegRoot Root, const std::string& Path, const std::string& Section,
                   const std::string& Name, const std::string& Value) {
  TRegKey key;
  if (!CreateKey(RootKey(Root), Path, key)) throw ERegistryException("Failed to create key " + Path);
  TRegKey section;
  if (!CreateKey(key.Get(), Section, section)) throw ERegistryException("Failed to create key " + Section);
  const std::wstring value = Wide(Value);
  // The size is in bytes and includes the terminating zero: "rus" is written as (3 + 1) * 2 = 8.
  if (RegSetValueExW(section.Get(), Wide(Name).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + Name + "'");
}

}  // namespace

void TLMDIniCtrl::SetIniFile(const std::string& Value) {
  // The extension is what follows the last full stop of the name part.
  const auto nameStart = Value.find_last_of("\\:/");
  const auto dot = Value.rfind('.');
  // A full stop in a folder name does not count: "c:\game.v2\korvane2" gets ".INI", while
  // "c:\korvane2\korvane2.cfg" stays as it is.
  const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
  FIniFile = hasExtension ? Value : Value + ".INI";
}

std::string TLMDIniCtrl::ReadValue(const std::string& Section, const std::string& Name,
                                   const std::string& Default) {
  if (FTarget == itRegistry) return ReadRegistry(FRegRoot, FRegPath, Section, Name, Default);
  wchar_t buffer[2048];
  // The count returned leaves out the terminating zero. A value longer than 2047 characters is cut
  // to that length.
  const DWORD n = GetPrivateProfileStringW(Wide(Section).c_str(), Wide(Name).c_str(), Wide(Default).c_str(),
                                           buffer, 2048, Wide(FIniFile).c_str());
  return Utf8(buffer, n);
}

void TLMDIniCtrl::WriteValue(const std::string& Section, const std::string& Name, const std::string& Value) {
  if (FTarget == itRegistry) return WriteRegistry(FRegRoot, FRegPath, Section, Name, Value);
  if (!WritePrivateProfileStringW(Wide(Section).c_str(), Wide(Name).c_str(), Wide(Value).c_str(),
                                  Wide(FIniFile).c_str()))
    throw EIniFileException("Unable to write to " + FIniFile);
}
