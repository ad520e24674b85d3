#include "engine/Music.h"

TMusic::TMusic() : TMusicObject(this, -1) {
  Instruments = std::make_unique<TInstruments>(this);
  Systems = std::make_unique<TSystems>(this);
  Tracks = std::make_unique<TTracks>(this);
  Player.Init(this);
  // Creating the first track marked the music; nothing has changed it yet.
  Modified = false;
}

// The collections go first, while the player they remove voices from still stands.
TMusic::~TMusic() {
  OnStateChange = nullptr;
  Tracks.reset();
  Systems.reset();
  Instruments.reset();
}

void TMusic::Clear() { Modified = false; }

template <class F>
void TMusic::ForEachPlayer(F f) {
  f(Player);
  if (!Tracks) return;
  for (int32_t i = 0; i < Tracks->Count(); ++i) f(Tracks->GetTrack(i)->Player);
}

void TMusic::RemoveVoicesOf(const TWaveClip* clip) {
  ForEachPlayer([clip](TPlayer& p) { p.RemoveVoicesOfClip(clip); });
}

void TMusic::RemoveVoicesOf(const TInstrument& instrument) {
  ForEachPlayer([&instrument](TPlayer& p) { p.RemoveVoicesOfInstrument(instrument); });
}
