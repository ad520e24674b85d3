/*
 * Keeps a music's tracks together with the rhythm part table that follows them in a saved body.
 * New tracks get a Channel from their index, and parts are found by a linear search of the counted
 * entries and appended at the end, with fresh ids from NewPartId. ReadBody parses a whole body
 * before anything changes. LoadFromStream then replaces the tracks and table, while
 * MergeFromStream appends to them and hangs the merged top-level parts under a new rhythm entry.
 */
#include "engine/Tracks.h"

#include "common/Utils.h"
#include "engine/Music.h"
#include "platform/System.h"

namespace {
// Prefix (8 bytes with an empty label), the fields, the player's block and the event count.
constexpr size_t MinTrackBody = 8 + 168 + PlayerBlockSize + 4;
// Draws after the first that continue the generator's sequence before the table is searched.
constexpr int32_t PartIdDraws = 64;

// Example: digits "0412" give n = 412, and with Random(6) returning 2 the id is 412 x 3 + 1 =
// 1237. The largest, 9999 x 6 + 1 = 59995, still fits 16 bits.
uint16_t PartIdFromDigits(const std::string& digits) {
  int32_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return static_cast<uint16_t>(static_cast<uint32_t>(n * (Random(6) + 1) + 1));
}
}  // namespace

uint16_t NewPartId(const TTracks& tracks) {
  // The first draw reseeds from the tick count; the next ones go on from there, so that
  // they differ within the same millisecond.
  std::string digits = RandomStringFromSet(TCharSet::Range('0', '9'), 4);
  // draw runs 0 .. PartIdDraws, so 65 candidates are tried before the linear search.
  for (int32_t draw = 0; draw <= PartIdDraws; ++draw) {
    const uint16_t id = PartIdFromDigits(digits);
    if (!tracks.FindPart(id)) return id;
    for (char& c : digits) c = static_cast<char>('0' + Random(10));
  }
  // The table holds at most 1023 counted entries: one of the first 1024 ids is free.
  uint16_t id = 1;
  while (tracks.FindPart(id)) ++id;
  return id;
}

TTracks::TTracks(TMusic* owner) : TMusicCollection(owner) { AddFirstItem(); }

std::unique_ptr<TMusicObject> TTracks::CreateItem(int32_t group) { return std::make_unique<TTrack>(Owner, group); }

size_t TTracks::MinItemBodySize() const { return MinTrackBody; }

// Indexes 0 .. 8 keep their number and later ones skip one: index 9 gets Channel 10, index 12 gets
// 13.
void TTracks::SetChannel(int32_t index) { GetTrack(index)->Channel = static_cast<uint16_t>(index < 9 ? index : index + 1); }

int32_t TTracks::Add(int32_t group) {
  const int32_t index = TMusicCollection::Add(group);
  if (index >= 0) SetChannel(index);
  return index;
}

int32_t TTracks::Add(std::unique_ptr<TTrack> track) {
  track->Owner = Owner;
  track->Player.Owner = Owner;
  if (Owner) Owner->Modified = true;
  const int32_t index = AppendItem(std::move(track));
  SetChannel(index);
  return index;
}

void TTracks::Clear() {
  RealTime = 1;
  Position = 0;
  LastClock = 0;
  StopPosition = 0;
  StopClock = 0;
  PositionRest = 0;
  StopRest = 0;
  PartCount = 0;
  ChordSet = 0;
  // Raised before the base Clear, so handlers still see the tracks, with the sequencer fields
  // already reset.
  if (Owner && Owner->OnStateChange) Owner->OnStateChange(this, Owner->State());
  TMusicCollection::Clear();
}

void TTracks::EmptyQueues() { Queues.fill(TPartQueue{}); }

int32_t TTracks::UsedParts() const { return ClampValue(PartCount, 0, MaxPartCount); }

const TRhythmPart* TTracks::FindPart(int32_t Id) const {
  const int32_t n = UsedParts();
  for (int32_t i = 0; i < n; ++i)
    if (Parts[static_cast<size_t>(i)].Id == Id) return &Parts[static_cast<size_t>(i)];
  return nullptr;
}

