/*
 * Reads and writes a track's fixed fields and its event records in file order, and keeps the event
 * list, its cached length and index, and the play state consistent as events are added, deleted,
 * merged, sorted, shifted or loaded. Events are owned by FEvents; each change either reports
 * appends to FIndex or marks it changed, and either extends FLength or forgets it so TrackLength
 * counts it again. DeleteEvent moves the cursor, the sat-out index and the take's pointers, and
 * removes voices reading a clip, before the event is destroyed. LoadFromStream reads the whole
 * body before writing anything, so a failing read leaves the track as it was.
 */
#include "engine/Track.h"

#include <algorithm>
#include <iterator>

#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Music.h"

// The order must match WriteTrackFields byte for byte: 2+2+4+4+1+1+1+1+4+4+4+124+16 gives the 168
// bytes of the body. Any nonzero flag byte reads as true, and it is written back as 1.
TTrackFields ReadTrackFields(TByteReader& stream) {
  TTrackFields f;
  f.Kind = static_cast<TTrackKind>(stream.ReadU16());
  f.Channel = stream.ReadU16();
  f.SystemIndex = stream.ReadI32();
  f.InstrumentIndex = stream.ReadI32();
  f.ReservedByte = stream.ReadU8();
  f.Solo = stream.ReadU8() != 0;
  f.Mute = stream.ReadU8() != 0;
  f.RecordArmed = stream.ReadU8() != 0;
  f.FunctionKey = stream.ReadI32();
  f.Reserved32 = stream.ReadI32();
  f.Color = stream.ReadI32();
  // The reserved block is kept verbatim, so saving again writes back what was read.
  stream.ReadBytes(f.ReservedBlock.data(), f.ReservedBlock.size());
  f.SustainMode = stream.ReadI32();
  f.ExtraDecay = stream.ReadI32();
  f.KeyLow = stream.ReadI32();
  f.KeyHigh = stream.ReadI32();
  return f;
}

void WriteTrackFields(const TTrackFields& f, TByteWriter& stream) {
  stream.WriteU16(f.Kind);
  stream.WriteU16(f.Channel);
  stream.WriteI32(f.SystemIndex);
  stream.WriteI32(f.InstrumentIndex);
  stream.WriteU8(f.ReservedByte);
  stream.WriteU8(f.Solo ? 1 : 0);
  stream.WriteU8(f.Mute ? 1 : 0);
  stream.WriteU8(f.RecordArmed ? 1 : 0);
  stream.WriteI32(f.FunctionKey);
  stream.WriteI32(f.Reserved32);
  stream.WriteI32(f.Color);
  stream.WriteBytes(f.ReservedBlock.data(), f.ReservedBlock.size());
  stream.WriteI32(f.SustainMode);
  stream.WriteI32(f.ExtraDecay);
  stream.WriteI32(f.KeyLow);
  stream.WriteI32(f.KeyHigh);
}

namespace {

void ReadEventFields(TByteReader& stream, TEventFields& e) {
  e.EventType = stream.ReadI32();
  e.Id = stream.ReadI32();
  e.Param = stream.ReadI32();
  e.Value = stream.ReadI32();
  e.Time = stream.ReadI32();
  e.Length = stream.ReadI32();
}

void WriteEventFields(const TEventFields& e, TByteWriter& stream) {
  stream.WriteI32(e.EventType);
  stream.WriteI32(e.Id);
  stream.WriteI32(e.Param);
  stream.WriteI32(e.Value);
  stream.WriteI32(e.Time);
  stream.WriteI32(e.Length);
}

// An event entry of a track body: the record, and for evWave the clip behind it.
std::unique_ptr<TMusicEvent> ReadEvent(TByteReader& stream) {
  auto event = std::make_unique<TMusicEvent>();
  ReadEventFields(stream, *event);
  // For evWave, the clip's header and then its frames follow the record directly; the header's
  // frame count tells ReadClipData how much to read.
  if (event->EventType == evWave) {
    event->Param = 0;  // the place of the clip reference carries no meaning
    event->Clip = std::make_unique<TWaveClip>();
    ReadClipHeader(stream, *event->Clip);
    event->Clip->Data = ReadClipData(stream, event->Clip->Frames);
  }
  return event;
}

void WriteEvent(const TMusicEvent& event, TByteWriter& stream) {
  TEventFields fields = event;
  if (fields.EventType != evWave) {
    WriteEventFields(fields, stream);
    return;
  }
  fields.Param = 0;
  WriteEventFields(fields, stream);
  // An evWave event without a clip is written with an empty clip's header and data, so a reader
  // always finds a clip after the record.
  const TWaveClip empty;
  const TWaveClip& clip = event.Clip ? *event.Clip : empty;
  WriteClipHeader(clip, stream);
  WriteClipData(clip, stream);
}

}  // namespace

