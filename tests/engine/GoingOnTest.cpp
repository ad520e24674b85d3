// Playback that goes on where it was: a pause, a mute or a solo leaves the clips where
// their voices stood, and a seek leaves every loop sounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/engine/TakeFixtures.h"

namespace {

// What a run is taken out of its course by.
enum TBreak { bkNone, bkPause, bkMute, bkSolo, bkSeek };

// The songs the runs play.
enum TSong { sgTakes, sgSongLoop, sgQueuedLoop, sgChain, sgRangedLoop, sgWaitingLoop, sgRingsOn, sgRingsOnIntoLoop };

// Chords as queue 0 gets them: C-E-G, and none.
constexpr int32_t ChordCEG = 1 | 16 | 128;
constexpr int32_t NoChord = 0;

const char* SongName(TSong song) {
  switch (song) {
    case sgTakes:
      return "two takes";
    case sgSongLoop:
      return "a looping song part";
    case sgQueuedLoop:
      return "a looping queued part";
    case sgChain:
      return "a queued part, then its looping next";
    case sgRangedLoop:
      return "a ranged queued loop";
    case sgWaitingLoop:
      return "a queued loop whose clips follow the chord";
    case sgRingsOn:
      return "a queued part whose clip rings on after it";
    case sgRingsOnIntoLoop:
      return "a queued part whose clip rings on into its looping next";
  }
  return "";
}

struct TRun {
  TBreak How = bkNone;
  int32_t At = 0;        // the played block before which it begins
  int32_t Blocks = 0;    // how many blocks it lasts
  int32_t TempoAt = -1;  // the played block from which NewTempo holds (in a pause at At: during it)
  int32_t NewTempo = 100;
  int32_t SeekTo = -1;  // bkSeek, or in the pause: the song position sought
  bool Records = false;  // Record, not Play, which runs to the limit
  // The chords queue 0 gets before the played blocks (in the pause before At: during it).
  std::vector<std::pair<int32_t, int32_t>> Chords = {};
};

// Key shift and pedal events of a track (type, param, time), named.
struct TShift {
  int32_t Type;
  int32_t Param;
  int32_t Time;
};
struct TShifts {
  const char* Name;
  std::vector<TShift> Events;
};

// A voice of the watched track after a block: id, note, step, position, pedal.
using TVoiceState = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;

// The blocks a run played, a pause's left out, the song position of each, the song
// position it stopped at, and the voices of the watched track after each block.
struct THeard {
  std::vector<TBlock> Blocks;
  std::vector<int32_t> Positions;
  int32_t End = -1;  // -1: still playing
  std::vector<std::vector<TVoiceState>> Voices = {};
};

class GoingOn : public Takes {
protected:
  TTrack* Other = nullptr;  // of the song, without events: the one soloed
  TTrack* Watched = nullptr;  // whose voices a run notes, and which it mutes: track 0 unless the build says

  // Builds the song afresh; the part to queue once it plays, or null.
  TRhythmPart* Build(TSong song) {
    TRhythmPart* queued = nullptr;
    switch (song) {
      case sgTakes:
        ResetSong();
        Track.Kind = tkWave;
        // A take from the start, and one that comes in later over it.
        AddNumberedClip(Track, 0, 300, 1);
        AddNumberedClip(Track, 1500, 30, 2);
        break;
      case sgWaitingLoop: {
        ResetSong();
        Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);  // the song goes on past the runs
        queued = AddHeldLoop();
        // Clips that follow the chord: one that sounds when it goes, one due without it.
        TTrack& follows = AddTrack(10, tkWave);
        AddNumberedClip(follows, 200, 50, 1);
        AddNumberedClip(follows, 460, 20, 2, 64);
        break;
      }
      case sgRingsOn:
      case sgRingsOnIntoLoop: {
        ResetSong();
        Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
        queued = &AddPart(10, pkQueued, 0, song == sgRingsOn ? 0 : 11);
        // The pass lasts while its last clip sounds, to block 22; the first rings on
        // past it, no longer stepped.
        TTrack& drums = AddTrack(10, tkWave, Drums);
        AddNumberedClip(drums, 0, 60, 1);
        AddNumberedClip(drums, 100, 10, 2, 1);
        if (song == sgRingsOnIntoLoop) {
          AddPart(11, pkQueued, 1);
          AddNumberedClip(AddTrack(11, tkWave, Drums), 0, 5, 3, 16);
        }
        break;
      }
      default:
        queued = BuildLoop(song == sgSongLoop     ? lpSong
                           : song == sgQueuedLoop ? lpQueued
                           : song == sgChain      ? lpChain
                                                  : lpRanged);
        break;
    }
    Track.Mute = false;
    Other = &AddTrack(0);
    return queued;
  }

  // A looping part, queued or of the song, whose pass the drums hold for 150 blocks with
  // a silent clip.
  TRhythmPart* AddHeldLoop(int32_t id = 10, uint8_t kind = pkQueued) {
    TRhythmPart* part = &AddPart(id, kind, 1);
    auto silence = std::make_unique<TWaveClip>();
    silence->Rate = static_cast<uint16_t>(SampleRate);
    silence->Frames = 150 * FramesPerBlock;
    const std::vector<TStereoFrame> zeros(static_cast<size_t>(silence->Frames));
    silence->Data = CopyClipData(zeros.data(), silence->Frames);
    AddTrack(id, tkWave, Drums).AddEvent(evWave, 7, 0, 128, 0, 1500, std::move(silence));
    return part;
  }

  // Plays the song from its start at the tempo for up to limit blocks, taken out of its
  // course as the run says.
  THeard Run(TSong song, int32_t tempo, const TRun& run, int32_t limit) {
    return Run([this, song] { return Build(song); }, tempo, run, limit);
  }

  // The same for a song that build makes afresh, Other among it; it gives the part to
  // queue, or null.
  THeard Run(const std::function<TRhythmPart*()>& build, int32_t tempo, const TRun& run, int32_t limit) {
    Watched = &Track;
    TRhythmPart* queued = build();
    Music.Tempo = tempo;
    if (run.Records)
      Music.Record();
    else
      Music.Play();
    if (queued) Tracks.QueuePart(0, queued);
    bool& cut = run.How == bkMute ? Watched->Mute : Other->Solo;
    const TMusicState state = Music.State();
    THeard heard;
    for (int32_t played = 0; played < limit && Music.State() == state; ++played) {
      const auto chords = [&] {
        for (const auto& [at, chord] : run.Chords)
          if (at == played) Tracks.SetQueueChord(0, chord);
      };
      if (played == run.At && run.How == bkPause) {
        Music.Pause();
        for (int32_t i = 0; i < run.Blocks; ++i) EXPECT_TRUE(Silent(Heard())) << "paused " << i;
        chords();
        if (played == run.TempoAt) Music.Tempo = run.NewTempo;
        if (run.SeekTo >= 0) Tracks.Seek(run.SeekTo);
        Music.Pause();
      } else {
        chords();
      }
      if (played == run.At && run.How == bkSeek) Tracks.Seek(run.SeekTo);
      if (played == run.TempoAt) Music.Tempo = run.NewTempo;
      if (run.How == bkMute || run.How == bkSolo) cut = played >= run.At && played < run.At + run.Blocks;
      Listen(heard);
    }
    if (Music.State() == msStopped) heard.End = Tracks.Position;
    return heard;
  }

