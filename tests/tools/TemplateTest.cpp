#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "engine/Music.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "platform/System.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ProgramFiles.h"
#include "tools/Synth.h"
#include "tools/Template.h"
#include "ui/DataFiles.h"

namespace {

// Chords as the octave strip sends them: a set of one note.
constexpr int32_t ChordE = 1 << 4;
constexpr int32_t ChordEb = 1 << 3;

struct TOnset {
  int32_t Track = 0;
  int32_t Time = 0;  // ms since listening began
  int32_t Note = 0;
};

struct TRhythm {
  const TRhythmPart* Entry = nullptr;
  std::vector<const TRhythmPart*> Parts;  // in table order
};

// The template as the program loads it, driven with its devices closed: each pump step
// advances the device clock by one block and mixes it, as the output callback does.
class DefaultTemplate : public testing::Test {
 protected:
  TAudioSettingsScope Settings;  // 10000 Hz: 100 frames a block
  TOfflineWave Offline;
  std::unique_ptr<TMusic> Music = std::make_unique<TMusic>();
  std::array<TStereoFrame, MaxFramesPerBlock> Block{};
  int32_t Peak = 0;  // of the output since the last Stop

  void SetUp() override {
    ASSERT_EQ(Music->Load(ProgramFile(DefaultTemplateFile)), "Default");
    Music->CloseDevices();
  }

  TTracks& Tracks() { return *Music->Tracks; }

  void Pump(int32_t blocks = 1) {
    for (int32_t b = 0; b < blocks; ++b) {
      Music->MixNextBlock(Block.data(), FramesPerBlock);
      for (int32_t i = 0; i < FramesPerBlock; ++i)
        Peak = std::max({Peak, std::abs(int32_t{FrameLeft(Block[static_cast<size_t>(i)])}),
                         std::abs(int32_t{FrameRight(Block[static_cast<size_t>(i)])})});
    }
  }

  void Stop() {
    Music->Stop();
    Peak = 0;
  }

  // The notes that start on the tracks' players while ms of blocks are mixed. A voice
  // is new when it has played only the block just mixed.
  std::vector<TOnset> Listen(int32_t ms) {
    std::vector<TOnset> onsets;
    for (int32_t time = 0; time < ms; time += 10) {
      Pump();
      for (int32_t t = 0; t < Tracks().Count(); ++t) {
        const TPlayer& player = Tracks().GetTrack(t)->Player;
        for (int32_t v = 0; v < player.VoiceCount; ++v) {
          const TVoice& voice = player.Voices[static_cast<size_t>(v)];
          if (int64_t{voice.Position} <= int64_t{voice.Step} * FramesPerBlock) onsets.push_back({t, time, voice.Note});
        }
      }
    }
    return onsets;
  }

  // The rhythms as the rhythm list finds them: the entries after the first whose parent
  // is -1, each with the entries that name it as their parent.
  std::vector<TRhythm> Rhythms() {
    std::vector<TRhythm> rhythms;
    for (int32_t i = 1; i < Tracks().PartCount; ++i)
      if (Tracks().Parts[static_cast<size_t>(i)].ParentId == -1)
        rhythms.push_back({&Tracks().Parts[static_cast<size_t>(i)], {}});
    for (TRhythm& r : rhythms)
      for (int32_t i = 1; i < Tracks().PartCount; ++i)
        if (Tracks().Parts[static_cast<size_t>(i)].ParentId == r.Entry->Id)
          r.Parts.push_back(&Tracks().Parts[static_cast<size_t>(i)]);
    return rhythms;
  }

  std::vector<int32_t> TracksOf(const TRhythmPart& part) {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < Tracks().Count(); ++i)
      if (Tracks().GetTrack(i)->Group == part.Id) indices.push_back(i);
    return indices;
  }

  bool FixedPitch(int32_t track) { return Tracks().GetTrack(track)->FixedPitch(); }

