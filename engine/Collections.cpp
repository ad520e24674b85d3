/*
 * Keeps ordered lists of owned document objects; instruments and systems are the concrete kinds,
 * each supplying its item class and least item body size. Loading has two phases. ReadItems parses
 * a whole body into detached items, then ApplyLoaded replaces the list or ApplyMerged appends to
 * it, so a damaged body throws before anything changes. The instrument list also puts the built-in
 * sine on key 0 of its first instrument whenever items are added.
 */
#include "engine/Collections.h"

#include "engine/AudioSettings.h"
#include "engine/Music.h"

namespace {
const char FirstItemName[] = "-";
// Prefix (8 bytes with an empty label) and the fixed fields with the key count.
constexpr size_t MinInstrumentBody = 8 + 129;
// Prefix and the reserved fields with the 24 offsets.
constexpr size_t MinSystemBody = 8 + 225;
}  // namespace

TMusicCollection::TMusicCollection(TMusic* owner) : TMusicObject(owner, -1) {}

TMusicCollection::~TMusicCollection() { TMusicCollection::Clear(); }

std::unique_ptr<TMusicObject> TMusicCollection::CreateItem(int32_t /*group*/) { return nullptr; }

int32_t TMusicCollection::Add(int32_t group) {
  std::unique_ptr<TMusicObject> item = CreateItem(group);
  // Reached with the base CreateItem, which makes nothing.
  if (!item) {
    if (Owner) Owner->Modified = true;
    return -1;
  }
  return AppendItem(std::move(item));
}

int32_t TMusicCollection::AppendItem(std::unique_ptr<TMusicObject> item) {
  Items.push_back(std::move(item));
  return Count() - 1;
}

void TMusicCollection::AddFirstItem() {
  const int32_t index = Add(0);
  // Add is virtual, so in the TInstruments constructor this reaches TInstruments::Add, and the
  // first instrument gets the sine.
  if (index >= 0) Items[static_cast<size_t>(index)]->Name = std::string(FirstItemName);
}

TMusicObject* TMusicCollection::GetItem(int32_t index) const {
  if (Items.empty()) return nullptr;
  // Example: with 3 items, index 5 or -1 yields item 0.
  if (index < 0 || index >= Count()) index = 0;
  return Items[static_cast<size_t>(index)].get();
}

int32_t TMusicCollection::CountOfGroup(int32_t group) const {
  if (group == -1) return Count();
  int32_t n = 0;
  for (const auto& item : Items)
    if (item->Group == group) ++n;
  return n;
}

int32_t TMusicCollection::IndexOf(const TMusicObject* item) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].get() == item) return static_cast<int32_t>(i);
  return -1;
}

void TMusicCollection::FillStrings(TItemStrings& strings, int32_t group) const {
  strings.clear();
  for (const auto& item : Items)
    if (group == -1 || item->Group == group) strings.push_back({item->Name, item.get()});
}

bool TMusicCollection::Delete(int32_t index) {
  // Example: with one item, Delete(0) refuses, so the collection never becomes empty this way.
  if (Count() <= 1 || index < 0 || index >= Count()) return false;
  // Out of the list first, then destroyed.
  std::unique_ptr<TMusicObject> item = std::move(Items[static_cast<size_t>(index)]);
  Items.erase(Items.begin() + index);
  item.reset();
  if (Owner) Owner->Modified = true;
  return true;
}

bool TMusicCollection::Remove(const TMusicObject* item) { return Delete(IndexOf(item)); }

std::string TMusicCollection::AddFromFile(const std::string& fileName, TLoadOutcome* outcome) {
  if (outcome) *outcome = TLoadOutcome::loMissing;
  const int32_t index = Add(-1);
  // Add failed, so nothing was added and the outcome stays loMissing.
  if (index < 0) return {};
  return Items[static_cast<size_t>(index)]->LoadFromFile(fileName, outcome);
}

void TMusicCollection::Clear() {
  // Destroyed from the first to the last, each out of the list before it goes.
  std::vector<std::unique_ptr<TMusicObject>> items = std::move(Items);
  // A moved-from vector is only valid but unspecified, so clear makes the list's emptiness
  // certain.
  Items.clear();
  for (auto& item : items) item.reset();
}

