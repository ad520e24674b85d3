#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "common/Utils.h"
#include "engine/Music.h"
#include "engine/WaveExport.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using TStateEvents = std::vector<std::pair<TMusicObject*, TMusicState>>;

constexpr int16_t SampleLeft = 1000;
constexpr int16_t SampleRight = -2000;
// At 10000 Hz.
constexpr size_t BlockBytes = 100 * 4;

// The header fields, read back one by one.
struct TReadHeader {
  std::string Riff, Wave, Fmt, Data;
  uint32_t RiffSize = 0, FmtSize = 0, Rate = 0, BytesPerSecond = 0, DataSize = 0;
  uint16_t Format = 0, Channels = 0, FrameBytes = 0, Bits = 0;
};

TReadHeader ReadHeader(const std::vector<uint8_t>& file) {
  TByteReader r(file);
  const auto text = [&r] {
    std::string s(4, ' ');
    r.ReadBytes(s.data(), 4);
    return s;
  };
  TReadHeader h;
  h.Riff = text();
  h.RiffSize = r.ReadU32();
  h.Wave = text();
  h.Fmt = text();
  h.FmtSize = r.ReadU32();
  h.Format = r.ReadU16();
  h.Channels = r.ReadU16();
  h.Rate = r.ReadU32();
  h.BytesPerSecond = r.ReadU32();
  h.FrameBytes = r.ReadU16();
  h.Bits = r.ReadU16();
  h.Data = text();
  h.DataSize = r.ReadU32();
  return h;
}

// The header of a 16-bit stereo file at 10000 Hz that holds the whole file.
void ExpectHeaderOfFile(const std::vector<uint8_t>& file) {
  ASSERT_GE(file.size(), WaveHeaderSize);
  const TReadHeader h = ReadHeader(file);
  EXPECT_EQ(h.Riff, "RIFF");
  EXPECT_EQ(h.RiffSize, file.size() - 8);
  EXPECT_EQ(h.Wave, "WAVE");
  EXPECT_EQ(h.Fmt, "fmt ");
  EXPECT_EQ(h.FmtSize, 16u);
  EXPECT_EQ(h.Format, 1);
  EXPECT_EQ(h.Channels, 2);
  EXPECT_EQ(h.Rate, 10000u);
  EXPECT_EQ(h.BytesPerSecond, 40000u);
  EXPECT_EQ(h.FrameBytes, 4);
  EXPECT_EQ(h.Bits, 16);
  EXPECT_EQ(h.Data, "data");
  EXPECT_EQ(h.DataSize, file.size() - 44);
}

// Reads the file with Python's wave module: its parameters as one line, and its frames.
struct TPythonRead {
  std::string Params;
  std::vector<uint8_t> Frames;
};

bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

TPythonRead ReadWithPython(const TTempDir& dir, const std::string& wav) {
  dir.Write("read.py", std::string("import sys, wave\n"
                                   "with wave.open(sys.argv[1], 'rb') as w:\n"
                                   "    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(),\n"
                                   "          w.getcomptype())\n"
                                   "    open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\n"));
  const std::string command = "python3 '" + dir.File("read.py") + "' '" + wav + "' '" + dir.File("frames") + "' > '" +
                              dir.File("params") + "'";
  TPythonRead result;
  if (std::system(command.c_str()) != 0) return result;
  result.Params = dir.ReadText("params");
  result.Frames = dir.Read("frames");
  return result;
}

// The music of the export tests: one instrument with a constant sample at key 60, and a
// song part whose track holds one note: on at 0 for 50 ms at velocity 768, off at 50.
// The devices are offline and their waits pass at once.
class WaveExport : public testing::Test {
protected:
  TAudioSettingsScope Settings;  // 10000 Hz: 100 frames a block
  TFakeClock Clock;
  TOfflineWave Offline;
  TTempDir Dir;
  TMusic Music;
  TStateEvents Events;
  int32_t Blocks = 0;

  void SetUp() override {
    TInstrument& instrument = *Music.Instruments->GetInstrument(0);
    std::vector<int16_t> sample;
    for (int32_t i = 0; i < 30000; ++i) sample.insert(sample.end(), {SampleLeft, SampleRight});
    instrument.SetWave(60, sample.data(), 30000);
    instrument.Keys[60].Clip.Rate = 10000;
    Music.Tracks->SetPart(0, -1, "Song");
    TTrack& track = *Music.Tracks->GetTrack(0);
    track.AddEvent(evNoteOn, 7, 60, 768, 0, 50);
    track.AddEvent(evNoteOff, 7, 60, -1, 50, 0);
    Music.OnStateChange = [this](TMusicObject* sender, TMusicState state) { Events.emplace_back(sender, state); };
  }