  // The next block heard, its song position and the voices of the watched track after it.
  void Listen(THeard& heard) {
    heard.Blocks.push_back(Heard());
    heard.Positions.push_back(Tracks.Position);
    std::vector<TVoiceState>& voices = heard.Voices.emplace_back();
    for (int32_t v = 0; v < Watched->Player.VoiceCount; ++v) {
      const TVoice& voice = Watched->Player.Voices[static_cast<size_t>(v)];
      voices.emplace_back(voice.Id, voice.Note, voice.Step, voice.Position, voice.Pedal);
    }
  }

  // The next blocks heard, up to a stop.
  THeard Listen(int32_t blocks) {
    THeard heard;
    for (int32_t b = 0; b < blocks && Music.State() != msStopped; ++b) Listen(heard);
    if (Music.State() == msStopped) heard.End = Tracks.Position;
    return heard;
  }

  // The run with blocks from .. to - 1 silent, and the voices then as in other.
  static THeard SatOut(THeard heard, int32_t from, int32_t to, const THeard& other) {
    for (int32_t b = from; b < to; ++b) {
      heard.Blocks[static_cast<size_t>(b)] = TBlock(static_cast<size_t>(FramesPerBlock), 0);
      heard.Voices[static_cast<size_t>(b)] = other.Voices[static_cast<size_t>(b)];
    }
    return heard;
  }

  // The run with the track out in blocks from .. to - 1 heard, outside them, what the
  // run through heard, and its voices went on as they did.
  void ExpectOutAsThrough(const std::function<TRhythmPart*()>& build, int32_t tempo, const TRun& out,
                          const TRun& through, int32_t limit, int32_t from, int32_t to) {
    const THeard run = Run(build, tempo, out, limit);
    const THeard reference = SatOut(Run(build, tempo, through, limit), from, to, run);
    ExpectSame(run, reference);
    EXPECT_EQ(run.Voices, reference.Voices);
  }

  // The run from its block first on.
  static THeard From(THeard heard, int32_t first) {
    const auto cut = [first](auto& list) { list.erase(list.begin(), list.begin() + std::min<size_t>(first, list.size())); };
    cut(heard.Blocks);
    cut(heard.Positions);
    cut(heard.Voices);
    return heard;
  }

  // The run heard what the reference did, block for block, and stopped where it did.
  static void ExpectSame(const THeard& run, const THeard& reference) {
    EXPECT_EQ(run.End, reference.End);
    EXPECT_EQ(run.Blocks.size(), reference.Blocks.size());
    for (size_t b = 0; b < std::min(run.Blocks.size(), reference.Blocks.size()); ++b)
      if (run.Blocks[b] != reference.Blocks[b]) {
        ADD_FAILURE() << "block " << b << " differs";
        return;
      }
  }

  // The song positions, among the blocks from the first on, at which a pass of a
  // numbered clip begins (its block 0 heard) within from .. to.
  static std::vector<int32_t> PassBegins(const THeard& heard, size_t first, int32_t from, int32_t to) {
    std::vector<int32_t> begins;
    for (size_t b = first; b < heard.Blocks.size(); ++b)
      if (heard.Blocks[b] == PlayedBlock(0) && heard.Positions[b] > from && heard.Positions[b] <= to)
        begins.push_back(heard.Positions[b]);
    return begins;
  }

