#include "engine/Music.h"

TMusic::TMusic() : TMusicObject(this, -1) {
  Instruments = std::make_unique<TInstruments>(this);
  Systems = std::make_unique<TSystems>(this);
  Player.Init(this);
}

// The collections go first, while the player they remove voices from still stands.
TMusic::~TMusic() {
  Systems.reset();
  Instruments.reset();
}

void TMusic::Clear() { Modified = false; }

template <class F>
void TMusic::ForEachPlayer(F f) {
  f(Player);
}

void TMusic::RemoveVoicesOf(const TWaveClip* clip) {
  ForEachPlayer([clip](TPlayer& p) { p.RemoveVoicesOfClip(clip); });
}

void TMusic::RemoveVoicesOf(const TInstrument& instrument) {
  ForEachPlayer([&instrument](TPlayer& p) { p.RemoveVoicesOfInstrument(instrument); });
}
