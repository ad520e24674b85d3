// The tracks dialog's logic on a music of its own. The test of the commands against
// sounding notes runs in the sanitizer trees: AddressSanitizer sees a voice that reads
// freed sample data, ThreadSanitizer a command that does not take the engine mutex.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine/NullDevice.h"
#include "tests/support/TestSupport.h"
#include "ui/TracksModel.h"

namespace {

struct TZoneCase {
  int32_t X;
  TRowZone Music;  // on a music track
  TRowZone Other;  // on a wave track
};

// Every zone's bounds, from the cell width w and the list width W.
std::vector<TZoneCase> ZoneCases(int32_t w, int32_t W) {
  return {
      {0, rzSelect, rzSelect},
      {w, rzSelect, rzSelect},
      {w + 1, rzSolo, rzSolo},
      {2 * w - 1, rzSolo, rzSolo},
      {2 * w, rzSelect, rzSelect},
      {2 * w + 1, rzMute, rzMute},
      {3 * w, rzSelect, rzSelect},
      {3 * w + 1, rzRecord, rzRecord},
      {4 * w - 1, rzRecord, rzRecord},
      {4 * w, rzSelect, rzSelect},
      {4 * w + 1, rzInstrument, rzSelect},
      {W - 2 * w - 1, rzInstrument, rzSelect},
      {W - 2 * w, rzSelect, rzSelect},
      {W - 2 * w + 1, rzFunctionKey, rzFunctionKey},
      {W - w - 1, rzFunctionKey, rzFunctionKey},
      {W - w, rzSelect, rzSelect},
      {W - w + 1, rzMenu, rzMenu},
      {W - 1, rzMenu, rzMenu},
  };
}

TEST(TracksModel, TapZonesOfARowAtTwoSizes) {
  const struct {
    int32_t RowHeight, ListWidth, Cell, Inset;
  } sizes[] = {{42, 240, 30, 7}, {84, 480, 60, 15}, {28, 320, 20, 5}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.ListWidth);
    EXPECT_EQ(RowGeometry(size.RowHeight).Cell, size.Cell);
    EXPECT_EQ(RowGeometry(size.RowHeight).Inset, size.Inset);
    for (const TZoneCase& c : ZoneCases(size.Cell, size.ListWidth)) {
      SCOPED_TRACE(c.X);
      EXPECT_EQ(RowZoneAt(c.X, size.RowHeight, size.ListWidth, true), c.Music);
      EXPECT_EQ(RowZoneAt(c.X, size.RowHeight, size.ListWidth, false), c.Other);
    }
  }
  // On a list too narrow for the name area the switches come first.
  EXPECT_EQ(RowZoneAt(100, 42, 150, true), rzRecord);
  EXPECT_EQ(RowZoneAt(125, 42, 150, true), rzMenu);
}

TEST(TracksModel, FunctionKeyCycle) {
  std::vector<int32_t> codes;
  int32_t key = 0;
  for (int i = 0; i < 12; ++i) codes.push_back(key = NextFunctionKey(key));
  EXPECT_EQ(codes, (std::vector<int32_t>{113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 0}));
  // Values from a file: anything below F2 becomes F2, F12 and beyond become none.
  for (const int32_t below : {-5, 1, 112}) EXPECT_EQ(NextFunctionKey(below), 113);
  for (const int32_t beyond : {124, 2147483647}) EXPECT_EQ(NextFunctionKey(beyond), 0);
  EXPECT_EQ(FunctionKeyLabel(0), "Fx");
  EXPECT_EQ(FunctionKeyLabel(111), "Fx");
  EXPECT_EQ(FunctionKeyLabel(112), "F1");
  EXPECT_EQ(FunctionKeyLabel(113), "F2");
  EXPECT_EQ(FunctionKeyLabel(123), "F12");
  EXPECT_EQ(FunctionKeyLabel(2147483647), "F2147483536");
}

