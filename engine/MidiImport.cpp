// Turns a Standard MIDI File into a new music on the default template. The new events
// are made without the engine mutex, in the order the tracks keep them; the mutex is
// held only to draw note ids, to see how the tracks stand and to put the events in.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Music.h"
#include "midi/MidiFile.h"
#include "platform/System.h"

namespace {

constexpr int32_t DrumChannel = 9;
constexpr int32_t DrumInstrument = 1;
constexpr int32_t MelodyInstrument = 2;
constexpr uint8_t ccSustain = 64;
constexpr int32_t MinTempo = 10;
constexpr int32_t MaxTempo = 500;
// Milliseconds per tick when the file gives no division.
constexpr double DefaultScale = 1000.0 / 480;
constexpr int32_t ChannelCount = 16;
// Note ids drawn at a time.
constexpr size_t IdRun = 1024;

// A track that a channel may play on: a music track of the song.
bool IsChannelTrack(const TTracks& tracks, const TTrack& track) {
  return track.Kind == tkMusic && tracks.IsSongGroup(track.Group);
}

// The tracks of the channels: channel c plays on the c-th song music track, counting
// the template's first, then those appended. One spare track always follows the last
// one reached, so that the template's music tracks before their last keep their own
// names and instruments. Tracks made beforehand are appended first.
class TChannelTracks {
public:
  TChannelTracks(TTracks& tracks, std::vector<std::unique_ptr<TTrack>>& made) : FTracks(tracks), FMade(made) {
    for (int32_t i = 0; i < tracks.Count(); ++i)
      if (IsChannelTrack(tracks, *tracks.GetTrack(i))) FIndexes.push_back(i);
  }

  // The channel's track; reaching the last track sets it up with every one up to the
  // channel's, appending one track for each.
  TTrack& Track(int32_t channel) {
    // Without a music track in the template the first one is appended.
    if (FIndexes.empty()) Append();
    const auto last = static_cast<int32_t>(FIndexes.size()) - 1;
    if (channel >= last) {
      for (int32_t j = last; j <= channel; ++j) {
        Append();
        TTrack& track = *FTracks.GetTrack(FIndexes[static_cast<size_t>(j)]);
        track.Kind = tkMusic;
        track.Name = std::to_string(j);
        track.InstrumentIndex = MelodyInstrument;
      }
    }
    return *FTracks.GetTrack(FIndexes[static_cast<size_t>(channel)]);
  }

  // After the first, the channel tracks: the one named "9" plays the drums, and those
  // without events are deleted. The other tracks are left alone.
  void Tidy() {
    std::vector<bool> channelTrack(static_cast<size_t>(FTracks.Count()));
    for (const int32_t i : FIndexes) channelTrack[static_cast<size_t>(i)] = true;
    for (int32_t i = FTracks.Count() - 1; i >= 1; --i) {
      if (!channelTrack[static_cast<size_t>(i)]) continue;
      TTrack& track = *FTracks.GetTrack(i);
      if (track.Name == std::to_string(DrumChannel)) track.InstrumentIndex = DrumInstrument;
      if (track.EventCount() == 0) FTracks.Delete(i);
    }
  }

private:
  void Append() {
    if (FMade.empty()) {
      FIndexes.push_back(FTracks.Add(0));
      return;
    }
    FIndexes.push_back(FTracks.Add(std::move(FMade.back())));
    FMade.pop_back();
  }

  TTracks& FTracks;
  std::vector<std::unique_ptr<TTrack>>& FMade;
  // Collection indexes of the channel tracks; no track is deleted before Tidy.
  std::vector<int32_t> FIndexes;
};

// Milliseconds of the music from the file's ticks: each tick timed through the tempo
// map, a quarter note at the tempo in force at tick 0 lasting 250 ms (that tempo becomes
// the music's Tempo).
class TImportClock {
public:
  explicit TImportClock(const TMidiFile& midi)
      : FMap(midi.Tempos()),
        FScale(midi.TicksPerQuarter() > 0 ? 1000.0 / (4.0 * midi.TicksPerQuarter()) : DefaultScale) {}