// This is a strict ordering on Time alone, as std::stable_sort and std::inplace_merge need.
bool EarlierEvent(const std::unique_ptr<TMusicEvent>& A, const std::unique_ptr<TMusicEvent>& B) {
  return TTrack::CompareEventTime(*A, *B) < 0;
}

void MoveEventsEarlier(TEventList& Events, int64_t Shift) {
  if (Shift == 0) return;
  // The subtraction is done in 64 bits and saturated. For example, Time -2147483000 shifted by
  // 1000 becomes INT32_MIN instead of wrapping to a large positive value.
  for (auto& event : Events) event->Time = SaturateInt32(int64_t{event->Time} - Shift);
}

// The qualified call runs this class's Clear rather than any override.
TTrack::TTrack(TMusic* owner, int32_t group) : TMusicObject(owner, group) { TTrack::Clear(); }

// Clear frees the events through DeleteEvent, so voices reading a clip are removed before the clip
// goes.
TTrack::~TTrack() { TTrack::Clear(); }

void TTrack::MarkModified() {
  if (Owner) Owner->Modified = true;
}

void TTrack::ResetPlayState() {
  PendingEvent = TPendingEvent{};
  PendingLoaded = false;
  // Held voices are dropped by count only; the FHeld storage stays allocated.
  FHeldCount = 0;
  FSatOutTo = 0;
  SetShiftAndPedal(0, 1);
  FLivePedal = Pedal;
  LowestNote = 127;
}

void TTrack::SetShiftAndPedal(int32_t keyShift, int32_t pedal) {
  KeyShift = keyShift;
  Pedal = pedal;
  FReplayKeyShift = keyShift;
  FReplayPedal = pedal;
}

void TTrack::TakeIn(int32_t EventType, int32_t Param) {
  // For example, with LowestNote 127, a note-on with Param 60 makes it 60.
  if (EventType == evNoteOn && Param < LowestNote) LowestNote = Param;
  if (EventType != evWave) return;
  // Room for held clip voices is allocated on the first evWave and is never freed here.
  MakeHeldRoom();
}

void TTrack::Clear() {
  Name.clear();
  // The reserved fields keep what was read.
  TTrackFields fresh;
  fresh.ReservedByte = ReservedByte;
  fresh.ReservedBlock = ReservedBlock;
  // The assignment through the base reference replaces only the document fields.
  static_cast<TTrackFields&>(*this) = fresh;
  Player.Init(Owner);
  PassStart = 0;
  // INT32_MIN means no pass has been placed by a seek.
  FPassUntil = INT32_MIN;
  ResetPlayState();
  ClearEvents();
}

void TTrack::AddEvent(int32_t EventType, int32_t Id, int32_t Param, int32_t Value, int32_t Time, int32_t Length,
                      std::unique_ptr<TWaveClip> Clip) {
  auto event = std::make_unique<TMusicEvent>();
  event->EventType = EventType;
  event->Id = Id;
  event->Param = Param;
  event->Value = Value;
  event->Time = Time;
  event->Length = Length;
  // A clip passed with any other event type is destroyed when the call returns.
  if (EventType == evWave) event->Clip = Clip ? std::move(Clip) : std::make_unique<TWaveClip>();
  FEvents.push_back(std::move(event));
  // The event is measured after push_back, so the first event of a list sets the length on its
  // own.
  ExtendLength(*FEvents.back());
  FIndex.Appended(FEvents);
  MarkModified();
  TakeIn(EventType, Param);
}

