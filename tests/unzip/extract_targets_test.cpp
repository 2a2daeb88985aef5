// Targets that cannot be replaced fail as creating the file in place would: with the
// file-create error, right after the overwrite confirmation and before the password
// request or any progress, leaving the target as it was and no temporary file.

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/exceptions.h"
#include "tests/unzip/extract_test_support.h"

namespace {

const std::string kOld = "the old file, which must survive\n";

// The archive's first entry is stored.txt, encrypted: its password is asked once the
// output is set up, and its data report progress as they are written.
struct TRecordedExtraction {
  kvtest::TExtraction X{kvtest::Generated("zipload/encrypted.zip")};
  std::vector<std::string> Events;

  TRecordedExtraction() {
    X.Archive->OnConfirmOverwrite = [this](std::string&, bool& confirm) {
      Events.push_back("confirm");
      confirm = true;
    };
    X.Archive->PasswordRequest = [this](TObject*, std::string& password) {
      Events.push_back("password");
      password = "secret";
    };
    X.Archive->OnArchiveItemProgress = [this](TObject*, TAbArchiveItem*, uint8_t, bool&) {
      Events.push_back("progress");
    };
    X.Archive->OnProcessItemFailure = [this](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass error,
                                             int32_t) {
      Events.push_back(error == ecFileCreate ? "ecFileCreate" : "failure " + std::to_string(error));
    };
  }

  void Run() { X.Archive->ExtractMatching("stored.txt"); }
  std::string Target() const { return X.Out / "stored.txt"; }
};

bool MayWriteAnyFile() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

TEST(ExtractTargets, ReplaceableTargetAsksPasswordAfterConfirmation) {
  TRecordedExtraction r;
  kvtest::WriteFile(r.Target(), kOld);
  r.Run();
  ASSERT_GE(r.Events.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(r.Events.begin(), r.Events.begin() + 3),
            (std::vector<std::string>{"confirm", "password", "progress"}));
  EXPECT_EQ(kvtest::ReadFile(r.Target()),
            kvtest::ReadFile(kvtest::Generated("zipload/ref/encrypted/stored.txt")));
}

TEST(ExtractTargets, UnreplaceableTargetFailsBeforeAnythingIsDecoded) {
  using std::filesystem::perms;
  struct Case {
    const char* what;
    bool runs;
    // Makes the target; returns what undoes the obstacle so the folder can be removed.
    std::function<std::function<void()>(const std::string&)> make;
    std::vector<std::string> events;
  } cases[] = {
      {"a folder of the target's name",
       true,
       [](const std::string& target) {
         std::filesystem::create_directory(kvtest::Native(target));
         kvtest::WriteFile(target + "\\inside.txt", kOld);
         return std::function<void()>([] {});
       },
       // No file of that name exists, so nothing is confirmed.
       {"ecFileCreate"}},
      // The Windows attribute, which the POSIX build maps to the file's write bits:
      // nothing to see for a user who may write every file.
      {"a read-only file",
       !MayWriteAnyFile(),
       [](const std::string& target) {
         kvtest::WriteFile(target, kOld);
         std::filesystem::permissions(kvtest::Native(target),
                                      perms::owner_write | perms::group_write | perms::others_write,
                                      std::filesystem::perm_options::remove);
         return std::function<void()>([target] {
           std::filesystem::permissions(kvtest::Native(target), perms::owner_write,
                                        std::filesystem::perm_options::add);
         });
       },
       {"confirm", "ecFileCreate"}},
#ifdef _WIN32
      {"a file another program holds without sharing",
       true,
       [](const std::string& target) {
         kvtest::WriteFile(target, kOld);
         const HANDLE h = ::CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(h, INVALID_HANDLE_VALUE);
         return std::function<void()>([h] { ::CloseHandle(h); });
       },
       {"confirm", "ecFileCreate"}},
#endif
  };
  for (const Case& c : cases) {
    if (!c.runs) continue;
    TRecordedExtraction r;
    const auto undo = c.make(r.Target());
    const std::vector<std::string> before = kvtest::ListTree(r.X.Out.Path());
    r.Run();
    EXPECT_EQ(r.Events, c.events) << c.what;
    EXPECT_EQ(kvtest::ListTree(r.X.Out.Path()), before) << c.what << ": no temporary file";
    undo();
    const std::string old =
        std::filesystem::is_directory(kvtest::Native(r.Target())) ? r.Target() + "\\inside.txt" : r.Target();
    EXPECT_EQ(kvtest::ReadFile(old), std::vector<uint8_t>(kOld.begin(), kOld.end())) << c.what;
  }
}

}  // namespace