  const TMidiTempoMap& Map() const { return FMap; }
  int32_t Time(int64_t tick) const { return NearestInt32(FMap.Ticks(tick) * FScale); }
  // The length of Ticks ticks from Start, rounded on its own.
  int32_t Length(int64_t start, int64_t ticks) const {
    return NearestInt32((FMap.Ticks(start + ticks) - FMap.Ticks(start)) * FScale);
  }

private:
  TMidiTempoMap FMap;
  double FScale = DefaultScale;
};

// Note ids from the program's random generator, one for every note-on of the file in
// file order. They are drawn a run at a time under the engine mutex, as the audio
// thread draws from the same generator while it records.
class TNoteIds {
public:
  TNoteIds(TMusic& music, int64_t count) : FMusic(music), FLeft(count) {}

  int32_t Next() {
    if (FNext == FCount) Refill();
    return FIds[FNext++];
  }

private:
  void Refill() {
    FCount = static_cast<size_t>(std::clamp<int64_t>(FLeft, 1, IdRun));
    FLeft -= static_cast<int64_t>(FCount);
    FNext = 0;
    const auto lock = FMusic.Lock();
    for (size_t i = 0; i < FCount; ++i) FIds[i] = Random(INT32_MAX);
  }

  TMusic& FMusic;
  int64_t FLeft = 0;
  std::array<int32_t, IdRun> FIds{};
  size_t FCount = 0;
  size_t FNext = 0;
};

std::unique_ptr<TMusicEvent> NewEvent(const TEventFields& fields) {
  auto event = std::make_unique<TMusicEvent>();
  static_cast<TEventFields&>(*event) = fields;
  return event;
}

// An empty list with room for count events.
TEventList EventListFor(size_t count) {
  TEventList events;
  events.reserve(count);
  return events;
}

// Runs of events each in time order, given by where they begin, merged into one: at
// equal times the earlier run's events come first.
TEventList MergeRuns(TEventList events, std::vector<size_t> starts) {
  starts.push_back(events.size());
  TEventList merged = EventListFor(events.size());
  while (starts.size() > 2) {
    std::vector<size_t> next;
    size_t i = 0;
    const auto at = [&events](size_t k) { return std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(k)); };
    for (; i + 2 < starts.size(); i += 2) {
      next.push_back(merged.size());
      std::merge(at(starts[i]), at(starts[i + 1]), at(starts[i + 1]), at(starts[i + 2]), std::back_inserter(merged),
                 EarlierEvent);
    }
    if (i + 1 < starts.size()) {
      next.push_back(merged.size());
      std::move(at(starts[i]), at(events.size()), std::back_inserter(merged));
    }
    next.push_back(merged.size());
    events.swap(merged);
    merged.clear();
    starts = std::move(next);
  }
  return events;
}

// How the tracks stand: where each channel's events go (channel c plays on the
// template's c-th channel track or on an appended one) and how far the song moves.
struct TImportPlan {
  int32_t TemplateChannels = 0;
  bool AppendedInSong = false;
  // The channel's track holds events of its own.
  std::array<bool, ChannelCount> Own{};
  // The earliest time of the song's events in the tracks.
  int32_t First = INT32_MAX;
  // The whole seconds before the song's first event, the new events included.
  int32_t Shift = 0;

  bool InSong(size_t channel) const { return static_cast<int32_t>(channel) < TemplateChannels || AppendedInSong; }
  // The events of a channel whose track is empty move with the song; those that join
  // events of the track's own move with them once they are sorted together.
  int32_t ShiftOf(size_t channel) const { return InSong(channel) && !Own[channel] ? Shift : 0; }
};

