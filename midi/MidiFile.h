// Reads a Standard MIDI File into tracks of timed events with note lengths.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

// One event of a track, with the running status applied. A meta event's text is kept
// by its track (TMidiTrack::Text).
struct TMidiEvent {
  // $FF for a meta event.
  uint8_t Status = 0;
  // Note, controller or program; the type of a meta event.
  uint8_t Data1 = 0;
  // Velocity or controller value; 0 when the event has none.
  uint8_t Data2 = 0;
  // Ticks since the previous event of the track.
  int32_t DeltaTime = 0;
  // Ticks from the start of the track.
  int32_t Time = 0;
  // A note-on that was ended: ticks to the event that ended it; that event: -1; others 0.
  int32_t Length = 0;
};
using PMidiEvent = TMidiEvent*;

class TMidiFile;
using TOnMidiEvent = std::function<void(PMidiEvent)>;
using TOnMidiUpdate = std::function<void(TMidiFile*)>;

enum class TFileFormat : uint8_t { single = 0, multi_synch = 1, multi_asynch = 2 };

class TMidiTrack {
public:
  // The events are held in memory (by default the heap).
  explicit TMidiTrack(std::pmr::memory_resource* memory = std::pmr::get_default_resource()) : FEvents(memory) {}

  // Appends an event read from the file, with the text of a meta event: sets its Time
  // from the running time and, for a note-off or a velocity-0 note-on, ends the newest
  // note-on of its channel and key.
  void PutEvent(TMidiEvent E, std::string_view Text = {});
  int32_t EventCount() const { return static_cast<int32_t>(FEvents.size()); }
  // nullptr when Index < 0 or Index >= EventCount.
  PMidiEvent GetEvent(int32_t Index);
  const TMidiEvent* GetEvent(int32_t Index) const;
  // A meta event's data bytes up to the first zero byte; empty for any other event.
  std::string_view Text(int32_t Index) const;
  // Room for this many more events.
  void Reserve(size_t Count) { FEvents.reserve(FEvents.size() + Count); }
  // The track is read: its note-end table goes (a later PutEvent builds it again).
  void EndOfTrack() { FNewestNoteOn.reset(); }
  // Fires OnEvent for the events from PlayIndex on whose Time is before Tick.
  void PlayUntil(int32_t Tick);

  // Text of the last meta event 3 (sequence or track name).
  std::string Name;
  // Text of the last meta event 4 (instrument name).
  std::string Instrument;
  // Running absolute time in ticks while events are added.
  int32_t Time = 0;
  // Next event to fire during playback.
  int32_t PlayIndex = 0;
  TOnMidiEvent OnEvent;

private:
  struct TMetaText {
    int32_t Index = 0;
    std::string Text;
  };
  // Index of the newest note-on event by channel x 256 + key, -1 for none.
  using TNoteTable = std::array<int32_t, 16 * 256>;
  TNoteTable& NoteTable();

  std::pmr::vector<TMidiEvent> FEvents;
  // The texts that are not empty, by event index.
  std::vector<TMetaText> FTexts;
  // Built at the first note event.
  std::unique_ptr<TNoteTable> FNewestNoteOn;
};

// A Set Tempo event of a positive tempo: the tick of its track and the tempo.
struct TMidiTempo {
  int32_t Time = 0;
  int32_t MicrosecondsPerQuarter = 0;
};

class TMidiFile {
public:
  TMidiFile() = default;
  TMidiFile(const TMidiFile&) = delete;
  TMidiFile& operator=(const TMidiFile&) = delete;

  // Reads the whole file named by Filename. A file that cannot be opened, or that
  // ends inside a chunk, raises EFileError; the tracks read before stay.
  void Load();
  // nullptr unless Index lies in 0 .. NumberOfTracks - 1.
  TMidiTrack* GetTrack(int32_t Index);
  const TMidiTrack* GetTrack(int32_t Index) const;

  const std::string& Filename() const { return FFilename; }
  void SetFilename(const std::string& Value) { FFilename = Value; }
  // The header's track count while loading; after Load the number of tracks read.
  int32_t NumberOfTracks() const { return FNumberOfTracks; }
  int32_t TicksPerQuarter() const { return FTicksPerQuarter; }
  TFileFormat FileFormat() const { return FFileFormat; }
  // Tempo in beats per minute: of the last Set Tempo read.
  int32_t Bpm() const { return FBpm; }
  // Every Set Tempo of a positive tempo, in the order read.
  const std::vector<TMidiTempo>& Tempos() const { return FTempos; }
  // Values outside 1 .. 60000000 change nothing.
  void SetBpm(int32_t Value);
  const TOnMidiEvent& OnMidiEvent() const { return FOnMidiEvent; }
  // Also becomes OnEvent of every track.
  void SetOnMidiEvent(const TOnMidiEvent& Value);
  // Called after every playback step.
  TOnMidiUpdate OnUpdateEvent;

  // Interval of the playback timer in milliseconds.
  static constexpr uint32_t TimerInterval = 10;
  // The playback timer's routine: while playing, plays up to the time since the start.
  void TimerTick();
  // Advances playback to Ms milliseconds and fires the events that are due.
  void PlayToTime(int64_t Ms);

private:
  void ReadHeader(const uint8_t* data, uint32_t length);
  void ReadTrack(const uint8_t* data, uint32_t length, std::pmr::memory_resource* memory);
  void SetTempo(int32_t MicrosecondsPerQuarter);
  void UpdateTickLength();

  std::string FFilename;
  int32_t FNumberOfTracks = 0;
  int32_t FTicksPerQuarter = 0;
  TFileFormat FFileFormat = TFileFormat::single;
  int32_t FBpm = 120;
  int32_t FMicrosecondsPerQuarter = 500000;
  // 0 while the tick length is unknown (no division yet).
  double FMicrosecondsPerTick = 0;
  TOnMidiEvent FOnMidiEvent;
  // A large file's bytes and events, in memory made resident at once; destroyed after
  // the tracks.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> FMemory;
  std::vector<std::unique_ptr<TMidiTrack>> FTracks;
  std::vector<TMidiTempo> FTempos;

  bool FPlaying = false;
  uint32_t FStartTick = 0;
  int64_t FLastMs = 0;
  double FTicksPlayed = 0;
};

// The file's time at its start tempo, the tempo in force at tick 0: the last Set Tempo
// at tick 0 or below (in time order over all tracks, equal ticks in the order read),
// else 500000 microseconds a quarter. Every Set Tempo after tick 0 changes the tempo
// from its own tick on. A tick at u microseconds a quarter then lasts u / u0 ticks of
// the start tempo u0.
class TMidiTempoMap {
public:
  explicit TMidiTempoMap(const std::vector<TMidiTempo>& Tempos);
  int32_t StartTempo() const { return FStartTempo; }
  // Beats per minute of the start tempo.
  int32_t Bpm() const;
  // Ticks of the start tempo from tick 0 to Tick; exactly Tick before the first change.
  double Ticks(int64_t Tick) const;

private:
  struct TChange {
    int64_t Tick = 0;
    double Ticks = 0;  // Ticks(Tick)
    double Rate = 1;   // ticks of the start tempo a tick from here on
  };
  int32_t FStartTempo = 500000;
  // The changes after tick 0, by tick.
  std::vector<TChange> FChanges;
};
