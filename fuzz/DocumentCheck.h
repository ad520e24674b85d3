// The promises of the document readers, checked on one input, and documents with
// content in every field, built in code (the held objects and the seeds).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Collections.h"
#include "engine/Music.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/TestSupport.h"

// Whether a whole file's header names the kind, as the loader decides it.
inline bool HeaderNamesKind(const TBytes& input, const std::string& kindName) {
  return input.size() >= FileHeaderSize &&
         FileHeaderText(input.data(), FileHeaderSize) == std::string(FileSignature) + kindName;
}

// The saved bytes of a loaded object, loaded into target: they load, to the same bytes.
inline std::string CheckReload(const TBytes& saved, TMusicObject& target) {
  TErrorBoxCapture boxes;
  TLoadOutcome outcome = TLoadOutcome::loMissing;
  try {
    target.LoadFromBytes(saved, &outcome);
  } catch (const EReadError&) {
    return "the saved bytes of a loaded object are refused as damaged";
  }
  if (outcome != TLoadOutcome::loLoaded) return "the saved bytes of a loaded object are refused";
  if (target.SaveToBytes() != saved) return "the saved bytes of a loaded object load back to other bytes";
  return {};
}

// Loads input into held, an object with content whose saved bytes are before. A load
// that is refused (the header of another kind, or a damaged body) leaves held's saved
// bytes as they were, and a refused header shows the wrong-format message once. A load
// that succeeds (loaded is set) saves bytes that load again, into fresh (a new object)
// and (but for a track) into held, to the same bytes; afterLoad then runs on held.
// Returns "" when every promise held.
template <class T>
std::string CheckHeldLoad(const TBytes& input, T& held, const TBytes& before, T& fresh, bool& loaded,
                          const std::type_identity_t<std::function<std::string(T&)>>& afterLoad = {}) {
  loaded = false;
  TLoadOutcome outcome = TLoadOutcome::loMissing;
  bool damaged = false;
  {
    TErrorBoxCapture boxes;
    try {
      held.LoadFromBytes(input, &outcome);
    } catch (const EReadError&) {
      damaged = true;
    }
    const bool named = HeaderNamesKind(input, held.KindName());
    if (named == (!damaged && outcome == TLoadOutcome::loRefused)) return "the header check decided wrongly";
    if (!damaged && outcome == TLoadOutcome::loRefused && boxes.Texts != std::vector<std::string>{held.WrongFormatText()})
      return "a refused header did not show the wrong-format message once";
  }
  if (damaged || outcome != TLoadOutcome::loLoaded) {
    if (held.SaveToBytes() != before) return "a refused load changed the object";
    return {};
  }
  loaded = true;

  const TBytes saved = held.SaveToBytes();
  // A track's load appends the events read to those it holds: only a new track loads
  // back to the same bytes.
  std::vector<T*> targets{&fresh};
  if constexpr (!std::is_same_v<T, TTrack>) targets.push_back(&held);
  for (T* target : targets) {
    std::string broken = CheckReload(saved, *target);
    if (!broken.empty()) return broken;
  }
  return afterLoad ? afterLoad(held) : std::string();
}

// CheckHeldLoad of an object whose bytes are read first.
template <class T>
std::string CheckDocumentLoad(const TBytes& input, T& held, T& fresh,
                              const std::type_identity_t<std::function<std::string(T&)>>& afterLoad = {}) {
  bool loaded = false;
  return CheckHeldLoad(input, held, held.SaveToBytes(), fresh, loaded, afterLoad);
}

// AddFromFile of input (written to a file named fileName) into a collection that holds
// items: the items held keep their bytes, and one item more stays in every case.
inline std::string CheckAddFromFile(const TBytes& input, TMusicCollection& collection, const std::string& fileName) {
  static const TTempDir folder;
  folder.Write(fileName, input);
  std::vector<TBytes> before;
  for (int32_t i = 0; i < collection.Count(); ++i) before.push_back(collection.GetItem(i)->SaveToBytes());
  {
    TErrorBoxCapture boxes;
    try {
      collection.AddFromFile(folder.File(fileName));
    } catch (const EReadError&) {
    }
  }
  if (collection.Count() != static_cast<int32_t>(before.size()) + 1) return "AddFromFile did not keep one item more";
  for (size_t i = 0; i < before.size(); ++i)
    if (collection.GetItem(static_cast<int32_t>(i))->SaveToBytes() != before[i])
      return "AddFromFile changed an item held before";
  return {};
}

// The file of a collection's item loaded into a filled item on its own, and saved back
// and loaded again (CheckDocumentLoad); afterLoad then runs on the item. The items belong
// to a music made once, which they never join: this is all the reader-only targets do.
template <class T>
std::string CheckItemRead(const TBytes& input, void (*fill)(T&),
                          const std::type_identity_t<std::function<std::string(T&)>>& afterLoad = {}) {
  static TMusic owner;
  T held(&owner, 0);
  fill(held);
  T fresh(&owner, 0);
  return CheckDocumentLoad(input, held, fresh, afterLoad);
}

