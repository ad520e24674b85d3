// Numbered wave takes and clips, played and recorded block by block by a music driven
// with its devices closed.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/Instrument.h"
#include "tests/engine/SequencerFixtures.h"

// Frame f of block b of a numbered take: the block on the left, the frame on the right.
inline TStereoFrame NumberedFrame(int32_t b, int32_t f) {
  return PackFrame(static_cast<int16_t>((b + 1) * 50), static_cast<int16_t>((f + 1) * 100));
}

// A frame of a clip of level 128 as a track and master of unity volume play it.
inline TStereoFrame AsPlayed(TStereoFrame frame) {
  return PackFrame(static_cast<int16_t>(FrameLeft(frame) * 128 / FullScaleAmp),
                   static_cast<int16_t>(FrameRight(frame) * 128 / FullScaleAmp));
}

using TBlock = std::vector<TStereoFrame>;

inline bool Silent(const TBlock& block) {
  return std::all_of(block.begin(), block.end(), [](TStereoFrame f) { return f == 0; });
}

class Takes : public TSequencerTest {
protected:
  TTrack& Track = *Tracks.GetTrack(0);

  void SetUp() override {
    TSequencerTest::SetUp();
    AddPart(0, pkSong);
    Track.RecordArmed = true;
  }

  // A wave take from the song's start of numbered blocks on the track (emptied first),
  // one after each tick, at the music's tempo; the block recorded at each song position.
  std::map<int32_t, int32_t> RecordNumberedTake(int32_t blocks) {
    Music.Stop();
    Track.ClearEvents();
    Track.Kind = tkWave;
    std::map<int32_t, int32_t> at;
    TBlock block(static_cast<size_t>(FramesPerBlock));
    Music.Record();
    for (int32_t b = 0; b < blocks; ++b) {
      Pump();
      for (int32_t f = 0; f < FramesPerBlock; ++f) block[static_cast<size_t>(f)] = NumberedFrame(b, f);
      at[Tracks.Position] = b;
      Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
    }
    Music.Stop();
    return at;
  }

  // Block b of a numbered take as the track plays it.
  static TBlock PlayedBlock(int32_t b) {
    TBlock block;
    for (int32_t f = 0; f < FramesPerBlock; ++f) block.push_back(AsPlayed(NumberedFrame(b, f)));
    return block;
  }

  // The next block that the music mixes.
  TBlock Heard() {
    Pump();
    return TBlock(Block.begin(), Block.begin() + FramesPerBlock);
  }

  // Appends to track an evWave at time of blocks numbered blocks, as recorded at the
  // engine's rate, played at level value.
  static void AddNumberedClip(TTrack& track, int32_t time, int32_t blocks, int32_t id = 1, int32_t value = 128) {
    std::vector<TStereoFrame> frames;
    for (int32_t b = 0; b < blocks; ++b)
      for (int32_t f = 0; f < FramesPerBlock; ++f) frames.push_back(NumberedFrame(b, f));
    auto clip = std::make_unique<TWaveClip>();
    clip->Rate = static_cast<uint16_t>(SampleRate);
    clip->Frames = static_cast<int32_t>(frames.size());
    clip->Data = CopyClipData(frames.data(), clip->Frames);
    track.AddEvent(evWave, id, 0, value, time, blocks * 10, std::move(clip));
  }

  // Stopped, with track 0 alone, empty, in the song part, the only part.
  void ResetSong() {
    Music.Stop();
    while (Tracks.Count() > 1) Tracks.Delete(Tracks.Count() - 1);
    Tracks.PartCount = 0;
    AddPart(0, pkSong);
    Track.ClearEvents();
  }

  // The loops of the pass tests: a looping song part, a looping queued part, a queued
  // part and then its looping next, a ranged queued loop.
  enum TLoop { lpSong, lpQueued, lpChain, lpRanged };
  // Where the ranged loop's range begins; it lasts 50 ms.
  static constexpr int32_t RangeStart = 1000;

