// A loaded music played offline, and musics and tracks with content of every kind built
// in code (the held objects and the seeds of the music, template, track and import
// targets, each of which has a reader-only twin <target>_read that loads, saves and
// loads again without playing, many times faster).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Music.h"
#include "fuzz/DocumentCheck.h"
#include "platform/OfflineWave.h"
#include "tests/engine/EngineFixtures.h"
#include "tools/Template.h"

// Blocks of a song played before the keys.
inline constexpr size_t SongBlocks = 50;

// The earliest event time above 0 of any track; 0 when none.
inline int32_t FirstLaterEvent(const TTracks& tracks) {
  int32_t first = 0;
  for (int32_t i = 0; i < tracks.Count(); ++i)
    for (const TMusicEvent& event : tracks.GetTrack(i)->Events())
      if (event.Time > 0 && (first == 0 || event.Time < first)) first = event.Time;
  return first;
}

// Blocks played: the first few on the offline device, the rest mixed straight as the
// device's callback mixes them (the messages to and fro cost more than the mix). The
// music's lock is not held.
inline std::string PlayBlocks(TMusic& music, TOfflineWave& offline, size_t blocks) {
  const size_t onDevice = std::min<size_t>(blocks, 2);
  if (offline.CompleteOutput(onDevice).size() != onDevice) return "the output ran dry while the music played";
  std::array<TStereoFrame, MaxFramesPerBlock> block{};
  const auto lock = music.Lock();
  for (size_t i = onDevice; i < blocks; ++i) music.MixNextBlock(block.data(), FramesPerBlock);
  return {};
}

// Plays the music on the offline device at 10000 Hz: the song from 0 for half the song
// blocks and from its first later event for the rest, with the metronome; then a few
// keys, the pedal, a breath and the rhythm controls on every track armed, the first
// parts of the table queued, then the keys let go. The devices are closed afterwards.
// The caller has no fake clock of its own.
inline std::string PlayOffline(TMusic& music) {
  TAudioSettingsScope settings;
  TOfflineWave offline;
  TFakeClock clock;  // the devices' waits pass at once
  music.OpenDevices();
  std::string broken;
  {
    const auto lock = music.Lock();
    music.MetronomeLong = true;
    music.MetronomeShort = true;
    music.Play();
  }
  broken = PlayBlocks(music, offline, SongBlocks / 2);
  TTracks& tracks = *music.Tracks;
  if (broken.empty()) {
    {
      const auto lock = music.Lock();
      tracks.Seek(FirstLaterEvent(tracks));
      music.Pause();
      music.Pause();
    }
    broken = PlayBlocks(music, offline, SongBlocks - SongBlocks / 2);
  }
  struct TKey {
    int32_t Key;
    int32_t Octave;
    int32_t Velocity;
  };
  static constexpr TKey Keys[] = {{0, 5, 250}, {4, 5, 1}, {7, 5, 127}, {11, 9, 300}, {0, 0, 60}};
  if (broken.empty()) {
    {
      const auto lock = music.Lock();
      for (int32_t i = 0; i < tracks.Count(); ++i) tracks.GetTrack(i)->RecordArmed = true;
      tracks.KeyEvent(evPedalDown, 0, -1, 0, -1);
      for (const TKey& k : Keys) tracks.KeyEvent(evNoteOn, k.Key, k.Key, k.Octave, k.Velocity);
      tracks.KeyEvent(evNoteVolume, 0, 0, 0, 160);
      for (int32_t i = 1; i < std::min(tracks.UsedParts(), 9); ++i)
        tracks.RhythmEvent(evQueuePart, tracks.Parts[static_cast<size_t>(i)].Id);
      tracks.RhythmChord(0x91);
    }
    broken = PlayBlocks(music, offline, 20);
  }
  if (broken.empty()) {
    {
      const auto lock = music.Lock();
      tracks.KeyEvent(evPedalUp, 0, -1, 0, -1);
      for (const TKey& k : Keys) tracks.KeyEvent(evNoteOff, k.Key, k.Key, k.Octave, -1);
      tracks.RhythmEvent(evQueuePart, -2);
    }
    broken = PlayBlocks(music, offline, 10);
  }
  {
    const auto lock = music.Lock();
    music.Stop();
  }
  music.CloseDevices();
  return broken;
}

