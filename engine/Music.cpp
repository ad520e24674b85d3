#include "engine/Music.h"

TMusic::TMusic() : TMusicObject(this, -1) {
  Instruments = std::make_unique<TInstruments>(this);
  Systems = std::make_unique<TSystems>(this);
}

TMusic::~TMusic() {
  Systems.reset();
  Instruments.reset();
}

void TMusic::Clear() { Modified = false; }
