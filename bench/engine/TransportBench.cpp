// The transport commands on a song imported from MIDI files of 1, 4 and 16 MiB (about
// 0.28 M, 1.1 M and 4.5 M events) played as a looping song part: a seek into a later
// pass while playing, Play and Record from within the song while stopped, each under
// the engine mutex as the window calls it, and the first block mixed after each (the
// sequencer's step and the mix). Medians and the largest of each, in ms; a block lasts
// 10 ms. Last, a seek after an edit, which builds the edited track's index again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "bench/Samples.h"
#include "bench/engine/ImportSetup.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The imported song's tracks make a looping song part whose first pass has been played
// through; a track of no part with one note at three passes makes the song that long.
struct TLoopingSong {
  explicit TLoopingSong(size_t bytes) : Folder(bytes) {
    {
      const TImportProcess process(Folder.Path());
      Music.ImportMIDI(Folder.Midi());
    }
    TTracks& tracks = *Music.Tracks;
    for (int32_t i = 0; i < tracks.Count(); ++i) Events += tracks.GetTrack(i)->EventCount();
    Pass = tracks.SongLength(-1);
    tracks.FindPart(0)->Loop = 1;
    TTrack& longer = *tracks.GetTrack(tracks.Add(77));
    longer.AddEvent(evNoteOn, 1, 60, 100, 3 * Pass, 100);
    // The first pass played to its end: the song runs on from just before it.
    Music.Play();
    tracks.Position = Pass - 20;
    for (int32_t b = 0; b < 20000 && !SecondPass; ++b) {
      Music.MixNextBlock(Block.data(), FramesPerBlock);
      SecondPass = tracks.GetTrack(0)->PassStart > 0;
    }
  }

  TImportFolder Folder;
  TMusic Music;
  TRingBlock Block{};
  int64_t Events = 0;
  int32_t Pass = 0;
  bool SecondPass = false;
};

// The song of a size, made once for every benchmark.
TLoopingSong& SongOf(size_t bytes) {
  static std::map<size_t, std::unique_ptr<TLoopingSong>> songs;
  std::unique_ptr<TLoopingSong>& song = songs[bytes];
  if (!song) song = std::make_unique<TLoopingSong>(bytes);
  return *song;
}

// Runs command under the mutex, then mixes a block: their times in ms.
template <class F>
void TimeCommand(TLoopingSong& song, F command, std::vector<double>& held, std::vector<double>& block) {
  const auto t0 = TClock::now();
  {
    const auto lock = song.Music.Lock();
    command();
  }
  const auto t1 = TClock::now();
  song.Music.MixNextBlock(song.Block.data(), FramesPerBlock);
  const auto t2 = TClock::now();
  benchmark::DoNotOptimize(song.Block);
  held.push_back(Ms(t1 - t0));
  block.push_back(Ms(t2 - t1));
}

void Report(benchmark::State& state, const TLoopingSong& song, const std::vector<double>& held,
            const std::vector<double>& block) {
  state.counters["events"] = static_cast<double>(song.Events);
  // The first pass ended where it was played through: the seeks fall in a later one.
  state.counters["pass 2 started"] = song.SecondPass ? 1 : 0;
  state.counters["command ms"] = Median(held);
  state.counters["command max ms"] = Largest(held);
  state.counters["block ms"] = Median(block);
  state.counters["block max ms"] = Largest(block);
}

// A place within the third pass, another at each run.
int32_t PlaceOf(const TLoopingSong& song, int64_t run) {
  return SaturateInt32(2 * int64_t{song.Pass} + int64_t{song.Pass} * (20 + 53 * (run % 7)) / 400);
}

// Seeks while playing, each after edit, when one is given, of the song's track with the
// most events.
void TimeSeeks(benchmark::State& state, const std::function<void(TTrack&)>& edit) {
  TLoopingSong& song = SongOf(static_cast<size_t>(state.range(0)) << 20);
  TTracks& tracks = *song.Music.Tracks;
  TTrack* edited = tracks.GetTrack(0);
  for (int32_t i = 1; i < tracks.Count(); ++i)
    if (tracks.GetTrack(i)->EventCount() > edited->EventCount()) edited = tracks.GetTrack(i);
  song.Music.Stop();
  song.Music.Play();
  std::vector<double> held;
  std::vector<double> block;
  int64_t run = 0;
  for (auto _ : state) {
    if (edit) {
      state.PauseTiming();
      edit(*edited);
      state.ResumeTiming();
    }
    const int32_t place = PlaceOf(song, run++);
    TimeCommand(song, [&] { tracks.Seek(place); }, held, block);
  }
  song.Music.Stop();
  Report(state, song, held, block);
  if (edit) state.counters["edited track's events"] = edited->EventCount();
}

void BM_SeekIntoLaterPass(benchmark::State& state) { TimeSeeks(state, nullptr); }

void StartWithinSong(benchmark::State& state, bool record) {
  TLoopingSong& song = SongOf(static_cast<size_t>(state.range(0)) << 20);
  std::vector<double> held;
  std::vector<double> block;
  int64_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    song.Music.Stop();
    song.Music.Tracks->Seek(PlaceOf(song, run++));
    state.ResumeTiming();
    TimeCommand(
        song,
        [&] {
          if (record)
            song.Music.Record();
          else
            song.Music.Play();
        },
        held, block);
  }
  song.Music.Stop();
  Report(state, song, held, block);
}

void BM_PlayWithinSong(benchmark::State& state) { StartWithinSong(state, false); }
void BM_RecordWithinSong(benchmark::State& state) { StartWithinSong(state, true); }

// A seek after an edit: the edited track's index is built again.
void BM_SeekAfterAnEdit(benchmark::State& state) {
  TimeSeeks(state, [](TTrack& track) { track.DeleteEvent(track.EventCount() - 1); });
}

// Sizes in MiB.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("MiB")->Arg(1)->Arg(4)->Arg(16)->Iterations(14)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SeekIntoLaterPass)->Apply(Sizes);
BENCHMARK(BM_PlayWithinSong)->Apply(Sizes);
BENCHMARK(BM_RecordWithinSong)->Apply(Sizes);
BENCHMARK(BM_SeekAfterAnEdit)->Apply(Sizes);

}  // namespace
