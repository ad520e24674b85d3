/*
 * Keeps, for a track's event list, a running maximum of how long each prefix of events may still
 * act, plus the ascending indices of the key shift and pedal events, so that lookups by time are
 * binary searches rather than passes. Take adds one event at the list's end. Appended and
 * Lengthened patch the index in place, and any mismatch with the list clears FCurrent so that
 * Update rebuilds it in one pass. FirstAt and FirstAfter search the list itself, by binary search
 * only while FSorted holds.
 */
#include "engine/EventIndex.h"

#include <algorithm>
#include <climits>

#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Track.h"

namespace {

// The latest pass time t at which e, passed over in a step at t, acts (as
// TTrack::Dispatch carries it out): a note until its end, one of length 0 always, a
// clip and a rhythm control always; the other events act only on voices or on the key
// shift and pedal.
int32_t ActsUntil(const TMusicEvent& e) {
  switch (e.EventType) {
    case evNoteOn:
      // A note at 1000 of length 500 acts until 1500; the sum is taken in 64 bits and saturated,
      // so a Time near INT32_MAX does not wrap.
      return e.Length == 0 ? INT32_MAX : SaturateInt32(int64_t{e.Time} + e.Length);
    case evWave:
    case evQueuePart:
    case evChord:
      return INT32_MAX;
    default:
      // INT32_MIN is reached by no t but INT32_MIN in FirstActing's search, so these events never
      // hold the acting index back.
      return INT32_MIN;
  }
}

// The greatest stored index strictly below end, or -1: with indices {3, 7, 12} and end 7,
// lower_bound stops at 7 and 3 is returned.
int32_t LastBefore(const std::vector<int32_t>& indices, int32_t end) {
  const auto it = std::lower_bound(indices.begin(), indices.end(), end);
  return it == indices.begin() ? -1 : *(it - 1);
}

}  // namespace

void TEventIndex::Take(const TMusicEvent& e, int32_t Index) {
  const int32_t acts = ActsUntil(e);
  // Storing the running maximum keeps FEnds non-decreasing, which FirstActing's binary search
  // needs: acts of 100, INT32_MIN and 50 give 100, 100, 100.
  FEnds.push_back(FEnds.empty() ? acts : MaxValue(FEnds.back(), acts));
  if (e.EventType == evKeyShift) FShifts.push_back(Index);
  if (e.EventType == evPedalUp || e.EventType == evPedalDown) FPedals.push_back(Index);
}

void TEventIndex::Appended(const TList& events) {
  const size_t n = events.size();
  // Only the new last pair is checked, since the order of the rest was already known; a cleared
  // order flag is never set back here.
  if (n > 1 && EarlierEvent(events[n - 1], events[n - 2])) FSorted = false;
  if (!FCurrent) return;
  // More than one event arrived since the index last matched the list, so the missing ones are
  // left to Update.
  if (FEnds.size() + 1 != n) {
    FCurrent = false;
    return;
  }
  Take(*events.back(), static_cast<int32_t>(n - 1));
}

void TEventIndex::Lengthened(const TList& events, const TMusicEvent& e) {
  if (!Current(events)) return;
  size_t i = events.size();
  while (i > 0 && events[i - 1].get() != &e) --i;
  if (i == 0) {
    FCurrent = false;
    return;
  }
  const int32_t acts = ActsUntil(e);
  // Raising every entry from e's position on keeps each one the maximum over its prefix and the
  // vector non-decreasing.
  for (--i; i < FEnds.size(); ++i) FEnds[i] = MaxValue(FEnds[i], acts);
}

void TEventIndex::Reset() {
  FSorted = true;
  FCurrent = true;
  FEnds.clear();
  FShifts.clear();
  FPedals.clear();
}

void TEventIndex::Update(const TList& events) {
  if (Current(events)) return;
  FEnds.clear();
  FShifts.clear();
  FPedals.clear();
  FEnds.reserve(events.size());
  // The pass tells the order as well.
  bool sorted = true;
  for (size_t i = 0; i < events.size(); ++i) {
    // A single adjacent pair out of order is enough to clear the flag.
    if (i > 0 && EarlierEvent(events[i], events[i - 1])) sorted = false;
    Take(*events[i], static_cast<int32_t>(i));
  }
  FSorted = sorted;
  FCurrent = true;
}

int32_t TEventIndex::FirstAt(const TList& events, int32_t Time) const {
  const auto before = [](const std::unique_ptr<TMusicEvent>& e, int32_t time) { return e->Time < time; };
  const auto it = FSorted ? std::lower_bound(events.begin(), events.end(), Time, before)
                          : std::find_if(events.begin(), events.end(), [Time](const auto& e) { return e->Time >= Time; });
  return static_cast<int32_t>(it - events.begin());
}

int32_t TEventIndex::FirstAfter(const TList& events, int32_t Time, int32_t Below) const {
  const auto end = events.begin() + MinValue(Below, static_cast<int32_t>(events.size()));
  // No Time can exceed INT32_MAX, so the answer is the bound at once.
  if (Time == INT32_MAX) return static_cast<int32_t>(end - events.begin());
  const auto after = [](int32_t time, const std::unique_ptr<TMusicEvent>& e) { return time < e->Time; };
  // In order, the events before an event not after Time are not either.
  if (FSorted && end != events.begin() && !after(Time, *(end - 1))) return static_cast<int32_t>(end - events.begin());
  const auto it = FSorted ? std::upper_bound(events.begin(), end, Time, after)
                          : std::find_if(events.begin(), end, [Time](const auto& e) { return e->Time > Time; });
  return static_cast<int32_t>(it - events.begin());
}

int32_t TEventIndex::FirstActing(int32_t t) const {
  // The first index whose prefix maximum reaches t: with FEnds {100, 100, 300} and t 150 it
  // returns 2, since events 0 and 1 stop acting by 100.
  return static_cast<int32_t>(std::lower_bound(FEnds.begin(), FEnds.end(), t) - FEnds.begin());
}

void TEventIndex::Fold(const TList& events, int32_t End, int32_t& KeyShift, int32_t& Pedal) const {
  const int32_t shift = LastBefore(FShifts, End);
  // Values passed in stay as they were when no such event lies before End.
  if (shift >= 0) KeyShift = events[static_cast<size_t>(shift)]->Param;
  const int32_t pedal = LastBefore(FPedals, End);
  if (pedal >= 0) Pedal = events[static_cast<size_t>(pedal)]->EventType == evPedalDown ? 1 : 0;
}
