#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/midi/BigMidiFile.h"
#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Music.h"
#include "engine/WaveExport.h"
#include "midi/MidiFile.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "platform/System.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine/NullDevice.h"
#include "tests/support/SmfBytes.h"
#include "tests/support/TestSupport.h"

namespace {

// The import as it was before tempo changes were followed, kept to show that a file
// with one tempo or none still gives the same music: every event timed at the last
// tempo read, and the whole conversion under the engine mutex.
namespace before {

bool IsChannelTrack(const TTracks& tracks, const TTrack& track) {
  return track.Kind == tkMusic && tracks.IsSongGroup(track.Group);
}

class TChannelTracks {
public:
  explicit TChannelTracks(TTracks& tracks) : FTracks(tracks) {
    for (int32_t i = 0; i < tracks.Count(); ++i)
      if (IsChannelTrack(tracks, *tracks.GetTrack(i))) FIndexes.push_back(i);
  }
  TTrack& Track(int32_t channel) {
    if (FIndexes.empty()) Append();
    const auto last = static_cast<int32_t>(FIndexes.size()) - 1;
    if (channel >= last) {
      for (int32_t j = last; j <= channel; ++j) {
        Append();
        TTrack& track = *FTracks.GetTrack(FIndexes[static_cast<size_t>(j)]);
        track.Kind = tkMusic;
        track.Name = std::to_string(j);
        track.InstrumentIndex = 2;
      }
    }
    return *FTracks.GetTrack(FIndexes[static_cast<size_t>(channel)]);
  }
  void Tidy() {
    std::vector<bool> channelTrack(static_cast<size_t>(FTracks.Count()));
    for (const int32_t i : FIndexes) channelTrack[static_cast<size_t>(i)] = true;
    for (int32_t i = FTracks.Count() - 1; i >= 1; --i) {
      if (!channelTrack[static_cast<size_t>(i)]) continue;
      TTrack& track = *FTracks.GetTrack(i);
      if (track.Name == "9") track.InstrumentIndex = 1;
      if (track.EventCount() == 0) FTracks.Delete(i);
    }
  }

private:
  void Append() { FIndexes.push_back(FTracks.Add(0)); }
  TTracks& FTracks;
  std::vector<int32_t> FIndexes;
};

void ImportMIDI(TMusic& music, const std::string& fileName) {
  TMidiFile midi;
  midi.SetFilename(fileName);
  midi.Load();
  const double scale = midi.TicksPerQuarter() > 0 ? 1000.0 / (4.0 * midi.TicksPerQuarter()) : 1000.0 / 480;
  const auto time = [scale](int32_t ticks) { return NearestInt32(ticks * scale); };
  music.Load(AppPath("Default.Template"));
  const auto lock = music.Lock();
  music.Name = PathNameNoExt(fileName, psNative);
  music.Tempo = ClampValue(NearestInt32(midi.Bpm() / 2.4), 10, 500);
  TChannelTracks channels(*music.Tracks);
  for (int32_t t = 0; t < midi.NumberOfTracks(); ++t) {
    const TMidiTrack& source = *midi.GetTrack(t);
    for (int32_t i = 0; i < source.EventCount(); ++i) {
      const TMidiEvent& e = *source.GetEvent(i);
      const int32_t kind = e.Status & 0xF0;
      const int32_t channel = e.Status & 0x0F;
      if (kind == 0x90) {
        TTrack& track = channels.Track(channel);
        const int32_t id = Random(INT32_MAX);
        if (e.Time < 0 || e.Data2 == 0) continue;
        const int32_t start = time(e.Time);
        const int32_t length = time(e.Length <= 0 ? 1 : e.Length);
        track.AddEvent(evNoteOn, id, e.Data1, e.Data2 * 2, start, length);
        track.AddEvent(evNoteOff, id, e.Data1, -1, SaturateInt32(int64_t{start} + length), -1);
      } else if (kind == 0x80) {
        channels.Track(channel);
      } else if (kind == 0xB0 && e.Data1 == 64) {
        TTrack& track = channels.Track(channel);
        if (e.Data2 == 0) track.AddEvent(evPedalUp, 0, 32, 0, time(e.Time), -1);
        if (e.Data2 == 127) track.AddEvent(evPedalDown, 0, 32, 0, time(e.Time), -1);
      } else if (kind == 0xC0) {
        channels.Track(channel).InstrumentIndex = channel == 9 ? 1 : 2;
      }
    }
  }
  channels.Tidy();
  music.Tracks->RemoveStartBlank();
  music.FileName.clear();
}

}  // namespace before

// A track of a template built in code.
struct TTemplateTrack {
  const char* Name;
  TTrackKind Kind;
  int32_t Group;  // 0 the song, 5 a queued part
  bool HasEvent;  // one note at 3500 ms
};

// "name kind instrument: events", kind m(usic), w(ave), r(hythm) or n(one); events as
// "type param value @time Llength".
std::string Describe(const TTrack& track) {
  static const char kinds[] = "nmwr";
  std::string s = track.Name + " " + kinds[track.Kind & 3] + std::to_string(track.InstrumentIndex) + ":";
  for (int32_t i = 0; i < track.EventCount(); ++i) {
    const TMusicEvent& e = *track.GetEvent(i);
    const char* type = e.EventType == evNoteOn      ? "on"
                       : e.EventType == evNoteOff   ? "off"
                       : e.EventType == evPedalDown ? "down"
                       : e.EventType == evPedalUp   ? "up"
                                                    : "?";
    s += std::string(i ? ", " : " ") + type + " " + std::to_string(e.Param) + " " + std::to_string(e.Value) + " @" +
         std::to_string(e.Time) + " L" + std::to_string(e.Length);
  }
  return s;
}

// Files of one tempo: three tracks sharing four channels (the drums among them), with
// ties, notes of one key overlapping, velocity-0 and unmatched ends, the pedal and
// program changes; with wrap, the second track's ticks pass 31 bits.
Bytes VariedSmf(uint32_t seed, bool wrap) {
  uint32_t state = seed;
  const auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>((state >> 16) % n);
  };
  std::vector<Bytes> bodies(3);
  bodies[0] = {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80};
  for (size_t t = 0; t < bodies.size(); ++t) {
    Bytes& body = bodies[t];
    for (int i = 0; i < 400; ++i) {
      if (wrap && t == 1 && i == 300)
        for (int j = 0; j < 9; ++j) body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xB1, 0x40, 0x7F});
      body.push_back(next(5) == 0 ? static_cast<uint8_t>(0x40 + next(0x40)) : next(3));
      const auto channel = static_cast<uint8_t>(next(5) == 0 ? 9 : next(3));
      const auto key = static_cast<uint8_t>(60 + next(4));
      switch (next(8)) {
        case 0:
        case 1:
        case 2: body.insert(body.end(), {static_cast<uint8_t>(0x90 | channel), key, static_cast<uint8_t>(1 + next(127))}); break;
        case 3: body.insert(body.end(), {static_cast<uint8_t>(0x90 | channel), key, 0x00}); break;
        case 4: body.insert(body.end(), {static_cast<uint8_t>(0x80 | channel), key, 0x40}); break;
        case 5: body.insert(body.end(), {static_cast<uint8_t>(0xB0 | channel), 0x40, static_cast<uint8_t>(next(3) * 63 + next(2))}); break;
        case 6: body.insert(body.end(), {static_cast<uint8_t>(0xC0 | channel), next(128)}); break;
        default: body.insert(body.end(), {static_cast<uint8_t>(0xA0 | channel), key, 0x10}); break;
      }
    }
  }
  return Smf(bodies, static_cast<uint16_t>(seed % 2 ? 96 : 480));
}

