#include "tools/Template.h"

#include <algorithm>
#include <memory>

#include "engine/Music.h"
#include "tools/Rhythms.h"
#include "tools/Sounds.h"

namespace {

// Colours the tracks dialog gives new tracks of each kind.
constexpr int32_t MusicTrackColor = 8421376;  // teal
constexpr int32_t RhythmTrackColor = 32896;   // olive
constexpr int32_t FollowPedal = -1;           // SustainMode: notes ring on while the pedal is down
constexpr int32_t Damped = 0;
constexpr int32_t SongPartId = 0;
constexpr int32_t RhythmIdStep = 100;  // rhythm n has id 100 n, its parts 100 n + 1, ...
// The mix at half: twenty notes at once (a dense MIDI import) stay clear of full scale,
// while one note alone at velocity 100 still peaks near -19 dBFS.
constexpr int32_t MasterVolume = UnityVolume / 2;

// The key that the rhythm list gives the n-th part of the selected rhythm (from 1).
int32_t RhythmListKey(int32_t n) {
  const int32_t keys[] = {FunctionKeyCode(2), 0, FunctionKeyCode(3), FunctionKeyCode(4), FunctionKeyCode(5)};
  return n >= 1 && n <= 5 ? keys[n - 1] : 0;
}

void FillInstrument(TInstrument& instrument, const TSampledInstrument& sounds) {
  instrument.Name = sounds.Name;
  instrument.FixedPitch = sounds.FixedPitch;
  instrument.Volume = sounds.Volume;
  for (const TSample& sample : sounds.Samples) {
    instrument.SetWave(sample.Key, sample.Frames.data(), static_cast<int32_t>(sample.Frames.size() / 2));
    TInstrumentKey& key = instrument.Keys[static_cast<size_t>(sample.Key)];
    key.Clip.Rate = sample.Rate;
    key.Clip.Bits = 16;
    key.Clip.Channels = 2;
    key.LoopMode = sample.LoopMode;
    key.LoopStart = sample.LoopStart;
    key.LoopEnd = sample.LoopEnd;
    key.Tune = sample.Tune;
  }
}

void AddInstruments(TMusic& music) {
  const TSampledInstrument sounds[] = {MetronomeSounds(), DrumSounds(),   PianoSounds(),
                                       BlowSounds(),      GuitarSounds(), BassSounds()};
  static_assert(tiMetronome == 0 && tiDrums == 1 && tiPiano == 2 && tiBlow == 3 && tiGuitar == 4 && tiBass == 5);
  TInstruments& instruments = *music.Instruments;
  for (size_t i = 0; i < std::size(sounds); ++i) {
    const int32_t index = i == 0 ? 0 : instruments.Add(0);
    FillInstrument(*instruments.GetInstrument(index), sounds[i]);
  }
  // The metronome keeps the built-in sine that the collection put on its key 0: a load
  // would put it there again, so the file loads and saves to the same bytes.
}

TTrack& SetUpTrack(TTrack& track, const std::string& name, TTrackKind kind, int32_t instrument, int32_t sustainMode) {
  track.Name = name;
  track.Kind = kind;
  track.InstrumentIndex = instrument;
  track.SystemIndex = 0;
  track.SustainMode = sustainMode;
  track.Color = kind == tkRhythm ? RhythmTrackColor : MusicTrackColor;
  return track;
}

TTrack& AddTrack(TTracks& tracks, int32_t group, const std::string& name, TTrackKind kind, int32_t instrument,
                 int32_t sustainMode) {
  return SetUpTrack(*tracks.GetTrack(tracks.Add(group)), name, kind, instrument, sustainMode);
}

// The song's tracks: one for each instrument mode, armed by its function key (the
// piano's from the start), and the armed rhythm track that hands the function keys'
// parts and the chord to the accompaniment.
void AddSongTracks(TTracks& tracks) {
  TTrack& piano = SetUpTrack(*tracks.GetTrack(0), "Piano", tkMusic, tiPiano, FollowPedal);
  piano.FunctionKey = FunctionKeyCode(6);
  piano.RecordArmed = true;
  // Breath levels stay low and a guitar touch is soft: these tracks play them louder.
  TTrack& blow = AddTrack(tracks, SongPartId, "Blow", tkMusic, tiBlow, Damped);
  blow.FunctionKey = FunctionKeyCode(7);
  blow.Player.Settings.SetVolume(2 * UnityVolume);
  TTrack& guitar = AddTrack(tracks, SongPartId, "Guitar", tkMusic, tiGuitar, FollowPedal);
  guitar.FunctionKey = FunctionKeyCode(8);
  guitar.Player.Settings.SetVolume(2 * UnityVolume);
  AddTrack(tracks, SongPartId, "Rhythm", tkRhythm, tiMetronome, FollowPedal).RecordArmed = true;
}

// Each note as a note-on with its length and a note-off at its end, in time order.
void AddPatternEvents(TTrack& track, const TPatternTrack& pattern, int32_t stepMs, int32_t& nextId) {
  struct TNoteEvent {
    int32_t Time, Type, Id, Note, Value, Length;
  };
  std::vector<TNoteEvent> events;
  for (const TPatternNote& n : pattern.Notes) {
    const int32_t id = nextId++;
    const int32_t time = n.Step * stepMs, length = n.Steps * stepMs;
    events.push_back({time, evNoteOn, id, n.Note, n.Velocity, length});
    events.push_back({time + length, evNoteOff, id, n.Note, -1, -1});
  }
  // At the same time a note ends before the next one starts.
  std::stable_sort(events.begin(), events.end(), [](const TNoteEvent& a, const TNoteEvent& b) {
    return a.Time != b.Time ? a.Time < b.Time : a.Type < b.Type;
  });
  for (const TNoteEvent& e : events) track.AddEvent(e.Type, e.Id, e.Note, e.Value, e.Time, e.Length);
}

// Each rhythm is an entry of the part table with its parts behind it; the first rhythm's
// parts carry the keys that the rhythm list would give them.
void AddRhythms(TTracks& tracks) {
  const std::vector<TPatternRhythm> rhythms = TemplateRhythms();
  // Above every live key's id (track index x 256 + key + 1), should a pattern track be armed.
  int32_t nextId = 1 << 24;
  for (size_t r = 0; r < rhythms.size(); ++r) {
    const TPatternRhythm& rhythm = rhythms[r];
    const auto rhythmId = static_cast<int32_t>(RhythmIdStep * (r + 1));
    tracks.SetPart(rhythmId, -1, rhythm.Name);
    for (size_t p = 0; p < rhythm.Parts.size(); ++p) {
      const TPatternPart& pattern = rhythm.Parts[p];
      const int32_t id = rhythmId + 1 + static_cast<int32_t>(p);
      tracks.SetPart(id, rhythmId, pattern.Name);
      TRhythmPart& part = *tracks.FindPart(id);
      part.Kind = pkQueued;
      part.Loop = pattern.Loop ? 1 : 0;
      // A pass lasts exactly its steps, however its notes ring: loops keep time.
      part.UseRange = 1;
      part.StartTime = 0;
      part.EndTime = pattern.Steps * rhythm.StepMs;
      part.NextId = pattern.Next >= 0 ? rhythmId + 1 + pattern.Next : 0;
      part.FunctionKey = r == 0 ? RhythmListKey(static_cast<int32_t>(p) + 1) : 0;
      for (const TPatternTrack& t : pattern.Tracks)
        AddPatternEvents(AddTrack(tracks, id, t.Name, tkMusic, t.Instrument, t.SustainMode), t, rhythm.StepMs, nextId);
    }
  }
}

}  // namespace

void BuildDefaultTemplate(TMusic& music) {
  music.Name = "Default";
  music.Tempo = 100;
  music.Player.Settings.SetVolume(MasterVolume);
  AddInstruments(music);
  music.Systems->GetSystem(0)->Name = "Equal Temperament";
  TTracks& tracks = *music.Tracks;
  AddSongTracks(tracks);
  // The song: without it the tracks of group 0 would not play.
  tracks.SetPart(SongPartId, -1, "Song");
  AddRhythms(tracks);
  music.Modified = false;
}

std::vector<uint8_t> DefaultTemplate() {
  const auto music = std::make_unique<TMusic>();
  const auto lock = music->Lock();
  BuildDefaultTemplate(*music);
  return music->SaveToBytes();
}
