// Writes the bytes of the program's two message catalogues, as the build made them,
// into the folder given: the seeds of fuzz_catalogue.
#include <cstdio>
#include <string>

#include "platform/resources.h"
#include "support/catalogue.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: catalogue_seeds OUTDIR\n");
    return 2;
  }
  // The catalogues are registered before main(); naming one links that start-up.
  if (!MessageCatalogue) return 1;
  for (const char* name : {kManagerCatalogueName, kEngineCatalogueName}) {
    const auto bytes = plat::LookupResource(name);
    if (!bytes) return 1;
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes->data(), 1, bytes->size(), f) != bytes->size()) return 1;
    std::fclose(f);
  }
  return 0;
}
