// ExportWave of a music imported from a 3-minute MIDI file with 10 channels and about 20
// notes held at once: seconds per export and times real time (seconds of audio written
// over seconds taken, the yardstick), at 10000 and 48000 Hz.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/midi/BigMidiFile.h"
#include "engine/Music.h"
#include "engine/WaveExport.h"
#include "platform/Files.h"
#include "platform/OfflineWave.h"
#include "platform/System.h"

namespace {

constexpr int Channels = 10;
constexpr int DrumChannel = 9;
// 240 quarters a minute, which the import makes tempo 100 %: 720 quarters are 3 minutes.
constexpr int Quarters = 720;
constexpr uint32_t Quarter = 480;

// Format 1: a tempo track, then one track per channel. Each of the nine melodic channels
// starts a note every quarter that lasts two, so two are held on each; the drums hit
// every quarter for an eighth.
std::vector<uint8_t> MakeSongFile() {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, Channels + 1, Quarter >> 8, Quarter & 0xFF};
  std::vector<uint8_t> tempo;
  AppendMeta(tempo, 0, 0x51, TempoData(250000));
  AppendMeta(tempo, 0, 0x2F, "");
  AppendChunk(file, "MTrk", tempo);
  for (int c = 0; c < Channels; ++c) {
    std::vector<uint8_t> body;
    uint32_t delta = 0;
    const auto event = [&body, &delta](std::initializer_list<uint8_t> bytes) {
      AppendVarLen(body, delta);
      body.insert(body.end(), bytes);
      delta = 0;
    };
    event({static_cast<uint8_t>(0xC0 | c), 0x00});
    const auto on = static_cast<uint8_t>(0x90 | c);
    const auto off = static_cast<uint8_t>(0x80 | c);
    const auto key = [c](int q) { return static_cast<uint8_t>(c == DrumChannel ? 36 + q % 3 : 48 + (q * 7 + c * 5) % 24); };
    for (int q = 0; q < Quarters; ++q) {
      if (c == DrumChannel) {
        event({on, key(q), 100});
        delta = Quarter / 2;
        event({off, key(q), 0});
        delta = Quarter / 2;
        continue;
      }
      if (q >= 2) event({off, key(q - 2), 0});
      event({on, key(q), 60});
      delta = Quarter;
    }
    if (c != DrumChannel) {
      event({off, key(Quarters - 2), 0});
      delta = Quarter;
      event({off, key(Quarters - 1), 0});
    }
    AppendMeta(body, 0, 0x2F, "");
    AppendChunk(file, "MTrk", body);
  }
  return file;
}

// The template of the import: instrument 1 plays the drums (a short decaying noise),
// instrument 2 the melodies (the built-in sine on every octave's C, looping while held).
void WriteTemplate(const std::string& fileName) {
  TMusic templ;
  templ.Instruments->Add(0);
  templ.Instruments->Add(0);
  TInstrument& drums = *templ.Instruments->GetInstrument(1);
  std::vector<int16_t> noise;
  uint32_t seed = 7;
  for (int32_t i = 0; i < 4000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const auto s = static_cast<int16_t>(static_cast<int32_t>(seed >> 17) % 16384 * (4000 - i) / 4000);
    noise.insert(noise.end(), {s, s});
  }
  for (int32_t k = 35; k <= 40; ++k) {
    drums.SetWave(k, noise.data(), 4000);
    drums.Keys[static_cast<size_t>(k)].Clip.Rate = 22050;
  }
  drums.FixedPitch = 1;
  TInstrument& melody = *templ.Instruments->GetInstrument(2);
  for (int32_t k = 24; k <= 96; k += 12) {
    TInstrumentKey& key = melody.Keys[static_cast<size_t>(k)];
    melody.SetWave(k, SineWave.data(), SineWaveFrames);
    key.Clip.Rate = 22050;
    key.LoopMode = lmWhileHeld;
    key.LoopStart = 0;
    key.LoopEnd = SineWaveFrames;
  }
  templ.Tracks->SetPart(0, -1, "Song");
  templ.SaveToFile(fileName);
}

void BM_ExportWave(benchmark::State& state) {
  const auto rate = static_cast<uint16_t>(state.range(0));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarnavelle-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string oldExe = ExePath();
  SetExePath((folder / "tarnavelle").string());
  const uint16_t oldRate = SampleRate;
  const int32_t oldFrames = FramesPerBlock;
  SampleRate = rate;
  FramesPerBlock = rate / 100;
  // The devices close and open around the load and the export: offline, without waiting.
  TOfflineWave offline;
  SetSleepHandler([](uint32_t) {});
  WriteTemplate((folder / "Default.Template").string());
  const std::string midiName = (folder / "Song.mid").string();
  WriteFileAtomically(midiName, MakeSongFile());
  TMusic music;
  music.ImportMIDI(midiName);

  // Voices sounding, summed over the blocks (a handful of additions a block).
  int64_t voices = 0;
  int64_t blocks = 0;
  const auto count = [&] {
    ++blocks;
    voices += music.Player.VoiceCount;
    for (int32_t i = 0; i < music.Tracks->Count(); ++i) voices += music.Tracks->GetTrack(i)->Player.VoiceCount;
  };
  double seconds = 0;
  double audio = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const TWaveExportResult result = ExportWave(music, (folder / "Song.wav").string(), count);
    const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(taken);
    seconds += taken;
    audio += static_cast<double>(result.DataBytes) / (4.0 * rate);
    std::filesystem::remove(result.FileName);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["s/export"] = seconds / runs;
  state.counters["audio s"] = audio / runs;
  state.counters["x real time"] = audio / seconds;
  state.counters["voices"] = blocks > 0 ? static_cast<double>(voices) / static_cast<double>(blocks) : 0;
  state.SetBytesProcessed(static_cast<int64_t>(audio * 4.0 * rate));

  SetSleepHandler(nullptr);
  SampleRate = oldRate;
  FramesPerBlock = oldFrames;
  SetExePath(oldExe);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportWave)->ArgName("rate")->Arg(10000)->Arg(48000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
