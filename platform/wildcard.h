#pragma once
// Windows wildcards: '*' stands for any run of characters, '?' for one character,
// and every other character for itself, case included. The engine's name masks and
// the POSIX backend's folder listing both match through this.

#include <string_view>

namespace plat {

bool MatchWildcard(std::string_view Pattern, std::string_view Name);

}  // namespace plat
