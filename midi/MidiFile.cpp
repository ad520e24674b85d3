/*
 * Loads a Standard MIDI File into TMidiTrack objects and plays them back on a tick clock. Load
 * reads the whole file, hands each MThd chunk to ReadHeader and each MTrk chunk to ReadTrack.
 * ReadTrack decodes events with running status and passes them to PutEvent, which stamps absolute
 * ticks and pairs note-offs with their note-ons. Set Tempo events retune the file as they are read
 * and are collected for TMidiTempoMap. During playback, PlayToTime turns milliseconds into ticks
 * and every track fires its due events.
 */
#include "midi/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "common/ByteStream.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/System.h"

namespace {

constexpr uint8_t stMeta = 0xFF;
constexpr uint8_t mtSequenceName = 0x03;
constexpr uint8_t mtInstrumentName = 0x04;
constexpr uint8_t mtSetTempo = 0x51;
constexpr int32_t MicrosecondsPerMinute = 60000000;
// Track events take this many bytes or more, but for a few odd ones: a track's events
// are reserved from its chunk length by it.
constexpr uint32_t MinEventBytes = 3;
// From this size on a file's bytes and events go to memory made resident at once.
constexpr uint64_t LargeFile = 256 * 1024;

// Big-endian unsigned number of n bytes.
uint32_t ReadBigEndian(TByteReader& r, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | r.ReadU8();
  return v;
}

// Variable-length number: 7 bits a byte, most significant first, while the top bit is set.
uint32_t ReadVarLen(TByteReader& r) {
  uint32_t v = 0;
  uint8_t b = 0;
  do {
    b = r.ReadU8();
    // Bytes 0x81 0x00 give (1 << 7) | 0 = 128; a run longer than five bytes shifts its high bits
    // out of the 32-bit result.
    v = (v << 7) | (b & 0x7F);
  } while (b & 0x80);
  return v;
}

int32_t RoundToInt32(double v) {
  // Written as !(v > min) so that NaN lands here and gets the minimum, as does anything at or
  // below it; std::nearbyint only sees values inside the range.
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::nearbyint(v));
}

int32_t WrappingSum(int32_t a, int32_t b) {
  // Adding as unsigned wraps modulo 2^32 instead of overflowing a signed int: 2147483647 + 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrappingDifference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The note-end table's slot of a note event: channel x 256 + key (a data byte may have
// its top bit set).
size_t NoteKey(const TMidiEvent& e) { return static_cast<size_t>((e.Status & 0x0F) * 256 + e.Data1); }

}  // namespace

TMidiTrack::TNoteTable& TMidiTrack::NoteTable() {
  // Built on first use from the events already held, so after EndOfTrack dropped it a later
  // PutEvent still finds each channel and key's newest 0x9n event.
  if (!FNewestNoteOn) {
    FNewestNoteOn = std::make_unique<TNoteTable>();
    FNewestNoteOn->fill(-1);
    for (int32_t i = 0; i < EventCount(); ++i) {
      const TMidiEvent& e = FEvents[static_cast<size_t>(i)];
      if ((e.Status & 0xF0) == 0x90) (*FNewestNoteOn)[NoteKey(e)] = i;
    }
  }
  return *FNewestNoteOn;
}

void TMidiTrack::PutEvent(TMidiEvent E, std::string_view Text) {
  const int32_t index = EventCount();
  if (E.Status == stMeta) {
    if (E.Data1 == mtSequenceName) Name = Text;
    if (E.Data1 == mtInstrumentName) Instrument = Text;
    // FTexts grows in event-index order, which the binary search in Text relies on.
    if (!Text.empty()) FTexts.push_back({index, std::string(Text)});
  }
  Time = WrappingSum(Time, E.DeltaTime);
  E.Time = Time;
  E.Length = 0;
  const uint8_t kind = E.Status & 0xF0;
  if (kind == 0x80 || kind == 0x90) {
    TNoteTable& newest = NoteTable();
    int32_t& slot = newest[NoteKey(E)];
    // A note-off, or a note-on of velocity 0, closes the newest note-on of its channel and key: a
    // note-on at tick 100 and a note-off at tick 340 give the note-on Length 240 and the note-off
    // -1; with no open note-on both keep 0.
    if ((kind == 0x80 || E.Data2 == 0) && slot >= 0) {
      TMidiEvent& noteOn = FEvents[static_cast<size_t>(slot)];
      noteOn.Length = WrappingDifference(Time, noteOn.Time);
      E.Length = -1;
    }
    if (kind == 0x90) slot = index;
  }
  FEvents.push_back(E);
}

PMidiEvent TMidiTrack::GetEvent(int32_t Index) {
  if (Index < 0 || Index >= EventCount()) return nullptr;
  return &FEvents[static_cast<size_t>(Index)];
}

const TMidiEvent* TMidiTrack::GetEvent(int32_t Index) const {
  return const_cast<TMidiTrack*>(this)->GetEvent(Index);
}

std::string_view TMidiTrack::Text(int32_t Index) const {
  const auto found = std::lower_bound(FTexts.begin(), FTexts.end(), Index,
                                      [](const TMetaText& t, int32_t i) { return t.Index < i; });
  if (found == FTexts.end() || found->Index != Index) return {};
  return found->Text;
}

