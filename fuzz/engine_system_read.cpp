// Music system files, the reader alone: loaded on their own, saved back and loaded again,
// not added to a collection nor played (engine_system does both).
#include "fuzz/DocumentCheck.h"

TARNAVELLE_FUZZ_TARGET({.Name = "engine_system_read",
                        .Dictionary = "document",
                        .MaxLength = 4096,
                        .Seeds = DocumentSeeds,
                        .Check = [](const TBytes& input) { return CheckItemRead(input, FillSystem); }})