  // The song afresh, going on past the test (track 0 holds an event at 20 s), with the
  // loop of a numbered clip of five blocks at its start; in the ranged loop one of eight
  // blocks at clipAt. The part to queue once the song plays; null for the song part.
  TRhythmPart* BuildLoop(TLoop loop, int32_t clipAt = RangeStart) {
    ResetSong();
    Track.AddEvent(evKeyShift, 0, 0, 0, 20000, 0);
    TRhythmPart* queued = nullptr;
    switch (loop) {
      case lpSong:
        AddPart(1, pkSong, 1);
        AddNumberedClip(AddTrack(1, tkWave), 0, 5);
        break;
      case lpQueued:
        queued = &AddPart(10, pkQueued, 1);
        AddNumberedClip(AddTrack(10, tkWave, Drums), 0, 5);
        break;
      case lpChain:
        queued = &AddPart(10, pkQueued, 0, 11);
        AddNumberedClip(AddTrack(10, tkWave, Drums), 0, 5);
        AddPart(11, pkQueued, 1);
        AddNumberedClip(AddTrack(11, tkWave, Drums), 0, 5);
        break;
      case lpRanged:
        queued = &AddPart(10, pkQueued, 1);
        queued->UseRange = 1;
        queued->StartTime = RangeStart;
        queued->EndTime = RangeStart + 50;
        AddNumberedClip(AddTrack(10, tkWave, Drums), clipAt, 8);
        break;
    }
    return queued;
  }

  // The passes of a numbered clip of blocks blocks heard in the next ticks: for each the
  // clip block it begins with (-1 when it begins with none of them). Within a pass every
  // block heard follows the one before; a silent block ends it.
  std::vector<int32_t> PassStarts(int32_t ticks, int32_t blocks) {
    std::vector<int32_t> starts;
    int32_t next = -1;
    for (int32_t i = 0; i < ticks; ++i) {
      const TBlock heard = Heard();
      if (Silent(heard)) {
        next = -1;
      } else if (next >= 0 && next < blocks && heard == PlayedBlock(next)) {
        ++next;
      } else {
        int32_t b = 0;
        while (b < blocks && heard != PlayedBlock(b)) ++b;
        starts.push_back(b < blocks ? b : -1);
        next = b + 1;
      }
    }
    return starts;
  }

  // heard holds every block of a numbered take of blocks blocks, in order from the first
  // that is not silent, and silence after them; the index of that first block.
  static size_t ExpectWholeTake(const std::vector<TBlock>& heard, int32_t blocks) {
    const auto first = std::find_if(heard.begin(), heard.end(), [](const TBlock& b) { return !Silent(b); });
    EXPECT_GE(heard.end() - first, blocks);
    if (heard.end() - first < blocks) return heard.size();
    for (int32_t b = 0; b < blocks; ++b) {
      EXPECT_EQ(first[b], PlayedBlock(b)) << "block " << b;
      if (first[b] != PlayedBlock(b)) break;
    }
    for (auto rest = first + blocks; rest != heard.end(); ++rest) EXPECT_TRUE(Silent(*rest));
    return static_cast<size_t>(first - heard.begin());
  }

  // The sine of instrument 0 loops, so that a note lasts while its envelope does.
  void LoopTheSine() {
    TInstrumentKey& key = Music.Instruments->GetInstrument(0)->Keys[0];
    key.LoopMode = lmAlways;
    key.LoopEnd = SineWaveFrames;
  }

  // Blocks a note of the track sounds for from the next pump on, its key released after
  // held blocks; starts plays it live first.
  int32_t SoundingBlocks(int32_t held, const std::function<void()>& start, const std::function<void()>& release) {
    if (start) start();
    int32_t blocks = 0;
    for (int32_t i = 0; i < 1000; ++i) {
      if (i == held && release) release();
      Pump();
      if (Track.Player.VoiceCount == 0) break;
      ++blocks;
    }
    return blocks;
  }

  // One take from the song position of blocks input blocks of samples of level, each
  // after a tick.
  void RecordWaveTake(int32_t blocks, int16_t level = 1000) {
    std::vector<int16_t> block(static_cast<size_t>(FramesPerBlock) * 2, level);
    Music.Record();
    for (int32_t b = 0; b < blocks; ++b) {
      Pump();
      Tracks.RecordInput(evWave, block.data(), FramesPerBlock, 128);
    }
    Music.Stop();
  }

  // The bass notes started at each tick, by song position, while the music plays or records.
  std::vector<std::pair<int32_t, int32_t>> NoteStarts(const TTrack& track, int32_t ticks) {
    std::vector<std::pair<int32_t, int32_t>> starts;
    std::set<int32_t> before;
    for (int32_t v = 0; v < track.Player.VoiceCount; ++v) before.insert(track.Player.Voices[static_cast<size_t>(v)].Id);
    for (int32_t i = 0; i < ticks && Music.State() != msStopped; ++i) {
      Pump();
      std::set<int32_t> now;
      for (int32_t v = 0; v < track.Player.VoiceCount; ++v) {
        const TVoice& voice = track.Player.Voices[static_cast<size_t>(v)];
        now.insert(voice.Id);
        if (!before.contains(voice.Id)) starts.emplace_back(Tracks.Position, voice.Note);
      }
      before = std::move(now);
    }
    return starts;
  }
};