  TWaveExportResult Export(const std::string& name = "Song.wav", const std::function<void()>& onBlock = nullptr,
                           uint32_t maxData = MaxWaveDataBytes) {
    Blocks = 0;
    return ExportWave(
        Music, Dir.File(name),
        [&] {
          ++Blocks;
          if (onBlock) onBlock();
        },
        maxData);
  }

  // The music stopped at 0 in real time, no export running, the devices open.
  void ExpectGivenBack() {
    EXPECT_EQ(Music.State(), msStopped);
    EXPECT_EQ(Music.Tracks->Position, 0);
    EXPECT_EQ(Music.Tracks->RealTime, 1);
    EXPECT_FALSE(Music.Exporting());
    EXPECT_TRUE(Music.DevicesOpen());
  }
};

TEST_F(WaveExport, FirstBlockHeaderAndLength) {
  // The settings of the devices do not reach the header.
  const uint8_t channels = Channels;
  const uint8_t bits = BitsPerSample;
  Channels = 1;
  BitsPerSample = 8;
  const TWaveExportResult result = Export();
  Channels = channels;
  BitsPerSample = bits;

  EXPECT_EQ(result.FileName, Dir.File("Song.wav"));
  EXPECT_TRUE(result.Complete);
  const std::vector<uint8_t> file = Dir.Read("Song.wav");
  // 210 blocks of 100 frames at tempo 100 (see BlockCountFollowsTheSongEnd).
  ASSERT_EQ(file.size(), 44 + 210 * BlockBytes);
  EXPECT_EQ(result.DataBytes, 210 * BlockBytes);
  ExpectHeaderOfFile(file);
  // The note at full scale: the sample as it is, left then right, little-endian.
  std::vector<uint8_t> first;
  for (int i = 0; i < 100; ++i) first.insert(first.end(), {0xE8, 0x03, 0x30, 0xF8});
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 44, file.begin() + 44 + BlockBytes), first);
  // Released at the song's end, it fades.
  const auto left = static_cast<int16_t>(file[file.size() - 4] | (file[file.size() - 3] << 8));
  EXPECT_GT(left, 0);
  EXPECT_LT(left, SampleLeft);
  ExpectGivenBack();
}

TEST_F(WaveExport, TheSongPlaysOffTheDeviceClockWithTheDevicesClosed) {
  std::vector<int32_t> positions;
  Export("Song.wav", [&] {
    positions.push_back(Music.Tracks->Position);
    EXPECT_TRUE(Music.Exporting());
    EXPECT_FALSE(Music.DevicesOpen());
    EXPECT_EQ(Music.Tracks->RealTime, 0);
  });
  ASSERT_EQ(positions.size(), 210u);
  EXPECT_EQ(positions[0], 0);
  EXPECT_EQ(positions[5], 50);
  EXPECT_EQ(positions[6], 60);
  EXPECT_EQ(positions.back(), 2090);
  // Play, the song's end, then the two stops.
  EXPECT_EQ(Events, (TStateEvents{{&Music, msStopped},
                                  {&Music, msPlaying},
                                  {Music.Tracks.get(), msStopped},
                                  {&Music, msStopped},
                                  {&Music, msStopped}}));
  ExpectGivenBack();
}

// The loop renders the positions 0, d, 2d, ... with d = Tempo / 10 (a tempo below 1 as
// 1, a fraction of a ms carried to the next block). The song ends at the first of them
// at or past the song length L (nothing waits in a queue, nothing records), and the song
// end puts the position back to L; from there it goes on by d while below L + 2048. So
// there are ceil(L / d) + ceil(2048 / d) blocks (for d up to 2048): one more than
// ceil((L + 2048) / d) when neither L nor 2048 is a multiple of d and the two remainders
// add up to no more than d, as at tempo 330.
TEST_F(WaveExport, BlockCountFollowsTheSongEnd) {
  struct {
    int32_t Tempo;
    bool Empty;
    size_t Blocks;
  } const cases[] = {
      {100, false, 210},  // L = 50, d = 10: 5 + 205
      {50, false, 420},   // d = 5: 10 + 410
      {500, false, 42},   // d = 50: 1 + 41
      {330, false, 65},   // d = 33: 2 + 63 (not 64)
      {5, false, 4196},   // d = 0.5: 100 + 4096
      {-10, false, 20980},  // d = 0.1: 500 + 20480
      {100, true, 205},  // L = 0: the positions 0 to 2040
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tempo " << c.Tempo << (c.Empty ? " empty" : ""));
    if (c.Empty) Music.Tracks->GetTrack(0)->ClearEvents();
    Music.Tempo = c.Tempo;
    const TWaveExportResult result = Export("Song.wav");
    EXPECT_EQ(static_cast<size_t>(Blocks), c.Blocks);
    EXPECT_EQ(Dir.Read(PathName(result.FileName, psNative)).size(), 44 + c.Blocks * BlockBytes);
    ::unlink(result.FileName.c_str());
  }
}

