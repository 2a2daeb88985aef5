/*
 * Gives each test a registry key of its own, named after the running test, and removes it before
 * and after use. Writers create the path they need, while the readers only open it and so never
 * change what a test checks for. Errors in setup are reported through gtest from inside the
 * helpers.
 */
#include "tests/selector/registry.h"

#include "platform/text.h"

namespace seltest {

TestKey::TestKey() {
  // gtest has a current test only while one is running, so a TestKey must be a local of a test,
  // not a global.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  FPath = std::string("SOFTWARE\\Ostrabel\\KorvaneTests\\") + info->test_suite_name() + "." + info->name();
  for (char& c : FPath)
    if (c == '/') c = '_';  // parameterised names
  Remove();
}

TestKey::~TestKey() {
  Remove();
}

void TestKey::Remove() const {
  // Results are ignored because the key need not exist, as on the constructor's call.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, FPath.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, FPath.c_str());
}

void TestKey::Set(const std::string& Subkey, const std::string& Name, DWORD Type, const void* Data,
                  DWORD Size, bool Volatile) const {
  HKEY key;
  const std::string path = Subkey.empty() ? FPath : FPath + "\\" + Subkey;
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                            Volatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), Size), ERROR_SUCCESS);
  RegCloseKey(key);
}

// As UTF-16, which holds any character: a narrow value would pass through the ANSI
// code page.
void TestKey::SetString(const std::string& Subkey, const std::string& Name, const std::string& Value) const {
  // The byte count includes the terminator: "rus" is stored as (3 + 1) * 2 = 8 bytes.
  const std::u16string wide = plat::Utf8ToUtf16(Value);
  HKEY key;
  const std::string path = Subkey.empty() ? FPath : FPath + "\\" + Subkey;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, std::wstring(Name.begin(), Name.end()).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(wide.c_str()),
                           static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void TestKey::MakeVolatile() const {
  // The volatile option counts only when a key is created; an existing key would just be opened as
  // it is.
  Remove();
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, FPath.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool TestKey::Exists(const std::string& Subkey) const {
  HKEY key;
  const std::string path = Subkey.empty() ? FPath : FPath + "\\" + Subkey;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::optional<TestKey::Value> TestKey::Get(const std::string& Subkey, const std::string& Name) const {
  HKEY key;
  const std::string path = FPath + "\\" + Subkey;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<Value> result;
  // The first query gets only the size, the second fetches the bytes. String terminators stay in
  // the result, so "rus" comes back as 4 bytes.
  if (RegQueryValueExA(key, Name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string bytes(size, '\0');
    RegQueryValueExA(key, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    result = Value{type, bytes.substr(0, size)};
  }
  RegCloseKey(key);
  return result;
}

}  // namespace seltest