// The first offset where two byte strings differ; -1 when they are the same.
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return ia == a.end() && ib == b.end() ? -1 : ia - a.begin();
}

class MidiImport : public testing::Test {
protected:
  // Default.Template of the program folder: three instruments, a song part 0 and a queued
  // part 5, and these tracks.
  // A song part 7 too; part 0 is queued when queuedSong.
  void SaveTemplate(const std::vector<TTemplateTrack>& tracks, bool queuedSong = false) {
    TMusic music;
    music.Name = "Template";
    music.Tempo = 100;
    music.Instruments->Add(0);
    music.Instruments->Add(0);
    music.Tracks->SetPart(0, -1, "Song");
    music.Tracks->FindPart(0)->Kind = queuedSong ? pkQueued : pkSong;
    music.Tracks->SetPart(5, 0, "Intro");
    music.Tracks->FindPart(5)->Kind = pkQueued;
    music.Tracks->SetPart(7, -1, "Verse");
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (i > 0) music.Tracks->Add(tracks[i].Group);
      TTrack& track = *music.Tracks->GetTrack(static_cast<int32_t>(i));
      track.Name = tracks[i].Name;
      track.Kind = tracks[i].Kind;
      track.Group = static_cast<uint16_t>(tracks[i].Group);
      track.RecordArmed = i == 0;
      if (tracks[i].HasEvent) track.AddEvent(evNoteOn, 7, 50, 100, 3500, 100);
    }
    music.SaveToFile(Folder.File("Default.Template"));
  }
  void SaveOneTrackTemplate() { SaveTemplate({{"Lead", tkMusic, 0, false}}); }

  std::string WriteMidi(const Bytes& bytes, const std::string& name = "t.mid") {
    Dir.Write(name, bytes);
    return Dir.File(name);
  }
  std::string Import(const Bytes& bytes) {
    Music.ImportMIDI(WriteMidi(bytes));
    return Tracks();
  }
  // Every track, joined by " | ".
  std::string Tracks() {
    const auto lock = Music.Lock();
    std::string s;
    for (int32_t i = 0; i < Music.Tracks->Count(); ++i) s += (i ? " | " : "") + Describe(*Music.Tracks->GetTrack(i));
    return s;
  }

  TAudioSettingsScope Settings;
  TFakeClock Clock;
  TOfflineWave Offline;
  TErrorBoxCapture Boxes;
  TProgramFolder Folder;
  TTempDir Dir;
  TMusic Music;
};

