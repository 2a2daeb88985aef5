// Inputs the fuzzers found that once read or wrote outside a decoder's tables. Each
// must now end as a normal result or as an engine error; the sanitizer build checks
// that no byte outside the tables is touched on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper_run.h"

namespace {

struct FuzzCase {
  const char* What;
  uint8_t Method;
  unziptest::Bytes Data;
};

const FuzzCase kCases[] = {
    {"shrink: a partial clear meets a prefix that was never defined",
     1,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x01, 0x08, 0x40, 0x00, 0x00, 0x0a, 0x18, 0x26}},
    {"inflate: a dynamic block whose codes are all longer than the table root",
     8,
     {0x6c, 0xfd, 0x59, 0x92, 0xed, 0xc8, 0xb1, 0x36, 0x89, 0xbe, 0xdf, 0x51, 0xff, 0x25, 0x25,
      0x25, 0x25, 0x25, 0x25, 0x73, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}},
};

TEST(FuzzRegression, EndsWithAResultOrAnEngineError) {
  for (const FuzzCase& c : kCases) {
    unziptest::RunOptions options;
    options.Method = c.Method;
    unziptest::RunResult r;
    try {
      r = unziptest::RunHelper(c.Data, options);
    } catch (...) {
      ADD_FAILURE() << c.What << ": an exception escaped the helper run";
      continue;
    }
    // RunHelper names engine errors it knows; others carry the engine's text, which
    // for these inputs is the decoder's corrupt-data message.
    if (!r.Failure.empty() && r.Failure.starts_with("other: ")) {
      EXPECT_NE(r.Failure.find("corrupt"), std::string::npos) << c.What << ": " << r.Failure;
    }
  }
}

}  // namespace
