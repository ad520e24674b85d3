/*
 * Tests that a music saves to one fixed byte layout and loads back unchanged. Furnish gives each
 * of the music's own fields a distinct value, and ExpectedFile rebuilds the bytes on its own from
 * offsets and the collection bodies, so the two can be compared. The other tests cover: the
 * outcome of loading each kind of bad file; that truncated bodies leave the music and its state
 * events untouched; that saves commit the name and flag only after the write, even while the
 * offline device plays; merge index shifting; and that a saved music plays back. Each test gets a
 * fresh fixture.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/Music.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "tests/engine/SequencerFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// Writes the value little-endian, with byte i holding bits 8i to 8i+7: 300 (0x12C) becomes 2C 01
// 00 00, and -1 becomes FF FF FF FF through the unsigned cast; the four bytes from at must already
// exist.
void Put(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

void Append(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

void AppendI32(std::vector<uint8_t>& bytes, int32_t value) {
  // Grows by four zero bytes first so Put has room to fill them at the new end.
  bytes.resize(bytes.size() + 4);
  Put(bytes, bytes.size() - 4, value);
}

void AppendText(std::vector<uint8_t>& bytes, const std::string& text) {
  // A 32-bit length followed by the raw characters with no terminator, so "bc" becomes 02 00 00 00
  // 'b' 'c' and "" becomes four zero bytes.
  AppendI32(bytes, static_cast<int32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// A small music with every field of its own set: no sample, so that its file stays short.
void Furnish(TMusic& music) {
  music.Name = "Song";
  // The carriage return inside the comment must survive, since the label joins name and comment
  // with the same character.
  music.Comment = "two\rlines";
  music.ReservedStrings = {"a", "", "bc", "def"};
  music.Reserved16 = 0xBEEF;
  music.ChannelMode = 2;
  music.Tempo = 87;
  // Bytes 1, 2, 3 and so on, which ExpectedFile expects as its 128 reserved bytes.
  for (size_t i = 0; i < music.ReservedBlock.size(); ++i) music.ReservedBlock[i] = static_cast<uint8_t>(i + 1);
  TPlayerSettings& m = music.Player.Settings;
  m.SetVolume(300);
  m.SetPan(-40);
  m.SetKey(2);
  m.SetOctave(-1);
  m.SetTune(17);
  // Raw bytes no setter touches; ExpectedFile checks them at the same offsets 5 and 1000 of the
  // player block.
  m.Bytes[5] = 0x55;
  m.Bytes[1000] = 0x66;
  // ExpectedFile lays out 8 effect records, so the byte comparison only holds while this loop
  // covers that many.
  for (int32_t k = 0; k < EffectCount; ++k) {
    TPlayerEffect& e = music.Player.Effects[static_cast<size_t>(k)];
    e.SetEnabled(k % 2 == 1);
    e.SetDelay(10 + k);
    e.SetPedalOnly(k % 3 == 0);
    e.SetStopOnRelease(k % 3 == 1);
    e.SetSpeed(100 * k);
    e.SetDepth(-k);
    e.SetDepth2(k * k);
    e.Bytes[3] = static_cast<uint8_t>(0xA0 + k);
  }
  music.Instruments->GetInstrument(0)->ClearAllWaves();
  music.Instruments->GetInstrument(0)->Name = "Piano";
  music.Systems->GetSystem(0)->Name = "Just";
  TTracks& tracks = *music.Tracks;
  tracks.SetPart(0, -1, "Song");
  TTrack& track = *tracks.GetTrack(0);
  track.Name = "Melody";
  track.InstrumentIndex = 0;
  // A note on and its off at 300; loading tests count these two events to tell loaded content from
  // the old.
  track.AddEvent(evNoteOn, 1, 0, 100, 0, 300);
  track.AddEvent(evNoteOff, 1, 0, -1, 300, -1);
}

// The body of a furnished music, from the field order of its format.
std::vector<uint8_t> ExpectedFile(const TMusic& music) {
  // The 32-byte header: the kind text at the start and zeros after it.
  std::vector<uint8_t> bytes(32, 0);
  const std::string header = "Farovinthale Music";
  std::memcpy(bytes.data(), header.data(), header.size());
  // Name and comment travel as one label joined by a carriage return: 4 length bytes plus 14
  // characters.
  AppendText(bytes, "Song\rtwo\rlines");
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0x00, 0x01});  // group $FFFF, version 256
  for (const char* text : {"a", "", "bc", "def"}) AppendText(bytes, text);
  // Reserved16 0xBEEF in two little-endian bytes, then ChannelMode and Tempo as 32-bit values.
  bytes.insert(bytes.end(), {0xEF, 0xBE});
  AppendI32(bytes, 2);
  AppendI32(bytes, 87);
  for (int i = 0; i < 128; ++i) bytes.push_back(static_cast<uint8_t>(i + 1));
  // The master player's settings and effects.
  std::vector<uint8_t> block(2112, 0);
  block[0] = 1;
  block[5] = 0x55;
  block[1000] = 0x66;
  // Volume, pan, key, octave and tune sit 4 bytes apart from offset 24, in setter order; -40
  // becomes D8 FF FF FF.
  Put(block, 24, 300);
  Put(block, 28, -40);
  Put(block, 32, 2);
  Put(block, 36, -1);
  Put(block, 40, 17);
  for (int32_t k = 0; k < 8; ++k) {
    // Effects start at 1792 with 40 bytes each; 1792 + 8 × 40 = 2112, the block's size, so effect
    // 2 starts at 1872.
    const size_t at = 1792 + 40 * static_cast<size_t>(k);
    // Enabled is one byte at 0, pedal-only at 24 and stop-on-release at 25; delay, speed, depth
    // and depth2 are 32-bit values at 20, 28, 32 and 36.
    block[at] = k % 2 == 1;
    block[at + 3] = static_cast<uint8_t>(0xA0 + k);
    Put(block, at + 20, 10 + k);
    block[at + 24] = k % 3 == 0;
    block[at + 25] = k % 3 == 1;
    Put(block, at + 28, 100 * k);
    Put(block, at + 32, -k);
    Put(block, at + 36, k * k);
  }
  Append(bytes, block);
  // The collections come from BodyOf itself, so this checks only their order and that nothing lies
  // between them.
  Append(bytes, BodyOf(*music.Instruments));
  Append(bytes, BodyOf(*music.Systems));
  Append(bytes, BodyOf(*music.Tracks));
  return bytes;
}

// Audio settings, clock, offline device, temporary folder and error box capture are built fresh
// for each test; the offline device counts device opens and closes, and Boxes collects error box
// texts.
class MusicFile : public testing::Test {
protected:
  TAudioSettingsScope Settings;
  TFakeClock Clock;
  TOfflineWave Offline;
  TTempDir Dir;
  TErrorBoxCapture Boxes;
};

TEST_F(MusicFile, LayoutFollowsTheFieldOrderAndLoadsBackByteForByte) {
  TMusic music;
  Furnish(music);
  const std::vector<uint8_t> bytes = music.SaveToBytes();
  EXPECT_EQ(bytes, ExpectedFile(music));

  TMusic copy;
  // A tempo other than 87, so the check below shows that the load overwrote it.
  copy.Tempo = 5;
  EXPECT_EQ(copy.LoadFromBytes(bytes), "Song");
  // Saving the loaded copy again gives the same bytes, so every field, raw bytes included, came
  // through the load.
  EXPECT_EQ(copy.SaveToBytes(), bytes);
  EXPECT_EQ(copy.ReservedStrings[3], "def");
  EXPECT_EQ(copy.Tempo, 87);
  EXPECT_EQ(copy.Tracks->FindPart(0)->NameText(), "Song");
  EXPECT_EQ(copy.Tracks->GetTrack(0)->EventCount(), 2);
}

TEST_F(MusicFile, NewMusicSize) {
  TMusic music;
  // The header, then the music's own fields: prefix 9, four empty strings 16, 2 + 4 + 4,
  // 128 reserved bytes and the master player's 2112.
  const size_t own = 32 + 9 + 16 + 2 + 4 + 4 + 128 + 2112;
  // A collection body: prefix 9 and count 4, then its items. The instruments hold one
  // instrument with the sine; the tracks one track named "-" and an empty part table.
  const size_t instruments = 13 + 139 + 1 + 96 + SineWaveFrames * 4;
  // A track of 10 + 2284 bytes and an empty part table of 4, after the 13-byte collection header.
  const size_t tracks = 13 + (10 + 2284) + 4;
  EXPECT_EQ(BodyOf(*music.Instruments).size(), instruments);
  EXPECT_EQ(BodyOf(*music.Tracks).size(), tracks);
  EXPECT_EQ(BodyOf(*music.Systems).size(), 248u);
  EXPECT_EQ(music.SaveToBytes().size(), own + instruments + 248 + tracks);
  // Taken together with the sum above, this fixes the sine: 68119 − 2307 − 248 − 2311 − 249 =
  // 63004 bytes, or 15751 frames of 4 bytes.
  EXPECT_EQ(music.SaveToBytes().size(), 68119u);
}

TEST_F(MusicFile, Loads) {
  TMusic source;
  Furnish(source);
  const std::vector<uint8_t> good = source.SaveToBytes();
  Dir.Write("Song.Music", good);
  // A track file has a valid header of the wrong kind, so the music refuses it with an error box.
  TTrack track(nullptr, 0);
  track.SaveToFile(Dir.File("Track.Track"));
  // One byte short: the header passes but the body ends early, which throws instead of refusing.
  Dir.Write("Cut.Music", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() - 1)));
  // 20 bytes do not fill the 32-byte header, so the file counts as the wrong format.
  Dir.Write("Header.Music", std::vector<uint8_t>(good.begin(), good.begin() + 20));

  struct {
    const char* File;
    bool Throws;
    std::string Result;
    bool Loaded;           // the content is the file's
    const char* FileName;  // afterwards; null: the one before
    // A missing file leaves the device alone, while any existing file, refused or throwing, closes
    // and reopens it once.
    int32_t Cycles;        // device closes and opens
    const char* Box;
  } const cases[] = {
      {"Missing.Music", false, "", false, "Missing.Music", 0, nullptr},
      {"Track.Track", false, "Old", false, nullptr, 1, "Wrong file format for Music!"},
      {"Header.Music", false, "Old", false, nullptr, 1, "Wrong file format for Music!"},
      {"Cut.Music", true, "", false, nullptr, 1, nullptr},
      {"Song.Music", false, "Song", true, "Song.Music", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    // Built with devices open; every case expects them still open afterwards, whether the load
    // succeeded or failed.
    TMusic music(true);
    music.Name = "Old";
    music.Tempo = 33;
    music.FileName = Dir.File("Before.Music");
    music.Modified = true;
    // The counts are taken before each case, so only that case's opens and closes are compared.
    const int32_t opens = Offline.Opens(wdOutput);
    const int32_t closes = Offline.Closes(wdOutput);
    Boxes.Texts.clear();
    std::string result;
    if (c.Throws)
      EXPECT_THROW(music.Load(Dir.File(c.File)), EReadError);
    else
      result = music.Load(Dir.File(c.File));
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(music.Tempo, c.Loaded ? 87 : 33);
    EXPECT_EQ(music.Tracks->GetTrack(0)->EventCount(), c.Loaded ? 2 : 0);
    // FileName changes only on a successful load or a missing file; refusals and throws keep
    // "Before.Music".
    EXPECT_EQ(music.FileName, Dir.File(c.FileName ? c.FileName : "Before.Music"));
    // Modified is cleared only when the file's content was taken; a missing file leaves it set.
    EXPECT_EQ(music.Modified, !c.Loaded);
    EXPECT_TRUE(music.DevicesOpen());
    EXPECT_EQ(Offline.Closes(wdOutput) - closes, c.Cycles);
    EXPECT_EQ(Offline.Opens(wdOutput) - opens, c.Cycles);
    EXPECT_EQ(Boxes.Texts, c.Box ? std::vector<std::string>{c.Box} : std::vector<std::string>{});
    if (c.Loaded) {
      EXPECT_EQ(music.SaveToBytes(), good);
    }
  }

  // An empty name loads the present file; with closed devices a load opens them.
  TMusic music;
  music.FileName = Dir.File("Song.Music");
  EXPECT_EQ(music.Load(""), "Song");
  EXPECT_TRUE(music.DevicesOpen());
}

TEST_F(MusicFile, EveryTruncatedBodyLosesNothing) {
  TMusic source;
  Furnish(source);
  const std::vector<uint8_t> good = source.SaveToBytes();
  TMusic music;
  music.Name = "Old";
  music.Tracks->GetTrack(0)->AddEvent(evNoteOn, 9, 60, 100, 0, 100);
  music.Modified = false;
  int32_t events = 0;
  music.OnStateChange = [&](TMusicObject*, TMusicState) { ++events; };
  const std::vector<uint8_t> before = music.SaveToBytes();
  // Every length from a bare 32-byte header up to one byte short has to throw.
  for (size_t n = 32; n < good.size(); ++n) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    ASSERT_THROW(music.LoadFromBytes(cut), EReadError) << n;
  }
  // The snapshot taken before the loop matches, so no failed load left a partial change behind.
  EXPECT_EQ(music.SaveToBytes(), before);
  EXPECT_FALSE(music.Modified);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(Boxes.Texts.empty());
  // The whole file loads, and the tracks read report the state once.
  music.LoadFromBytes(good);
  EXPECT_EQ(events, 1);
}

TEST_F(MusicFile, SaveCommitsTheNameOnlyAfterTheWrite) {
  TMusic music;
  Furnish(music);
  music.Modified = true;
  music.Save(Dir.File("A.Music"));
  EXPECT_EQ(music.FileName, Dir.File("A.Music"));
  EXPECT_FALSE(music.Modified);
  // The file on disk holds exactly what SaveToBytes produces.
  EXPECT_EQ(Dir.Read("A.Music"), music.SaveToBytes());

  // An empty name writes to the present file.
  music.Tempo = 120;
  music.Modified = true;
  music.Save("");
  EXPECT_FALSE(music.Modified);
  TMusic copy;
  copy.Load(Dir.File("A.Music"));
  EXPECT_EQ(copy.Tempo, 120);

  // A write that fails keeps the name, the flag and every file.
  music.Modified = true;
  // The folder does not exist, so the write fails before anything can be committed.
  EXPECT_THROW(music.Save(Dir.File("no/such/folder/B.Music")), EFileError);
  EXPECT_EQ(music.FileName, Dir.File("A.Music"));
  EXPECT_TRUE(music.Modified);
  EXPECT_FALSE(FileExists(Dir.File("no/such/folder/B.Music")));
}

// A save that fails while the device plays: the old file stays, nothing is left beside
// it, and the blocks go on with the mutex free.
TEST_F(MusicFile, ASaveThatFailsWhilePlayingKeepsTheFileAndTheBlocksGoOn) {
  TMusic music(true);
  {
    const auto lock = music.Lock();
    TTracks& tracks = *music.Tracks;
    tracks.SetPart(0, -1, "Song");
    TTrack& track = *tracks.GetTrack(0);
    track.Kind = tkWave;
    // 100000 frames with two values each, all 900, so the clip sounds for the whole test.
    const std::vector<int16_t> frames(2 * 100000, 900);
    auto clip = std::make_unique<TWaveClip>();
    clip->Rate = SampleRate;
    clip->Frames = 100000;
    clip->Data = CopyClipData(frames.data(), clip->Frames);
    track.AddEvent(evWave, 1, 0, 128, 0, 10000, std::move(clip));
    // Started under the lock, as are the other touches of the music while the device thread runs.
    music.Play();
  }
  ASSERT_EQ(::mkdir(Dir.File("Locked").c_str(), 0755), 0);
  const std::vector<uint8_t> old{1, 2, 3};
  Dir.Write("Locked/Song.Music", old);
  ::chmod(Dir.Path().c_str(), 0755);

  std::atomic<int32_t> played{0};
  // Completes one output block per pass and counts each one rendered, standing in for the audio
  // device.
  const std::jthread device([&](const std::stop_token& stop) {
    while (!stop.stop_requested())
      if (Offline.CompleteOutput(1).size() == 1) ++played;
  });
  // Waits up to 60000 ms for 10 more blocks; a save that left the mutex held would stall the count
  // and return false.
  const auto playOn = [&] {
    const int32_t before = played;
    for (int32_t ms = 0; ms < 60000 && played < before + 10; ++ms)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return played >= before + 10;
  };
  ASSERT_TRUE(playOn());
  // Two ways for the write to fail: a 1000-byte file size limit well below the music's size, or
  // the folder made read-only.
  for (const bool fullDisk : {true, false}) {
    SCOPED_TRACE(fullDisk ? "a full disk" : "a read-only folder");
    {
      std::optional<TFileSizeLimit> limit;
      std::optional<TOrdinaryFileUser> user;
      if (fullDisk) {
        limit.emplace(1000);
      } else {
        ::chmod(Dir.File("Locked").c_str(), 0555);
        user.emplace();
      }
      {
        const auto lock = music.Lock();
        // The device thread may read Modified, so it is set only under the lock.
        music.Modified = true;
      }
      EXPECT_THROW(music.Save(Dir.File("Locked/Song.Music")), EFileError);
    }
    ::chmod(Dir.File("Locked").c_str(), 0755);
    EXPECT_EQ(Dir.Read("Locked/Song.Music"), old);
    // Exactly one entry remains in the folder, so the failed save left nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.File("Locked")), {}), 1);
    // The music was never saved, so a failed save must not adopt the target name.
    EXPECT_TRUE(music.FileName.empty());
    EXPECT_TRUE(playOn());
    const auto lock = music.Lock();
    EXPECT_TRUE(music.Modified);
  }
}

TEST_F(MusicFile, MergeAppendsWithIndexesShifted) {
  TMusic source;
  Furnish(source);
  // Gives the source a second instrument, system and track, with the new track pointing at index 1
  // of each.
  source.Instruments->Add(0);
  source.Systems->Add(0);
  const int32_t t = source.Tracks->Add(0);
  source.Tracks->GetTrack(t)->InstrumentIndex = 1;
  source.Tracks->GetTrack(t)->SystemIndex = 1;
  const std::vector<uint8_t> body = BodyOf(source);

  TMusic music;
  music.Name = "Mine";
  music.Tempo = 44;
  music.Instruments->Add(0);
  TByteReader r(body);
  music.MergeFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(music.Name, "Mine");
  EXPECT_EQ(music.Tempo, 44);
  EXPECT_EQ(music.Instruments->Count(), 3);
  EXPECT_EQ(music.Systems->Count(), 2);
  ASSERT_EQ(music.Tracks->Count(), 2);
  // The merged track's instrument index moves from 1 to 2, while its system index stays 1.
  EXPECT_EQ(music.Tracks->GetTrack(1)->InstrumentIndex, 2);
  EXPECT_EQ(music.Tracks->GetTrack(1)->SystemIndex, 1);

  // A damaged body merges nothing.
  const std::vector<uint8_t> cut(body.begin(), body.end() - 3);
  TByteReader damaged(cut);
  EXPECT_THROW(music.MergeFromStream(damaged), EReadError);
  EXPECT_EQ(music.Instruments->Count(), 3);
  EXPECT_EQ(music.Tracks->Count(), 2);
}

TEST_F(MusicFile, AMusicBuiltInCodeSavesLoadsAndPlays) {
  TMusic built;
  Furnish(built);
  // Neutral player settings, so the output follows the instrument's sample alone.
  built.Player.Settings.SetVolume(128);
  built.Player.Settings.SetPan(0);
  built.Player.Settings.SetKey(0);
  built.Player.Settings.SetOctave(0);
  built.Player.Settings.SetTune(0);
  built.Tempo = 100;
  built.ChannelMode = 0;
  // The instrument's own sample: a loud square wave at the engine's rate.
  TInstrument& piano = *built.Instruments->GetInstrument(0);
  std::vector<int16_t> square(2 * 4000);
  // The sign flips every 40 values, giving a loud square wave.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 ? 12000 : -12000;
  piano.SetWave(0, square.data(), 4000);
  piano.Keys[0].Clip.Rate = 10000;
  built.Save(Dir.File("Built.Music"));

  TMusic music(true);
  TStateEvents events;
  music.OnStateChange = [&](TMusicObject* sender, TMusicState state) { events.emplace_back(sender, state); };
  EXPECT_EQ(music.Load(Dir.File("Built.Music")), "Song");
  // Loading and saving again gives the saved file byte for byte.
  EXPECT_EQ(music.SaveToBytes(), Dir.Read("Built.Music"));
  // Drops the events from the load, so only those from playing are compared.
  events.clear();
  {
    const auto lock = music.Lock();
    music.Play();
  }
  // The opening blocks are silent; the note sounds 300 ms, then the song ends.
  const auto blocks = Offline.CompleteOutput(40);
  ASSERT_EQ(blocks.size(), 40u);
  int32_t sounding = 0;
  // The first 6 blocks are the silent opening; at least 25 of the other 34 must carry sound.
  for (size_t i = 6; i < blocks.size(); ++i)
    if (std::any_of(blocks[i].begin(), blocks[i].end(), [](uint8_t b) { return b != 0; })) ++sounding;
  EXPECT_GE(sounding, 25);
  const auto lock = music.Lock();
  EXPECT_EQ(music.State(), msStopped);
  EXPECT_EQ(music.Tracks->Position, 300);  // the note's end
  // In this order: the music stopped, then playing, then the tracks stopped at the end of the
  // song.
  EXPECT_EQ(events, (TStateEvents{{&music, msStopped}, {&music, msPlaying}, {music.Tracks.get(), msStopped}}));
}

}  // namespace
