// What a track's events leave at each place of their list, so that a seek or a play step
// takes its place there without passing over every event before it.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

struct TMusicEvent;

// Kept by the track's operations on the list: an appended event, and a note of a take
// closed, change the index at once; any other change leaves it to be built again by
// Update, a pass over the list that a transport command runs, never a play step. It
// holds 4 bytes an event and 4 more for each key shift and pedal event.
class TEventIndex {
public:
  using TList = std::vector<std::unique_ptr<TMusicEvent>>;

  // The list is known to be in time order (EarlierEvent); false: not known.
  bool Sorted() const { return FSorted; }
  // The list was found or put in time order.
  void SetSorted() { FSorted = true; }
  // The index holds the list as it stands.
  bool Current(const TList& events) const { return FCurrent && FEnds.size() == events.size(); }
  // The last event of events was appended.
  void Appended(const TList& events);
  // Event e of the list, a note of a take, got its length: near the list's end, as
  // recording closes the notes it holds.
  void Lengthened(const TList& events, const TMusicEvent& e);
  // The events changed in another way; KeepsOrder: an order they had stays.
  void Changed(bool KeepsOrder) {
    FCurrent = false;
    FSorted = FSorted && KeepsOrder;
  }
  // The list was emptied.
  void Reset();
  // Builds the index again when the list changed since it was built, and learns the
  // list's order.
  void Update(const TList& events);

  // The first index whose Time >= Time (At) or > Time (After) in list order; the size
  // of the list when none. After looks only below index Below.
  int32_t FirstAt(const TList& events, int32_t Time) const;
  int32_t FirstAfter(const TList& events, int32_t Time, int32_t Below = INT32_MAX) const;
  // Current: the first index from which an event passed over in a step at pass time t
  // may still act (a note not yet over or of length 0, a clip, a rhythm control); before
  // it every event leaves a player without voices as it was, and at most changes the
  // key shift and pedal. The size of the list when none.
  int32_t FirstActing(int32_t t) const;
  // Current: the key shift and pedal as the events before index End leave them, taken
  // from those given.
  void Fold(const TList& events, int32_t End, int32_t& KeyShift, int32_t& Pedal) const;

private:
  bool FSorted = true;
  bool FCurrent = true;
  // For each index the latest pass time up to which an event up to it may act when
  // passed over (FirstActing).
  std::vector<int32_t> FEnds;
  // The indices of the key shift events and of the pedal events, ascending.
  std::vector<int32_t> FShifts;
  std::vector<int32_t> FPedals;
  // The event at the list's end, at Index, comes into the index.
  void Take(const TMusicEvent& e, int32_t Index);
};
