#include "midi/MidiFile.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/ByteStream.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace {

constexpr uint8_t stMeta = 0xFF;
constexpr uint8_t mtSequenceName = 0x03;
constexpr uint8_t mtInstrumentName = 0x04;
constexpr uint8_t mtSetTempo = 0x51;
constexpr int32_t MicrosecondsPerMinute = 60000000;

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
    v = (v << 7) | (b & 0x7F);
  } while (b & 0x80);
  return v;
}

int32_t RoundToInt32(double v) {
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::nearbyint(v));
}

int32_t WrappingSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrappingDifference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

void TMidiTrack::PutEvent(TMidiEvent E) {
  if (E.Status == stMeta) {
    if (E.Data1 == mtSequenceName) Name = E.Text;
    if (E.Data1 == mtInstrumentName) Instrument = E.Text;
  }
  Time = WrappingSum(Time, E.DeltaTime);
  E.Time = Time;
  E.Length = 0;
  const int32_t index = EventCount();
  const uint8_t kind = E.Status & 0xF0;
  const auto key = static_cast<uint16_t>(((E.Status & 0x0F) << 8) | E.Data1);
  if (kind == 0x80 || (kind == 0x90 && E.Data2 == 0)) {
    const auto found = FNewestNoteOn.find(key);
    if (found != FNewestNoteOn.end()) {
      TMidiEvent& noteOn = FEvents[static_cast<size_t>(found->second)];
      noteOn.Length = WrappingDifference(Time, noteOn.Time);
      E.Length = -1;
    }
  }
  if (kind == 0x90) FNewestNoteOn[key] = index;
  FEvents.push_back(std::move(E));
}

PMidiEvent TMidiTrack::GetEvent(int32_t Index) {
  if (Index < 0 || Index >= EventCount()) return nullptr;
  return &FEvents[static_cast<size_t>(Index)];
}

const TMidiEvent* TMidiTrack::GetEvent(int32_t Index) const {
  return const_cast<TMidiTrack*>(this)->GetEvent(Index);
}

void TMidiTrack::PlayUntil(int32_t Tick) {
  if (!OnEvent) return;
  while (PlayIndex >= 0 && PlayIndex < EventCount() && FEvents[static_cast<size_t>(PlayIndex)].Time < Tick) {
    const int32_t i = PlayIndex++;
    OnEvent(&FEvents[static_cast<size_t>(i)]);
  }
}

void TMidiFile::Load() {
  FTracks.clear();
  FNumberOfTracks = 0;
  FBpm = 120;
  FMicrosecondsPerQuarter = MicrosecondsPerMinute / FBpm;
  UpdateTickLength();
  try {
    const std::vector<uint8_t> data = ReadWholeFile(FFilename);
    TByteReader file(data);
    while (!file.AtEnd()) {
      if (file.Remaining() < 8) throw EFileError("Cannot read file \"" + FFilename + "\": it ends inside a chunk header");
      char type[4] = {};
      file.ReadBytes(type, sizeof type);
      const uint32_t length = ReadBigEndian(file, 4);
      if (length > file.Remaining()) throw EFileError("Cannot read file \"" + FFilename + "\": it ends inside a chunk");
      const uint8_t* chunk = file.Current();
      file.Skip(length);
      if (std::memcmp(type, "MThd", 4) == 0) ReadHeader(chunk, length);
      else if (std::memcmp(type, "MTrk", 4) == 0) ReadTrack(chunk, length);
    }
  } catch (...) {
    FNumberOfTracks = static_cast<int32_t>(FTracks.size());
    throw;
  }
  FNumberOfTracks = static_cast<int32_t>(FTracks.size());
}

// Format, track count and division, big-endian; a field beyond a short chunk is not read.
void TMidiFile::ReadHeader(const uint8_t* data, uint32_t length) {
  if (length >= 2 && data[1] <= 2) FFileFormat = static_cast<TFileFormat>(data[1]);
  if (length >= 4) FNumberOfTracks = (data[2] << 8) | data[3];
  if (length >= 6) FTicksPerQuarter = (data[4] << 8) | data[5];
  UpdateTickLength();
}

// Events are read while they start before the chunk's last byte; one that runs past
// the chunk ends the track.
void TMidiFile::ReadTrack(const uint8_t* data, uint32_t length) {
  FTracks.push_back(std::make_unique<TMidiTrack>());
  TMidiTrack& track = *FTracks.back();
  track.OnEvent = FOnMidiEvent;
  TByteReader r(data, length);
  uint8_t running = 0;
  while (r.Position() + 1 < r.Size()) {
    TMidiEvent e;
    int32_t tempo = 0;
    try {
      e.DeltaTime = static_cast<int32_t>(ReadVarLen(r));
      if (!r.AtEnd() && (*r.Current() & 0x80)) running = r.ReadU8();
      e.Status = running;
      if (running == stMeta) {
        e.Data1 = r.ReadU8();
        const uint32_t len = ReadVarLen(r);
        r.Require(len);
        const uint8_t* bytes = r.Current();
        const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, len));
        e.Text.assign(bytes, zero ? zero : bytes + len);
        if (e.Data1 == mtSetTempo && len >= 3) tempo = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
        r.Skip(len);
      } else if ((running >= 0x80 && running <= 0xBF) || (running >= 0xE0 && running <= 0xEF)) {
        e.Data1 = r.ReadU8();
        e.Data2 = r.ReadU8();
      } else if (running >= 0xC0 && running <= 0xDF) {
        e.Data1 = r.ReadU8();
      } else if (running == 0xF0 || running == 0xF7) {
        r.Skip(ReadVarLen(r));
      }
    } catch (const EReadError&) {
      break;
    }
    track.PutEvent(std::move(e));
    if (tempo > 0) SetTempo(tempo);
  }
}

void TMidiFile::SetTempo(int32_t MicrosecondsPerQuarter) {
  if (MicrosecondsPerQuarter <= 0) return;
  FMicrosecondsPerQuarter = MicrosecondsPerQuarter;
  FBpm = MicrosecondsPerMinute / MicrosecondsPerQuarter;
  UpdateTickLength();
}

void TMidiFile::UpdateTickLength() {
  if (FTicksPerQuarter > 0) FMicrosecondsPerTick = static_cast<double>(FMicrosecondsPerQuarter) / FTicksPerQuarter;
}

void TMidiFile::SetBpm(int32_t Value) {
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
  if (FMicrosecondsPerTick > 0) FTicksPlayed += static_cast<double>(Ms - FLastMs) * 1000.0 / FMicrosecondsPerTick;
  const int32_t tick = RoundToInt32(FTicksPlayed);
  for (auto& track : FTracks) track->PlayUntil(tick);
  FLastMs = Ms;
}
