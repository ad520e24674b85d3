// Runs one measurement in a process of its own, so that nothing of it is in memory
// yet, and prints its seconds: "import FOLDER" imports FOLDER/Big.mid on the folder's
// template, "read FOLDER" is the yardstick over the same file.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bench/engine/ImportSetup.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s import|read FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const std::string folder = argv[2];
    const std::string midi = folder + "/Big.mid";
    double seconds = 0;
    if (std::strcmp(argv[1], "read") == 0) {
      uint64_t sum = 0;
      seconds = ReadAndPass(midi, &sum);
      if (sum == 1) std::fprintf(stderr, "\n");
    } else {
      const TImportProcess process(folder);
      seconds = ImportOnce(midi);
    }
    std::printf("%.9f\n", seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