TImportPlan MakePlan(const TTracks& tracks) {
  TImportPlan plan;
  for (int32_t i = 0; i < tracks.Count(); ++i) {
    const TTrack& track = *tracks.GetTrack(i);
    if (IsChannelTrack(tracks, track)) {
      if (plan.TemplateChannels < ChannelCount)
        plan.Own[static_cast<size_t>(plan.TemplateChannels)] = track.EventCount() != 0;
      ++plan.TemplateChannels;
    }
    if (!tracks.IsSongGroup(track.Group)) continue;
    for (const TMusicEvent& e : track.Events()) plan.First = MinValue(plan.First, e.Time);
  }
  plan.AppendedInSong = tracks.IsSongGroup(0);
  return plan;
}

// The events of one channel as its track keeps them: a track of the song in time order
// (equal times in the order they were made), another in the order they were made.
// Within a MIDI track the note-ons and pedals mostly come in tick order: each note-off
// then waits only until nothing earlier can follow, and the MIDI tracks' runs are
// merged at the end; a channel whose ticks go back somewhere is sorted whole instead.
class TChannelEvents {
public:
  void Start(size_t count, bool byTime, bool ticksGoBack) {
    FEvents = EventListFor(count);
    FMerge = byTime && !ticksGoBack;
    FSort = byTime && ticksGoBack;
  }

  void AddNote(int32_t id, int32_t note, int32_t velocity, int32_t start, int32_t length) {
    auto off = NewEvent({evNoteOff, id, note, -1, SaturateInt32(int64_t{start} + length), -1});
    Put(NewEvent({evNoteOn, id, note, velocity, start, length}));
    if (FMerge) {
      FPending.push_back({off->Time, FOrder++, std::move(off)});
      std::push_heap(FPending.begin(), FPending.end(), Later);
    } else {
      FEvents.push_back(std::move(off));
    }
  }
  void AddPedal(int32_t type, int32_t time) { Put(NewEvent({type, 0, PedalKey, 0, time, -1})); }

  // The MIDI track is read: its note-offs follow.
  void EndOfTrack() {
    Release(INT32_MAX);
    if (FEvents.size() > FRunStart) FRuns.push_back(FRunStart);
    FRunStart = FEvents.size();
  }

  TEventList Finish() {
    if (FSort) std::stable_sort(FEvents.begin(), FEvents.end(), EarlierEvent);
    if (FMerge && FRuns.size() > 1) FEvents = MergeRuns(std::move(FEvents), FRuns);
    return std::move(FEvents);
  }

  // A note, pedal, program change or note-off of the channel was read.
  bool Reached = false;
  bool ProgramChange = false;

private:
  struct TPendingOff {
    int32_t Time = 0;
    int32_t Order = 0;
    std::unique_ptr<TMusicEvent> Event;
  };
  static bool Later(const TPendingOff& a, const TPendingOff& b) {
    return a.Time != b.Time ? a.Time > b.Time : a.Order > b.Order;
  }

  void Put(std::unique_ptr<TMusicEvent> event) {
    Release(event->Time);
    ++FOrder;
    FEvents.push_back(std::move(event));
  }
  // The note-offs due by time go before what comes at time.
  void Release(int32_t time) {
    while (!FPending.empty() && FPending.front().Time <= time) {
      std::pop_heap(FPending.begin(), FPending.end(), Later);
      FEvents.push_back(std::move(FPending.back().Event));
      FPending.pop_back();
    }
  }

  TEventList FEvents;
  bool FMerge = false;
  bool FSort = false;
  // Note-offs still to come, the earliest first (a heap).
  std::vector<TPendingOff> FPending;
  // Where each MIDI track's events begin in FEvents.
  std::vector<size_t> FRuns;
  size_t FRunStart = 0;
  int32_t FOrder = 0;
};

// A channel's events ready for its track.
struct TImportedChannel {
  TEventList Events;
  // The time of the first event before the song moved earlier, and how far it moved.
  int32_t First = 0;
  int32_t Shifted = 0;
  bool Reached = false;
  bool ProgramChange = false;
};

using TImportedChannels = std::array<TImportedChannel, ChannelCount>;