struct TImportCase {
  const char* What;
  std::vector<Bytes> Bodies;
  uint16_t Division;
  const char* Tracks;
};

TEST_F(MidiImport, ChannelsNotesAndPedalOnAOneTrackTemplate) {
  const TImportCase cases[] = {
      {"channels 0 and 1 get tracks 0 and 1; the spare track goes",
       {{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x91, 0x40, 0x50, 0x83, 0x60, 0x81, 0x40, 0x00}},
       480,
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1 | 1 m2: on 64 160 @250 L250, off 64 -1 @500 L-1"},
      {"the drum channel plays instrument 1", {{0x00, 0x99, 0x24, 0x64, 0x60, 0x24, 0x00}}, 96,
       "0 m2: | 9 m1: on 36 200 @0 L250, off 36 -1 @250 L-1"},
      {"the drum channel's program change changes nothing more",
       {{0x00, 0xC9, 0x10, 0x00, 0x99, 0x24, 0x64, 0x60, 0x24, 0x00}}, 96,
       "0 m2: | 9 m1: on 36 200 @0 L250, off 36 -1 @250 L-1"},
      {"a note at tick 960 lasting 480", {{0x87, 0x40, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00}}, 480,
       "0 m2: on 60 128 @500 L250, off 60 -1 @750 L-1"},
      {"96 ticks: tick 1 starts at 3 ms", {{0x01, 0x90, 0x3C, 0x40, 0x5F, 0x3C, 0x00}}, 96,
       "0 m2: on 60 128 @3 L247, off 60 -1 @250 L-1"},
      {"times round the scaled ticks: tick 120 of 480 gives 63",
       {{0x78, 0x90, 0x3C, 0x40, 0x78, 0x3C, 0x00}}, 480, "0 m2: on 60 128 @63 L63, off 60 -1 @126 L-1"},
      {"halves go to even", {{0x01, 0x90, 0x3C, 0x40, 0x01, 0x3C, 0x00, 0x03, 0x3E, 0x40, 0x03, 0x3E, 0x00}}, 500,
       "0 m2: on 60 128 @0 L0, off 60 -1 @0 L-1, on 62 128 @2 L2, off 62 -1 @4 L-1"},
      {"a division of 0 gives 1000 / 480 ms a tick", {{0x30, 0x90, 0x3C, 0x40, 0x30, 0x3C, 0x00}}, 0,
       "0 m2: on 60 128 @100 L100, off 60 -1 @200 L-1"},
      {"a note without an end lasts a tick", {{0x83, 0x60, 0x90, 0x3C, 0x40}}, 480,
       "0 m2: on 60 128 @250 L1, off 60 -1 @251 L-1"},
      {"note-offs and velocity-0 note-ons add nothing", {{0x00, 0x82, 0x3C, 0x00, 0x00, 0x93, 0x3C, 0x00}}, 96, "0 m2:"},
      {"the sustain pedal: 127 down, 64 nothing, 0 up",
       {{0x00, 0xB0, 0x40, 0x7F, 0x30, 0x40, 0x40, 0x30, 0x40, 0x00, 0x00, 0x07, 0x00}}, 96,
       "0 m2: down 32 0 @0 L-1, up 32 0 @250 L-1"},
      {"two MIDI tracks of one channel share its track",
       {{0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00}, {0x60, 0x90, 0x3E, 0x40, 0x60, 0x3E, 0x00}}, 96,
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1, on 62 128 @250 L250, off 62 -1 @500 L-1"},
      {"a first note at 2.7 s moves 2 s earlier", {{0xA8, 0x40, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00}}, 480,
       "0 m2: on 60 128 @700 L250, off 60 -1 @950 L-1"},
      // A program change or pedal of a channel without notes so far used to land on track 0.
      {"the drum channel's program change before a melody leaves its instrument",
       {{0x00, 0xC9, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00}}, 96,
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1"},
      {"a pedal on a channel without notes goes to that channel's track",
       {{0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00}, {0x00, 0xB2, 0x40, 0x7F}}, 96,
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1 | 2 m2: down 32 0 @0 L-1"},
  };
  SaveOneTrackTemplate();
  for (const TImportCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Import(Smf(c.Bodies, c.Division)), c.Tracks);
    EXPECT_EQ(Music.Tempo, 50);
    EXPECT_TRUE(Boxes.Texts.empty());
  }
}

TEST_F(MidiImport, ANoteOnAndItsNoteOffShareOneNewId) {
  SaveOneTrackTemplate();
  Import(Smf({{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x60, 0x3C, 0x00, 0x00, 0x3E, 0x00}}));
  const auto lock = Music.Lock();
  const TTrack& track = *Music.Tracks->GetTrack(0);
  ASSERT_EQ(track.EventCount(), 4);
  EXPECT_EQ(track.GetEvent(0)->Id, track.GetEvent(2)->Id);
  EXPECT_EQ(track.GetEvent(1)->Id, track.GetEvent(3)->Id);
  EXPECT_NE(track.GetEvent(0)->Id, track.GetEvent(1)->Id);
}

TEST_F(MidiImport, TempoIsTheFilesBpmOver2Point4WithinTenToFiveHundred) {
  const struct {
    int32_t Microseconds;  // 0: no Set Tempo event
    int32_t Tempo;
  } cases[] = {
      {0, 50},         // 120 beats a minute by default
      {600000, 42},    // 100
      {400000, 62},    // 150: 62.5 rounds to even
      {2000000, 12},   // 30: 12.5 rounds to even
      {2500000, 10},   // 24
      {16777215, 10},  // 3 beats a minute
      {50000, 500},    // 1200
      {25000, 500},    // 2400
  };
  SaveOneTrackTemplate();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Microseconds);
    Bytes body;
    if (c.Microseconds)
      body = {0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(c.Microseconds >> 16), static_cast<uint8_t>(c.Microseconds >> 8),
              static_cast<uint8_t>(c.Microseconds)};
    Import(Smf({body}));
    EXPECT_EQ(Music.Tempo, c.Tempo);
  }
}

// An imported file plays at the file's speed at every tempo it brings: exported, each
// note sounds from the file's time x (Bpm / 2.4) / Tempo, within a block.
TEST_F(MidiImport, AnImportedFilePlaysAtTheFilesSpeed) {
  SaveOneTrackTemplate();
  // Notes of a 32nd at these ticks (96 a quarter), rests between them.
  const std::vector<int32_t> ticks = {0, 96, 240, 480, 1000, 1900, 3840};
  for (const int32_t bpm : {60, 90, 100, 130, 140}) {
    SCOPED_TRACE(testing::Message() << bpm << " bpm");
    const int32_t microseconds = 60000000 / bpm;
    Bytes body = {0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16),
                  static_cast<uint8_t>(microseconds >> 8), static_cast<uint8_t>(microseconds)};
    int32_t last = 0;
    for (const int32_t tick : ticks) {
      const int32_t delta = tick - last;
      body.insert(body.end(), {static_cast<uint8_t>(0x80 | (delta >> 7)), static_cast<uint8_t>(delta & 0x7F), 0x90,
                               0x3C, 0x40, 0x0C, 0x80, 0x3C, 0x00});
      last = tick + 12;
    }
    Import(Smf({body}));
    const double fileBpm = 60000000.0 / microseconds;
    {
      const auto lock = Music.Lock();
      ASSERT_EQ(Music.Tempo, NearestInt32(fileBpm / 2.4));
      // A constant sample of 30 ms on the notes' key.
      TInstrument& instrument = *Music.Instruments->GetInstrument(Music.Tracks->GetTrack(0)->InstrumentIndex);
      const std::vector<int16_t> sample(2 * 300, 1000);
      instrument.SetWave(60, sample.data(), 300);
      instrument.Keys[60].Clip.Rate = 10000;
    }
    const TWaveExportResult result = ExportWave(Music, Dir.File("Song.wav"), nullptr);
    const std::vector<uint8_t> wav = Dir.Read(PathName(result.FileName, psNative));
    ::unlink(result.FileName.c_str());
    // The first frame of each sound after silence.
    std::vector<int64_t> onsets;
    bool sounding = false;
    for (size_t at = WaveHeaderSize; at + 4 <= wav.size(); at += 4) {
      const bool sounds = wav[at] != 0 || wav[at + 1] != 0 || wav[at + 2] != 0 || wav[at + 3] != 0;
      if (sounds && !sounding) onsets.push_back(static_cast<int64_t>(at - WaveHeaderSize) / 4);
      sounding = sounds;
    }
    ASSERT_EQ(onsets.size(), ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
      const double fileMs = ticks[i] * (microseconds / 96.0) / 1000;
      const double expected = fileMs * (fileBpm / 2.4) / Music.Tempo * SampleRate / 1000;
      EXPECT_LE(std::abs(static_cast<double>(onsets[i]) - expected), FramesPerBlock) << "note " << i;
    }
  }
}

