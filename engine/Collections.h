// Ordered collections of document objects: instruments and music systems (the
// track collection derives from the same base).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Instrument.h"
#include "engine/MusicObject.h"
#include "engine/MusicSystem.h"

// A name listed by FillStrings, with the item it names (not owned).
struct TItemString {
  std::string Name;
  TMusicObject* Item = nullptr;
};
using TItemStrings = std::vector<TItemString>;

// Holds at least one item: each concrete constructor adds one named "-", Delete refuses
// to remove the last one, and a body without items gets the "-" item again.
class TMusicCollection : public TMusicObject {
public:
  // An empty list with group $FFFF; the concrete constructor adds the first item.
  explicit TMusicCollection(TMusic* owner);
  ~TMusicCollection() override;

  // Creates an item with that group, appends it and returns its index. The base
  // creates nothing: it marks the music modified and returns -1.
  virtual int32_t Add(int32_t group);

  // The item at index; item 0 for an index outside 0 .. count - 1 (negative included).
  // Null only while the collection is empty (between Clear and a load).
  TMusicObject* GetItem(int32_t index) const;
  // Every item for group -1, else the items of that group.
  int32_t CountOfGroup(int32_t group) const;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  int32_t IndexOf(const TMusicObject* item) const;
  // Empties strings, then lists the items of the group (every item for -1) in order.
  void FillStrings(TItemStrings& strings, int32_t group) const;
  // Destroys the item and marks the music modified, unless it is the last item or
  // index lies outside 0 .. count - 1.
  bool Delete(int32_t index);
  bool Remove(const TMusicObject* item);
  // Add(-1), then LoadFromFile on the new item, which stays in every case; returns the
  // name loaded, "" for a missing file or one of another kind.
  std::string AddFromFile(const std::string& fileName, TLoadOutcome* outcome = nullptr);

  // Destroys every item; name, comment and group stay.
  void Clear() override;
  void SaveToStream(TByteWriter& stream) const override;
  size_t SavedSizeHint() const override;
  // Replaces every item. A damaged body raises EReadError and changes nothing.
  void LoadFromStream(TByteReader& stream) override;
  // Appends the items of a body but its first; keeps the name and comment.
  void MergeFromStream(TByteReader& stream) override;

protected:
  // A body read completely, not yet applied.
  struct TReadItems {
    TObjectPrefix Prefix;
    std::vector<std::unique_ptr<TMusicObject>> Items;
  };

  // A new item of the collection's class, not yet in the list; null in the base.
  virtual std::unique_ptr<TMusicObject> CreateItem(int32_t group);
  // The least number of bytes one item body takes (used to check the item count).
  virtual size_t MinItemBodySize() const { return 8; }

  int32_t AppendItem(std::unique_ptr<TMusicObject> item);
  // The constructor's item: Add(0), named "-".
  void AddFirstItem();
  // Parses a collection body; raises EReadError and changes nothing on damage.
  TReadItems ReadItems(TByteReader& stream);
  // Clear, the prefix, then the items (the "-" item when there is none).
  void ApplyLoaded(TReadItems&& read);
  // The merged prefix, then every item read but the first.
  void ApplyMerged(TReadItems&& read);

  std::vector<std::unique_ptr<TMusicObject>> Items;
};

class TInstruments : public TMusicCollection {
public:
  explicit TInstruments(TMusic* owner);
  std::string KindName() const override { return "Instruments"; }
  // Appends an instrument, then gives the first one the built-in sine on key 0 when that
  // key has no sample.
  int32_t Add(int32_t group) override;
  TInstrument* GetInstrument(int32_t index) const { return static_cast<TInstrument*>(GetItem(index)); }
  void LoadFromStream(TByteReader& stream) override;
  void MergeFromStream(TByteReader& stream) override;

protected:
  std::unique_ptr<TMusicObject> CreateItem(int32_t group) override;
  size_t MinItemBodySize() const override;

private:
  void GiveSineToFirst();
};

class TSystems : public TMusicCollection {
public:
  explicit TSystems(TMusic* owner);
  std::string KindName() const override { return "Systems"; }
  TSystem* GetSystem(int32_t index) const { return static_cast<TSystem*>(GetItem(index)); }

protected:
  std::unique_ptr<TMusicObject> CreateItem(int32_t group) override;
  size_t MinItemBodySize() const override;
};
