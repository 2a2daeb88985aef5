#include "selector/application.h"

#include <windows.h>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/text.h"
#include "support/paths.h"

TApplication Application;

std::string TApplication::TitleFromPath(const std::string& ProgramPath) {
  std::string title = NamePart(ProgramPath);
  title = title.substr(0, title.find('.'));
  // Lowered as text: the path is UTF-8, whose bytes an ANSI call would take for letters.
  std::u16string wide = plat::Utf8ToUtf16(title);
  if (wide.size() > 1)
    CharLowerBuffW(reinterpret_cast<wchar_t*>(wide.data() + 1), static_cast<DWORD>(wide.size() - 1));
  return plat::Utf16ToUtf8(wide);
}

std::string TApplication::ErrorText(const std::string& Message) {
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

std::string TApplication::Title() const {
  return TitleFromPath(plat::ProgramFilePath());
}

void TApplication::ShowException(const std::exception& E) const {
  // Task-modal, so that no second click reaches the window while the box is up.
  plat::ShowMessageBox(ErrorText(E.what()), Title(), plat::mbOk | plat::mbIconError | plat::mbTaskModal);
}

void TApplication::Guard(const std::function<void()>& Handler) const noexcept {
  try {
    Handler();
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("Unknown error"));
  }
}

int TApplication::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
