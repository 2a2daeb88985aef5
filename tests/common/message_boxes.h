#pragma once
// Answers the message boxes the code under test shows, and records them, for the
// life of the object; the real box is back once it is gone, also when an assertion
// ends the test early. Tests never nest them.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/messagebox.h"

namespace kvtest {

class ScopedMessageBoxes {
 public:
  struct Box {
    std::string Text;
    std::string Caption;
    unsigned Flags = 0;
    bool operator==(const Box&) const = default;
  };
  // Answer gives the answer to each box; without one every box is answered OK.
  explicit ScopedMessageBoxes(std::function<int(const Box&)> Answer = {}) {
    plat::SetMessageBoxHook([this, Answer = std::move(Answer)](const std::string& Text,
                                                               const std::string& Caption, unsigned Flags) {
      Shown.push_back({Text, Caption, Flags});
      return Answer ? Answer(Shown.back()) : plat::idOk;
    });
  }
  ~ScopedMessageBoxes() { plat::SetMessageBoxHook({}); }
  ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
  ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

  std::vector<Box> Shown;
};

inline void PrintTo(const ScopedMessageBoxes::Box& B, std::ostream* Os) {
  *Os << "{\"" << B.Caption << "\", \"" << B.Text << "\", flags " << B.Flags << "}";
}

}  // namespace kvtest
