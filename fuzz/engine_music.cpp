// Music files: loaded into a music with content, saved back, and played.
#include "fuzz/MusicCheck.h"

TARNAVELLE_FUZZ_TARGET({.Name = "engine_music",
                        .Dictionary = "document",
                        .MaxLength = 16384,
                        .Seeds = MusicSeeds,
                        .Check = [](const TBytes& input) { return CheckMusicLoad(input, FillMusic); }})