TEST_F(MidiImport, ChannelsPlayOnTheSongsMusicTracksOfTheTemplate) {
  SaveTemplate({{"Keys", tkMusic, 0, false},
                {"Beat", tkRhythm, 0, false},
                {"Voice", tkWave, 0, false},
                {"Intro", tkMusic, 5, true},
                {"Bass", tkMusic, 0, false},
                {"Pad", tkMusic, 0, false}});
  // Notes on channels 0, 1 and 3, the first at 2.7 s.
  const Bytes notes = {0xA8, 0x40, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x30, 0x40, 0x00, 0x93, 0x43, 0x40,
                       0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x81, 0x30, 0x00, 0x00, 0x83, 0x43, 0x00};
  // Channels 0 and 1 play on the template's first music tracks as they are; the rhythm,
  // wave and queued tracks are passed by; the template's last music track and those
  // appended are set up as channel tracks, and the empty ones after the first go. The
  // queued part's track keeps its times.
  EXPECT_EQ(Import(Smf({notes}, 480)),
            "Keys m0: on 60 128 @700 L250, off 60 -1 @950 L-1 | Beat r0: | Voice w0: | Intro m0: on 50 100 @3500 L100 | "
            "Bass m0: on 48 128 @700 L250, off 48 -1 @950 L-1 | 3 m2: on 67 128 @700 L250, off 67 -1 @950 L-1");
  EXPECT_TRUE(Music.Tracks->GetTrack(0)->RecordArmed);
  EXPECT_EQ(Music.Tracks->FindPart(5)->Kind, pkQueued);

  // A file without notes leaves the template but its empty music tracks after the first.
  EXPECT_EQ(Import(Smf({{0x00, 0xFF, 0x2F, 0x00}})), "Keys m0: | Beat r0: | Voice w0: | Intro m0: on 50 100 @3500 L100");
}

