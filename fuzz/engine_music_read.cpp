// Music files, the reader alone: loaded into a music with content, saved back and loaded
// again, not played (engine_music plays them).
#include "fuzz/MusicCheck.h"

TARNAVELLE_FUZZ_TARGET({.Name = "engine_music_read",
                        .Dictionary = "document",
                        .MaxLength = 16384,
                        .Seeds = MusicSeeds,
                        .Check = [](const TBytes& input) {
                          static THeldMusic music(FillMusic);
                          return music.Check(input);
                        }})