void TTrack::DeleteEvent(int32_t Index) {
  if (Index < 0 || Index >= EventCount()) return;
  // The event is moved out first so that it stays alive for the pointer comparisons below; its
  // clip is freed only at return, after the voices are gone.
  std::unique_ptr<TMusicEvent> event = std::move(FEvents[static_cast<size_t>(Index)]);
  FEvents.erase(FEvents.begin() + Index);
  ForgetLength();
  FIndex.Changed(true);
  // For example, with Cursor 5, deleting index 2 gives Cursor 4, still on the same next event.
  if (Index < Cursor) {
    --Cursor;
    // The pending event was the one deleted: the next one is loaded in its place.
    if (Index == Cursor) PendingLoaded = false;
  }
  if (Index < FSatOutTo) --FSatOutTo;
  std::erase(FHeldNotes, event.get());
  if (FRecordClip == event.get()) {
    FRecordClip = nullptr;
    FRecordCapacity = 0;
    FRecordFrames = nullptr;
  }
  if (FLastControl == event.get()) FLastControl = nullptr;
  if (event->Clip) {
    // No voice and no pending copy may read the clip once it is gone.
    const TWaveClip* clip = event->Clip.get();
    Player.RemoveVoicesOfClip(clip);
    DropHeld(clip, 0);
    if (Owner) Owner->RemoveVoicesOf(clip);
    if (PendingEvent.Clip == clip) PendingEvent.Clip = nullptr;
  }
}

void TTrack::ClearEvents() {
  // Deleting from the back keeps the remaining indices valid, and each deletion cleans up the
  // voices and pointers of its event.
  for (int32_t i = EventCount() - 1; i >= 0; --i) DeleteEvent(i);
  FEvents.clear();
  FIndex.Reset();
  FLength = 0;
  FLengthKnown = true;
  MarkModified();
  Cursor = 0;
  ResetPlayState();
}

void TTrack::MergeEvents(TEventList Added) {
  for (const auto& event : Added) TakeIn(event->EventType, event->Param);
  // An empty track takes Added in its given order, without sorting.
  if (FEvents.empty()) {
    FEvents = std::move(Added);
  } else {
    // std::inplace_merge needs both halves sorted, so the track's own events are sorted first;
    // Added must already be in time order.
    SortEvents();
    const auto own = static_cast<std::ptrdiff_t>(FEvents.size());
    FEvents.reserve(FEvents.size() + Added.size());
    std::move(Added.begin(), Added.end(), std::back_inserter(FEvents));
    // The merge is stable, so at equal times the track's own events stay first.
    std::inplace_merge(FEvents.begin(), FEvents.begin() + own, FEvents.end(), EarlierEvent);
    // The indices moved: the clips started while the track sat out are found by their voices.
    FSatOutTo = 0;
  }
  ForgetLength();
  FIndex.Changed(false);
  MarkModified();
}

void TTrack::ShiftEventIds(uint32_t Shift) {
  // The addition is done in uint32_t so that overflow wraps; for example, Id 257 with Shift 256
  // becomes 513.
  for (const auto& event : FEvents) event->Id = static_cast<int32_t>(static_cast<uint32_t>(event->Id) + Shift);
}

PMusicEvent TTrack::GetEvent(int32_t Index) const {
  if (Index < 0 || Index >= EventCount()) return nullptr;
  return FEvents[static_cast<size_t>(Index)].get();
}

int32_t TTrack::FirstEventAt(int32_t Time) const {
  const int32_t i = FIndex.FirstAt(FEvents, Time);
  // Any index the index returns at or past the end becomes -1.
  return i < EventCount() ? i : -1;
}

