// Template files, the reader alone: loaded over the template the program started with,
// saved back and loaded again, not played (engine_template plays them).
#include "fuzz/MusicCheck.h"

TARNAVELLE_FUZZ_TARGET({.Name = "engine_template_read",
                        .Dictionary = "document",
                        .MaxLength = 65536,
                        .Seeds = [] { return std::vector<TBytes>{SmallTemplate()}; },
                        .Check = [](const TBytes& input) {
                          static THeldMusic music(LoadSmallTemplate);
                          return music.Check(input);
                        }})