  // A part queued live, as its function key queues it, under a chord.
  std::vector<TOnset> Play(const TRhythmPart& part, int32_t chord, int32_t ms) {
    Stop();
    Tracks().RhythmEvent(evQueuePart, part.Id);
    Tracks().RhythmChord(chord);
    return Listen(ms);
  }

  // The first part of the rhythms with that name.
  const TRhythmPart* PartNamed(const std::string& name) {
    for (const TRhythm& rhythm : Rhythms())
      for (const TRhythmPart* part : rhythm.Parts)
        if (part->NameText() == name) return part;
    return nullptr;
  }

  // The song goes on past a test: a key shift at 60 s.
  void AddSilentSong() {
    for (int32_t i = 0; i < Tracks().Count() && Tracks().SongLength(-1) == 0; ++i) {
      TTrack& track = *Tracks().GetTrack(i);
      if (Tracks().IsSongGroup(track.Group)) track.AddEvent(evKeyShift, 0, 0, 0, 60000, 0);
    }
    ASSERT_EQ(Tracks().SongLength(-1), 60000);
  }

  // The song tracks that carry a function key.
  std::vector<int32_t> SongTracksWithKey(int32_t key) {
    std::vector<int32_t> found;
    for (int32_t i = 0; i < Tracks().Count(); ++i)
      if (Tracks().GetTrack(i)->FunctionKey == key && Tracks().IsSongGroup(Tracks().GetTrack(i)->Group))
        found.push_back(i);
    return found;
  }
};

TEST_F(DefaultTemplate, HoldsWhatTheProgramReliesOn) {
  EXPECT_LT(ReadWholeFile(ProgramFile(DefaultTemplateFile)).size(), 2u * 1024 * 1024);
  EXPECT_FALSE(Music->Modified);
  EXPECT_EQ(Music->Tempo, 100);

  // The song part, without which the song's tracks do not play.
  const TRhythmPart* song = Tracks().FindPart(0);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->Kind, pkSong);

  // A music track for each mode carries its function key; only the piano's is armed.
  for (const auto& [key, armed] : {std::pair{6, true}, std::pair{7, false}, std::pair{8, false}}) {
    SCOPED_TRACE(key);
    const std::vector<int32_t> found = SongTracksWithKey(FunctionKeyCode(key));
    ASSERT_EQ(found.size(), 1u);
    const TTrack& track = *Tracks().GetTrack(found[0]);
    EXPECT_EQ(track.Kind, tkMusic);
    EXPECT_EQ(track.RecordArmed, armed);
  }
  EXPECT_EQ(Tracks().GetTrack(SongTracksWithKey(FunctionKeyCode(6))[0])->InstrumentIndex, 2);
  int32_t armedMusic = 0, armedRhythm = 0;
  for (int32_t i = 0; i < Tracks().Count(); ++i) {
    const TTrack& track = *Tracks().GetTrack(i);
    if (!track.RecordArmed) continue;
    EXPECT_TRUE(Tracks().IsSongGroup(track.Group)) << i;
    armedMusic += track.Kind == tkMusic;
    armedRhythm += track.Kind == tkRhythm;
  }
  EXPECT_EQ(armedMusic, 1);
  EXPECT_EQ(armedRhythm, 1);  // two would queue every part twice

  // The MIDI import's instruments: the drum kit on the General MIDI keys, and a melodic one.
  ASSERT_EQ(Music->Instruments->Count(), 6);
  const TInstrument& drums = *Music->Instruments->GetInstrument(1);
  EXPECT_NE(drums.FixedPitch, 0);
  for (int32_t key = 35; key <= 51; ++key) EXPECT_TRUE(drums.Keys[static_cast<size_t>(key)].Clip.Data) << key;
  const TInstrument& melodic = *Music->Instruments->GetInstrument(2);
  EXPECT_EQ(melodic.FixedPitch, 0);
  EXPECT_GE(melodic.SampledKeyCount(), 5);
  // The metronome's clicks, besides the built-in sine on key 0.
  const TInstrument& metronome = *Music->Instruments->GetInstrument(0);
  EXPECT_TRUE(metronome.Keys[48].Clip.Data);
  EXPECT_TRUE(metronome.Keys[60].Clip.Data);
  EXPECT_EQ(metronome.SampledKeyCount(), 3);

  // Each instrument is used, or the tracks dialog would delete it and move the others.
  for (int32_t i = 0; i < Music->Instruments->Count(); ++i) {
    bool used = false;
    for (int32_t t = 0; t < Tracks().Count(); ++t) used = used || Tracks().GetTrack(t)->InstrumentIndex == i;
    EXPECT_TRUE(used) << i;
  }
  ASSERT_EQ(Music->Systems->Count(), 1);
  for (double offset : Music->Systems->GetSystem(0)->Offsets) EXPECT_EQ(offset, 0.0);
}

