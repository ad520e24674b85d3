// Track files, the reader alone: loaded on their own, saved back and loaded again, not
// added to a music nor played (engine_track does both).
#include "fuzz/MusicCheck.h"

TARNAVELLE_FUZZ_TARGET({.Name = "engine_track_read",
                        .Dictionary = "document",
                        .MaxLength = 4096,
                        .Seeds = TrackSeeds,
                        .Check = [](const TBytes& input) { return CheckItemRead(input, FillTrack); }})