// What the channels get, counted from the MIDI events: the room for each channel's
// events, whether its ticks ever go back within a MIDI track (past 31 bits they
// wrap), and the note-ons, each of which takes an id.
struct TChannelCounts {
  std::array<size_t, ChannelCount> Events{};
  std::array<bool, ChannelCount> TicksGoBack{};
  int64_t NoteOns = 0;
};

TChannelCounts CountEvents(const TMidiFile& midi) {
  TChannelCounts counts;
  for (int32_t t = 0; t < midi.NumberOfTracks(); ++t) {
    const TMidiTrack& source = *midi.GetTrack(t);
    std::array<int32_t, ChannelCount> last;
    last.fill(INT32_MIN);
    for (int32_t i = 0; i < source.EventCount(); ++i) {
      const TMidiEvent& e = *source.GetEvent(i);
      const int32_t kind = e.Status & 0xF0;
      const auto c = static_cast<size_t>(e.Status & 0x0F);
      size_t made = 0;
      if (kind == 0x90) {
        ++counts.NoteOns;
        if (e.Time >= 0 && e.Data2 != 0) made = 2;
      } else if (kind == 0xB0 && e.Data1 == ccSustain && (e.Data2 == 0 || e.Data2 == 127)) {
        made = 1;
      }
      if (made == 0) continue;
      counts.Events[c] += made;
      if (e.Time < last[c]) counts.TicksGoBack[c] = true;
      last[c] = e.Time;
    }
  }
  return counts;
}

// The channels' events of the file, as the plan puts them on tracks.
TImportedChannels MakeChannels(const TMidiFile& midi, const TImportPlan& plan, TMusic& music) {
  const TImportClock clock(midi);
  const TChannelCounts counts = CountEvents(midi);
  std::array<TChannelEvents, ChannelCount> channels;
  for (size_t c = 0; c < channels.size(); ++c) channels[c].Start(counts.Events[c], plan.InSong(c), counts.TicksGoBack[c]);
  TNoteIds ids(music, counts.NoteOns);
  for (int32_t t = 0; t < midi.NumberOfTracks(); ++t) {
    const TMidiTrack& source = *midi.GetTrack(t);
    for (int32_t i = 0; i < source.EventCount(); ++i) {
      const TMidiEvent& e = *source.GetEvent(i);
      const int32_t kind = e.Status & 0xF0;
      TChannelEvents& channel = channels[static_cast<size_t>(e.Status & 0x0F)];
      if (kind == 0x90) {
        channel.Reached = true;
        const int32_t id = ids.Next();
        // A velocity-0 note-on has already ended its note.
        if (e.Time < 0 || e.Data2 == 0) continue;
        // A note-on without an end lasts one tick.
        const int32_t ticks = e.Length <= 0 ? 1 : e.Length;
        channel.AddNote(id, e.Data1, e.Data2 * 2, clock.Time(e.Time), clock.Length(e.Time, ticks));
      } else if (kind == 0x80) {
        // Nothing to add, but the channel has its track.
        channel.Reached = true;
      } else if (kind == 0xB0 && e.Data1 == ccSustain) {
        channel.Reached = true;
        if (e.Data2 == 0) channel.AddPedal(evPedalUp, clock.Time(e.Time));
        if (e.Data2 == 127) channel.AddPedal(evPedalDown, clock.Time(e.Time));
      } else if (kind == 0xC0) {
        channel.Reached = true;
        channel.ProgramChange = true;
      }
    }
    for (TChannelEvents& channel : channels) channel.EndOfTrack();
  }
  TImportedChannels result;
  for (size_t c = 0; c < channels.size(); ++c) {
    TImportedChannel& to = result[c];
    to.Reached = channels[c].Reached;
    to.ProgramChange = channels[c].ProgramChange;
    to.Events = channels[c].Finish();
    if (!to.Events.empty()) to.First = to.Events.front()->Time;
  }
  return result;
}

