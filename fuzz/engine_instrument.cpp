// Instrument files: loaded on their own, added to a collection from a file, and played
// on a track.
#include "fuzz/MusicCheck.h"

namespace {

std::string CheckInstrumentFile(const TBytes& input) {
  return CheckItemFile(input, FillInstrument, &TMusic::Instruments, FillInstruments, "Input.Instrument",
                       CheckInstrumentKeys, [](TMusic& music) {
                         music.Tracks->GetTrack(0)->InstrumentIndex = music.Instruments->Count() - 1;
                         return PlayOffline(music);
                       });
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_instrument",
                        .Dictionary = "document",
                        .MaxLength = 16384,
                        .Seeds = DocumentSeeds,
                        .Check = CheckInstrumentFile})
