// Writes the installation data into the program folder: makedata <folder> [<stamp>].
// The stamp, written last, lists the files made.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tools/InstallationData.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: makedata <program folder> [<stamp file>]\n");
    return 2;
  }
  try {
    const std::vector<std::string> names = WriteInstallationData(argv[1]);
    if (argc == 3) {
      std::string list;
      for (const std::string& name : names) list += name + "\n";
      WriteFileAtomically(argv[2], std::vector<uint8_t>(list.begin(), list.end()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makedata: %s\n", e.what());
    return 1;
  }
  return 0;
}