// The file is as a load leaves it: saving it again gives the same bytes.
TEST_F(DefaultTemplate, SavesToTheBytesItWasLoadedFrom) {
  TTempDir dir;
  Music->Save(dir.File("Saved.Template"));
  EXPECT_TRUE(dir.Read("Saved.Template") == ReadWholeFile(ProgramFile(DefaultTemplateFile)));
  const TWaveClip& sine = Music->Instruments->GetInstrument(0)->Keys[0].Clip;
  ASSERT_EQ(sine.Frames, SineWaveFrames);
  EXPECT_EQ(sine.Data[2 * 785], SineWave[785][0]);
}

// Energy of the samples at hz (Hann window over at most two seconds).
double EnergyAt(const TWaveClip& clip, double hz) {
  const int32_t n = std::min(clip.Frames, 2 * int32_t{clip.Rate});
  double re = 0, im = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * Pi * i / n);
    const double v = w * (clip.Data[2 * static_cast<size_t>(i)] + clip.Data[2 * static_cast<size_t>(i) + 1]);
    re += v * std::cos(2 * Pi * hz * i / clip.Rate);
    im += v * std::sin(2 * Pi * hz * i / clip.Rate);
  }
  return re * re + im * im;
}

TEST_F(DefaultTemplate, SamplesAreCleanAndInTune) {
  for (int32_t i = 0; i < Music->Instruments->Count(); ++i) {
    const TInstrument& instrument = *Music->Instruments->GetInstrument(i);
    for (int32_t k = i == 0 ? 1 : 0; k < KeyCount; ++k) {
      const TInstrumentKey& key = instrument.Keys[static_cast<size_t>(k)];
      const TWaveClip& clip = key.Clip;
      if (!clip.Data) continue;
      SCOPED_TRACE(instrument.Name + " key " + std::to_string(k));
      EXPECT_GE(clip.Rate, 8000);
      int32_t peak = 0;
      for (int32_t f = 0; f < 2 * clip.Frames; ++f)
        peak = std::max(peak, std::abs(int32_t{clip.Data[static_cast<size_t>(f)]}));
      EXPECT_GT(peak, 8000);
      EXPECT_LT(peak, 32000);
      // Each ends in silence; a loop repeats without a seam.
      EXPECT_EQ(clip.Data[2 * static_cast<size_t>(clip.Frames) - 2], 0);
      if (key.LoopMode != lmNone) {
        EXPECT_EQ(key.LoopMode, lmWhileHeld);
        ASSERT_GT(key.LoopStart, 0);
        ASSERT_LT(key.LoopStart, key.LoopEnd);
        ASSERT_LT(key.LoopEnd, clip.Frames);
        for (int32_t d = 0; d < 2; ++d) {
          EXPECT_NEAR(clip.Data[2 * static_cast<size_t>(key.LoopEnd - d)],
                      clip.Data[2 * static_cast<size_t>(key.LoopStart - d)], 300);
        }
      }
      if (instrument.FixedPitch) continue;
      // Played at its own key it sounds the key's pitch: far more energy there than one to
      // three semitones away, and no less than an octave up.
      const double f0 = KeyHz(k) * PitchOne / (PitchOne + key.Tune);
      const double at = EnergyAt(clip, f0);
      for (int32_t c : {-3, -2, -1, 1, 2, 3}) EXPECT_GT(at, 10 * EnergyAt(clip, f0 * std::pow(2.0, c / 12.0))) << c;
      EXPECT_GT(at, 0.5 * EnergyAt(clip, 2 * f0));
    }
  }
}