TEST_F(MidiImport, ATemplateWithoutSongMusicTracksGetsThemAppended) {
  SaveTemplate({{"Beat", tkRhythm, 0, false}, {"Intro", tkMusic, 5, true}});
  EXPECT_EQ(Import(Smf({{0x00, 0x91, 0x3C, 0x40, 0x60, 0x3C, 0x00}})),
            "Beat r0: | Intro m0: on 50 100 @3500 L100 | 1 m2: on 60 128 @0 L250, off 60 -1 @250 L-1");
}

TEST_F(MidiImport, NameUntitledAndModified) {
  SaveOneTrackTemplate();
  const struct {
    const char* File;
    const char* Name;
  } cases[] = {{"Song.mid", "Song"}, {"My.Tune.v2.mid", "My.Tune.v2"}, {"back\\slash.mid", "back\\slash"}, {"plain", "plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    Music.FileName = Dir.File("Before.Music");
    Music.ImportMIDI(WriteMidi(Smf({{0x00, 0x90, 0x3C, 0x40}}), c.File));
    EXPECT_EQ(Music.Name, c.Name);
    EXPECT_EQ(Music.FileName, "");
    EXPECT_TRUE(Music.Modified);
    EXPECT_TRUE(Music.DevicesOpen());
  }
}

TEST_F(MidiImport, WithoutAUsableTemplateTheImportAddsToTheMusic) {
  const struct {
    const char* What;
    bool TrackFile;  // Default.Template holds a track; else there is none
    const char* Box;
  } cases[] = {{"no template", false, nullptr}, {"a template of another kind", true, "Wrong file format for Music!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::remove(Folder.File("Default.Template").c_str());
    if (c.TrackFile) TTrack(nullptr, 0).SaveToFile(Folder.File("Default.Template"));
    Boxes.Texts.clear();
    {
      const auto lock = Music.Lock();
      while (Music.Tracks->Count() > 1) Music.Tracks->Delete(1);
      TTrack& track = *Music.Tracks->GetTrack(0);
      track.ClearEvents();
      track.Name = "Old";
      track.AddEvent(evNoteOn, 7, 50, 100, 5000, 100);
    }
    EXPECT_EQ(Import(Smf({{0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00}})),
              "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1, on 50 100 @5000 L100");
    EXPECT_EQ(Boxes.Texts, c.Box ? std::vector<std::string>{c.Box} : std::vector<std::string>{});
  }
}

TEST_F(MidiImport, AFileThatCannotBeReadChangesNothing) {
  SaveOneTrackTemplate();
  const Bytes good = Smf({{0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00}});
  const struct {
    const char* What;
    const char* File;  // null: the bytes below
    Bytes Data;
  } cases[] = {
      {"a missing file", "missing.mid", {}},
      {"a truncated file", nullptr, Bytes(good.begin(), good.end() - 1)},
      {"a chunk longer than the file", nullptr, Cat({Header(1, 1, 96), Chunk("MTrk", {0x00, 0x90, 0x3C, 0x40}, 0xFFFFFFF8)})},
  };
  for (const bool modified : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (modified ? ", modified" : ""));
      Music.Name = "Old";
      Music.FileName = Dir.File("Old.Music");
      Music.Modified = modified;
      const std::vector<uint8_t> before = Music.SaveToBytes();
      const int32_t opens = Offline.Opens(wdOutput);
      const std::string file = c.File ? Dir.File(c.File) : WriteMidi(c.Data);
      EXPECT_THROW(Music.ImportMIDI(file), EFileError);
      EXPECT_EQ(Music.SaveToBytes(), before);
      EXPECT_EQ(Music.Modified, modified);
      EXPECT_EQ(Music.FileName, Dir.File("Old.Music"));
      EXPECT_EQ(Offline.Opens(wdOutput), opens);
    }
  }
}

