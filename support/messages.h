#pragma once
// The bytes of the two catalogues, built by the compiler from their source tables in
// messages.cpp; constant data for the whole run.

#include <cstdint>
#include <span>

// "AB_STRINGS_ENGLISH": the engine's messages.
std::span<const uint8_t> EngineCatalogueBytes();
// "ABSRMGR_STRINGS": the catalogue reader's own messages.
std::span<const uint8_t> ManagerCatalogueBytes();
