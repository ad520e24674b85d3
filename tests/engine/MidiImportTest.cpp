#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/Utils.h"
#include "engine/Music.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/SmfBytes.h"
#include "tests/support/TestSupport.h"

namespace {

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

class MidiImport : public testing::Test {
protected:
  // Default.Template of the program folder: three instruments, a song part 0 and a queued
  // part 5, and these tracks.
  void SaveTemplate(const std::vector<TTemplateTrack>& tracks) {
    TMusic music;
    music.Name = "Template";
    music.Tempo = 100;
    music.Instruments->Add(0);
    music.Instruments->Add(0);
    music.Tracks->SetPart(0, -1, "Song");
    music.Tracks->SetPart(5, 0, "Intro");
    music.Tracks->FindPart(5)->Kind = pkQueued;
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
    EXPECT_TRUE(Music.DevicesOpen);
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
      // velocity-0 ends, an unmatched note-off, the pedal; the last of three tempos.
      {"running.mid", 54,
       "0 m2: on 60 128 @3 L122, on 64 128 @3 L247, off 60 -1 @125 L-1, on 67 140 @125 L62, off 67 -1 @187 L-1, "
       "off 64 -1 @250 L-1, down 32 0 @312 L-1, up 32 0 @365 L-1, on 72 200 @500 L125, off 72 -1 @625 L-1",
       true},
      // 960 ticks, a program change before the notes, drums, the first notes at 2.7 s.
      {"fine.mid", 62,
       "0 m2: | 2 m2: on 72 180 @700 L250, off 72 -1 @950 L-1, on 74 180 @950 L250, off 74 -1 @1200 L-1 | "
       "9 m1: on 36 200 @700 L63, off 36 -1 @763 L-1, on 38 200 @950 L63, off 38 -1 @1013 L-1",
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

}  // namespace