  // The most blocks in a row, from the first on, that are silent.
  static int32_t LongestSilence(const THeard& heard, size_t first) {
    int32_t longest = 0;
    int32_t run = 0;
    for (size_t b = first; b < heard.Blocks.size(); ++b) {
      run = Silent(heard.Blocks[b]) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }
};

// A pause is transparent: after it every clip goes on from the frame its voice had
// reached, whatever the tempo did, so the run plays what it plays without the pause,
// pass for pass, to the song's end.
TEST_F(GoingOn, APauseLeavesEveryClipWhereItsVoiceStood) {
  struct {
    TSong Song;
    std::vector<int32_t> At;  // pauses, one run each
    int32_t Blocks;
    int32_t TempoAt;
    int32_t NewTempo;
    int32_t Limit;
    bool Records = false;
  } const cases[] = {
      {sgTakes, {0, 1, 2, 100, 149, 160, 299}, 20, -1, 0, 700},
      // The tempo changes before the pause, and during it.
      {sgTakes, {150}, 20, 100, 200, 700},
      {sgTakes, {150}, 20, 100, 50, 700},
      {sgTakes, {100}, 20, 100, 200, 700},
      {sgTakes, {100}, 20, 100, 50, 700},
      // One or two blocks around the first blocks of the passes.
      {sgSongLoop, {18, 19, 20, 21, 22, 23, 24, 25, 26}, 3, -1, 0, 80},
      {sgQueuedLoop, {18, 19, 20, 21, 22, 23, 24, 25, 26}, 3, -1, 0, 80},
      {sgChain, {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 18, 19, 20}, 3, -1, 0, 80},
      {sgRangedLoop, {9, 10, 11, 12, 13, 14, 15, 16, 17}, 3, -1, 0, 80},
      {sgSongLoop, {20}, 3, 20, 200, 80},
      // After the part's pass, while its first clip rings on.
      {sgRingsOn, {21, 22, 23, 24, 40}, 3, -1, 0, 80},
      {sgRingsOnIntoLoop, {21, 22, 23, 24, 40}, 3, -1, 0, 80},
      // While a take records on another track.
      {sgTakes, {1, 100, 160}, 20, -1, 0, 400, true},
      {sgQueuedLoop, {18, 19, 20, 21, 22}, 3, -1, 0, 80, true},
  };
  for (const auto& c : cases)
    for (const int32_t tempo : {100, 115, 58}) {
      SCOPED_TRACE(testing::Message() << SongName(c.Song) << (c.Records ? ", recording" : "") << ", tempo " << tempo
                                      << ", to " << c.NewTempo << " from block " << c.TempoAt);
      const THeard reference =
          Run(c.Song, tempo, {bkNone, 0, 0, c.TempoAt, c.NewTempo, -1, c.Records}, c.Limit);
      if (c.Song == sgTakes && !c.Records) {
        EXPECT_NE(reference.End, -1);
      }
      for (const int32_t at : c.At) {
        SCOPED_TRACE(testing::Message() << "paused before block " << at);
        ExpectSame(Run(c.Song, tempo, {bkPause, at, c.Blocks, c.TempoAt, c.NewTempo, -1, c.Records}, c.Limit),
                   reference);
      }
    }
}

// A track muted, or silenced by another's solo, goes on as if it had been heard through:
// a clip it had started at its frame plus the blocks it sat out, one that came due
// meanwhile from its first frame at that step, whatever the tempo did.
TEST_F(GoingOn, ATrackThatSatOutGoesOnAsIfHeardThrough) {
  struct {
    int32_t At;
    int32_t Blocks;
    int32_t TempoAt;  // while it sits out
    int32_t NewTempo;
  } const cases[] = {
      {1, 50, -1, 0}, {100, 50, -1, 0},
      {100, 100, -1, 0},     // the second take comes due meanwhile
      {100, 100, 120, 200},  // and the tempo changes
      {100, 100, 120, 50},
  };
  for (const TBreak how : {bkMute, bkSolo})
    for (const auto& c : cases)
      for (const int32_t tempo : {100, 115, 58}) {
        SCOPED_TRACE(testing::Message() << (how == bkMute ? "muted" : "soloed out") << " from " << c.At << " for "
                                        << c.Blocks << ", tempo " << tempo << " then " << c.NewTempo);
        THeard reference = Run(sgTakes, tempo, {bkNone, 0, 0, c.TempoAt, c.NewTempo}, 700);
        for (int32_t b = c.At; b < c.At + c.Blocks; ++b)
          reference.Blocks[static_cast<size_t>(b)] = TBlock(static_cast<size_t>(FramesPerBlock), 0);
        ExpectSame(Run(sgTakes, tempo, {how, c.At, c.Blocks, c.TempoAt, c.NewTempo}, 700), reference);
      }
}

// A seek back while loops play. The live accompaniment follows its queue, not the song:
// it goes on unbroken, playing or paused. A looping song part goes on at once in the
// pass that the new position falls in, and its passes come where they came before.
TEST_F(GoingOn, AfterASeekBackEveryLoopGoesOnInTime) {
  for (const TSong song : {sgQueuedLoop, sgChain, sgRangedLoop, sgSongLoop})
    for (const bool paused : {false, true})
      for (const int32_t tempo : {100, 115, 58}) {
        SCOPED_TRACE(testing::Message() << SongName(song) << (paused ? ", paused" : ", playing") << ", tempo "
                                        << tempo);
        // The eleventh pass of the song's loop, past the third of the queued ones.
        const int32_t at = song == sgSongLoop ? 84 : 40;
        const TRun still = paused ? TRun{bkPause, at, 5} : TRun{};
        TRun sought = paused ? TRun{bkPause, at, 5} : TRun{bkSeek, at};
        sought.SeekTo = 200;
        const THeard reference = Run(song, tempo, still, 200);
        const THeard run = Run(song, tempo, sought, 200);
        // One block from the seek: the song moves tempo / 10 ms, what the division leaves carried.
        ASSERT_EQ(run.Positions[static_cast<size_t>(at)], 200 + tempo / 10);
        if (song != sgSongLoop) {
          ExpectSame(run, reference);
          continue;
        }
        // Entered by the seek, the clip sounds from the frame of the position, which
        // may cost its pass a block; then every pass begins where it began playing
        // through, in the first block from there (the blocks fall elsewhere after a seek
        // off the steps of the tempo).
        EXPECT_LE(LongestSilence(run, static_cast<size_t>(at)), LongestSilence(reference, 0) + 1);
        const std::vector<int32_t> begins = PassBegins(run, static_cast<size_t>(at), 0, INT32_MAX);
        const std::vector<int32_t> through = PassBegins(reference, 0, 200, run.Positions.back());
        EXPECT_GE(begins.size(), 10u);
        ASSERT_EQ(begins.size(), through.size());
        for (size_t i = 0; i < begins.size(); ++i) {
          EXPECT_GE(begins[i], through[i]) << i;
          // Within the longest step of a block.
          EXPECT_LT(begins[i], through[i] + (tempo + 9) / 10) << i;
        }
      }
}

// Stop places a looping song part at the song's start: Pause from the stop, which plays
// without a rewind, then plays it as Play does.
TEST_F(GoingOn, PauseAfterAStopPlaysTheLoopsFromTheStart) {
  for (const int32_t tempo : {100, 115, 58}) {
    SCOPED_TRACE(tempo);
    const THeard reference = Run(sgSongLoop, tempo, {}, 100);
    Run(sgSongLoop, tempo, {}, 88);
    Music.Stop();
    Music.Pause();
    ASSERT_EQ(Music.State(), msPlaying);
    THeard run;
    for (int32_t b = 0; b < 100; ++b) {
      run.Blocks.push_back(Heard());
      run.Positions.push_back(Tracks.Position);
    }
    ExpectSame(run, reference);
  }
}

// Stop after a pause leaves nothing of the clips the pause held, the accompaniment's
// too (playing from its queue, or ringing on after it), also when Pause plays on from
// the stop.
TEST_F(GoingOn, StopAfterAPauseDropsTheClipsItHeld) {
  for (const int32_t at : {10, 30})
    for (const bool pause : {false, true}) {
      SCOPED_TRACE(testing::Message() << "paused at block " << at << (pause ? ", then Pause from the stop" : ""));
      TRhythmPart* queued = Build(sgRingsOn);
      Music.Play();
      Tracks.QueuePart(0, queued);
      for (int32_t b = 0; b < at; ++b) ASSERT_FALSE(Silent(Heard())) << b;
      Music.Pause();
      Music.Stop();
      if (pause) Music.Pause();
      int32_t sounding = 0;
      for (int32_t b = 0; b < 50; ++b) sounding += Silent(Heard()) ? 0 : 1;
      EXPECT_EQ(sounding, 0);
    }
}

// The accompaniment that plays while the transport is stopped runs on a position of its
// own; Pause from the stop plays the song without a rewind, and the accompaniment goes on
// on the song's position unbroken.
TEST_F(GoingOn, PauseFromTheStopLeavesTheAccompanimentPlayingOn) {
  for (const TSong song : {sgQueuedLoop, sgChain, sgRangedLoop})
    for (const int32_t at : {3, 10, 25}) {
      SCOPED_TRACE(testing::Message() << SongName(song) << ", from block " << at);
      std::vector<TBlock> heard[2];
      for (const bool pause : {false, true}) {
        TRhythmPart* queued = Build(song);
        Tracks.Seek(5000);
        Tracks.QueuePart(0, queued);
        for (int32_t b = 0; b < 60; ++b) {
          if (pause && b == at) Music.Pause();
          heard[pause].push_back(Heard());
        }
        EXPECT_EQ(Music.State(), pause ? msPlaying : msStopped);
      }
      ExpectSame({heard[1], {}, -1}, {heard[0], {}, -1});
    }
}

// A track of a queued part that waits for a chord is neither played nor silenced: the
// clips it sounds sound on, and a pause before or in the wait, or as the chord goes or
// comes back in it, leaves them where they stood. A clip that comes due in the wait is
// heard once the chord is back.
TEST_F(GoingOn, APauseLeavesTheClipsOfATrackThatWaitsForAChordSoundingOn) {
  // The chord goes before block 40 and comes back before 50.
  const std::vector<std::pair<int32_t, int32_t>> chords = {{0, ChordCEG}, {40, NoChord}, {50, ChordCEG}};
  struct {
    const char* Name;
    int32_t At;
    int32_t Blocks;
  } const cases[] = {
      {"before the wait", 35, 5},
      {"a long one just before it", 39, 20},
      {"as it begins, the chord released in the pause", 40, 5},
      {"in it, as the second clip comes due at tempo 115", 41, 3},
      {"in it, as the second clip comes due at tempo 100", 45, 5},
      {"near its end", 48, 5},
      {"as it ends, the chord given in the pause", 50, 5},
  };
  for (const int32_t tempo : {100, 115, 58}) {
    SCOPED_TRACE(testing::Message() << "tempo " << tempo);
    const THeard reference = Run(sgWaitingLoop, tempo, {bkNone, 0, 0, -1, 100, -1, false, chords}, 120);
    // Through the wait the first clip sounds on alone; the second joins it with the chord.
    int32_t first = 0;
    while (first < 50 && reference.Blocks[40] != PlayedBlock(first)) ++first;
    ASSERT_LT(first, 40);
    for (int32_t b = 41; b < 50; ++b) EXPECT_EQ(reference.Blocks[static_cast<size_t>(b)], PlayedBlock(first + b - 40));
    // Where the second clip comes due in the wait (at 460 ms; not at tempo 58).
    if (reference.Positions[49] >= 460) {
      EXPECT_NE(reference.Blocks[50], PlayedBlock(first + 10));
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      ExpectSame(Run(sgWaitingLoop, tempo, {bkPause, c.At, c.Blocks, -1, 100, -1, false, chords}, 120), reference);
    }
  }
}

// A clip that comes due while its track is muted or soloed out starts as it would have
// heard through, at the key shift and with the pedal that the events before it left,
// and the pedal events after it act on it as they would have.
TEST_F(GoingOn, AClipDueWhileItsTrackSitsOutStartsWithTheEventsBeforeIt) {
  const TShifts cases[] = {
      {"an octave up before it", {{evKeyShift, 12, 500}}},
      {"an octave up, then back after it", {{evKeyShift, 12, 500}, {evKeyShift, 0, 1100}}},
      {"the pedal up before it", {{evPedalUp, PedalKey, 300}}},
      {"the pedal up, then down, before it", {{evPedalUp, PedalKey, 300}, {evPedalDown, PedalKey, 700}}},
      {"the pedal up after it", {{evPedalUp, PedalKey, 1200}}},
  };
  for (const auto& c : cases)
    for (const int32_t sustain : {1, -1})
      for (const TBreak how : {bkMute, bkSolo})
        for (const int32_t tempo : {100, 115, 58}) {
          SCOPED_TRACE(testing::Message() << c.Name << ", sustain mode " << sustain
                                          << (how == bkMute ? ", muted" : ", soloed out") << ", tempo " << tempo);
          const auto build = [&]() -> TRhythmPart* {
            ResetSong();
            Track.Kind = tkWave;
            Track.SustainMode = sustain;
            Track.Mute = false;
            for (const TShift& e : c.Events) Track.AddEvent(e.Type, 5, e.Param, -1, e.Time, -1);
            AddNumberedClip(Track, 1000, 200);
            Other = &AddTrack(0);
            return nullptr;
          };
          // Out from block 20 to 130: the clip comes due meanwhile.
          ExpectOutAsThrough(build, tempo, {how, 20, 110}, {}, 400, 20, 130);
        }
}

// A track that sounds clips and notes: a note that came due while it sat out or waited
// for a chord enters when it plays again with the key shift and pedal of its own time,
// whatever the events after it did meanwhile for the clips; the clips sound on as if
// heard through.
TEST_F(GoingOn, TheNotesOfATrackOfClipsEnterWithTheEventsBeforeThem) {
  constexpr int32_t NoteId = 30;
  const TShifts cases[] = {
      {"an octave up after the note", {{evKeyShift, 12, 500}}},
      {"an octave up before the note, back after it", {{evKeyShift, 12, 250}, {evKeyShift, 0, 500}}},
      {"the pedal up after the note", {{evPedalUp, PedalKey, 500}}},
      {"the pedal up before the note, down after it", {{evPedalUp, PedalKey, 250}, {evPedalDown, PedalKey, 500}}},
  };
  // The track is out, or waits, in blocks 20 to 79; heard through, the note starts at 300.
  const std::vector<std::pair<int32_t, int32_t>> waits = {{0, ChordCEG}, {20, NoChord}, {80, ChordCEG}};
  enum THow { hwMuted, hwSoloedOut, hwWaiting };
  for (const auto& c : cases)
    for (const int32_t sustain : {1, -1})
      for (const THow how : {hwMuted, hwSoloedOut, hwWaiting}) {
        SCOPED_TRACE(testing::Message() << c.Name << ", sustain mode " << sustain
                                        << (how == hwMuted ? ", muted" : how == hwSoloedOut ? ", soloed out" : ", waiting"));
        const auto build = [&]() -> TRhythmPart* {
          ResetSong();
          Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
          TRhythmPart* queued = nullptr;
          Watched = &Track;
          if (how == hwWaiting) {
            queued = AddHeldLoop();
            Watched = &AddTrack(10, tkWave);  // it follows the chord
          }
          LoopTheSine();
          TTrack& track = *Watched;
          track.Kind = tkWave;
          track.SustainMode = sustain;
          AddNumberedClip(track, 100, 100, 1);  // sounds through
          for (const TShift& e : c.Events) track.AddEvent(e.Type, 5, e.Param, -1, e.Time, -1);
          track.AddEvent(evNoteOn, NoteId, 60, 100, 300, 3000);
          AddNumberedClip(track, 600, 50, 2);  // comes due meanwhile
          track.AddEvent(evNoteOff, NoteId, 60, -1, 3300, 0);
          track.SortEvents();
          Track.Mute = false;
          Other = &AddTrack(0);
          return queued;
        };
        const TRun out = how == hwWaiting ? TRun{bkNone, 0, 0, -1, 100, -1, false, waits}
                                          : TRun{how == hwMuted ? bkMute : bkSolo, 20, 60};
        const TRun through = how == hwWaiting ? TRun{bkNone, 0, 0, -1, 100, -1, false, {{0, ChordCEG}}} : TRun{};
        THeard run = Run(build, 100, out, 100);
        THeard reference = Run(build, 100, through, 100);
        // The note starts anew; the clips go on where they stood. The voices in any order.
        for (THeard* heard : {&run, &reference}) {
          std::vector<TVoiceState>& voices = heard->Voices[80];
          for (TVoiceState& voice : voices)
            if (std::get<0>(voice) == NoteId) std::get<3>(voice) = 0;
          std::sort(voices.begin(), voices.end());
        }
        ASSERT_EQ(reference.Voices[80].size(), 3u);
        EXPECT_EQ(run.Voices[80], reference.Voices[80]);
      }
}

// The key shift and pedal that a track took while it sat out, or waited for a chord,
// hold on into the next pass of its loop: a clip that comes due there once it plays
// again sounds as heard through.
TEST_F(GoingOn, WhatATrackTookWhileItSatOutHoldsInTheNextPass) {
  const TShifts cases[] = {
      {"an octave up", {{evKeyShift, 12, 500}}},
      {"an octave up, the pedal up", {{evKeyShift, 12, 500}, {evPedalUp, PedalKey, 700}}},
  };
  for (const auto& c : cases)
    for (const int32_t sustain : {1, -1})
      for (const bool waits : {false, true})
        for (const int32_t tempo : {100, 115, 58}) {
          SCOPED_TRACE(testing::Message() << c.Name << ", sustain mode " << sustain
                                          << (waits ? ", waiting" : ", muted") << ", tempo " << tempo);
          const auto build = [&]() -> TRhythmPart* {
            ResetSong();
            Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
            const int32_t id = waits ? 10 : 1;
            TRhythmPart* part = AddHeldLoop(id, waits ? pkQueued : pkSong);
            Watched = &AddTrack(id, tkWave);
            Watched->SustainMode = sustain;
            for (const TShift& e : c.Events) Watched->AddEvent(e.Type, 5, e.Param, -1, e.Time, -1);
            // Both end within the drums' hold, at tempo 58 too.
            AddNumberedClip(*Watched, 100, 20, 1);
            AddNumberedClip(*Watched, 720, 20, 2);
            Watched->SortEvents();
            Track.Mute = false;
            Other = &AddTrack(0);
            return waits ? part : nullptr;
          };
          // Out from block 40 into the second pass, whose first clip comes due after it.
          const std::vector<std::pair<int32_t, int32_t>> chords = {{0, ChordCEG}, {40, NoChord}, {155, ChordCEG}};
          const TRun out = waits ? TRun{bkNone, 0, 0, -1, 100, -1, false, chords} : TRun{bkMute, 40, 115};
          const TRun through = waits ? TRun{bkNone, 0, 0, -1, 100, -1, false, {{0, ChordCEG}}} : TRun{};
          ExpectOutAsThrough(build, tempo, out, through, 250, 40, 155);
        }
}

// Every clip that a track sounds goes on through a pause or a mute, as many as its
// player sounds at once.
TEST_F(GoingOn, EveryClipATrackSoundsGoesOnThroughAPauseOrAMute) {
  for (const int32_t clips : {17, 20, MaxVoices})
    for (const int32_t tempo : {100, 115, 58}) {
      SCOPED_TRACE(testing::Message() << clips << " clips, tempo " << tempo);
      const auto build = [&]() -> TRhythmPart* {
        ResetSong();
        Track.Kind = tkWave;
        Track.Mute = false;
        // 10 ms apart, each 3 s long, together clear of full scale.
        for (int32_t i = 0; i < clips; ++i) AddNumberedClip(Track, i * 10, 300, i + 1, 1 + 400 / clips);
        Other = &AddTrack(0);
        return nullptr;
      };
      const THeard reference = Run(build, tempo, {}, 400);
      ExpectSame(Run(build, tempo, {bkPause, 100, 20}, 400), reference);
      // Muted while the last of them come due.
      const THeard muted = Run(build, tempo, {bkMute, 100, 30}, 400);
      ExpectSame(muted, SatOut(reference, 100, 130, muted));
    }
}

// A looping song part whose tracks sit out keeps its passes: muted or soloed out, alone,
// holding the pass beside a shorter track that plays on, or cut off by its range before
// its clip ends, it goes on as if heard through.
TEST_F(GoingOn, ALoopingSongPartWhoseTracksSitOutKeepsItsPasses) {
  enum TLoopHeld { lhAlone, lhBeside, lhRange };
  for (const TLoopHeld held : {lhAlone, lhBeside, lhRange})
    for (const TBreak how : {bkMute, bkSolo})
      for (const int32_t tempo : {100, 115, 58}) {
        SCOPED_TRACE(testing::Message() << (held == lhAlone ? "alone" : held == lhBeside ? "beside a shorter track" : "ranged")
                                        << (how == bkMute ? ", muted" : ", soloed out") << ", tempo " << tempo);
        const auto build = [&]() -> TRhythmPart* {
          BuildLoop(lpSong);
          Watched = Tracks.GetTrack(1);
          // A silent clip of two blocks: the pass is held by the watched track's.
          if (held == lhBeside) AddNumberedClip(AddTrack(1, tkWave), 0, 2, 9, 0);
          if (held == lhRange) {
            TRhythmPart& part = *Tracks.FindPart(1);
            part.UseRange = 1;
            part.EndTime = 30;
          }
          Other = &AddTrack(0);
          return nullptr;
        };
        // Out from block 22 to 38, over the ends of two passes.
        ExpectOutAsThrough(build, tempo, {how, 22, 16}, {}, 100, 22, 38);
      }
}

// The key shift and pedal that the song's events left hold no more once the transport
// or a seek goes back before them: the clip and the note before them sound as in the
// fresh song played from there, on Play or Record after the song's end, after a stop or
// while playing, and after a seek back, playing or paused.
TEST_F(GoingOn, TheSongSoundsAgainAsItDidFresh) {
  constexpr int32_t NoteId = 30;
  const auto build = [&] {
    ResetSong();
    LoopTheSine();
    Track.Kind = tkWave;
    Track.RecordArmed = false;
    Track.SustainMode = -1;
    AddNumberedClip(Track, 0, 100, 1);
    // Held by the pedal from its note-off until the pedal goes up.
    Track.AddEvent(evNoteOn, NoteId, 60, 100, 0, 200);
    Track.AddEvent(evNoteOff, NoteId, 60, -1, 200, 0);
    Track.AddEvent(evKeyShift, 5, 12, -1, 500, -1);
    Track.AddEvent(evPedalUp, 6, PedalKey, -1, 600, -1);
    AddNumberedClip(Track, 800, 20, 2);
    Track.SortEvents();
    Other = &AddTrack(0);
    Watched = &Track;
  };
  struct {
    const char* Name;
    int32_t Blocks;  // played from the start first
    std::function<void()> Then;
    int32_t From;  // where the fresh song plays from; -1: where the first blocks left it
    bool Records;
  } const cases[] = {
      {"Play after the song's end", 200, [&] { Music.Play(); }, 0, false},
      {"Record after the song's end", 200, [&] { Music.Record(); }, -1, true},
      {"Play after a stop", 80, [&] { Music.Stop(), Music.Play(); }, 0, false},
      {"Record after a stop", 80, [&] { Music.Stop(), Music.Record(); }, 0, true},
      {"Play while playing", 80, [&] { Music.Play(); }, -1, false},
      {"Record while playing", 80, [&] { Music.Record(); }, -1, true},
      {"a seek back to the start while playing", 80, [&] { Tracks.Seek(0); }, 0, false},
      {"a seek back into the note while playing", 80, [&] { Tracks.Seek(100); }, 100, false},
      {"a seek back into the note while paused", 80, [&] { Music.Pause(), Tracks.Seek(100), Music.Pause(); }, 100,
       false},
  };
  for (const auto& c : cases)
    for (const int32_t tempo : {100, 115, 58}) {
      SCOPED_TRACE(testing::Message() << c.Name << ", tempo " << tempo);
      build();
      Music.Tempo = tempo;
      Music.Play();
      const THeard first = Listen(c.Blocks);
      ASSERT_EQ(first.End, c.Blocks == 200 ? 1000 : -1);
      const int32_t from = c.From >= 0 ? c.From : Tracks.Position;
      c.Then();
      const THeard run = Listen(150);
      build();
      Tracks.Seek(from);
      if (c.Records)
        Music.Record();
      else
        Music.Play();
      const THeard fresh = Listen(150);
      ExpectSame(run, fresh);
      EXPECT_EQ(run.Voices, fresh.Voices);
    }
}

// A seek into a later pass of a looping song part plays it as heard through: the pass
// begins with the key shift and pedal that the pass before left, whatever they were when
// the seek came (of a ranged part, the events before its range's end), and the events of
// the pass change them as they did.
TEST_F(GoingOn, ASeekIntoALaterPassOfALoopGoesOnFromWhatThePassBeforeLeft) {
  // The voices by song position and id, without the frames they reached: a clip that a
  // seek enters sounds from the frame of the position, which may be a block ahead, and
  // leaves a block sooner.
  using TVoices = std::map<std::pair<int32_t, int32_t>, TVoiceState>;
  const auto byPosition = [](const THeard& heard, size_t from) {
    TVoices voices;
    for (size_t b = from; b < heard.Blocks.size(); ++b)
      for (TVoiceState voice : heard.Voices[b]) {
        std::get<3>(voice) = 0;
        voices[{heard.Positions[b], std::get<0>(voice)}] = voice;
      }
    return voices;
  };
  for (const bool ranged : {false, true}) {
    SCOPED_TRACE(ranged ? "ranged" : "whole");
    const auto build = [&]() -> TRhythmPart* {
      ResetSong();
      Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
      AddPart(1, pkSong, 1);
      Watched = &AddTrack(1, tkWave);
      TTrack& loop = *Watched;
      loop.SustainMode = -1;
      // Heard through, the first clip of every pass after the first sounds a fifth up with
      // the pedal up, the second an octave up with the pedal down.
      AddNumberedClip(loop, 0, 10, 1);
      loop.AddEvent(evKeyShift, 5, 12, -1, 20, -1);
      loop.AddEvent(evPedalDown, 6, PedalKey, -1, 20, -1);
      AddNumberedClip(loop, 50, 10, 2);
      loop.AddEvent(evKeyShift, 5, 7, -1, 190, -1);
      loop.AddEvent(evPedalUp, 6, PedalKey, -1, 190, -1);
      AddNumberedClip(loop, 200, 10, 3);
      if (ranged) {
        TRhythmPart& part = *Tracks.FindPart(1);
        part.UseRange = 1;
        part.EndTime = 250;
        // Never heard.
        loop.AddEvent(evKeyShift, 5, 3, -1, 400, -1);
        loop.AddEvent(evPedalDown, 6, PedalKey, -1, 400, -1);
      }
      loop.SortEvents();
      Other = &AddTrack(0);
      return nullptr;
    };
    const THeard through = Run(build, 100, {}, 200);
    // The passes begin where the first clip's voice starts.
    std::vector<int32_t> begins;
    bool sounded = false;
    for (size_t b = 0; b < through.Blocks.size(); ++b) {
      const std::vector<TVoiceState>& voices = through.Voices[b];
      const bool sounds =
          std::any_of(voices.begin(), voices.end(), [](const TVoiceState& v) { return std::get<0>(v) == 1; });
      if (sounds && !sounded) begins.push_back(through.Positions[b]);
      sounded = sounds;
    }
    ASSERT_GE(begins.size(), 4u);
    const TVoices heard = byPosition(through, 0);
    ASSERT_TRUE(heard.contains({begins[1], 1}));
    EXPECT_EQ(std::get<1>(heard.at({begins[1], 1})), 7);
    EXPECT_EQ(std::get<4>(heard.at({begins[1], 1})), 0);
    // From the third pass, where the key shift is 12 and the pedal down, into the second.
    const int32_t at = (begins[2] + 100) / 10;
    const int32_t to = begins[1] + 10;
    for (const bool paused : {false, true}) {
      SCOPED_TRACE(paused ? "paused" : "playing");
      TRun sought = paused ? TRun{bkPause, at, 5} : TRun{bkSeek, at};
      sought.SeekTo = to;
      const THeard run = Run(build, 100, sought, 200);
      ASSERT_EQ(run.Positions[static_cast<size_t>(at)], to + 10);
      const TVoices after = byPosition(run, static_cast<size_t>(at));
      // The first clip, entered by the seek, among them.
      EXPECT_TRUE(after.contains({to + 10, 1}));
      for (const auto& [where, voice] : after) {
        ASSERT_TRUE(heard.contains(where)) << where.first << ", clip " << where.second;
        EXPECT_EQ(voice, heard.at(where)) << where.first;
      }
    }
  }
}


// A looping song part played again from the song's start sounds as the fresh song does:
// its first pass ends as its events end it, whatever length the passes of the play before
// took at another tempo or with its track muted.
TEST_F(GoingOn, ALoopPlayedAgainFromTheStartSoundsAsTheFreshSong) {
  const auto build = [&] {
    BuildLoop(lpSong);
    Watched = Tracks.GetTrack(1);
    Other = &AddTrack(0);
  };
  for (const bool muted : {false, true})
    for (const auto& [before, tempo] : {std::pair{115, 100}, std::pair{100, 115}, std::pair{58, 115}})
      for (const bool stops : {true, false}) {
        SCOPED_TRACE(testing::Message() << "tempo " << before << (muted ? ", muted," : ",") << " then " << tempo
                                        << (stops ? " after a stop" : " by a seek to the start"));
        build();
        Music.Tempo = before;
        Watched->Mute = muted;
        Music.Play();
        ASSERT_EQ(Listen(40).End, -1);
        Watched->Mute = false;
        Music.Tempo = tempo;
        if (stops) {
          Music.Stop();
          Music.Play();
        } else {
          Tracks.Seek(0);
        }
        const THeard run = Listen(60);
        build();
        Music.Tempo = tempo;
        Music.Play();
        const THeard fresh = Listen(60);
        ExpectSame(run, fresh);
        EXPECT_EQ(run.Voices, fresh.Voices);
      }
}


// A looping song part placed by a seek, Play or Record plays its passes as the song as it
// stands and the tempo in force place them, whatever was played before: as the fresh
// song played from the same place.
TEST_F(GoingOn, ALoopPlacedBySeekOrPlaySoundsAsTheFreshSong) {
  enum THow { hwSoughtThenPlay, hwSoughtPlaying, hwSoughtThenRecord };
  struct {
    const char* Name;
    int32_t Blocks;  // of the loop's clip
    int32_t TempoBefore;
    int32_t Played;      // blocks played before
    bool Muted;          // the loop's track, while they play
    int32_t EditBlocks;  // the clip replaced by one of these blocks after them; 0: none
    int32_t Tempo;
    int32_t SeekTo;
    THow How;
  } const cases[] = {
      {"tempo 200 before, sought to 200", 50, 200, 250, false, 0, 100, 200, hwSoughtThenPlay},
      {"tempo 200 before, sought to 200 while playing", 50, 200, 250, false, 0, 100, 200, hwSoughtPlaying},
      {"tempo 200 before, sought to 10", 50, 200, 250, false, 0, 100, 10, hwSoughtThenPlay},
      {"the clip made shorter", 50, 100, 250, false, 30, 100, 200, hwSoughtThenPlay},
      {"the clip made longer, sought into a later pass", 30, 100, 250, false, 50, 100, 1400, hwSoughtPlaying},
      {"a short clip at tempo 200 before, sought to 1000", 5, 200, 250, false, 0, 100, 1000, hwSoughtThenPlay},
      {"muted before, sought into a later pass", 5, 100, 100, true, 0, 115, 733, hwSoughtPlaying},
      {"tempo 115 before, sought into the first pass", 50, 115, 120, false, 0, 100, 300, hwSoughtThenRecord},
      {"tempo 100 before, sought into a later pass at 115", 5, 100, 120, false, 0, 115, 501, hwSoughtThenRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrack* loop = nullptr;
    const auto build = [&](int32_t blocks) {
      ResetSong();
      Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
      AddPart(1, pkSong, 1);
      loop = &AddTrack(1, tkWave);
      AddNumberedClip(*loop, 0, blocks);
      Other = &AddTrack(0);
      Watched = loop;
    };
    const auto start = [&] {
      if (c.How == hwSoughtThenRecord)
        Music.Record();
      else
        Music.Play();
    };
    build(c.Blocks);
    Music.Tempo = c.TempoBefore;
    loop->Mute = c.Muted;
    Music.Play();
    ASSERT_EQ(Listen(c.Played).End, -1);
    loop->Mute = false;
    Music.Tempo = c.Tempo;
    if (c.How != hwSoughtPlaying) Music.Stop();
    if (c.EditBlocks > 0) {
      loop->DeleteEvent(0);
      AddNumberedClip(*loop, 0, c.EditBlocks);
    }
    Tracks.Seek(c.SeekTo);
    if (c.How != hwSoughtPlaying) start();
    const THeard run = Listen(200);
    build(c.EditBlocks > 0 ? c.EditBlocks : c.Blocks);
    Music.Tempo = c.Tempo;
    Tracks.Seek(c.SeekTo);
    start();
    const THeard fresh = Listen(200);
    ExpectSame(run, fresh);
    EXPECT_EQ(run.Voices, fresh.Voices);
    EXPECT_EQ(run.Positions, fresh.Positions);
  }
}

// A track of notes that sits out across its loop's pass end, muted, soloed out or
// waiting for a chord, starts the next pass with the key shift and pedal that the pass
// before left, as heard through, on either side of the pass end.
TEST_F(GoingOn, ANoteTrackThatSitsOutAcrossAPassEndTakesWhatThePassLeft) {
  const TShifts cases[] = {
      {"a fifth up before the end", {{evKeyShift, 7, 505}}},
      {"the pedal up before the end", {{evPedalUp, PedalKey, 505}}},
      {"a fifth up before the end, a third after it", {{evKeyShift, 7, 505}, {evKeyShift, 4, 20}}},
      {"the pedal up before the end, down after it", {{evPedalUp, PedalKey, 505}, {evPedalDown, PedalKey, 20}}},
  };
  enum THow { hwMuted, hwSoloedOut, hwWaiting };
  for (const auto& c : cases)
    for (const THow how : {hwMuted, hwSoloedOut, hwWaiting})
      for (const int32_t tempo : {100, 115}) {
        SCOPED_TRACE(testing::Message() << c.Name
                                        << (how == hwMuted ? ", muted" : how == hwSoloedOut ? ", soloed out" : ", waiting")
                                        << ", tempo " << tempo);
        const auto build = [&]() -> TRhythmPart* {
          ResetSong();
          Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
          LoopTheSine();
          // A ranged loop 0 .. 1000 ms: a song part, or the accompaniment's, which waits.
          const bool queued = how == hwWaiting;
          TRhythmPart& part = AddPart(10, queued ? pkQueued : pkSong, 1);
          part.UseRange = 1;
          part.EndTime = 1000;
          Watched = &AddTrack(10);
          TTrack& notes = *Watched;
          // Damped, or following the pedal where it moves: the notes die out before the end.
          notes.SustainMode = c.Events[0].Type == evKeyShift ? 0 : -1;
          notes.AddEvent(evNoteOn, 30, 60, 100, 105, 100);
          notes.AddEvent(evNoteOff, 30, 60, -1, 205, 0);
          for (const TShift& e : c.Events) notes.AddEvent(e.Type, 5, e.Param, -1, e.Time, -1);
          notes.AddEvent(evNoteOn, 31, 60, 100, 605, 100);
          notes.AddEvent(evNoteOff, 31, 60, -1, 705, 0);
          notes.SortEvents();
          // The drums hold the pass while the notes wait.
          if (queued) AddTrack(10, tkMusic, Drums);
          Track.Mute = false;
          Other = &AddTrack(0);
          return queued ? &part : nullptr;
        };
        // Out from block 20 into the second pass, before its first note.
        const int32_t back = tempo == 100 ? 104 : 92;
        const std::vector<std::pair<int32_t, int32_t>> chords = {{0, ChordCEG}, {20, NoChord}, {back, ChordCEG}};
        const TRun out = how == hwWaiting ? TRun{bkNone, 0, 0, -1, 100, -1, false, chords}
                                          : TRun{how == hwMuted ? bkMute : bkSolo, 20, back - 20};
        const TRun through = how == hwWaiting ? TRun{bkNone, 0, 0, -1, 100, -1, false, {{0, ChordCEG}}} : TRun{};
        if (how != hwWaiting) {
          ExpectOutAsThrough(build, tempo, out, through, 250, 20, back);
          continue;
        }
        // Waiting, the track sounds on what it sounded.
        const THeard run = From(Run(build, tempo, out, 250), back);
        const THeard reference = From(Run(build, tempo, through, 250), back);
        ExpectSame(run, reference);
        EXPECT_EQ(run.Voices, reference.Voices);
      }
}

// A ranged looping song part plays its first pass from pass time 0 and the passes after
// it from its range's start, from Play and from a seek alike: a seek to a place, playing
// or stopped, hears what the song played from its start hears there.
TEST_F(GoingOn, ARangedSongLoopSoughtPlaysAsFromItsStart) {
  const auto build = [&]() -> TRhythmPart* {
    ResetSong();
    Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
    TRhythmPart& part = AddPart(1, pkSong, 1);
    part.UseRange = 1;
    part.StartTime = 200;
    part.EndTime = 600;
    Watched = &AddTrack(1, tkWave);
    AddNumberedClip(*Watched, 50, 10, 1);   // in the first pass alone
    AddNumberedClip(*Watched, 250, 10, 2);  // in every pass
    Other = &AddTrack(0);
    return nullptr;
  };
  const THeard through = Run(build, 100, {}, 400);
  // Places where no clip is entered part way, so that the blocks fall as heard through.
  for (const int32_t to : {0, 200, 400, 800, 1200, 1790})
    for (const bool playing : {false, true}) {
      SCOPED_TRACE(testing::Message() << "sought to " << to << (playing ? " while playing" : ", then Play"));
      build();
      if (playing) {
        Music.Play();
        Listen(150);
        Tracks.Seek(to);
      } else {
        Tracks.Seek(to);
        Music.Play();
      }
      const THeard run = Listen(400 - to / 10);
      const THeard reference = From(through, to / 10);
      ExpectSame(run, reference);
      EXPECT_EQ(run.Positions, reference.Positions);
      EXPECT_EQ(run.Voices, reference.Voices);
    }
}

// Random songs with a looping song part, ranged or not, of clips, notes, key shifts and
// pedal events, played after history (a tempo change, a clip made shorter, the loop's
// track muted or another soloed meanwhile), then sought while stopped, playing or
// paused, and played or recorded: each sounds as the fresh song played from the same
// place.
TEST_F(GoingOn, RandomSongsPlayedAgainSoundAsTheFreshSong) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    const uint32_t song = random();
    const int32_t tempo = std::array{100, 115, 80, 150}[static_cast<size_t>(pick(0, 3))];
    const int32_t tempoAfter = pick(0, 1) ? tempo : std::array{100, 115, 200, 70}[static_cast<size_t>(pick(0, 3))];
    const bool shortens = pick(0, 3) == 0;
    const int32_t how = pick(0, 3);  // sought then Play, while playing, then Record, while paused
    const int32_t played = pick(1, 250);
    const bool muted = pick(0, 2) == 0;
    const bool solo = pick(0, 3) == 0;
    const int32_t to = pick(0, 2) == 0 ? pick(0, 400) : pick(0, 3000);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    TTrack* loop = nullptr;
    const auto build = [&] {
      std::mt19937 r(song);
      const auto at = [&r](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(r); };
      ResetSong();
      LoopTheSine();
      Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
      TRhythmPart& part = AddPart(1, pkSong, 1);
      if (at(0, 2) == 0) {
        part.UseRange = 1;
        part.StartTime = at(0, 3) * 50;
        part.EndTime = part.StartTime + at(1, 40) * 13;
      }
      loop = nullptr;
      for (int32_t t = at(1, 3); t > 0; --t) {
        const bool clips = at(0, 3) != 0;
        TTrack& track = AddTrack(1, clips ? tkWave : tkMusic);
        if (!loop) loop = &track;
        track.SustainMode = at(-1, 1);
        for (int32_t i = at(1, 4); i > 0; --i) {
          const int32_t time = at(0, 60) * 7;
          const int32_t kind = at(0, 5);
          const int32_t id = 100 + t * 10 + i;
          if (kind == 0) {
            track.AddEvent(evKeyShift, 5, at(-5, 12), -1, time, -1);
          } else if (kind == 1) {
            track.AddEvent(at(0, 1) ? evPedalUp : evPedalDown, 6, PedalKey, -1, time, -1);
          } else if (clips) {
            AddNumberedClip(track, time, at(1, 25), id, 64);
          } else {
            const int32_t length = at(20, 300);
            track.AddEvent(evNoteOn, id, at(48, 72), 60, time, length);
            track.AddEvent(evNoteOff, id, 60, -1, time + length, 0);
          }
        }
        track.SortEvents();
      }
      Other = &AddTrack(0);
      Watched = loop;
    };
    const auto start = [&] {
      if (how == 2)
        Music.Record();
      else
        Music.Play();
    };
    // The loop's first clip made shorter, in the song as it stands.
    const auto shorten = [&] {
      for (int32_t i = 0; i < loop->EventCount(); ++i) {
        const PMusicEvent e = loop->GetEvent(i);
        if (e->EventType != evWave) continue;
        const int32_t time = e->Time;
        const int32_t id = e->Id;
        const int32_t blocks = e->Length / 10;
        loop->DeleteEvent(i);
        AddNumberedClip(*loop, time, (blocks + 1) / 2, id, 64);
        loop->SortEvents();
        return;
      }
    };
    build();
    Music.Tempo = tempo;
    loop->Mute = muted;
    Other->Solo = solo;
    Music.Play();
    Listen(played / 2);
    loop->Mute = false;
    Other->Solo = false;
    Listen(played - played / 2);
    Music.Tempo = tempoAfter;
    if (how == 0 || how == 2) Music.Stop();
    if (shortens) shorten();
    if (how == 3) {
      Music.Pause();
      Tracks.Seek(to);
      Music.Pause();
    } else {
      Tracks.Seek(to);
      if (how != 1) start();
    }
    const int32_t from = Tracks.Position;
    const THeard run = Listen(200);
    build();
    if (shortens) shorten();
    Music.Tempo = tempoAfter;
    Tracks.Seek(from);
    start();
    const THeard fresh = Listen(200);
    ExpectSame(run, fresh);
    EXPECT_EQ(run.Voices, fresh.Voices);
  }
}

}  // namespace