PRhythmPart TTracks::FindPart(int32_t Id) {
  return const_cast<PRhythmPart>(static_cast<const TTracks&>(*this).FindPart(Id));
}

void TTracks::SetPart(int32_t Id, int32_t ParentId, const std::string& PartName) {
  PRhythmPart part = FindPart(Id);
  const int32_t n = UsedParts();
  if (!part) {
    // Not found: the entry at n is reset and filled. At n == MaxPartCount this is the spare entry,
    // written but uncounted, so the next new entry overwrites it.
    part = &Parts[static_cast<size_t>(n)];
    *part = TRhythmPart{};
    if (n < MaxPartCount) PartCount = n + 1;
  }
  part->Id = Id;
  part->ParentId = ParentId;
  part->SetName(PartName);
}

void TTracks::SaveToStream(TByteWriter& stream) const {
  TMusicCollection::SaveToStream(stream);
  const int32_t n = UsedParts();
  stream.WriteI32(n);
  for (int32_t i = 0; i < n; ++i) WriteRhythmPart(Parts[static_cast<size_t>(i)], stream);
}

size_t TTracks::SavedSizeHint() const {
  return TMusicCollection::SavedSizeHint() + 4 + static_cast<size_t>(UsedParts()) * RhythmPartSize;
}

// Example: 1100 records with room 1023 read 1023 and skip 77 x RhythmPartSize bytes; with room 0
// every record is skipped.
std::vector<TRhythmPart> TTracks::ReadParts(TByteReader& stream, int32_t room) {
  const int32_t count = stream.ReadI32();
  stream.RequireItems(count, RhythmPartSize);
  std::vector<TRhythmPart> parts(static_cast<size_t>(MinValue(count, room)));
  for (TRhythmPart& part : parts) ReadRhythmPart(stream, part);
  stream.Skip((static_cast<size_t>(count) - parts.size()) * RhythmPartSize);
  return parts;
}

TTracks::TReadBody TTracks::ReadBody(TByteReader& stream, int32_t room) {
  const bool modified = Owner && Owner->Modified;
  try {
    TReadItems items = ReadItems(stream);
    return {std::move(items), ReadParts(stream, room)};
  } catch (...) {
    // The tracks made and dropped by the parse marked the music.
    if (Owner) Owner->Modified = modified;
    throw;
  }
}

void TTracks::LoadFromStream(TByteReader& stream) {
  // The whole body is parsed before ApplyLoaded, so a read error leaves the tracks and table as
  // they were; parts.size() is at most MaxPartCount.
  auto [read, parts] = ReadBody(stream, MaxPartCount);
  ApplyLoaded(std::move(read));
  std::copy(parts.begin(), parts.end(), Parts.begin());
  PartCount = static_cast<int32_t>(parts.size());
}

void TTracks::MergeFromStream(TByteReader& stream) {
  // The rhythm entry for the merged parts takes one place, when there is one.
  const int32_t room = MaxPartCount - MinValue(UsedParts() + 1, MaxPartCount);
  auto [read, parts] = ReadBody(stream, room);
  ApplyMerged(std::move(read));
  const int32_t rhythm = NewPartId(*this);
  // The rhythm entry is added first, so UsedParts below counts it and the merged parts go right
  // after it.
  SetPart(rhythm, -1, Name);
  const int32_t first = UsedParts();
  for (size_t i = 0; i < parts.size(); ++i) {
    // first + room equals MaxPartCount, so these indexes stay within the counted range.
    TRhythmPart& part = Parts[static_cast<size_t>(first) + i];
    part = parts[i];
    // Parts at the top of the merged body (ParentId -1) go under the new rhythm; nested parts keep
    // their parent ids as read.
    if (part.ParentId == -1) part.ParentId = rhythm;
  }
  PartCount = first + static_cast<int32_t>(parts.size());
}