TEST_F(DefaultTemplate, RhythmsAreLaidOutForTheRhythmList) {
  const std::vector<TRhythm> rhythms = Rhythms();
  ASSERT_GE(rhythms.size(), 2u);
  EXPECT_EQ(Tracks().Parts[0].FunctionKey, 0);
  for (size_t r = 0; r < rhythms.size(); ++r) {
    const TRhythm& rhythm = rhythms[r];
    SCOPED_TRACE(rhythm.Entry->NameText());
    ASSERT_GE(rhythm.Parts.size(), 5u);
    // The first rhythm's parts hold the keys its selection gives them: F2, none, F3, F4, F5.
    const int32_t keys[] = {FunctionKeyCode(2), 0, FunctionKeyCode(3), FunctionKeyCode(4), FunctionKeyCode(5)};
    std::set<int32_t> ids, followed;
    bool loops = false, ends = false;
    for (size_t p = 0; p < rhythm.Parts.size(); ++p) {
      const TRhythmPart& part = *rhythm.Parts[p];
      SCOPED_TRACE(part.NameText());
      EXPECT_FALSE(part.NameText().empty());
      EXPECT_EQ(part.FunctionKey, r == 0 && p < 5 ? keys[p] : 0);
      EXPECT_EQ(part.Kind, pkQueued);
      EXPECT_EQ(part.UseRange, 1);
      EXPECT_EQ(part.StartTime, 0);
      EXPECT_GT(part.EndTime, 0);
      ids.insert(part.Id);
      loops = loops || part.Loop;
      if (!part.Loop) {
        if (part.NextId > 0) followed.insert(part.NextId);
        ends = ends || part.NextId == 0;
      }
      // Drums, and the tracks that follow the chord written on C.
      int32_t drums = 0, chordTracks = 0;
      for (int32_t t : TracksOf(part)) {
        const TTrack& track = *Tracks().GetTrack(t);
        EXPECT_EQ(track.Kind, tkMusic);
        EXPECT_GT(track.EventCount(), 0);
        if (FixedPitch(t)) {
          ++drums;
        } else {
          ++chordTracks;
          EXPECT_EQ(track.LowestNote % 12, 0) << t;
        }
      }
      EXPECT_GE(drums, 1);
      EXPECT_GE(chordTracks, 1);
    }
    EXPECT_TRUE(loops);
    EXPECT_TRUE(ends);
    // Parts follow parts of their own rhythm, and the part without a key is reached so.
    for (int32_t id : followed) EXPECT_TRUE(ids.count(id)) << id;
    EXPECT_TRUE(followed.count(rhythm.Parts[1]->Id));
  }
}

TEST_F(DefaultTemplate, EveryPartPlaysWhenQueued) {
  const auto lock = Music->Lock();
  for (const TRhythm& rhythm : Rhythms())
    for (const TRhythmPart* part : rhythm.Parts) {
      SCOPED_TRACE(rhythm.Entry->NameText() + " " + part->NameText());
      const std::vector<TOnset> onsets = Play(*part, ChordE, part->EndTime + 100);
      for (int32_t t : TracksOf(*part))
        EXPECT_TRUE(std::any_of(onsets.begin(), onsets.end(), [t](const TOnset& o) { return o.Track == t; })) << t;
      EXPECT_LT(Peak, 32767);  // no clipping
      // What follows it plays on, unless it ends the rhythm.
      if (!part->Loop && part->NextId == 0) {
        EXPECT_TRUE(Tracks().QueuesIdle());
      } else {
        ASSERT_NE(Tracks().Queues[0].Current, nullptr);
        EXPECT_EQ(Tracks().Queues[0].Current->Id, part->Loop ? part->Id : part->NextId);
      }
    }
}

