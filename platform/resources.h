#pragma once
// Named data resources of the program module (the message catalogues).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace plat {

// A library registers its data once; a later registration under the same name replaces it.
void RegisterResource(const std::string& name, std::span<const uint8_t> bytes);
std::optional<std::span<const uint8_t>> LookupResource(const std::string& name);

}  // namespace plat
