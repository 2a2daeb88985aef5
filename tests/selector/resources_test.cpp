// The program file's manifest and version resource, read back from the built
// korvane2-lang.exe beside the tests.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Swaps the file name of the running test program: Z:\out\tests.exe gives
// Z:\out\korvane2-lang.exe. The + 1 keeps the separator.
std::wstring ProgramFile() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1) + L"korvane2-lang.exe";
}

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapped as data, the program's code never runs and its imports are not resolved; only its
    // resources can be read.
    Module = LoadLibraryExW(ProgramFile().c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(Module, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs when the ASSERT in SetUp has failed, and then Module is still null.
    if (Module) FreeLibrary(Module);
  }
  HMODULE Module = nullptr;
};

TEST_F(ProgramResources, ManifestAsksForAdministratorPerMonitorDpiAndCommonControls6) {
  // Resource id 1 is where Windows looks for the manifest of an executable.
  HRSRC found = FindResourceW(Module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_NE(found, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(Module, found)));
  ASSERT_NE(data, nullptr);
  // Resource data has no terminating zero, so its length must come from SizeofResource.
  const std::string manifest(data, SizeofResource(Module, found));
  // These are exact text matches: other attribute order, spacing or quotes in the manifest would
  // fail them even if the meaning stayed the same.
  EXPECT_THAT(manifest,
              HasSubstr("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"));
  EXPECT_THAT(manifest, HasSubstr(">true/pm</dpiAware>"));
  EXPECT_THAT(manifest, HasSubstr(">PerMonitorV2, PerMonitor</dpiAwareness>"));
  EXPECT_THAT(manifest, HasSubstr("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
  for (const char* os : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                         "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    EXPECT_THAT(manifest, HasSubstr(std::string("<supportedOS Id=\"") + os + "\"/>"));
  // The configured version, not the placeholder.
  EXPECT_THAT(manifest, HasSubstr("version=\"1.1.0.0\""));
}

// The version functions take a file name, so this test does without the fixture and its loaded
// module.
TEST(ProgramVersion, NamesTheProductAndItsVersion) {
  const std::wstring file = ProgramFile();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  ASSERT_GT(size, 0u) << GetLastError();
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, info.data()));

  // VerQueryValueW returns pointers into info, so that buffer must stay alive and unchanged while
  // fixed and the strings below are read.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each DWORD packs two parts of the version, the higher one in the upper 16 bits: 1 and 1 here,
  // 0 and 0 in the LS half, together 1.1.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    // String tables are found by language and code page in hex, here 0409 and 04B0. A table stored
    // under another pair reads as "(missing)", which makes the failed comparison readable instead
    // of using a null pointer.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars) || !value)
      return std::wstring(L"(missing)");
    return std::wstring(value);
  };
  EXPECT_EQ(text(L"ProductName"), L"Korvane 2");
  EXPECT_EQ(text(L"FileDescription"), L"Korvane 2 translation selector");
  EXPECT_EQ(text(L"ProductVersion"), L"1.1.0.0");
  EXPECT_EQ(text(L"FileVersion"), L"1.1.0.0");
  EXPECT_EQ(text(L"OriginalFilename"), L"korvane2-lang.exe");
}

}  // namespace
