// What the engine shares between threads that extract at the same time: the message
// catalogue every exception takes its text from, and folders two threads make at once.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/exceptions.h"
#include "support/folders.h"
#include "tests/common/testing.h"

namespace {

TEST(SharedByThreads, EveryThreadGetsTheWholeTextOfItsException) {
  const std::string text = EAbZipBadCRC().what();
  ASSERT_FALSE(text.empty());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 3000; ++i)
        if (EAbZipBadCRC().what() != text) ++wrong;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SharedByThreads, ThreadsMakeTheSameFoldersAtOnce) {
  kvtest::TempDir dir;
  for (int round = 0; round < 20; ++round) {
    // Appended piece by piece: GCC 12 at -O3 warns wrongly about a chain of + here.
    std::string path = dir.Path();
    path += "\\r";
    path += std::to_string(round);
    path += "\\a\\b\\c\\d";
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        try {
          CreateDirectoryPath(path);
        } catch (const std::exception&) {
          ++failed;
        }
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_TRUE(DirectoryPathExists(path));
  }
}

}  // namespace
