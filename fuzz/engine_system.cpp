// Music system files: loaded on their own, added to a collection from a file, and played
// on a track.
#include "fuzz/MusicCheck.h"

namespace {

std::string CheckSystemFile(const TBytes& input) {
  return CheckItemFile(input, FillSystem, &TMusic::Systems, FillSystems, "Input.System", {}, [](TMusic& music) {
    music.Tracks->GetTrack(0)->SystemIndex = music.Systems->Count() - 1;
    return PlayOffline(music);
  });
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_system",
                        .Dictionary = "document",
                        .MaxLength = 4096,
                        .Seeds = DocumentSeeds,
                        .Check = CheckSystemFile})