namespace {

// The sum is done in 64 bits; Time 2147483000 with Length 1000 gives INT32_MAX.
int32_t EventEnd(const TMusicEvent& e) { return SaturateInt32(int64_t{e.Time} + e.Length); }

}  // namespace

int32_t TTrack::TrackLength() const {
  if (FEvents.empty()) return 0;
  if (!FLengthKnown) {
    // Seeding with the first event's end keeps negative ends right: events ending at -50 and -20
    // give -20, not 0.
    FLength = EventEnd(*FEvents.front());
    for (const auto& event : FEvents) FLength = MaxValue(FLength, EventEnd(*event));
    FLengthKnown = true;
  }
  return FLength;
}

void TTrack::ExtendLength(const TMusicEvent& e) {
  // An unknown length stays unknown until TrackLength counts it.
  if (!FLengthKnown) return;
  FLength = FEvents.size() == 1 ? EventEnd(e) : MaxValue(FLength, EventEnd(e));
}

int32_t TTrack::CompareEventTime(const TMusicEvent& A, const TMusicEvent& B) {
  // A 32-bit difference could overflow, for example INT32_MAX minus -1.
  const int64_t d = int64_t{A.Time} - B.Time;
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

void TTrack::SortEvents() {
  // Rewinding sorts at every pass: a list already in order is left as it is.
  if (FIndex.Sorted()) return;
  // The list is checked before sorting, so a list already in order does not mark the index
  // changed.
  if (!std::is_sorted(FEvents.begin(), FEvents.end(), EarlierEvent)) {
    std::stable_sort(FEvents.begin(), FEvents.end(), EarlierEvent);
    FIndex.Changed(true);
  }
  FIndex.SetSorted();
}

bool TTrack::SeekCursor(int32_t Time) {
  // The index is brought up to date before FirstEventAt reads it.
  FIndex.Update(FEvents);
  const int32_t i = FirstEventAt(Time);
  if (i != -1) {
    MoveCursor(i);
    return true;
  }
  // With 3 events and none at or after Time, the cursor goes to 2; with no events it goes to 0.
  MoveCursor(MaxValue(0, EventCount() - 1));
  return false;
}

// The order is prefix, fields, player settings, count, then events, the same order LoadFromStream
// reads.
void TTrack::SaveToStream(TByteWriter& stream) const {
  TMusicObject::SaveToStream(stream);
  WriteTrackFields(*this, stream);
  Player.SaveSettings(stream);
  stream.WriteI32(EventCount());
  for (const auto& event : FEvents) WriteEvent(*event, stream);
}

size_t TTrack::SavedSizeHint() const {
  // The fields, the player's block and the count, then the events, on a wave track with
  // the header of a clip.
  const size_t entry = EventRecordSize + (Kind == tkWave ? ClipHeaderSize : 0);
  // 168 is the size of the track fields; clip frame data is not counted.
  return TMusicObject::SavedSizeHint() + 168 + PlayerBlockSize + 4 + FEvents.size() * entry;
}

void TTrack::LoadFromStream(TByteReader& stream) {
  const TObjectPrefix prefix = ReadPrefix(stream);
  const TTrackFields fields = ReadTrackFields(stream);
  const TPlayerBlock block = ReadPlayerBlock(stream);
  const int32_t count = stream.ReadI32();
  // The count is checked against the record size before any memory is reserved for it.
  stream.RequireItems(count, EventRecordSize);
  std::vector<std::unique_ptr<TMusicEvent>> events;
  events.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) events.push_back(ReadEvent(stream));

  // Everything was read: write it over the track and append the events.
  ApplyPrefix(prefix);
  // The fields are replaced, but the events read are appended after those the track already holds.
  static_cast<TTrackFields&>(*this) = fields;
  Player.ApplySettings(block);
  FEvents.reserve(FEvents.size() + events.size());
  for (auto& event : events) {
    TakeIn(event->EventType, event->Param);
    FEvents.push_back(std::move(event));
    ExtendLength(*FEvents.back());
    FIndex.Appended(FEvents);
  }
}