TEST_F(MidiImport, ADamagedTemplateRaisesAndChangesNothing) {
  SaveOneTrackTemplate();
  const std::vector<uint8_t> bytes = Folder.Read("Default.Template");
  Folder.Write("Default.Template", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  Music.Name = "Old";
  Music.Modified = true;
  const std::vector<uint8_t> before = Music.SaveToBytes();
  EXPECT_THROW(Music.ImportMIDI(WriteMidi(Smf({{0x00, 0x90, 0x3C, 0x40}}))), EReadError);
  EXPECT_EQ(Music.SaveToBytes(), before);
  EXPECT_TRUE(Music.Modified);
}

TEST_F(MidiImport, FilesOfOtherTools) {
  const struct {
    const char* File;
    int32_t Tempo;
    const char* Tracks;  // full, or "name kind+instrument: events from first time" for long ones
    bool Full;
  } cases[] = {
      {"scale.mid", 42, "0 m2: 16 from 1", false},
      {"band.mid", 50, "0 m2: 10 from 1 | 1 m2: 6 from 1 | 9 m1: 10 from 1", false},
      // Format 0 at 96 ticks, running status after meta and system-exclusive events,
      // velocity-0 ends, an unmatched note-off, the pedal; three tempos, the first at
      // 120 beats a minute, then 150 from tick 96 and 130.8 from tick 192.
      {"running.mid", 50,
       "0 m2: on 60 128 @3 L122, on 64 128 @3 L247, off 60 -1 @125 L-1, on 67 140 @125 L62, off 67 -1 @187 L-1, "
       "off 64 -1 @250 L-1, down 32 0 @300 L-1, up 32 0 @342 L-1, on 72 200 @450 L115, off 72 -1 @565 L-1",
       true},
      // 960 ticks, a program change before the notes, drums; 120, 80 and 150 beats a
      // minute: the first notes come 6.12 s in (3060 ms at Tempo 50), and move 3 s.
      {"fine.mid", 50,
       "0 m2: | 2 m2: on 72 180 @60 L200, off 72 -1 @260 L-1, on 74 180 @260 L200, off 74 -1 @460 L-1 | "
       "9 m1: on 36 200 @60 L50, off 36 -1 @110 L-1, on 38 200 @260 L50, off 38 -1 @310 L-1",
       true},
      {"nonotes.mid", 42, "0 m2:", true},
  };
  SaveOneTrackTemplate();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    Music.ImportMIDI(FixturePath(std::string("midi/") + c.File));
    EXPECT_EQ(Music.Tempo, c.Tempo);
    EXPECT_EQ(Music.Name, PathNameNoExt(c.File, psNative));
    if (c.Full) {
      EXPECT_EQ(Tracks(), c.Tracks);
      continue;
    }
    const auto lock = Music.Lock();
    std::string s;
    for (int32_t i = 0; i < Music.Tracks->Count(); ++i) {
      const TTrack& t = *Music.Tracks->GetTrack(i);
      s += (i ? " | " : "") + t.Name + (t.Kind == tkMusic ? " m" : " ?") + std::to_string(t.InstrumentIndex) + ": " + std::to_string(t.EventCount()) +
           " from " + std::to_string(t.EventCount() ? t.GetEvent(0)->Time : -1);
    }
    EXPECT_EQ(s, c.Tracks);
  }
}

