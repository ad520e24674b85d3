// Template files: a music file with rhythms and pattern tracks, loaded over the template
// the program started with, saved back, and played with its parts queued.
#include "fuzz/MusicCheck.h"

TARNAVELLE_FUZZ_TARGET({.Name = "engine_template",
                        .Dictionary = "document",
                        .MaxLength = 65536,
                        .Seeds = [] { return std::vector<TBytes>{SmallTemplate()}; },
                        .Check = [](const TBytes& input) { return CheckMusicLoad(input, LoadSmallTemplate); }})
