// Turns a Standard MIDI File into a new music on the default template.
#include <string>
#include <vector>

#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Music.h"
#include "midi/MidiFile.h"
#include "platform/System.h"

namespace {

constexpr int32_t DrumChannel = 9;
constexpr int32_t DrumInstrument = 1;
constexpr int32_t MelodyInstrument = 2;
constexpr uint8_t ccSustain = 64;
// The pedal's Param, as live input stores it for octave 0.
constexpr int32_t PedalParam = 32;
constexpr int32_t MinTempo = 10;
constexpr int32_t MaxTempo = 500;
// Milliseconds per tick when the file gives no division.
constexpr double DefaultScale = 1000.0 / 480;

// A track that a channel may play on: a music track of the song.
bool IsChannelTrack(const TTracks& tracks, const TTrack& track) {
  return track.Kind == tkMusic && tracks.IsSongGroup(track.Group);
}

// The tracks of the channels: channel c plays on the c-th song music track, counting
// the template's first, then those appended. One spare track always follows the last
// one reached, so that the template's music tracks before their last keep their own
// names and instruments.
class TChannelTracks {
public:
  explicit TChannelTracks(TTracks& tracks) : FTracks(tracks) {
    for (int32_t i = 0; i < tracks.Count(); ++i)
      if (IsChannelTrack(tracks, *tracks.GetTrack(i))) FIndexes.push_back(i);
  }

  // The channel's track; reaching the last track sets it up with every one up to the
  // channel's, appending one track for each.
  TTrack& Track(int32_t channel) {
    // Without a music track in the template the first one is appended.
    if (FIndexes.empty()) Append();
    const auto last = static_cast<int32_t>(FIndexes.size()) - 1;
    if (channel >= last) {
      for (int32_t j = last; j <= channel; ++j) {
        Append();
        TTrack& track = *FTracks.GetTrack(FIndexes[static_cast<size_t>(j)]);
        track.Kind = tkMusic;
        track.Name = std::to_string(j);
        track.InstrumentIndex = MelodyInstrument;
      }
    }
    return *FTracks.GetTrack(FIndexes[static_cast<size_t>(channel)]);
  }

  // After the first, the channel tracks: the one named "9" plays the drums, and those
  // without events are deleted. The other tracks are left alone.
  void Tidy() {
    std::vector<bool> channelTrack(static_cast<size_t>(FTracks.Count()));
    for (const int32_t i : FIndexes) channelTrack[static_cast<size_t>(i)] = true;
    for (int32_t i = FTracks.Count() - 1; i >= 1; --i) {
      if (!channelTrack[static_cast<size_t>(i)]) continue;
      TTrack& track = *FTracks.GetTrack(i);
      if (track.Name == std::to_string(DrumChannel)) track.InstrumentIndex = DrumInstrument;
      if (track.EventCount() == 0) FTracks.Delete(i);
    }
  }

private:
  void Append() { FIndexes.push_back(FTracks.Add(0)); }

  TTracks& FTracks;
  // Collection indexes of the channel tracks; no track is deleted before Tidy.
  std::vector<int32_t> FIndexes;
};

}  // namespace

void TMusic::ImportMIDI(const std::string& fileName) {
  TMidiFile midi;
  midi.SetFilename(fileName);
  midi.Load();
  // A quarter note lasts 250 ms: the file's tempo becomes the music's Tempo.
  const double scale = midi.TicksPerQuarter() > 0 ? 1000.0 / (4.0 * midi.TicksPerQuarter()) : DefaultScale;
  const auto time = [scale](int32_t ticks) { return NearestInt32(ticks * scale); };

  Load(AppPath("Default.Template"));

  const auto lock = Lock();
  Name = PathNameNoExt(fileName, psNative);
  Tempo = ClampValue(NearestInt32(midi.Bpm() / 2.4), MinTempo, MaxTempo);
  TChannelTracks channels(*Tracks);
  for (int32_t t = 0; t < midi.NumberOfTracks(); ++t) {
    const TMidiTrack& source = *midi.GetTrack(t);
    for (int32_t i = 0; i < source.EventCount(); ++i) {
      const TMidiEvent& e = *source.GetEvent(i);
      const int32_t kind = e.Status & 0xF0;
      const int32_t channel = e.Status & 0x0F;
      if (kind == 0x90) {
        TTrack& track = channels.Track(channel);
        const int32_t id = Random(INT32_MAX);
        // A velocity-0 note-on has already ended its note.
        if (e.Time < 0 || e.Data2 == 0) continue;
        const int32_t start = time(e.Time);
        const int32_t length = time(e.Length <= 0 ? 1 : e.Length);
        track.AddEvent(evNoteOn, id, e.Data1, e.Data2 * 2, start, length);
        track.AddEvent(evNoteOff, id, e.Data1, -1, SaturateInt32(int64_t{start} + length), -1);
      } else if (kind == 0x80) {
        // Nothing to add, but the channel has its track.
        channels.Track(channel);
      } else if (kind == 0xB0 && e.Data1 == ccSustain) {
        TTrack& track = channels.Track(channel);
        if (e.Data2 == 0) track.AddEvent(evPedalUp, 0, PedalParam, 0, time(e.Time), -1);
        if (e.Data2 == 127) track.AddEvent(evPedalDown, 0, PedalParam, 0, time(e.Time), -1);
      } else if (kind == 0xC0) {
        channels.Track(channel).InstrumentIndex = channel == DrumChannel ? DrumInstrument : MelodyInstrument;
      }
    }
  }
  channels.Tidy();
  Tracks->RemoveStartBlank();
  FileName.clear();
}