TEST_F(WaveExport, ATempoChangeDuringTheExportChangesTheStep) {
  std::vector<int32_t> positions;
  Export("Song.wav", [&] {
    positions.push_back(Music.Tracks->Position);
    if (positions.size() == 3) Music.Tempo = 200;
  });
  ASSERT_GE(positions.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(positions.begin(), positions.begin() + 5), (std::vector<int32_t>{0, 10, 20, 40, 60}));
}

TEST_F(WaveExport, AnIndependentReaderReadsTheSameFrames) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
  Export();
  const std::vector<uint8_t> file = Dir.Read("Song.wav");
  const TPythonRead read = ReadWithPython(Dir, Dir.File("Song.wav"));
  EXPECT_EQ(read.Params, "2 2 10000 21000 NONE\n");
  EXPECT_EQ(read.Frames, std::vector<uint8_t>(file.begin() + 44, file.end()));
}

TEST_F(WaveExport, NeverOverwritesAndNumbersTheName) {
  Dir.Write("Song.wav", std::string("mine"));
  // A link that leads nowhere is taken too: nothing is created through it.
  ASSERT_EQ(::symlink(Dir.File("elsewhere.wav").c_str(), Dir.File("Song 001.wav").c_str()), 0);
  EXPECT_EQ(Export("Song.mid").FileName, Dir.File("Song 002.wav"));
  EXPECT_EQ(Dir.ReadText("Song.wav"), "mine");
  EXPECT_FALSE(PathExists(Dir.File("elsewhere.wav")));
  EXPECT_EQ(Dir.Read("Song 002.wav").size(), 44 + 210 * BlockBytes);
}

TEST_F(WaveExport, DevicesAreOpenAfterwardsWhetherOrNotTheyWereBefore) {
  Export();
  EXPECT_TRUE(Music.DevicesOpen());
  EXPECT_EQ(Offline.Opens(wdOutput), 1);
  EXPECT_EQ(Offline.Closes(wdOutput), 0);

  Events.clear();
  Export();
  EXPECT_EQ(Offline.Closes(wdOutput), 1);
  EXPECT_EQ(Offline.Opens(wdOutput), 2);
  EXPECT_EQ(Offline.Opens(wdInput), 2);
  ASSERT_FALSE(Events.empty());
  EXPECT_EQ(Events.front(), std::make_pair(static_cast<TMusicObject*>(&Music), msStopped));  // closing stops
  ExpectGivenBack();
}

TEST_F(WaveExport, AFileThatCannotBeMadeLeavesTheMusicStoppedWithOpenDevices) {
  Dir.Write("file", std::string("x"));
  std::vector<std::string> paths = {"file/Song.wav", "file/sub/Song.wav"};
  // A folder that may not be written (the super-user writes anyway).
  if (::geteuid() != 0) {
    ASSERT_EQ(::mkdir(Dir.File("locked").c_str(), 0500), 0);
    paths.push_back("locked/Song.wav");
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Music.Tracks->Position = 30;
    EXPECT_THROW(Export(path), EFileError);
    EXPECT_EQ(Blocks, 0);
    ExpectGivenBack();
  }
  EXPECT_FALSE(PathExists(Dir.File("locked/Song.wav")));
}

TEST_F(WaveExport, AWriteFailureKeepsAValidFileOfWhatWasWritten) {
  // The first write of the blocks is cut 1002 bytes into the data, inside a frame.
  {
    const TFileSizeLimit limit(44 + 1002);
    EXPECT_THROW(Export(), EFileError);
  }
  ExpectGivenBack();
  const std::vector<uint8_t> file = Dir.Read("Song.wav");
  ASSERT_EQ(file.size(), 44 + 1000u);
  ExpectHeaderOfFile(file);
  EXPECT_EQ(file[44], 0xE8);
  if (HavePython()) {
    EXPECT_EQ(ReadWithPython(Dir, Dir.File("Song.wav")).Params, "2 2 10000 250 NONE\n");
  }
}

TEST_F(WaveExport, AnEngineFailureGetsTheSameEnding) {
  EXPECT_THROW(Export("Song.wav",
                      [&] {
                        if (Blocks == 3) throw std::runtime_error("failed");
                      }),
               std::runtime_error);
  ExpectGivenBack();
  const std::vector<uint8_t> file = Dir.Read("Song.wav");
  EXPECT_EQ(file.size(), 44 + 2 * BlockBytes);
  ExpectHeaderOfFile(file);
}