// The loops keep time pass after pass, with the drums on a pulse of 60 to 200 beats a
// minute at tempo 100, and their other tracks follow the chord.
TEST_F(DefaultTemplate, LoopsKeepTimeAndFollowTheChord) {
  const auto lock = Music->Lock();
  for (const TRhythm& rhythm : Rhythms())
    for (const TRhythmPart* part : rhythm.Parts) {
      if (!part->Loop) continue;
      SCOPED_TRACE(rhythm.Entry->NameText() + " " + part->NameText());
      const int32_t pass = part->EndTime;
      const std::vector<TOnset> onsets = Play(*part, ChordE, 3 * pass);
      std::vector<std::vector<int32_t>> drums(3);
      std::map<int32_t, int32_t> lowest;  // of each chord track
      for (const TOnset& o : onsets) {
        if (FixedPitch(o.Track)) {
          drums[static_cast<size_t>(o.Time / pass)].push_back(o.Time % pass);
        } else {
          EXPECT_TRUE((WhiteKeys >> (o.Note % 12)) & 1) << o.Note;  // E moves C by white keys
          if (!lowest.count(o.Track) || o.Note < lowest[o.Track]) lowest[o.Track] = o.Note;
        }
      }
      // A repeat sounds its first step one block after the pass before it ends; the first
      // pass sounds it at once.
      ASSERT_FALSE(drums[0].empty());
      EXPECT_EQ(drums[2], drums[1]);
      ASSERT_EQ(drums[1].size(), drums[0].size());
      for (size_t i = 0; i < drums[0].size(); ++i) EXPECT_NEAR(drums[1][i], drums[0][i], 10) << i;
      std::set<int32_t> times(drums[0].begin(), drums[0].end());
      std::map<int32_t, int32_t> gaps;
      for (auto it = std::next(times.begin()); it != times.end(); ++it) ++gaps[*it - *std::prev(it)];
      const auto pulse =
          std::max_element(gaps.begin(), gaps.end(), [](auto& a, auto& b) { return a.second < b.second; });
      EXPECT_GE(pulse->first, 150);
      EXPECT_LE(pulse->first, 500);
      EXPECT_FALSE(lowest.empty());
      for (const auto& [track, note] : lowest) EXPECT_EQ(note % 12, 4) << track;

      // On E flat (a black key) they move by semitones; without a chord only the drums play.
      lowest.clear();
      for (const TOnset& o : Play(*part, ChordEb, pass))
        if (!FixedPitch(o.Track) && (!lowest.count(o.Track) || o.Note < lowest[o.Track])) lowest[o.Track] = o.Note;
      EXPECT_FALSE(lowest.empty());
      for (const auto& [track, note] : lowest) EXPECT_EQ(note % 12, 3) << track;
      const std::vector<TOnset> alone = Play(*part, 0, pass);
      EXPECT_FALSE(alone.empty());
      for (const TOnset& o : alone) EXPECT_TRUE(FixedPitch(o.Track)) << o.Track;
    }
}

