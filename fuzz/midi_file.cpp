// Standard MIDI Files read by the MIDI reader: what is read keeps the reader's rules
// (running times, note ends, the track count), and the playback path runs over it.
#include "fuzz/FuzzTarget.h"
#include "midi/MidiFile.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

// The events' times are the running sums of their deltas. Only note-ons learn a length
// (of any sign, as the times wrap past 31 bits); a note-off has 0 or -1, another event 0.
std::string CheckTrack(const TMidiTrack& track) {
  uint32_t time = 0;
  for (int32_t i = 0; i < track.EventCount(); ++i) {
    const TMidiEvent& e = *track.GetEvent(i);
    time += static_cast<uint32_t>(e.DeltaTime);
    if (e.Time != static_cast<int32_t>(time)) return "an event's time is not the sum of the deltas";
    const uint8_t kind = e.Status & 0xF0;
    if (kind == 0x80 && e.Length != 0 && e.Length != -1) return "a note-off has a length";
    if (kind != 0x80 && kind != 0x90 && e.Length != 0) return "an event that is no note has a length";
  }
  if (track.GetEvent(-1) || track.GetEvent(track.EventCount())) return "an event outside the track";
  return {};
}

std::string CheckMidiFile(const TBytes& input) {
  static const TTempDir folder;
  folder.Write("Input.mid", input);
  TMidiFile midi;
  midi.SetFilename(folder.File("Input.mid"));
  int32_t counts[2] = {};
  for (int32_t& count : counts) {
    try {
      midi.Load();
    } catch (const EFileError&) {
    }
    count = midi.NumberOfTracks();
  }
  if (counts[0] != counts[1]) return "a second load read another number of tracks";
  if (midi.Bpm() <= 0) return "the tempo is not positive";
  for (int32_t t = 0; t < midi.NumberOfTracks(); ++t) {
    const TMidiTrack* track = midi.GetTrack(t);
    if (!track) return "a track below the track count is missing";
    std::string broken = CheckTrack(*track);
    if (!broken.empty()) return broken;
  }
  if (midi.GetTrack(-1) || midi.GetTrack(midi.NumberOfTracks())) return "a track outside the track count";

  // The playback path fires every event once at most.
  int64_t fired = 0;
  int64_t events = 0;
  for (int32_t t = 0; t < midi.NumberOfTracks(); ++t) events += midi.GetTrack(t)->EventCount();
  midi.SetOnMidiEvent([&fired](PMidiEvent) { ++fired; });
  for (int64_t ms : {0, 10, 1000, 3600000, -5}) midi.PlayToTime(ms);
  if (fired > events) return "playback fired an event twice";
  return {};
}

// A chunk: its type, its length big-endian, its bytes.
TBytes Chunk(const char* type, const TBytes& body) {
  TBytes c(type, type + 4);
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int32_t shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<uint8_t>(n >> shift));
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The edges the reader's rules name: running status, note ends, tempo and division 0,
// a time-code division, system exclusive, texts with a zero byte, a chunk of another type.
std::vector<TBytes> MidiSeeds() {
  const TBytes header = Chunk("MThd", {0, 1, 0, 2, 0x01, 0xE0});
  const TBytes notes = Chunk("MTrk", {0x00, 0xFF, 0x03, 0x04, 'B', 'a', 0x00, 'd', 0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E,
                                      0x40, 0x83, 0x60, 0x3C, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00});
  const TBytes tempo = Chunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x07, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x00, 0x00,
                                      0x00, 0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xC0, 0x05, 0x00,
                                      0xE0, 0x00, 0x40, 0x00, 0xF8, 0x81, 0x80, 0x80, 0x00, 0xB0, 0x07, 0x64});
  return {Join({header, notes, tempo}),
          Join({Chunk("MThd", {0, 0, 0, 1, 0, 0}), notes}),
          Join({Chunk("MThd", {0, 2, 0, 1, 0xE7, 0x28}), Chunk("XFIH", {1, 2, 3}), tempo}),
          Join({header, Chunk("MTrk", {0x00, 0x3C, 0x40, 0x00})})};
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "midi_file",
                        .Dictionary = "midi",
                        .MaxLength = 16384,
                        .Fixtures = {"midi/*.mid"},
                        .Seeds = MidiSeeds,
                        .Check = CheckMidiFile})