// A clip of a few frames at a rate of its own.
inline std::unique_ptr<TWaveClip> ShortClip(int32_t frames) {
  auto clip = std::make_unique<TWaveClip>();
  clip->Rate = 8000;
  clip->Bits = 16;
  clip->Channels = 2;
  clip->Frames = frames;
  auto data = std::make_unique<int16_t[]>(static_cast<size_t>(frames) * 2);
  for (int32_t i = 0; i < frames * 2; ++i) data[static_cast<size_t>(i)] = static_cast<int16_t>(i * 900 - 5000);
  clip->Data = std::move(data);
  return clip;
}

// A track of each kind with events of every type, a rhythm with a looping and a ranged
// part, filled instruments and systems; samples are short so that the file stays small.
inline void FillMusic(TMusic& music) {
  const auto lock = music.Lock();
  music.Name = "Held music";
  music.Comment = "a\rb";
  music.ReservedStrings = {"r", "", "st", "uvw"};
  music.Reserved16 = 0xCAFE;
  music.ReservedBlock.fill(0x3C);
  music.Tempo = 140;
  music.Player.Settings.SetVolume(200);
  music.Player.Settings.SetKey(-3);
  music.Player.Effects[1].SetEnabled(true);
  music.Player.Effects[1].SetSpeed(300);
  FillInstruments(*music.Instruments);
  FillSystems(*music.Systems);

  TTracks& tracks = *music.Tracks;
  tracks.SetPart(0, -1, "Song");
  tracks.SetPart(10, -1, "Beat");
  tracks.SetPart(11, 10, "Loop");
  tracks.SetPart(12, 10, "Fill");
  for (int32_t id : {11, 12}) {
    TRhythmPart& part = *tracks.FindPart(id);
    part.Kind = pkQueued;
    part.Loop = id == 11;
    part.NextId = id == 12 ? -1 : 0;
    part.UseRange = id == 12;
    part.EndTime = 120;
    part.FunctionKey = 100 + id;
  }

  TTrack& melody = *tracks.GetTrack(0);
  melody.Name = "Melody";
  melody.InstrumentIndex = 1;
  melody.SystemIndex = 1;
  melody.SustainMode = -1;
  melody.FunctionKey = 117;
  melody.AddEvent(evPedalDown, 2, 32, 0, 0, -1);
  melody.AddEvent(evNoteOn, 1, 60, 100, 0, 300);
  melody.AddEvent(evKeyShift, 0, 2, 0, 100, 0);
  melody.AddEvent(evNoteVolume, 0, 0, 90, 120, 0);
  melody.AddEvent(evNoteOff, 1, 60, -1, 300, -1);
  melody.AddEvent(evPedalUp, 2, 32, 0, 310, -1);

  TTrack& wave = *tracks.GetTrack(tracks.Add(0));
  wave.Name = "Voice";
  wave.Kind = tkWave;
  wave.AddEvent(evWave, 3, 0, 100, 50, 10, ShortClip(40));

  TTrack& rhythm = *tracks.GetTrack(tracks.Add(0));
  rhythm.Name = "Rhythm";
  rhythm.Kind = tkRhythm;
  rhythm.AddEvent(evQueuePart, 65537, 11, -1, 0, 120);
  rhythm.AddEvent(evChord, 131073, 0x91, -1, 0, 0);
  rhythm.AddEvent(evQueuePart, 196609, 12, -1, 240, 120);

  for (int32_t id : {11, 12}) {
    TTrack& pattern = *tracks.GetTrack(tracks.Add(id));
    pattern.Name = "Pattern";
    pattern.InstrumentIndex = id == 11 ? 2 : 0;
    pattern.AddEvent(evNoteOn, 5, 36 + id, 120, 0, 40);
    pattern.AddEvent(evNoteOn, 6, 40, 80, 60, 200);
  }
}