TEST_F(MidiImport, WithOneTempoOrNoneTheMusicIsAsBefore) {
  const struct {
    const char* What;
    std::vector<TTemplateTrack> Template;
    bool QueuedSong;
  } templates[] = {
      {"a one-track template", {{"Lead", tkMusic, 0, false}}, false},
      {"channel tracks with events of their own among other tracks",
       {{"Keys", tkMusic, 0, true}, {"Beat", tkRhythm, 0, true}, {"Intro", tkMusic, 5, true}, {"Bass", tkMusic, 7, false}},
       false},
      {"appended tracks outside the song", {{"Beat", tkRhythm, 0, true}, {"Bass", tkMusic, 7, true}}, true},
  };
  std::vector<std::pair<std::string, Bytes>> files;
  for (const char* name : {"scale.mid", "band.mid", "nonotes.mid"})
    files.emplace_back(name, ReadWholeFile(FixturePath(std::string("midi/") + name)));
  files.emplace_back("a large file of one tempo", MakeBigMidiFile(64 * 1024, {450000}));
  files.emplace_back("a large file without a tempo", MakeBigMidiFile(16 * 1024, {}));
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    files.emplace_back("varied " + std::to_string(seed), VariedSmf(seed, false));
    files.emplace_back("varied, times wrapping " + std::to_string(seed), VariedSmf(seed, true));
  }
  TMusic before;
  for (const auto& t : templates) {
    SaveTemplate(t.Template, t.QueuedSong);
    for (const auto& [what, bytes] : files) {
      SCOPED_TRACE(std::string(t.What) + ", " + what);
      const std::string file = WriteMidi(bytes);
      RandSeed(1234);
      Music.ImportMIDI(file);
      RandSeed(1234);
      before::ImportMIDI(before, file);
      EXPECT_EQ(FirstDifference(Music.SaveToBytes(), before.SaveToBytes()), -1);
      EXPECT_EQ(Music.Modified, before.Modified);
    }
  }
}

TEST_F(MidiImport, EveryEventIsTimedThroughTheTempoMap) {
  // 120 beats a minute, 60 after four beats, 180 after six.
  const Bytes tempos = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x8F, 0x00, 0xFF, 0x51, 0x03,
                        0x0F, 0x42, 0x40, 0x87, 0x40, 0xFF, 0x51, 0x03, 0x05, 0x16, 0x15};
  // A note on every beat, lasting half of it, and the pedal down on beat 5.
  Bytes notes;
  for (uint8_t beat = 0; beat <= 8; ++beat) {
    if (beat > 0) notes.insert(notes.end(), {0x81, 0x70});
    else notes.push_back(0x00);
    notes.insert(notes.end(), {0x90, static_cast<uint8_t>(60 + beat), 0x40, 0x81, 0x70, 0x80, static_cast<uint8_t>(60 + beat), 0x00});
    if (beat == 5) notes.insert(notes.end(), {0x00, 0xB0, 0x40, 0x7F});
  }
  SaveOneTrackTemplate();
  // At Tempo 50 a millisecond of the music lasts two: the beats come 0.5 s apart, then
  // 1 s from 2 s on, then 0.333 s from 4 s on, as the file gives them.
  EXPECT_EQ(Import(Smf({tempos, notes}, 480)),
            "0 m2: on 60 128 @0 L125, off 60 -1 @125 L-1, on 61 128 @250 L125, off 61 -1 @375 L-1, "
            "on 62 128 @500 L125, off 62 -1 @625 L-1, on 63 128 @750 L125, off 63 -1 @875 L-1, "
            "on 64 128 @1000 L250, off 64 -1 @1250 L-1, on 65 128 @1500 L250, off 65 -1 @1750 L-1, "
            "down 32 0 @1750 L-1, on 66 128 @2000 L83, off 66 -1 @2083 L-1, on 67 128 @2167 L83, off 67 -1 @2250 L-1, "
            "on 68 128 @2333 L83, off 68 -1 @2416 L-1");
  EXPECT_EQ(Music.Tempo, 50);
}

