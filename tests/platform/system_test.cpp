#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/resources.h"
#include "platform/threads.h"
#include "tests/common/message_boxes.h"

namespace {

struct AnsiCase {
  const char* what;
  std::u16string text;
  std::string ansi;
};

TEST(System, WideToAnsiUsesTheWesternCodePage) {
  const AnsiCase cases[] = {
      {"ascii", u"Korvane 2", "Korvane 2"},
      {"latin-1", u"\u00e9\u00fc\u00df\u00ff\u00a0", "\xe9\xfc\xdf\xff\xa0"},
      {"1252 block", u"\u20ac\u2026\u0160\u0178", "\x80\x85\x8a\x9f"},
      {"not in the code page", u"\u0416\u4e2d", "??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int count = static_cast<int>(c.text.size());
    ASSERT_EQ(plat::WideToAnsi(c.text.data(), count, nullptr, 0), static_cast<int>(c.ansi.size()));
    std::string out(c.ansi.size(), '\0');
    ASSERT_EQ(plat::WideToAnsi(c.text.data(), count, out.data(), static_cast<int>(out.size())),
              static_cast<int>(out.size()));
    EXPECT_EQ(out, c.ansi);
  }
}

TEST(System, WideToAnsiSizes) {
  const std::u16string text = u"abc";
  char out[8] = {};
  // -1: up to and including the terminating zero.
  EXPECT_EQ(plat::WideToAnsi(text.c_str(), -1, nullptr, 0), 4);
  EXPECT_EQ(plat::WideToAnsi(text.c_str(), -1, out, 8), 4);
  EXPECT_STREQ(out, "abc");
  // Too small a buffer converts nothing.
  EXPECT_EQ(plat::WideToAnsi(text.c_str(), 3, out, 2), 0);
  EXPECT_EQ(plat::WideToAnsi(text.c_str(), 0, out, 8), 0);
}

TEST(System, MessageBoxHookReplacesTheBox) {
  {
    kvtest::ScopedMessageBoxes boxes([](const auto&) { return 7; });
    EXPECT_EQ(plat::ShowMessageBox("Insert disk 2", "Disk", plat::mbIconWarning), 7);
    EXPECT_EQ(boxes.Shown,
              (std::vector<kvtest::ScopedMessageBoxes::Box>{{"Insert disk 2", "Disk", plat::mbIconWarning}}));
  }
#ifndef _WIN32
  // Without a hook the POSIX backend reports on standard error and answers OK.
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::ShowMessageBox("Insert disk 3", "Disk", plat::mbOk), plat::idOk);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Disk"), std::string::npos);
  EXPECT_NE(err.find("Insert disk 3"), std::string::npos);
#endif
}

TEST(System, ResourcesAreFoundByName) {
  static const uint8_t first[] = {1, 2, 3};
  static const uint8_t second[] = {9};
  EXPECT_FALSE(plat::LookupResource("KV_TEST_RESOURCE"));
  plat::RegisterResource("KV_TEST_RESOURCE", first);
  auto found = plat::LookupResource("KV_TEST_RESOURCE");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data(), first);
  EXPECT_EQ(found->size(), 3u);
  plat::RegisterResource("KV_TEST_RESOURCE", second);  // replaces
  found = plat::LookupResource("KV_TEST_RESOURCE");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data(), second);
}

// CTest runs each test in a process of its own, and no other test here starts a thread.
TEST(System, StartingAThreadSetsTheMultiThreadFlag) {
  EXPECT_FALSE(plat::IsMultiThread());
  std::atomic<bool> ran{false};
  std::atomic<bool> flagSeenInside{false};
  {
    plat::ThreadHandle t = plat::StartThread([&] {
      flagSeenInside = plat::IsMultiThread();
      ran = true;
    });
    plat::ThreadHandle moved = std::move(t);
    moved.Join();
    EXPECT_TRUE(ran);
  }
  EXPECT_TRUE(flagSeenInside);
  EXPECT_TRUE(plat::IsMultiThread());
}

}  // namespace
