// The music: the document with its collections, and the running engine.
#pragma once

#include <memory>
#include <string>

#include "engine/Collections.h"
#include "engine/MusicObject.h"

class TMusic : public TMusicObject {
public:
  TMusic();
  ~TMusic() override;

  // Only Modified := false.
  void Clear() override;
  std::string KindName() const override { return "Music"; }

  std::unique_ptr<TInstruments> Instruments;
  std::unique_ptr<TSystems> Systems;
  // The music changed since it was loaded or saved.
  bool Modified = false;
};