TEST_F(WaveExport, TheDataStopsAtTheLimit) {
  for (const uint32_t limit : {1000u, 1003u}) {
    SCOPED_TRACE(limit);
    const TWaveExportResult result = Export("Song.wav", nullptr, limit);
    EXPECT_FALSE(result.Complete);
    EXPECT_EQ(result.DataBytes, 1000u);
    EXPECT_EQ(Blocks, 3);
    const std::vector<uint8_t> file = Dir.Read(PathName(result.FileName, psNative));
    EXPECT_EQ(file.size(), 1044u);
    ExpectHeaderOfFile(file);
  }
  EXPECT_EQ(MaxWaveDataBytes, 4294967252u);  // 4 GiB with the header
}

TEST_F(WaveExport, ASecondExportMeanwhileIsRefused) {
  bool refused = false;
  Export("Song.wav", [&] {
    if (Blocks != 1) return;
    EXPECT_THROW(ExportWave(Music, Dir.File("Other.wav"), nullptr), std::runtime_error);
    refused = true;
    EXPECT_TRUE(Music.Exporting());
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(Blocks, 210);
  EXPECT_FALSE(PathExists(Dir.File("Other.wav")));
  ExpectGivenBack();
}

// The export plays the song as the fresh document sounds, whatever a Play before it left:
// the note sounds at its own key and is held by the pedal after its note-off, though the
// Play passed the key shift and the pedal's release after it.
TEST_F(WaveExport, AnExportAfterAPlayIsTheExportOfTheFreshSong) {
  TTrack& track = *Music.Tracks->GetTrack(0);
  track.SustainMode = -1;
  track.AddEvent(evKeyShift, 5, 12, -1, 20, -1);
  track.AddEvent(evPedalUp, 6, PedalKey, -1, 100, -1);
  track.SortEvents();
  const std::vector<uint8_t> fresh = Dir.Read(PathName(Export("Fresh.wav").FileName, psNative));
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "still playing");
    {
      const auto lock = Music.Lock();
      Music.Play();
    }
    // Through the song to its end, or past the key shift.
    const size_t blocks = stopped ? 30 : 4;
    ASSERT_EQ(Offline.CompleteOutput(blocks).size(), blocks);
    {
      const auto lock = Music.Lock();
      EXPECT_EQ(Music.State(), stopped ? msStopped : msPlaying);
      if (stopped) Music.Stop();
    }
    const TWaveExportResult again = Export(stopped ? "Again.wav" : "Playing.wav");
    EXPECT_EQ(Dir.Read(PathName(again.FileName, psNative)), fresh);
    ExpectGivenBack();
  }
}

TEST(UniqueFileName, NamesAndFolders) {
  TTempDir dir;
  dir.Write("Song.wav", std::string());
  dir.Write("Two.wav", std::string());
  dir.Write("Two 001.wav", std::string());
  dir.Write("Full.wav", std::string());
  for (int n = 1; n <= 999; ++n) dir.Write("Full " + PadText(std::to_string(n), '0', 3, false) + ".wav", std::string());
  ASSERT_EQ(::mkdir(dir.File("Folder.wav").c_str(), 0700), 0);
  struct {
    std::string Path, Ext;
    uint8_t Digits;
    std::string Result;
  } const cases[] = {
      {"Free.wav", ".wav", 3, "Free.wav"},
      {"Song.wav", ".wav", 3, "Song 001.wav"},
      {"Two.wav", ".wav", 3, "Two 002.wav"},
      {"Full.wav", ".wav", 3, "Full 1000.wav"},  // a longer number is not cut
      {"Song", ".wav", 3, "Song 001.wav"},       // without extension
      {"Song.mid", ".wav", 3, "Song 001.wav"},   // the dot goes with the extension
      {"Free.mid", ".wav", 3, "Free.wav"},
      {"Free", "wav", 3, "Free.wav"},            // the dot put in front
      {"Free.mid", "", 3, "Free.mid"},           // the path's own extension
      {"Song.wav", "", 1, "Song 1.wav"},
      {"Song.wav", ".wav", 0, "Song 1.wav"},
      {"Folder.wav", ".wav", 3, "Folder 001.wav"},  // a folder is taken
      {"new/deeper/Song.wav", ".wav", 3, "new/deeper/Song.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path + " " + c.Ext);
    EXPECT_EQ(UniqueFileName(dir.File(c.Path), c.Ext, c.Digits, " "), dir.File(c.Result));
  }
  EXPECT_TRUE(PathExists(dir.File("new/deeper")));  // created with its missing levels
  EXPECT_FALSE(PathExists(dir.File("new/deeper/Song.wav")));
  EXPECT_THROW(UniqueFileName(dir.File("Song.wav/x.wav"), ".wav", 3, " "), EFileError);
  EXPECT_THROW(UniqueFileName("Song.wav", ".wav", 3, " "), EFileError);  // no folder part
}

}  // namespace