void TMusicCollection::SaveToStream(TByteWriter& stream) const {
  TMusicObject::SaveToStream(stream);
  // The count follows the object's own prefix; ReadItems expects exactly this order.
  stream.WriteI32(Count());
  for (const auto& item : Items) item->SaveToStream(stream);
}

size_t TMusicCollection::SavedSizeHint() const {
  size_t size = TMusicObject::SavedSizeHint();
  for (const auto& item : Items) size += item->SavedSizeHint();
  return size;
}

TMusicCollection::TReadItems TMusicCollection::ReadItems(TByteReader& stream) {
  TReadItems read;
  read.Prefix = ReadPrefix(stream);
  const int32_t count = stream.ReadI32();
  // The count is checked against the kind's least item body size before reserve allocates for it.
  stream.RequireItems(count, MinItemBodySize());
  read.Items.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TMusicObject> item = CreateItem(-1);
    // An item class that cannot be created makes the body unreadable for this collection.
    if (!item) throw EReadError();
    item->LoadFromStream(stream);
    read.Items.push_back(std::move(item));
  }
  return read;
}

void TMusicCollection::ApplyLoaded(TReadItems&& read) {
  // Nothing is cleared until the whole body has been read without error.
  Clear();
  ApplyPrefix(read.Prefix);
  for (auto& item : read.Items) AppendItem(std::move(item));
  if (Items.empty()) AddFirstItem();
}

void TMusicCollection::ApplyMerged(TReadItems&& read) {
  ApplyMergedPrefix(read.Prefix);
  // Starts at 1: the body's first item is not taken and is destroyed together with read.
  for (size_t i = 1; i < read.Items.size(); ++i) AppendItem(std::move(read.Items[i]));
}

void TMusicCollection::LoadFromStream(TByteReader& stream) { ApplyLoaded(ReadItems(stream)); }

void TMusicCollection::MergeFromStream(TByteReader& stream) { ApplyMerged(ReadItems(stream)); }

TInstruments::TInstruments(TMusic* owner) : TMusicCollection(owner) {
  // Clear leaves the list empty before the first item is added.
  Clear();
  AddFirstItem();
}

std::unique_ptr<TMusicObject> TInstruments::CreateItem(int32_t group) {
  return std::make_unique<TInstrument>(Owner, group);
}

size_t TInstruments::MinItemBodySize() const { return MinInstrumentBody; }

int32_t TInstruments::Add(int32_t group) {
  const int32_t index = TMusicCollection::Add(group);
  GiveSineToFirst();
  return index;
}

void TInstruments::GiveSineToFirst() {
  TInstrument* first = GetInstrument(0);
  if (!first) return;
  // Key 0 of the first instrument. A key that already has sample data is left alone.
  TInstrumentKey& key = first->Keys[0];
  if (key.Clip.Data) return;
  // The clip takes the current settings, so after sanitizing it is 16-bit stereo at SampleRate.
  key.Clip.Rate = SampleRate;
  key.Clip.Bits = BitsPerSample;
  key.Clip.Channels = Channels;
  // The table must be packed frames with no padding, because its data is passed as raw frames.
  static_assert(sizeof(SineWave) == static_cast<size_t>(SineWaveFrames) * BytesPerFrame);
  first->SetWave(0, SineWave.data(), SineWaveFrames);
}

// Every item is added before it is read, so the first instrument gets the sine again
// once a second one is added: with two or more items read, and with the "-" item.
void TInstruments::LoadFromStream(TByteReader& stream) {
  TReadItems read = ReadItems(stream);
  const size_t count = read.Items.size();
  ApplyLoaded(std::move(read));
  if (count >= 2) GiveSineToFirst();
}

void TInstruments::MergeFromStream(TByteReader& stream) {
  TReadItems read = ReadItems(stream);
  const size_t count = read.Items.size();
  // Merged items are appended without Add, so the sine is given here once any item was read.
  ApplyMerged(std::move(read));
  if (count >= 1) GiveSineToFirst();
}

TSystems::TSystems(TMusic* owner) : TMusicCollection(owner) {
  Clear();
  AddFirstItem();
}

std::unique_ptr<TMusicObject> TSystems::CreateItem(int32_t group) { return std::make_unique<TSystem>(Owner, group); }

size_t TSystems::MinItemBodySize() const { return MinSystemBody; }
