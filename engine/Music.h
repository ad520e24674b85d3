// The music: the document with its collections, and the running engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Collections.h"
#include "engine/MusicObject.h"
#include "engine/Player.h"
#include "engine/Tracks.h"

// Transport states.
using TMusicState = int32_t;
inline constexpr TMusicState msStopped = 0;
inline constexpr TMusicState msPausedPlay = 1;
inline constexpr TMusicState msPausedRecord = 2;
inline constexpr TMusicState msPlaying = 3;
inline constexpr TMusicState msRecording = 4;

// Called after a transport change with the sender (the music, or its tracks at the song
// end) and the new state; it may run on the audio thread.
using TMusicStateEvent = std::function<void(TMusicObject* Sender, TMusicState State)>;

class TMusic : public TMusicObject {
public:
  TMusic();
  ~TMusic() override;

  // Only Modified := false.
  void Clear() override;
  std::string KindName() const override { return "Music"; }

  // Removes every voice of every player that reads the clip, or a clip of the
  // instrument: called before such a clip is freed.
  void RemoveVoicesOf(const TWaveClip* clip);
  void RemoveVoicesOf(const TInstrument& instrument);

  // The master player: the metronome's voices; its settings give the master volume,
  // pan, transposition and tuning. It outlives the collections.
  TPlayer Player;
  std::unique_ptr<TInstruments> Instruments;
  std::unique_ptr<TSystems> Systems;
  std::unique_ptr<TTracks> Tracks;
  // The music changed since it was loaded or saved.
  bool Modified = false;
  TMusicState State = msStopped;
  TMusicStateEvent OnStateChange;

private:
  template <class F>
  void ForEachPlayer(F f);
};