// The live accompaniment follows its queue, not the song: a seek back while it plays
// with a song, playing or paused, leaves it playing on unbroken.
TEST_F(DefaultTemplate, ASeekBackLeavesTheAccompanimentPlayingOn) {
  const auto lock = Music->Lock();
  const TRhythmPart* main = PartNamed("Main A");
  ASSERT_NE(main, nullptr);
  AddSilentSong();
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    std::vector<std::vector<TStereoFrame>> heard[2];
    for (const bool seek : {false, true}) {
      Stop();
      Music->Play();
      Tracks().RhythmEvent(evQueuePart, main->Id);
      Tracks().RhythmChord(ChordE);
      Pump(3 * main->EndTime / 10 + 7);  // three passes in
      if (paused) Music->Pause();
      if (seek) Tracks().Seek(200);
      if (paused) Music->Pause();
      ASSERT_EQ(Music->State(), msPlaying);
      for (int32_t b = 0; b < 800; ++b) {
        Pump();
        heard[seek].emplace_back(Block.begin(), Block.begin() + FramesPerBlock);
      }
    }
    // Every second sounds, the same with the seek as without it.
    for (size_t second = 0; second < 8; ++second) {
      int32_t loudest = 0;
      for (size_t b = second * 100; b < second * 100 + 100; ++b)
        for (const TStereoFrame f : heard[1][b]) loudest = std::max(loudest, std::abs(int32_t{FrameLeft(f)}));
      EXPECT_GT(loudest, 1000) << second;
    }
    for (size_t b = 0; b < heard[0].size(); ++b) ASSERT_EQ(heard[1][b], heard[0][b]) << "block " << b;
  }
}

// Play and Record empty the queues and silence every track: nothing of the live
// accompaniment rings on into the song, from the first block mixed after them, whether
// it played on its own or under a song; Stop likewise.
TEST_F(DefaultTemplate, PlayAndRecordCutTheAccompaniment) {
  const auto lock = Music->Lock();
  const TRhythmPart* main = PartNamed("Main A");
  ASSERT_NE(main, nullptr);
  AddSilentSong();
  struct {
    const char* Name;
    bool UnderTheSong;
    void (TMusic::*Then)();
  } const cases[] = {
      {"Play", false, &TMusic::Play},  {"Record", false, &TMusic::Record}, {"Stop", false, &TMusic::Stop},
      {"Play while playing", true, &TMusic::Play}, {"Record while playing", true, &TMusic::Record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Stop();
    if (c.UnderTheSong) Music->Play();
    Tracks().RhythmEvent(evQueuePart, main->Id);
    Tracks().RhythmChord(1 | 16 | 128);
    Pump(237);
    ASSERT_GT(Peak, 1000);
    (Music.get()->*c.Then)();
    for (int32_t b = 0; b < 100; ++b) {
      Peak = 0;
      Pump();
      EXPECT_EQ(Peak, 0) << "block " << b;
      if (Peak != 0) break;
    }
    EXPECT_TRUE(Tracks().QueuesIdle());
  }
}

TEST_F(DefaultTemplate, LiveInstrumentsSound) {
  const auto lock = Music->Lock();
  // What function key Fn does to the music tracks (those with its key are armed, the
  // others not); then a key pressed on the instrument sounds one voice of its track.
  auto press = [this](int32_t fn, int32_t key, int32_t octave, int32_t velocity) {
    for (int32_t i = 0; i < Tracks().Count(); ++i) {
      TTrack& track = *Tracks().GetTrack(i);
      if (track.Kind == tkMusic) track.RecordArmed = track.FunctionKey == FunctionKeyCode(fn);
    }
    const TPlayer& player = Tracks().GetTrack(SongTracksWithKey(FunctionKeyCode(fn))[0])->Player;
    Tracks().KeyEvent(evNoteOn, key, key, octave, velocity);
    EXPECT_EQ(player.VoiceCount, 1);
    return &player;
  };
  auto release = [this](const TPlayer& player, int32_t key, int32_t octave) {
    Tracks().KeyEvent(evNoteOff, key, key, octave, -1);
    Pump(60);
    EXPECT_EQ(player.VoiceCount, 0);
  };
  auto sounding = [this] {
    return std::any_of(Block.begin(), Block.begin() + FramesPerBlock, [](TStereoFrame f) { return f != 0; });
  };

  // The piano: note 60 on its own sample, damped once the pedal is up.
  const TPlayer* piano = press(6, 0, 5, 250);
  EXPECT_EQ(piano->Voices[0].SampleKey, 60);
  Pump(50);
  EXPECT_TRUE(sounding());
  Tracks().KeyEvent(evPedalUp, 0, -1, 0, -1);
  release(*piano, 0, 5);

  // The blow keyboard: a quiet note while there is no breath, as loud as the breath then,
  // on for as long as the key is held, and gone soon after.
  const TPlayer* blow = press(7, 9, 5, 1);
  const int32_t quiet = blow->Voices[0].AmpL;
  EXPECT_GT(quiet, 0);
  Tracks().KeyEvent(evNoteVolume, 0, 0, 0, 160);
  EXPECT_GT(blow->Voices[0].AmpL, 3 * quiet);
  Pump(300);
  EXPECT_EQ(blow->VoiceCount, 1);
  EXPECT_TRUE(sounding());
  release(*blow, 9, 5);

  // The guitar: a plucked string dies away while held.
  const TPlayer* guitar = press(8, 16, 3, 300);
  Pump(300);
  EXPECT_EQ(guitar->VoiceCount, 0);

  // The metronome clicks on its own samples, not on the sine of key 0.
  Music->MetronomeLong = true;
  Music->MetronomeShort = true;
  std::set<int32_t> clicks;
  for (int32_t i = 0; i < 110; ++i) {
    Pump();
    for (int32_t v = 0; v < Music->Player.VoiceCount; ++v) {
      const TVoice& voice = Music->Player.Voices[static_cast<size_t>(v)];
      EXPECT_EQ(voice.SampleKey, voice.Note);
      clicks.insert(voice.Note);
    }
  }
  EXPECT_EQ(clicks, (std::set<int32_t>{48, 60}));
}

}  // namespace

