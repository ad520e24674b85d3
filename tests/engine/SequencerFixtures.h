// A music built in code and driven with its devices closed: each pump step advances the
// device clock by one block and mixes it, as the output callback does.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"

using TStateEvents = std::vector<std::pair<TMusicObject*, TMusicState>>;

class TSequencerTest : public testing::Test {
protected:
  TAudioSettingsScope Settings;  // 10000 Hz: 100 frames a block
  TMusic Music;
  TTracks& Tracks = *Music.Tracks;
  TStateEvents Events;
  std::array<TStereoFrame, MaxFramesPerBlock> Block{};

  // Instrument 1 has a fixed pitch (drums): it sounds before the first chord.
  static constexpr int32_t Drums = 1;

  void SetUp() override {
    Music.Instruments->Add(0);
    Music.Instruments->GetInstrument(Drums)->FixedPitch = 1;
    Music.OnStateChange = [this](TMusicObject* sender, TMusicState state) { Events.emplace_back(sender, state); };
  }

  void Pump(int32_t blocks = 1) {
    for (int32_t i = 0; i < blocks; ++i) Music.MixNextBlock(Block.data(), FramesPerBlock);
  }

  // Brings the music into state through the transport from a stop: Play or Record, and
  // a pause of either for the paused states.
  void Enter(TMusicState state) {
    Music.Stop();
    if (state == msPlaying || state == msPausedPlay) Music.Play();
    if (state == msRecording || state == msPausedRecord) Music.Record();
    if (state == msPausedPlay || state == msPausedRecord) Music.Pause();
  }

  // Appends a track of the group and kind.
  TTrack& AddTrack(int32_t group, TTrackKind kind = tkMusic, int32_t instrument = 0) {
    TTrack& track = *Tracks.GetTrack(Tracks.Add(group));
    track.Kind = kind;
    track.InstrumentIndex = instrument;
    return track;
  }

  // Appends a part record.
  TRhythmPart& AddPart(int32_t id, uint8_t kind, uint8_t loop = 0, int32_t nextId = 0) {
    Tracks.SetPart(id, -1, "p");
    TRhythmPart& part = *Tracks.FindPart(id);
    part.Kind = kind;
    part.Loop = loop;
    part.NextId = nextId;
    return part;
  }

  // A queued part playing the range 0 .. passMs of one drum track: each pass lasts
  // passMs / 10 ticks.
  TRhythmPart& AddRangedPart(int32_t id, uint8_t loop, int32_t nextId, int32_t passMs = 50) {
    TRhythmPart& part = AddPart(id, pkQueued, loop, nextId);
    part.UseRange = 1;
    part.StartTime = 0;
    part.EndTime = passMs;
    AddTrack(id, tkMusic, Drums).AddEvent(evNoteOn, id, 36, 100, 0, 20);
    return part;
  }

  int32_t CurrentId(int32_t queue = 0) const {
    const TRhythmPart* p = Tracks.Queues[static_cast<size_t>(queue)].Current;
    return p ? p->Id : -1;
  }

  std::vector<int32_t> Waiting(int32_t queue = 0) const {
    std::vector<int32_t> ids;
    const TPartQueue& q = Tracks.Queues[static_cast<size_t>(queue)];
    for (int32_t i = 0; i < q.Count; ++i) {
      const TRhythmPart* p = q.Items[static_cast<size_t>(i)];
      ids.push_back(p ? p->Id : -1);
    }
    return ids;
  }

  // The current part of queue 0 after each of ticks pump steps (-1: none).
  std::vector<int32_t> Currents(int32_t ticks) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < ticks; ++i) {
      Pump();
      ids.push_back(CurrentId());
    }
    return ids;
  }

  std::vector<int32_t> VoiceIds(const TPlayer& player) const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < player.VoiceCount; ++i) ids.push_back(player.Voices[static_cast<size_t>(i)].Id);
    return ids;
  }

  std::vector<int32_t> VoiceNotes(const TPlayer& player) const {
    std::vector<int32_t> notes;
    for (int32_t i = 0; i < player.VoiceCount; ++i) notes.push_back(player.Voices[static_cast<size_t>(i)].Note);
    return notes;
  }
};
