// korvane2-lang.exe: installs one of the game's text translations.

#include <objbase.h>
#include <windows.h>

#include "selector/application.h"
#include "selector/window.h"

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int ShowCommand) {
  CoInitialize(nullptr);  // for the picture loader
  int result = 1;
  if (HWND window = TMainWindow::Create(Instance)) {
    TMainWindow::Show(window, ShowCommand);
    result = Application.Run();
  }
  CoUninitialize();
  return result;
}
