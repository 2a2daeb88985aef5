#pragma once
// How kunzip writes names and paths: names as stored, with control characters as
// carets and other bytes as they are, as UnZip writes them; paths in the platform's
// own form, slashes natively and backslashes on Windows.

#include <string>

namespace kunzip {

// A path as typed, with either slash, in the engine's form (backslashes).
std::string EnginePath(std::string Path);

std::string Shown(const std::string& Text);
std::string ShownPath(std::string Path);
// An engine message: natively the paths in it get slashes.
std::string ShownMessage(std::string Text);

}  // namespace kunzip