namespace {

// A file made by another tool, imported onto the real template: its channels land on the
// template's song music tracks, the rhythm and pattern tracks keep their events, and it plays.
TEST_F(DefaultTemplate, ImportedMidiFilePlaysOnTheSongTracks) {
  // The tracks that take no notes, in order: name, group and event count.
  auto others = [this] {
    std::vector<std::string> list;
    for (int32_t i = 0; i < Tracks().Count(); ++i) {
      const TTrack& t = *Tracks().GetTrack(i);
      if (t.Kind == tkMusic && Tracks().IsSongGroup(t.Group)) continue;
      list.push_back(t.Name + "/" + std::to_string(t.Group) + "/" + std::to_string(t.EventCount()));
    }
    return list;
  };
  std::vector<std::string> before;
  {
    const auto lock = Music->Lock();
    before = others();
  }
  const std::string oldExe = ExePath();
  SetExePath(ProgramFile("tarnavelle"));
  Music->ImportMIDI(FixturePath("midi/band.mid"));
  SetExePath(oldExe);
  Music->CloseDevices();

  const auto lock = Music->Lock();
  EXPECT_EQ(Music->FileName, "");
  EXPECT_EQ(Music->Name, "band");
  EXPECT_EQ(others(), before);
  int32_t drums = 0, melodic = 0;
  for (int32_t i = 0; i < Tracks().Count(); ++i) {
    const TTrack& t = *Tracks().GetTrack(i);
    if (t.Kind != tkMusic || !Tracks().IsSongGroup(t.Group) || t.EventCount() == 0) continue;
    if (t.InstrumentIndex == 1) ++drums;
    if (t.InstrumentIndex == 2) ++melodic;
  }
  EXPECT_EQ(drums, 1);
  EXPECT_GE(melodic, 1);

  Music->Play();
  Peak = 0;
  Pump(300);
  EXPECT_GT(Peak, 1000);
  EXPECT_LT(Peak, 32767);
}

}  // namespace
