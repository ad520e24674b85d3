// The music: the document with its collections, and the running engine.
#pragma once

#include <memory>
#include <string>

#include "engine/Collections.h"
#include "engine/MusicObject.h"
#include "engine/Player.h"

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
  // The music changed since it was loaded or saved.
  bool Modified = false;

private:
  template <class F>
  void ForEachPlayer(F f);
};