TEST_F(MidiImport, TheTempoInForceAtTickZeroIsTheMusicsTempo) {
  // Notes of 96 ticks at ticks 0 and 192, 96 ticks a quarter.
  const Bytes notes = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x60, 0x3E, 0x40, 0x60, 0x3E, 0x00};
  const auto tempo = [](uint8_t delta, uint32_t us) {
    return Bytes{delta, 0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)};
  };
  const struct {
    const char* What;
    std::vector<Bytes> Bodies;
    const char* Tracks;
    int32_t Tempo;
  } cases[] = {
      {"a tempo at tick 0 in track 1 holds until a change in track 0 at tick 96",
       {Cat({tempo(0x60, 250000), {0x00, 0xFF, 0x2F, 0x00}}), tempo(0x00, 600000), notes},
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1, on 62 128 @354 L104, off 62 -1 @458 L-1", 42},
      // A placeholder of 1953 microseconds once made every time 256 times as long.
      {"of two tempos at tick 0 the second holds", {Cat({tempo(0x00, 1953), tempo(0x00, 600000)}), notes},
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1, on 62 128 @500 L250, off 62 -1 @750 L-1", 42},
      {"at tick 0 in two tracks the later track's holds", {tempo(0x00, 400000), tempo(0x00, 600000), notes},
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1, on 62 128 @500 L250, off 62 -1 @750 L-1", 42},
      {"before a first tempo at tick 1920 the ticks run at 120 beats a minute",
       {{0x8F, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
        {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x8F, 0x00, 0x3E, 0x40, 0x60, 0x3E, 0x00}},
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1, on 62 128 @5500 L500, off 62 -1 @6000 L-1", 50},
      {"a tempo of 0 microseconds is skipped", {Cat({tempo(0x00, 0), tempo(0x60, 1000000)}), notes},
       "0 m2: on 60 128 @0 L250, off 60 -1 @250 L-1, on 62 128 @750 L500, off 62 -1 @1250 L-1", 50},
  };
  SaveOneTrackTemplate();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Import(Smf(c.Bodies, 96)), c.Tracks);
    EXPECT_EQ(Music.Tempo, c.Tempo);
  }
}

using TClock = std::chrono::steady_clock;

struct TWaits {
  TClock::duration Longest{};  // the longest wait for the engine mutex
  TClock::duration Taken{};    // how long f ran
};

// A thread tries the engine mutex every millisecond while f runs.
TWaits WaitsWhile(TMusic& music, const std::function<void()>& f) {
  std::atomic<bool> done{false};
  TWaits waits;
  std::thread waiter([&] {
    while (!done.load()) {
      const auto start = TClock::now();
      { const auto lock = music.Lock(); }
      waits.Longest = std::max(waits.Longest, TClock::now() - start);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto start = TClock::now();
  f();
  waits.Taken = TClock::now() - start;
  done.store(true);
  waiter.join();
  return waits;
}

// While a 1 MiB file imports on the threaded null device, a block never waits long for
// the engine: the import holds the mutex only to draw ids and to put its tracks in. Long
// is a few milliseconds, or a tenth of the import in a build that runs slower (with a
// sanitizer), where the audio thread's own blocks hold the mutex longer too.
TEST_F(MidiImport, TheDeviceNeverWaitsLongForTheEngineWhileALargeFileImports) {
  const TNullBackendScope backend;
  const std::string big = WriteMidi(MakeBigMidiFile(size_t{1} << 20), "big.mid");
  const struct {
    const char* What;
    bool Template;
  } cases[] = {{"added to the music that plays on", false}, {"on the template", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A few tries: a busy machine may hold up the waiting thread itself.
    bool quick = false;
    std::string tries;
    for (int attempt = 0; attempt < 3 && !quick; ++attempt) {
      SaveOneTrackTemplate();
      Music.Load(Folder.File("Default.Template"));
      if (!c.Template) std::remove(Folder.File("Default.Template").c_str());
      {
        const auto lock = Music.Lock();
        Music.Play();
      }
      const TWaits waits = WaitsWhile(Music, [&] { Music.ImportMIDI(big); });
      quick = waits.Longest < std::max<TClock::duration>(std::chrono::milliseconds(5), waits.Taken / 10);
      tries += " waited " + std::to_string(waits.Longest / std::chrono::microseconds(1)) + " us of " +
               std::to_string(waits.Taken / std::chrono::microseconds(1)) + " us;";
    }
    EXPECT_TRUE(quick) << tries;
  }
  Music.CloseDevices();
}

}  // namespace
