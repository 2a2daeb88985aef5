#pragma once
// A registry key of HKEY_LOCAL_MACHINE of its own for each test, so that tests
// running side by side in one Wine prefix never see each other's values.

#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace seltest {

// HKLM\SOFTWARE\Ostrabel\KorvaneTests\<suite>.<test>, removed before and after the test.
class TestKey {
 public:
  TestKey();
  ~TestKey();
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  const std::string& Path() const { return FPath; }
  // Sets a value of the given type in Path\Subkey, creating the keys.
  void Set(const std::string& Subkey, const std::string& Name, DWORD Type, const void* Data, DWORD Size,
           bool Volatile = false) const;
  // A REG_SZ value from UTF-8 text (Name is ASCII).
  void SetString(const std::string& Subkey, const std::string& Name, const std::string& Value) const;
  // Makes Path itself a volatile key: a non-volatile subkey can no longer be created in it.
  void MakeVolatile() const;
  bool Exists(const std::string& Subkey = {}) const;
  struct Value {
    DWORD Type;
    std::string Bytes;
  };
  std::optional<Value> Get(const std::string& Subkey, const std::string& Name) const;
  void Remove() const;

 private:
  std::string FPath;
};

}  // namespace seltest