void TMidiTrack::PlayUntil(int32_t Tick) {
  if (!OnEvent) return;
  while (PlayIndex >= 0 && PlayIndex < EventCount() && FEvents[static_cast<size_t>(PlayIndex)].Time < Tick) {
    const int32_t i = PlayIndex++;
    OnEvent(&FEvents[static_cast<size_t>(i)]);
  }
}

void TMidiFile::Load() {
  // Tracks are cleared before FMemory is reset because their event vectors may live in that
  // buffer.
  FTracks.clear();
  FMemory.reset();
  FTempos.clear();
  FNumberOfTracks = 0;
  FBpm = 120;
  FMicrosecondsPerQuarter = MicrosecondsPerMinute / FBpm;
  UpdateTickLength();
  try {
    // A large file gets memory of its own for its bytes and its events: as many as
    // a third of its bytes, 16 bytes each.
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(FFilename, error);
    // A 300000-byte file gets 300000 + 100000 × sizeof(TMidiEvent) bytes: its data plus one event
    // per MinEventBytes; a file_size error leaves the default resource in use.
    if (!error && size >= LargeFile)
      FMemory = std::make_unique<std::pmr::monotonic_buffer_resource>(size + size / MinEventBytes * sizeof(TMidiEvent),
                                                                      &RegionMemory());
    std::pmr::memory_resource* memory = FMemory ? FMemory.get() : std::pmr::get_default_resource();
    const std::pmr::vector<uint8_t> data = ReadWholeFile(FFilename, *memory);
    TByteReader file(data.data(), data.size());
    while (!file.AtEnd()) {
      if (file.Remaining() < 8) throw EFileError("Cannot read file \"" + FFilename + "\": it ends inside a chunk header");
      char type[4] = {};
      file.ReadBytes(type, sizeof type);
      const uint32_t length = ReadBigEndian(file, 4);
      if (length > file.Remaining()) throw EFileError("Cannot read file \"" + FFilename + "\": it ends inside a chunk");
      const uint8_t* chunk = file.Current();
      file.Skip(length);
      if (std::memcmp(type, "MThd", 4) == 0) ReadHeader(chunk, length);
      else if (std::memcmp(type, "MTrk", 4) == 0) ReadTrack(chunk, length, memory);
    }
  } catch (...) {
    // On error the tracks read so far stay, and the count reflects them rather than the header's
    // value.
    FNumberOfTracks = static_cast<int32_t>(FTracks.size());
    throw;
  }
  FNumberOfTracks = static_cast<int32_t>(FTracks.size());
}

// Format, track count and division, big-endian; a field beyond a short chunk is not read.
void TMidiFile::ReadHeader(const uint8_t* data, uint32_t length) {
  // Only the low byte of the 16-bit format field is looked at; values above 2 leave the format
  // unchanged.
  if (length >= 2 && data[1] <= 2) FFileFormat = static_cast<TFileFormat>(data[1]);
  if (length >= 4) FNumberOfTracks = (data[2] << 8) | data[3];
  if (length >= 6) FTicksPerQuarter = (data[4] << 8) | data[5];
  UpdateTickLength();
}

// Events are read while they start before the chunk's last byte; one that runs past
// the chunk ends the track.
void TMidiFile::ReadTrack(const uint8_t* data, uint32_t length, std::pmr::memory_resource* memory) {
  FTracks.push_back(std::make_unique<TMidiTrack>(memory));
  TMidiTrack& track = *FTracks.back();
  track.OnEvent = FOnMidiEvent;
  track.Reserve(length / MinEventBytes + 1);
  TByteReader r(data, length);
  uint8_t running = 0;
  while (r.Position() + 1 < r.Size()) {
    TMidiEvent e;
    std::string_view text;
    int32_t tempo = 0;
    try {
      e.DeltaTime = static_cast<int32_t>(ReadVarLen(r));
      // A byte with its top bit set is a new status; otherwise the previous status is reused and
      // this byte is the event's first data byte.
      if (!r.AtEnd() && (*r.Current() & 0x80)) running = r.ReadU8();
      e.Status = running;
      if (running == stMeta) {
        e.Data1 = r.ReadU8();
        const uint32_t len = ReadVarLen(r);
        r.Require(len);
        const uint8_t* bytes = r.Current();
        text = std::string_view(reinterpret_cast<const char*>(bytes), len);
        // Text stops at the first zero byte, while Skip still moves past all len bytes.
        text = text.substr(0, text.find('\0'));
        // Tempo is 24-bit big-endian: bytes 0x07 0xA1 0x20 give 500000 microseconds a quarter, 120
        // bpm.
        if (e.Data1 == mtSetTempo && len >= 3) tempo = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
        r.Skip(len);
      } else if ((running >= 0x80 && running <= 0xBF) || (running >= 0xE0 && running <= 0xEF)) {
        e.Data1 = r.ReadU8();
        e.Data2 = r.ReadU8();
      } else if (running >= 0xC0 && running <= 0xDF) {
        e.Data1 = r.ReadU8();
      } else if (running == 0xF0 || running == 0xF7) {
        // System exclusive data is skipped by its length; the event keeps its status with no data
        // bytes.
        r.Skip(ReadVarLen(r));
      }
    } catch (const EReadError&) {
      // A read past the chunk drops the partial event and ends the track, keeping the events
      // before it.
      break;
    }
    track.PutEvent(e, text);
    if (tempo > 0) {
      SetTempo(tempo);
      FTempos.push_back({track.Time, tempo});
    }
  }
  track.EndOfTrack();
}