TEST(TracksModel, LayoutScalesByTheSmallerSide) {
  const struct {
    int32_t Width, Height, Menu;
    int32_t Row;
    TRect Toolbar, List, Nav;
    TRect System, Remove, Record, First, Properties;
  } cases[] = {
      {240, 320, 20, 42, {0, 35, 240, 59}, {0, 60, 240, 295}, {0, 296, 240, 320},
       {216, 0, 240, 24}, {104, 0, 128, 24}, {216, 0, 240, 24}, {88, 0, 112, 24}, {0, 0, 24, 24}},
      {480, 640, 20, 84, {0, 36, 480, 84}, {0, 86, 480, 590}, {0, 592, 480, 640},
       {432, 0, 480, 48}, {208, 0, 256, 48}, {432, 0, 480, 48}, {176, 0, 224, 48}, {0, 0, 48, 48}},
      {320, 240, 20, 42, {0, 35, 320, 59}, {0, 60, 320, 215}, {0, 216, 320, 240},
       {296, 0, 320, 24}, {104, 0, 128, 24}, {296, 0, 320, 24}, {168, 0, 192, 24}, {0, 0, 24, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    const TTracksLayout l = TracksLayout(c.Width, c.Height, c.Menu);
    EXPECT_EQ(l.RowHeight, c.Row);
    EXPECT_TRUE(l.Toolbar == c.Toolbar);
    EXPECT_TRUE(l.List == c.List);
    EXPECT_TRUE(l.Nav == c.Nav);
    EXPECT_TRUE(l.ToolbarItems[7] == c.System);
    EXPECT_TRUE(l.ToolbarItems[6] == c.Remove);
    EXPECT_TRUE(l.NavItems[1] == c.Record);
    EXPECT_TRUE(l.NavItems[8] == c.First);
    EXPECT_TRUE(l.NavItems[0] == c.Properties);
  }
  // A client smaller than the bars leaves the list empty, never negative.
  const TTracksLayout tiny = TracksLayout(100, 30, 20);
  EXPECT_EQ(tiny.List.Bottom - tiny.List.Top, 0);
}

// A long clip of a constant sample.
std::unique_ptr<TWaveClip> LongClip() {
  const std::vector<int16_t> frames(2 * 48000, 3000);
  auto clip = std::make_unique<TWaveClip>();
  clip->Rate = 48000;
  clip->Frames = 48000;
  clip->Data = CopyClipData(frames.data(), 48000);
  return clip;
}

// A music whose first two tracks belong to a rhythm part (group 7), then two song tracks.
class TracksModelTest : public ::testing::Test {
protected:
  TracksModelTest() {
    const auto lock = Music.Lock();
    TTracks& tracks = *Music.Tracks;
    tracks.GetTrack(0)->Group = 7;
    tracks.GetTrack(tracks.Add(7))->Name = "Part";
    Song1 = tracks.GetTrack(tracks.Add(0));
    Song1->Name = "Song 1";
    Song2 = tracks.GetTrack(tracks.Add(0));
    Song2->Name = "Song 2";
  }
  TTracks& Tracks() { return *Music.Tracks; }
  int32_t IndexOf(const TTrack* track) { return Tracks().IndexOf(track); }

  TAudioSettingsScope Settings;
  TErrorBoxCapture Errors;
  TTempDir Dir;
  TMusic Music;
  TTrack* Song1 = nullptr;
  TTrack* Song2 = nullptr;
};

TEST_F(TracksModelTest, SongTracksAreGroupZero) {
  const TItemStrings rows = SongTracks(Music);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "Song 1");
  EXPECT_EQ(rows[0].Item, Song1);
  EXPECT_EQ(rows[1].Item, Song2);
}

TEST_F(TracksModelTest, AddIntoAnEmptyAndANonEmptyList) {
  // With no track selected (an empty list) the new track is armed.
  TTrack* first = AddTrack(Music, tkWave, nullptr);
  EXPECT_EQ(first->Kind, tkWave);
  EXPECT_EQ(first->Group, 0);
  EXPECT_EQ(first->Color, 32768);
  EXPECT_EQ(first->SustainMode, -1);
  EXPECT_TRUE(first->RecordArmed);
  EXPECT_EQ(first->InstrumentIndex, 0);
  // Otherwise it plays the selected track's instrument and is not armed.
  Song1->InstrumentIndex = 5;
  TTrack* second = AddTrack(Music, tkRhythm, Song1);
  EXPECT_EQ(second->Kind, tkRhythm);
  EXPECT_EQ(second->Color, 32896);
  EXPECT_EQ(second->InstrumentIndex, 5);
  EXPECT_FALSE(second->RecordArmed);
  EXPECT_EQ(AddTrack(Music, tkMusic, Song1)->Color, 8421376);
  EXPECT_EQ(IndexOf(second), 5);
  EXPECT_TRUE(Music.Modified);
}

TEST_F(TracksModelTest, DuplicateMovesIdsByTheCollectionIndices) {
  // The song's first row is collection item 2: its copy becomes item 4.
  Song1->Kind = tkRhythm;
  Song1->Player.Settings.SetVolume(300);
  Song1->AddEvent(evQueuePart, RecordedEventId(0, 2), 101, -1, 0, 500);
  Song1->AddEvent(evChord, RecordedEventId(1, 2), 0x91, -1, 500, 0);
  Song1->AddEvent(evNoteOn, 0x7FFFFF80, 60, 100, 0, 100);  // wraps past the largest id
  std::vector<uint8_t> clip(40, 7);
  auto wave = std::make_unique<TWaveClip>();
  wave->Frames = 10;
  wave->Data = CopyClipData(clip.data(), 10);
  Song1->AddEvent(evWave, -1, 0, 128, 0, 100, std::move(wave));

  TTrack* copy = DuplicateTrack(Music, *Song1);
  ASSERT_EQ(IndexOf(copy), 4);
  EXPECT_EQ(copy->Name, "Song 1");
  EXPECT_EQ(copy->Group, 0);
  EXPECT_EQ(copy->Kind, tkRhythm);
  EXPECT_EQ(copy->Player.Settings.Volume(), 300);
  ASSERT_EQ(copy->EventCount(), 4);
  EXPECT_EQ(copy->GetEvent(0)->Id, RecordedEventId(0, 4));
  EXPECT_EQ(QueueOfEventId(copy->GetEvent(0)->Id), 4);
  EXPECT_EQ(QueueOfEventId(copy->GetEvent(1)->Id), 4);
  EXPECT_EQ(copy->GetEvent(2)->Id, static_cast<int32_t>(0x80000180u));
  EXPECT_EQ(copy->GetEvent(3)->Id, -1 + 512);
  ASSERT_TRUE(copy->GetEvent(3)->Clip);
  EXPECT_NE(copy->GetEvent(3)->Clip.get(), Song1->GetEvent(3)->Clip.get());
  EXPECT_EQ(copy->GetEvent(3)->Clip->Frames, 10);
  // The source keeps its own ids.
  EXPECT_EQ(Song1->GetEvent(0)->Id, RecordedEventId(0, 2));
  // Ids apart, the copy is the source, its number included.
  Song1->Channel = 5;
  copy = DuplicateTrack(Music, *Song1);
  ASSERT_EQ(IndexOf(copy), 5);
  copy->ShiftEventIds(static_cast<uint32_t>(-768));
  EXPECT_EQ(copy->SaveToBytes(), Song1->SaveToBytes());
}

TEST_F(TracksModelTest, RemoveTheLastSongTrack) {
  EXPECT_TRUE(RemoveTrack(Music, *Song2));
  EXPECT_TRUE(RemoveTrack(Music, *Song1));
  EXPECT_TRUE(SongTracks(Music).empty());
  EXPECT_EQ(Tracks().Count(), 2);
  // The collection keeps its only track.
  TMusic single;
  EXPECT_FALSE(RemoveTrack(single, *single.Tracks->GetTrack(0)));
  EXPECT_EQ(single.Tracks->Count(), 1);
}

TEST_F(TracksModelTest, EchoOnAndOffShakeAndRepeat) {
  EXPECT_TRUE(ToggleTrackEffect(Music, *Song1, EchoPreset));
  const TPlayerEffect& echo = Song1->Player.Effects[fxEcho];
  EXPECT_TRUE(echo.Enabled());
  EXPECT_EQ(Song1->ExtraDecay, 80);
  EXPECT_EQ(echo.Speed(), 200);
  EXPECT_EQ(echo.Depth(), 50);
  EXPECT_EQ(echo.Depth2(), 150);
  Song1->Player.Effects[fxEcho].SetSpeed(999);
  EXPECT_FALSE(ToggleTrackEffect(Music, *Song1, EchoPreset));
  EXPECT_FALSE(echo.Enabled());
  EXPECT_EQ(Song1->ExtraDecay, 0);
  EXPECT_EQ(echo.Speed(), 200);  // the preset is written when switching off too
  EXPECT_EQ(echo.Depth2(), 150);

  EXPECT_TRUE(ToggleTrackEffect(Music, *Song1, ShakePreset));
  const TPlayerEffect& shake = Song1->Player.Effects[fxShake];
  EXPECT_EQ(shake.Delay(), 50);
  EXPECT_EQ(shake.Speed(), 200);
  EXPECT_EQ(shake.Depth(), 100);
  EXPECT_FALSE(shake.StopOnRelease());
  EXPECT_TRUE(ToggleTrackEffect(Music, *Song1, RepeatPreset));
  const TPlayerEffect& repeat = Song1->Player.Effects[fxRepeat];
  EXPECT_EQ(repeat.Delay(), 0);
  EXPECT_EQ(repeat.Speed(), 500);
  EXPECT_TRUE(repeat.StopOnRelease());
  EXPECT_EQ(Song1->ExtraDecay, 0);  // only the echo decays
  const TTrackRow row = ReadTrackRow(Music, *Song1);
  EXPECT_FALSE(row.Echo);
  EXPECT_TRUE(row.Shake);
  EXPECT_TRUE(row.Repeat);
}

TEST_F(TracksModelTest, ImportReplacesTheTrackOrChangesNothing) {
  TMusic other;
  TTrack& source = *other.Tracks->GetTrack(0);
  source.Name = "Imported";
  source.Kind = tkWave;
  source.FunctionKey = 115;
  for (int32_t i = 0; i < 3; ++i) source.AddEvent(evNoteOn, i + 1, 60 + i, 100, 100 * i, 50);
  source.AddEvent(evWave, 4, 0, 128, 300, 100, LongClip());
  std::vector<uint8_t> bytes = source.SaveToBytes();
  Dir.Write("Good.Track", bytes);
  bytes.resize(bytes.size() - 10);
  Dir.Write("Damaged.Track", bytes);
  Dir.Write("Instrument.Track", other.Instruments->GetInstrument(0)->SaveToBytes());

  Song1->AddEvent(evNoteOn, 9, 40, 100, 0, 50);
  Song1->Player.Settings.SetPan(20);
  for (const char* name : {"Damaged.Track", "Instrument.Track", "Missing.Track"}) {
    SCOPED_TRACE(name);
    Errors.Texts.clear();
    EXPECT_FALSE(ImportTrack(Music, *Song1, Dir.File(name)));
    ASSERT_EQ(Errors.Texts.size(), 1u);
    EXPECT_EQ(Song1->Name, "Song 1");
    EXPECT_EQ(Song1->EventCount(), 1);
    EXPECT_EQ(Song1->Player.Settings.Pan(), 20);
  }
  Errors.Texts.clear();
  EXPECT_FALSE(ImportTrack(Music, *Song1, Dir.File("Instrument.Track")));
  EXPECT_EQ(Errors.Texts, std::vector<std::string>{"Wrong file format for Track!"});

  EXPECT_TRUE(ImportTrack(Music, *Song1, Dir.File("Good.Track")));
  EXPECT_EQ(Song1->Name, "Imported");
  EXPECT_EQ(Song1->Kind, tkWave);
  EXPECT_EQ(Song1->FunctionKey, 115);
  ASSERT_EQ(Song1->EventCount(), 4);  // cleared first
  EXPECT_EQ(Song1->GetEvent(0)->Param, 60);
  EXPECT_EQ(Song1->Player.Settings.Pan(), 0);

  // Exported and imported again: the same body.
  ASSERT_TRUE(ExportTrack(Music, *Song1, Dir.File("Again.Track")));
  EXPECT_EQ(Dir.Read("Again.Track"), Dir.Read("Good.Track"));
  Errors.Texts.clear();
  EXPECT_FALSE(ExportTrack(Music, *Song1, Dir.File("no/such/folder/x.Track")));
  EXPECT_EQ(Errors.Texts.size(), 1u);
}

TEST_F(TracksModelTest, InstrumentAndSystemFiles) {
  TMusic other;
  TInstrument& instrument = *other.Instruments->GetInstrument(0);
  instrument.Name = "Flute";
  std::vector<uint8_t> bytes = instrument.SaveToBytes();
  Dir.Write("Flute.Instrument", bytes);
  bytes.resize(bytes.size() / 2);
  Dir.Write("Damaged.Instrument", bytes);
  other.Systems->GetSystem(0)->Name = "Just";
  other.Systems->GetSystem(0)->Offsets[4] = -0.14;
  Dir.Write("Just.System", other.Systems->GetSystem(0)->SaveToBytes());

  for (const char* name : {"Damaged.Instrument", "Just.System"}) {
    SCOPED_TRACE(name);
    Errors.Texts.clear();
    EXPECT_FALSE(SelectTrackInstrument(Music, *Song1, Dir.File(name)));
    EXPECT_EQ(Errors.Texts.size(), 1u);
    EXPECT_EQ(Music.Instruments->Count(), 1);
    EXPECT_EQ(Song1->InstrumentIndex, 0);
  }
  EXPECT_EQ(Errors.Texts, std::vector<std::string>{"Wrong file format for Instrument!"});
  ASSERT_TRUE(SelectTrackInstrument(Music, *Song1, Dir.File("Flute.Instrument")));
  EXPECT_EQ(Music.Instruments->Count(), 2);
  EXPECT_EQ(Song1->InstrumentIndex, 1);
  EXPECT_EQ(Music.Instruments->GetInstrument(1)->Name, "Flute");
  EXPECT_EQ(ReadTrackRow(Music, *Song1).InstrumentName, "Flute");
  ASSERT_TRUE(ExportTrackInstrument(Music, *Song1, Dir.File("Out.Instrument")));
  EXPECT_EQ(Dir.Read("Out.Instrument"), Music.Instruments->GetInstrument(1)->SaveToBytes());

  Errors.Texts.clear();
  EXPECT_FALSE(SelectMusicSystem(Music, Dir.File("Flute.Instrument")));
  EXPECT_EQ(Errors.Texts, std::vector<std::string>{"Wrong file format for System!"});
  EXPECT_EQ(Music.Systems->Count(), 1);
  ASSERT_TRUE(SelectMusicSystem(Music, Dir.File("Just.System")));
  for (int32_t i = 0; i < Tracks().Count(); ++i) EXPECT_EQ(Tracks().GetTrack(i)->SystemIndex, 1);
  // After the clean-up only that system remains, and the unused first instrument goes.
  CleanUpCollections(Music);
  ASSERT_EQ(Music.Systems->Count(), 1);
  EXPECT_EQ(Music.Systems->GetSystem(0)->Name, "Just");
  EXPECT_EQ(Song1->SystemIndex, 0);
  EXPECT_EQ(Music.Instruments->Count(), 2);  // the other tracks still play instrument 0
}

TEST_F(TracksModelTest, CleanUpTable) {
  const struct {
    const char* Name;
    int32_t Items;
    std::vector<int32_t> Indices;  // of the tracks, in collection order (two part tracks first)
    std::vector<std::string> Kept;
    std::vector<int32_t> After;
  } cases[] = {
      {"every item used", 3, {0, 1, 2, 2}, {"0", "1", "2"}, {0, 1, 2, 2}},
      {"used only by a rhythm-part track", 3, {1, 0, 0, 0}, {"0", "1"}, {1, 0, 0, 0}},
      {"several unused in a row", 6, {0, 4, 0, 4}, {"0", "4"}, {0, 1, 0, 1}},
      {"unused at the end", 4, {0, 1, 0, 1}, {"0", "1"}, {0, 1, 0, 1}},
      {"the last item stays, the indices falling to it", 3, {9, 9, 12, 9}, {"2"}, {0, 0, 3, 0}},
      {"no track names any", 3, {-1, -4, -1, -1}, {"2"}, {-1, -4, -1, -1}},
      {"beyond the count from a file", 2, {2147483647, 0, 0, 0}, {"0"}, {2147483646, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMusic music;
    {
      const auto lock = music.Lock();
      TTracks& tracks = *music.Tracks;
      tracks.GetTrack(0)->Group = 3;
      tracks.Add(3);
      tracks.Add(0);
      tracks.Add(0);
      for (int32_t i = 1; i < c.Items; ++i) music.Instruments->Add(0);
      for (int32_t i = 0; i < c.Items; ++i) music.Instruments->GetInstrument(i)->Name = std::to_string(i);
      for (int32_t i = 0; i < 4; ++i) tracks.GetTrack(i)->InstrumentIndex = c.Indices[static_cast<size_t>(i)];
    }
    CleanUpCollections(music);
    std::vector<std::string> kept;
    for (int32_t i = 0; i < music.Instruments->Count(); ++i) kept.push_back(music.Instruments->GetInstrument(i)->Name);
    EXPECT_EQ(kept, c.Kept);
    std::vector<int32_t> after;
    for (int32_t i = 0; i < 4; ++i) after.push_back(music.Tracks->GetTrack(i)->InstrumentIndex);
    EXPECT_EQ(after, c.After);
    // The systems: every track names system 0, the only one.
    EXPECT_EQ(music.Systems->Count(), 1);
  }
}

// A voice of the track that plays a new long clip.
void PlayClip(TTrack& track) {
  track.AddEvent(evWave, 77, 0, 128, 0, 1000, LongClip());
  track.Player.AddVoice(77, vkWave, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1,
                        track.GetEvent(track.EventCount() - 1)->Clip.get(), true);
}

// Lets the device mix a few blocks without the engine mutex, so that a command's write
// that did not take it is not ordered before the mix by the test's own next lock.
void LetTheDeviceMix() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Each command that frees what a sounding voice reads runs while the device mixes.
TEST(TracksModelEngine, CommandsFreeNothingThatSounds) {
  TAudioSettingsScope settings(48000, 3);
  TNullBackendScope backend;
  TErrorBoxCapture errors;
  TTempDir dir;
  TMusic music;
  TTrack* wave = nullptr;
  TTrack* keys = nullptr;
  {
    const auto lock = music.Lock();
    TTracks& tracks = *music.Tracks;
    tracks.GetTrack(0)->Kind = tkWave;
    wave = tracks.GetTrack(0);
    keys = tracks.GetTrack(tracks.Add(0));
    const std::vector<int16_t> frames(2 * 48000, 2000);
    for (int32_t i = 0; i < 2; ++i) {
      TInstrument& instrument = *music.Instruments->GetInstrument(music.Instruments->Add(0));
      instrument.SetWave(60, frames.data(), 48000);
      instrument.Keys[60].Clip.Rate = 48000;
    }
    keys->InstrumentIndex = 2;
  }
  {
    // A track file with a clip of its own, to import over the sounding wave track.
    TMusic other;
    TTrack& source = *other.Tracks->GetTrack(0);
    source.Kind = tkWave;
    source.AddEvent(evWave, 5, 0, 128, 0, 1000, LongClip());
    dir.Write("Wave.Track", source.SaveToBytes());
  }
  music.OpenDevices();
  const auto sounding = [&](TTrack& track) {
    const auto lock = music.Lock();
    return track.Player.VoiceCount;
  };
  const auto play = [&] {
    const auto lock = music.Lock();
    PlayClip(*wave);
    // Instrument 1 sounds, though no track names it: the clean-up deletes it.
    keys->Player.NoteOn(1, 0, 5, 300, -1, 1, 0, 128, 0, 0, 0, 0, 1, 1, 0, true);
  };

  play();
  ASSERT_TRUE(RunFor(music, 30));
  ASSERT_EQ(sounding(*wave), 1);
  ClearTrackData(music, *wave);
  LetTheDeviceMix();
  EXPECT_EQ(sounding(*wave), 0);
  EXPECT_TRUE(RunFor(music, 30));

  play();
  ASSERT_TRUE(RunFor(music, 30));
  ASSERT_GE(sounding(*keys), 1);
  CleanUpCollections(music);
  LetTheDeviceMix();
  EXPECT_EQ(sounding(*keys), 0);
  EXPECT_EQ(music.Instruments->Count(), 2);
  EXPECT_EQ(keys->InstrumentIndex, 1);
  EXPECT_TRUE(RunFor(music, 30));

  play();
  ASSERT_TRUE(RunFor(music, 30));
  ASSERT_TRUE(ImportTrack(music, *wave, dir.File("Wave.Track")));
  LetTheDeviceMix();
  EXPECT_EQ(sounding(*wave), 0);
  {
    const auto lock = music.Lock();
    ASSERT_EQ(wave->EventCount(), 1);
    wave->Player.AddVoice(5, vkWave, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1,
                          wave->GetEvent(0)->Clip.get(), true);
  }
  EXPECT_TRUE(RunFor(music, 30));
  // A copy shares the data of the clips; its own voice plays on when the source goes.
  TTrack* copy = DuplicateTrack(music, *wave);
  {
    const auto lock = music.Lock();
    copy->Player.AddVoice(5, vkWave, 60, 0, PitchOne, -1, 128, 128, 0, false, 0, 0, 0, 1, 1,
                          copy->GetEvent(0)->Clip.get(), true);
  }
  EXPECT_TRUE(RunFor(music, 30));
  // The track goes with the clip its voice plays.
  EXPECT_TRUE(RemoveTrack(music, *wave));
  LetTheDeviceMix();
  EXPECT_TRUE(RunFor(music, 30));
  EXPECT_EQ(sounding(*copy), 1);
  music.CloseDevices();
  EXPECT_TRUE(errors.Texts.empty());
}

}  // namespace