// The default template with each instrument's samples cut to a few frames: the same
// tracks and rhythms, in a file small enough to fuzz. Made once.
inline std::vector<uint8_t> MakeSmallTemplate() {
  TMusic music;
  const auto lock = music.Lock();
  BuildDefaultTemplate(music);
  for (int32_t i = 0; i < music.Instruments->Count(); ++i) {
    TInstrument& instrument = *music.Instruments->GetInstrument(i);
    for (int32_t key = 0; key < static_cast<int32_t>(instrument.Keys.size()); ++key) {
      TWaveClip& clip = instrument.Keys[static_cast<size_t>(key)].Clip;
      if (!clip.Data || clip.Frames <= 16) continue;
      std::vector<int16_t> head(clip.Data.get(), clip.Data.get() + 32);
      instrument.SetWave(key, head.data(), 16);
    }
  }
  return music.SaveToBytes();
}

inline const std::vector<uint8_t>& SmallTemplate() {
  static const std::vector<uint8_t> bytes = MakeSmallTemplate();
  return bytes;
}

// The held music of the template targets: the small template, as the program starts.
inline void LoadSmallTemplate(TMusic& music) { music.LoadFromBytes(SmallTemplate()); }

// A new music, and a music with content of every kind.
inline std::vector<TBytes> MusicSeeds() {
  TMusic music;
  std::vector<TBytes> seeds{music.SaveToBytes()};
  FillMusic(music);
  seeds.push_back(music.SaveToBytes());
  return seeds;
}

// A music file loaded into a music that prepare gave content, saved back, and played.
inline std::string CheckMusicLoad(const TBytes& input, void (*prepare)(TMusic&)) {
  TMusic held;
  prepare(held);
  TMusic fresh;
  return CheckDocumentLoad<TMusic>(input, held, fresh, PlayOffline);
}

// The held and the fresh music of a reader-only target, made once: a new music is worth
// milliseconds of memory to clear under the sanitizers, more than the reader itself.
// The held music is loaded from the bytes of prepare's content, and loaded from them
// again after every input that replaced it, so that each input meets the same music.
class THeldMusic {
public:
  explicit THeldMusic(void (*prepare)(TMusic&)) {
    {
      TMusic filled;
      prepare(filled);
      FBytes = filled.SaveToBytes();
    }
    Held.LoadFromBytes(FBytes);
  }

  // A music file loaded into the held music, saved back and loaded again, not played.
  // The held music holds FBytes before every input: a refused load was checked to leave
  // them, a load that succeeded is undone.
  std::string Check(const TBytes& input) {
    bool loaded = false;
    std::string broken = CheckHeldLoad<TMusic>(input, Held, FBytes, Fresh, loaded);
    if (loaded || !broken.empty()) Held.LoadFromBytes(FBytes);
    return broken;
  }

private:
  TBytes FBytes;
  TMusic Held;
  TMusic Fresh;
};

// Events of every type on a music track, and a wave clip.
inline void FillTrack(TTrack& track) {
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

// A new track, the filled one and the tracks of the filled music.
inline std::vector<TBytes> TrackSeeds() {
  TMusic music;
  TTrack track(&music, 0);
  std::vector<TBytes> seeds{track.SaveToBytes()};
  FillTrack(track);
  seeds.push_back(track.SaveToBytes());
  FillMusic(music);
  for (int32_t i = 0; i < music.Tracks->Count(); ++i) seeds.push_back(music.Tracks->GetTrack(i)->SaveToBytes());
  return seeds;
}