void TMidiFile::SetTempo(int32_t MicrosecondsPerQuarter) {
  if (MicrosecondsPerQuarter <= 0) return;
  FMicrosecondsPerQuarter = MicrosecondsPerQuarter;
  // Integer division: 500000 gives 120, 600000 gives 100.
  FBpm = MicrosecondsPerMinute / MicrosecondsPerQuarter;
  UpdateTickLength();
}

void TMidiFile::UpdateTickLength() {
  // At 480 ticks a quarter and 500000 microseconds a tick lasts about 1041.7 microseconds; until a
  // header gives a division the old value stays.
  if (FTicksPerQuarter > 0) FMicrosecondsPerTick = static_cast<double>(FMicrosecondsPerQuarter) / FTicksPerQuarter;
}

void TMidiFile::SetBpm(int32_t Value) {
  // The upper bound keeps the quotient at least 1; 90 bpm gives 666666 microseconds a quarter,
  // which SetTempo turns back into 90.
  if (Value == FBpm || Value <= 0 || Value > MicrosecondsPerMinute) return;
  SetTempo(MicrosecondsPerMinute / Value);
}

TMidiTrack* TMidiFile::GetTrack(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(FTracks.size())) return nullptr;
  return FTracks[static_cast<size_t>(Index)].get();
}

const TMidiTrack* TMidiFile::GetTrack(int32_t Index) const { return const_cast<TMidiFile*>(this)->GetTrack(Index); }

void TMidiFile::SetOnMidiEvent(const TOnMidiEvent& Value) {
  FOnMidiEvent = Value;
  for (auto& track : FTracks) track->OnEvent = Value;
}

void TMidiFile::TimerTick() {
  if (!FPlaying) return;
  PlayToTime(static_cast<uint32_t>(GetTickCount() - FStartTick));
  if (OnUpdateEvent) OnUpdateEvent(this);
}

void TMidiFile::PlayToTime(int64_t Ms) {
  // 10 ms at 1041.7 microseconds a tick adds about 9.6 ticks; fractions accumulate in
  // FTicksPlayed, and with no tick length yet nothing is added though FLastMs still moves.
  if (FMicrosecondsPerTick > 0) FTicksPlayed += static_cast<double>(Ms - FLastMs) * 1000.0 / FMicrosecondsPerTick;
  const int32_t tick = RoundToInt32(FTicksPlayed);
  for (auto& track : FTracks) track->PlayUntil(tick);
  FLastMs = Ms;
}

TMidiTempoMap::TMidiTempoMap(const std::vector<TMidiTempo>& Tempos) {
  if (Tempos.empty()) return;
  std::vector<TMidiTempo> byTime = Tempos;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const TMidiTempo& a, const TMidiTempo& b) { return a.Time < b.Time; });
  // The last at tick 0 holds from the start; a tick below 0 (a track's ticks wrapped
  // past 31 bits) counts as 0.
  size_t first = 0;
  while (first < byTime.size() && byTime[first].Time <= 0) ++first;
  // Tempos of 500000 at tick 0 and 250000 at tick 480 give start tempo 500000 and one change with
  // Tick 480, Ticks 480 and Rate 0.5.
  if (first > 0) FStartTempo = byTime[first - 1].MicrosecondsPerQuarter;
  // Before the first change a tick counts one.
  int64_t tick = 0;
  double ticks = 0;
  double rate = 1;
  for (size_t i = first; i < byTime.size(); ++i) {
    TChange change;
    change.Tick = byTime[i].Time;
    // The total carried from the previous change plus this span counted at the previous rate.
    change.Ticks = ticks + static_cast<double>(change.Tick - tick) * rate;
    change.Rate = static_cast<double>(byTime[i].MicrosecondsPerQuarter) / FStartTempo;
    tick = change.Tick;
    ticks = change.Ticks;
    rate = change.Rate;
    FChanges.push_back(change);
  }
}

int32_t TMidiTempoMap::Bpm() const { return MicrosecondsPerMinute / FStartTempo; }

double TMidiTempoMap::Ticks(int64_t Tick) const {
  const auto after = std::upper_bound(FChanges.begin(), FChanges.end(), Tick,
                                      [](int64_t t, const TChange& c) { return t < c.Tick; });
  // Ticks before the first change count one each; with the example above, Ticks(960) is 480 + 480
  // × 0.5 = 720.
  if (after == FChanges.begin()) return static_cast<double>(Tick);
  const TChange& c = *(after - 1);
  return c.Ticks + static_cast<double>(Tick - c.Tick) * c.Rate;
}
