/*
 * Builds a catalogue's bytes at run time from rows in any order; the caller's rows stay untouched.
 */
#include <algorithm>
#include <stdexcept>

#include "support/catalogue.h"
#include "support/catalogue_format.h"

std::vector<uint8_t> BuildCatalogue(std::span<const CatalogueRow> Rows) {
  std::vector<CatalogueRow> rows(Rows.begin(), Rows.end());
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
  // Once sorted, only equal neighbours fail this: ids 3, 1, 3 become 1, 3, 3.
  if (!catalogue_format::IdsAscend(rows)) throw std::invalid_argument("catalogue ids repeat");
  std::vector<uint8_t> bytes(catalogue_format::CatalogueSize(rows));
  catalogue_format::WriteCatalogue(rows, bytes);
  return bytes;
}
