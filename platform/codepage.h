#pragma once
// Conversion from UTF-16 to the system's ANSI code page.

namespace plat {

// The default replacement character for what does not map (WideCharToMultiByte with
// CP_ACP and no flags). With outSize 0 returns the bytes needed; otherwise writes at
// most outSize bytes and returns the count written, or 0 when they do not fit.
int WideToAnsi(const char16_t* text, int count, char* out, int outSize);

}  // namespace plat
