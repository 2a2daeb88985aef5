#pragma once
// The application object: the message loop, and the error box that shows an
// exception which escaped a handler.

#include <exception>
#include <functional>
#include <string>

class TApplication {
 public:
  // The program file's name up to its first full stop, all but its first letter in
  // lower case: the caption of the error box.
  static std::string TitleFromPath(const std::string& ProgramPath);
  // Message as the error box shows it: a full stop is appended when its last
  // character sorts after one.
  static std::string ErrorText(const std::string& Message);

  std::string Title() const;
  void ShowException(const std::exception& E) const;
  // Runs Handler, showing in the error box whatever escapes from it.
  void Guard(const std::function<void()>& Handler) const noexcept;
  // Runs the message loop until the main window ends it; returns the exit code.
  int Run();
};

extern TApplication Application;