// How many tracks the channels up to the last one reached append.
size_t TracksToAppend(const TImportPlan& plan, const TImportedChannels& channels) {
  int32_t last = -1;
  for (size_t c = 0; c < channels.size(); ++c)
    if (channels[c].Reached) last = static_cast<int32_t>(c);
  if (last < 0) return 0;
  // Without a channel track in the template the first one is appended as well.
  if (plan.TemplateChannels == 0) return static_cast<size_t>(last) + 2;
  return static_cast<size_t>(MaxValue(0, last - plan.TemplateChannels + 2));
}

// The plan's shift, from the tracks' first time and the new events of the song.
void SetShift(TImportPlan& plan, const TImportedChannels& channels) {
  int32_t first = plan.First;
  for (size_t c = 0; c < channels.size(); ++c)
    if (!channels[c].Events.empty() && plan.InSong(c)) first = MinValue(first, channels[c].First);
  plan.Shift = first / 1000 * 1000;
}

}  // namespace

void TMusic::ImportMIDI(const std::string& fileName) {
  auto midi = std::make_unique<TMidiFile>();
  midi->SetFilename(fileName);
  midi->Load();
  const int32_t tempo = ClampValue(NearestInt32(TMidiTempoMap(midi->Tempos()).Bpm() / 2.4), MinTempo, MaxTempo);

  Load(AppPath("Default.Template"));

  TImportPlan plan;
  {
    const auto lock = Lock();
    plan = MakePlan(*Tracks);
  }
  TImportedChannels channels = MakeChannels(*midi, plan, *this);
  midi.reset();
  // The song moves earlier by the whole seconds before its first event.
  SetShift(plan, channels);
  for (size_t c = 0; c < channels.size(); ++c) {
    channels[c].Shifted = plan.ShiftOf(c);
    MoveEventsEarlier(channels[c].Events, channels[c].Shifted);
  }

  // The tracks to append are made beforehand too (those left over go after the mutex).
  std::vector<std::unique_ptr<TTrack>> made(TracksToAppend(plan, channels));
  for (auto& track : made) track = std::make_unique<TTrack>(nullptr, 0);

  const auto lock = Lock();
  // While no template was loaded the audio thread may have recorded meanwhile: the plan
  // is made again for the tracks as they are now, and the events moved to match.
  plan = MakePlan(*Tracks);
  SetShift(plan, channels);
  Name = PathNameNoExt(fileName, psNative);
  Tempo = tempo;
  TChannelTracks tracks(*Tracks, made);
  for (int32_t c = ChannelCount - 1; c >= 0; --c)
    if (channels[static_cast<size_t>(c)].Reached) {
      tracks.Track(c);
      break;
    }
  for (size_t c = 0; c < channels.size(); ++c) {
    TImportedChannel& channel = channels[c];
    if (channel.ProgramChange) {
      const auto index = static_cast<int32_t>(c);
      tracks.Track(index).InstrumentIndex = index == DrumChannel ? DrumInstrument : MelodyInstrument;
    }
    if (channel.Events.empty()) continue;
    TTrack& track = tracks.Track(static_cast<int32_t>(c));
    if (track.EventCount() == 0) continue;
    // Merged with the track's own events, which come first at equal times as when they
    // were sorted together, then moved with them below. The list is left empty.
    MoveEventsEarlier(channel.Events, -int64_t{channel.Shifted});
    track.MergeEvents(std::move(channel.Events));
  }
  for (int32_t i = 0; i < Tracks->Count(); ++i) {
    TTrack& track = *Tracks->GetTrack(i);
    if (!Tracks->IsSongGroup(track.Group) || track.EventCount() == 0) continue;
    track.SortEvents();
    track.MoveEventsEarlier(plan.Shift);
  }
  // The channels of tracks that were empty.
  for (size_t c = 0; c < channels.size(); ++c) {
    TImportedChannel& channel = channels[c];
    if (channel.Events.empty()) continue;
    MoveEventsEarlier(channel.Events, int64_t{plan.ShiftOf(c)} - channel.Shifted);
    tracks.Track(static_cast<int32_t>(c)).MergeEvents(std::move(channel.Events));
  }
  tracks.Tidy();
  FileName.clear();
}