// The file of a collection's item: loaded on its own (CheckItemRead), then added from a
// file to the filled collection of its kind of a new music; afterAdd then runs on the music.
template <class T, class TCollection>
std::string CheckItemFile(const TBytes& input, void (*fill)(T&), std::unique_ptr<TCollection> TMusic::*collection,
                          void (*fillCollection)(TCollection&), const std::string& fileName,
                          const std::type_identity_t<std::function<std::string(T&)>>& afterLoad = {},
                          const std::function<std::string(TMusic&)>& afterAdd = {}) {
  std::string broken = CheckItemRead(input, fill, afterLoad);
  if (!broken.empty()) return broken;
  TMusic music;
  TCollection& items = *(music.*collection);
  fillCollection(items);
  broken = CheckAddFromFile(input, items, fileName);
  if (!broken.empty() || !afterAdd) return broken;
  return afterAdd(music);
}

// A loaded instrument: every sample has frames and a rate, bits and channels (a file's 0
// takes the setting).
inline std::string CheckInstrumentKeys(const TInstrument& instrument) {
  for (const TInstrumentKey& key : instrument.Keys) {
    if (!key.Clip.Data) continue;
    if (key.Clip.Frames <= 0) return "a sample without frames holds data";
    if (key.Clip.Rate == 0 || key.Clip.Bits == 0 || key.Clip.Channels == 0) return "a sample kept a format field of 0";
  }
  return {};
}

// A few frames of a sample: a ramp that differs with the key.
inline std::vector<int16_t> SampleFrames(int32_t key, int32_t frames) {
  std::vector<int16_t> data;
  for (int32_t i = 0; i < frames * 2; ++i) data.push_back(static_cast<int16_t>((key + 1) * 257 * (i % 2 ? -i : i)));
  return data;
}

// Name, a two-line comment, reserved bytes, settings and short looped samples on the
// first, a middle and the last key.
inline void FillInstrument(TInstrument& instrument) {
  instrument.Name = "Held instrument";
  instrument.Comment = "first line\rsecond line";
  instrument.Group = 3;
  instrument.Reserved.fill(0x5A);
  instrument.Volume = -12;
  instrument.Pan = 40;
  instrument.FixedPitch = 1;
  instrument.Reserved16 = 0xBEEF;
  instrument.Decay = 200;
  instrument.AlwaysDecay = true;
  instrument.ReservedByte = 7;
  for (int32_t key : {0, 60, 127}) {
    const std::vector<int16_t> data = SampleFrames(key, 8 + key / 16);
    instrument.SetWave(key, data.data(), static_cast<int32_t>(data.size() / 2));
    TInstrumentKey& k = instrument.Keys[static_cast<size_t>(key)];
    k.Clip.Rate = static_cast<uint16_t>(8000 + key);
    k.Clip.Bits = 16;
    k.Clip.Channels = 2;
    k.Clip.Reserved.fill(1);
    k.Reserved1.fill(2);
    k.Volume = key - 64;
    k.Pan = -key;
    k.Tune = key * 3;
    k.LoopMode = static_cast<uint8_t>(key % 3);
    k.LoopStart = 1;
    k.LoopEnd = 6;
  }
}

// Name, comment, reserved fields and offsets of every sign.
inline void FillSystem(TSystem& system) {
  system.Name = "Held system";
  system.Comment = "just";
  system.Group = 2;
  system.ReservedByte = 9;
  system.Reserved32 = -77;
  system.Reserved.fill(0xA5);
  for (int32_t i = 0; i < SystemOffsetCount; ++i) system.Offsets[static_cast<size_t>(i)] = (i % 5 - 2) * 0.125;
}

// A collection of three filled items besides the first one; the first instrument keeps a
// short sample of its own on key 0 in place of the long built-in sine.
inline void FillInstruments(TInstruments& instruments) {
  instruments.Name = "Held instruments";
  const std::vector<int16_t> data = SampleFrames(0, 4);
  instruments.GetInstrument(0)->SetWave(0, data.data(), 4);
  for (int32_t i = 0; i < 3; ++i) FillInstrument(*instruments.GetInstrument(instruments.Add(i)));
  instruments.GetInstrument(2)->ClearWave(0);
}

inline void FillSystems(TSystems& systems) {
  systems.Name = "Held systems";
  for (int32_t i = 0; i < 2; ++i) FillSystem(*systems.GetSystem(systems.Add(i)));
}

// The files of every document kind that stands, new and filled.
inline std::vector<TBytes> DocumentSeeds() {
  TMusic music;
  std::vector<TBytes> seeds;
  TInstrument instrument(&music, 0);
  seeds.push_back(instrument.SaveToBytes());
  FillInstrument(instrument);
  seeds.push_back(instrument.SaveToBytes());
  TSystem system(&music, 0);
  seeds.push_back(system.SaveToBytes());
  FillSystem(system);
  seeds.push_back(system.SaveToBytes());
  TInstruments instruments(&music);
  instruments.GetInstrument(0)->ClearWave(0);
  seeds.push_back(instruments.SaveToBytes());
  FillInstruments(instruments);
  seeds.push_back(instruments.SaveToBytes());
  TSystems systems(&music);
  seeds.push_back(systems.SaveToBytes());
  FillSystems(systems);
  seeds.push_back(systems.SaveToBytes());
  return seeds;
}
