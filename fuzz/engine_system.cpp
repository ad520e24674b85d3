// Music system files: loaded on their own, and added to a collection from a file.
#include "fuzz/DocumentCheck.h"

namespace {

std::string CheckSystemFile(const TBytes& input) {
  return CheckItemFile(input, FillSystem, &TMusic::Systems, FillSystems, "Input.System");
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_system",
                        .Dictionary = "document",
                        .MaxLength = 4096,
                        .Seeds = DocumentSeeds,
                        .Check = CheckSystemFile})
