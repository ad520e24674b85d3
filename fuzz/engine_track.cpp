// Track files: loaded on their own, added to a music's tracks from a file, and played.
#include "fuzz/MusicCheck.h"

namespace {

// Events of every type on a music track, and a wave clip.
void FillTrack(TTrack& track) {
  track.Name = "Held track";
  track.Comment = "c";
  track.InstrumentIndex = 2;
  track.SystemIndex = 1;
  track.Solo = true;
  track.FunctionKey = 118;
  track.Color = 0x123456;
  track.ReservedBlock.fill(0x77);
  track.SustainMode = 0;
  track.ExtraDecay = 30;
  track.KeyLow = 24;
  track.KeyHigh = 96;
  track.AddEvent(evNoteOn, 1, 64, 100, 0, 200);
  track.AddEvent(evNoteOff, 1, 64, -1, 200, -1);
  track.AddEvent(evKeyShift, 0, -5, 0, 210, 0);
  track.AddEvent(evWave, 2, 0, 80, 220, 5, ShortClip(12));
  track.AddEvent(evQueuePart, 65537, 11, -1, 230, 0);
}

std::string CheckTrackFile(const TBytes& input) {
  return CheckItemFile<TTrack, TTracks>(
      input, FillTrack, &TMusic::Tracks, [](TTracks& tracks) { FillMusic(*tracks.Owner); }, "Input.Track", {},
      PlayOffline);
}

std::vector<TBytes> TrackSeeds() {
  TMusic music;
  TTrack track(&music, 0);
  std::vector<TBytes> seeds{track.SaveToBytes()};
  FillTrack(track);
  seeds.push_back(track.SaveToBytes());
  FillMusic(music);
  for (int32_t i = 0; i < music.Tracks->Count(); ++i) seeds.push_back(music.Tracks->GetTrack(i)->SaveToBytes());
  return seeds;
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_track",
                        .Dictionary = "document",
                        .MaxLength = 4096,
                        .Seeds = TrackSeeds,
                        .Check = CheckTrackFile})
