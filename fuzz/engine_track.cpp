// Track files: loaded on their own, added to a music's tracks from a file, and played.
#include "fuzz/MusicCheck.h"

namespace {

std::string CheckTrackFile(const TBytes& input) {
  return CheckItemFile<TTrack, TTracks>(
      input, FillTrack, &TMusic::Tracks, [](TTracks& tracks) { FillMusic(*tracks.Owner); }, "Input.Track", {},
      PlayOffline);
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_track",
                        .Dictionary = "document",
                        .MaxLength = 4096,
                        .Seeds = TrackSeeds,
                        .Check = CheckTrackFile})
