/*
 * Tests the MIDI file reader by writing byte images of standard MIDI files into a temporary
 * directory, loading them, and comparing the decoded tracks as text. Describe flattens a track
 * into one string per event: status, two data bytes, absolute tick and note length. A note-on's
 * length is the ticks until the event that ends it, and that ending event gets -1. The fixture
 * reuses one TMidiFile across the cases of a test, so several tests also check that each Load
 * starts afresh. Later tests cover the tempo map, playback timing through PlayToTime and SetBpm,
 * and the failures that throw EFileError.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "midi/MidiFile.h"
#include "platform/Files.h"
#include "tests/support/SmfBytes.h"
#include "tests/support/TestSupport.h"

namespace {

// Keeps printable ASCII (0x20 to 0x7E) as it is and writes any other byte as \xHH in upper-case
// hex, so a meta event holding binary data, such as a tempo, still compares as readable text; the
// byte 0x07 becomes \x07.
std::string Escaped(std::string_view text) {
  std::string s;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      s += c;
      continue;
    }
    // Eight bytes hold the four characters of \xHH and the terminating zero.
    char buf[8] = {};
    std::snprintf(buf, sizeof buf, "\\x%02X", u);
    s += buf;
  }
  return s;
}

// "status data1 data2 @time Llength", a meta event with its text; events joined by " | ".
std::string Describe(const TMidiTrack& track) {
  std::string s;
  for (int32_t i = 0; i < track.EventCount(); ++i) {
    const TMidiEvent& e = *track.GetEvent(i);
    char buf[64] = {};
    std::snprintf(buf, sizeof buf, "%02X %02X %02X @%d L%d", e.Status, e.Data1, e.Data2, e.Time, e.Length);
    if (i) s += " | ";
    s += buf;
    // Only meta events (status 0xFF) carry text, and the text is fetched from the track by the
    // event's index.
    if (e.Status == 0xFF) s += " '" + Escaped(track.Text(i)) + "'";
  }
  return s;
}

// One reader and one temporary directory live for the whole test, so loads made in a loop replace
// each other's results in the same TMidiFile.
class MidiFileTest : public ::testing::Test {
protected:
  // Every load writes over the same file t.mid, so a case sees only its own bytes.
  void LoadBytes(const Bytes& bytes) {
    Dir.Write("t.mid", bytes);
    Midi.SetFilename(Dir.File("t.mid"));
    Midi.Load();
  }
  void LoadFixture(const std::string& name) {
    Midi.SetFilename(FixturePath("midi/" + name));
    Midi.Load();
  }
  // Gives the Describe text of track i, or "no track" when GetTrack returns null for an index past
  // the tracks read.
  std::string Track(int32_t i) {
    const TMidiTrack* t = Midi.GetTrack(i);
    return t ? Describe(*t) : "no track";
  }

  TTempDir Dir;
  TMidiFile Midi;
};

// One case of TrackBodiesGiveTheirEvents: a label for the trace, the bytes of a single MTrk body,
// and the expected Describe text.
struct TBodyCase {
  const char* What;
  Bytes Body;
  const char* Events;
};

// In the velocity-0 case the delta bytes 0x83 0x60 read as (3 << 7) + 0x60 = 480, so the note-on
// at tick 0 gets length 480 and the velocity-0 note-on at 480 gets -1. In the note-off case the
// note-on lands at 16 and the note-off 32 ticks later at 48, giving L32. Its running-status twin
// on key 0x3D finds no note-on and keeps 0.
TEST_F(MidiFileTest, TrackBodiesGiveTheirEvents) {
  const TBodyCase cases[] = {
      {"running status", {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40}, "90 3C 40 @0 L0 | 90 3E 40 @0 L0"},
      {"velocity 0 ends the note", {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00},
       "90 3C 40 @0 L480 | 90 3C 00 @480 L-1"},
      {"note-off ends the note, an unmatched one keeps 0",
       {0x10, 0x91, 0x3C, 0x40, 0x20, 0x81, 0x3C, 0x00, 0x00, 0x3D, 0x00},
       "91 3C 40 @16 L32 | 81 3C 00 @48 L-1 | 81 3D 00 @48 L0"},
      {"other channel is no match", {0x00, 0x90, 0x3C, 0x40, 0x10, 0x81, 0x3C, 0x00},
       "90 3C 40 @0 L0 | 81 3C 00 @16 L0"},
      {"the newest note-on is ended, even again",
       {0x00, 0x90, 0x3C, 0x40, 0x01, 0x3C, 0x41, 0x02, 0x80, 0x3C, 0x00, 0x04, 0x3C, 0x00},
       "90 3C 40 @0 L0 | 90 3C 41 @1 L6 | 80 3C 00 @3 L-1 | 80 3C 00 @7 L-1"},
      {"a velocity-0 note-on can itself be ended",
       {0x00, 0x90, 0x3C, 0x40, 0x01, 0x3C, 0x00, 0x01, 0x3C, 0x00},
       "90 3C 40 @0 L1 | 90 3C 00 @1 L1 | 90 3C 00 @2 L-1"},
      {"system exclusive is skipped whole",
       {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x05, 0x90, 0x3C, 0x40},
       "F0 00 00 @0 L0 | 90 3C 40 @5 L0"},
      {"escaped system exclusive", {0x00, 0xF7, 0x02, 0x90, 0x3C, 0x00, 0xC3, 0x07}, "F7 00 00 @0 L0 | C3 07 00 @0 L0"},
      {"one and two data bytes", {0x00, 0xC0, 0x05, 0x00, 0xD1, 0x5A, 0x00, 0xE2, 0x00, 0x40, 0x00, 0xB3, 0x40, 0x7F},
       "C0 05 00 @0 L0 | D1 5A 00 @0 L0 | E2 00 40 @0 L0 | B3 40 7F @0 L0"},
      {"meta text up to its first zero", {0x00, 0xFF, 0x03, 0x05, 'R', 'u', 0x00, 'n', 0x00, 0x00, 0xFF, 0x2F, 0x00},
       "FF 03 00 @0 L0 'Ru' | FF 2F 00 @0 L0 ''"},
      {"running status after a meta event is the meta status",
       {0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x02, 0x01, 'b'}, "FF 01 00 @0 L0 'a' | FF 02 00 @0 L0 'b'"},
      {"no data before the first status byte", {0x00, 0x3C, 0x40}, "00 00 00 @0 L0 | 00 00 00 @60 L0"},
      {"system real time has no data", {0x00, 0xF8, 0x01, 0x90, 0x3C, 0x40}, "F8 00 00 @0 L0 | 90 3C 40 @1 L0"},
      {"a four-byte delta", {0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0x00}, "F8 00 00 @268435455 L0"},
      {"times wrap past 31 bits", {0x00, 0xF8, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0x00}, "F8 00 00 @0 L0 | F8 00 00 @-1 L0"},
      {"the last byte starts no event", {0x00, 0xF8, 0x00}, "F8 00 00 @0 L0"},
      {"a missing data byte ends the track", {0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3E}, "90 3C 40 @0 L0"},
      {"a delta past the end ends the track", {0x00, 0x90, 0x3C, 0x40, 0x81, 0x81, 0x81}, "90 3C 40 @0 L0"},
      {"a meta length past the end ends the track", {0x00, 0xF8, 0x00, 0xFF, 0x01, 0x7F, 'a', 'b'}, "F8 00 00 @0 L0"},
      {"a meta length that never ends ends the track", {0x00, 0xFF, 0x01, 0x81, 0x82, 0x83}, ""},
      {"a sysex length past the end ends the track", {0x00, 0xF0, 0x10, 0x01, 0x02}, ""},
  };
  // Each body becomes the only track of a file, so the count must be 1 even for cut-off bodies: a
  // truncated track ends quietly rather than failing the load. In the wrap case the five delta
  // bytes 0x8F FF FF FF 7F add up to 0xFFFFFFFF, and 0 plus that in 32 bits reads as -1.
  for (const TBodyCase& c : cases) {
    SCOPED_TRACE(c.What);
    LoadBytes(Smf({c.Body}));
    ASSERT_EQ(Midi.NumberOfTracks(), 1);
    EXPECT_EQ(Track(0), c.Events);
  }
}

// Name follows the later of the two 0x03 events, A then B, and the single 0x04 event sets
// Instrument.
TEST_F(MidiFileTest, TrackNameAndInstrumentAreTheLastOnes) {
  LoadBytes(Smf({{0x00, 0xFF, 0x03, 0x01, 'A', 0x00, 0xFF, 0x04, 0x01, 'P', 0x00, 0xFF, 0x03, 0x01, 'B', 0x00, 0xFF,
                  0x2F, 0x00}}));
  EXPECT_EQ(Midi.GetTrack(0)->Name, "B");
  EXPECT_EQ(Midi.GetTrack(0)->Instrument, "P");
}

// Bpm is 60000000 divided by the microseconds per quarter, truncated. So 500000 gives 120,
// 0x061A80 = 400000 gives 150, 0x070000 = 458752 gives 130.8 cut to 130, 0x0927C0 = 600000 gives
// 100, and the largest three-byte value, 16777215, gives 3. A tempo of zero microseconds or of
// fewer than three bytes leaves the value already held.
TEST_F(MidiFileTest, SetTempoGivesBpm) {
  struct TCase {
    const char* What;
    Bytes Body;
    int32_t Bpm;
  } cases[] = {
      {"none", {0x00, 0xFF, 0x2F, 0x00}, 120},
      {"500000", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 120},
      {"400000", {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}, 150},
      {"zero bytes in the tempo", {0x00, 0xFF, 0x51, 0x03, 0x07, 0x00, 0x00}, 130},
      {"the last one holds", {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}, 100},
      {"0 microseconds is skipped", {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00},
       150},
      {"fewer than three bytes is skipped", {0x00, 0xFF, 0x51, 0x02, 0x06, 0x1A}, 120},
      {"the slowest", {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    LoadBytes(Smf({c.Body}));
    EXPECT_EQ(Midi.Bpm(), c.Bpm);
  }
  // A new Load starts again at 120.
  LoadBytes(Smf({{0x00, 0xFF, 0x2F, 0x00}}));
  EXPECT_EQ(Midi.Bpm(), 120);
}

// A 1 MiB chunk of an unknown type is skipped without disturbing the track after it, and the delta
// 0x60 = 96 separates the note-on from its velocity-0 end.
TEST_F(MidiFileTest, LargeFilesReadAsSmallOnes) {
  const Bytes notes = {0x00, 0xFF, 0x03, 0x02, 'B', 'a', 0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00};
  // Beside a large chunk of another kind.
  LoadBytes(Cat({Header(1, 1, 96), Chunk("XFIH", Bytes(size_t{1} << 20, 0x55)), Chunk("MTrk", notes)}));
  EXPECT_EQ(Track(0), "FF 03 00 @0 L0 'Ba' | 90 3C 40 @0 L96 | 90 3C 00 @96 L-1");
  // One-byte events (a delta each, under running status without data), more than
  // the room a track is given by its length; the last byte starts none.
  Bytes ticks = {0x00, 0xF8};
  ticks.resize(size_t{1} << 19, 0x01);
  LoadBytes(Smf({ticks}));
  const TMidiTrack& t = *Midi.GetTrack(0);
  // The first two bytes make one event. Every 0x01 after them is a delta followed by an event that
  // takes no bytes, except the final 0x01. That gives 1 + (2^19 - 2) - 1 = 2^19 - 2 events, each
  // one tick after the one before, so the last sits at tick count - 1.
  ASSERT_EQ(t.EventCount(), (1 << 19) - 2);
  EXPECT_EQ(t.GetEvent(t.EventCount() - 1)->Time, t.EventCount() - 1);
  EXPECT_EQ(t.GetEvent(t.EventCount() - 1)->Status, 0xF8);
}

TEST_F(MidiFileTest, TemposAreKeptInReadOrder) {
  // Track 0: 400000 at tick 96, then 0 microseconds; track 1: 600000 at tick 0, then
  // one of two bytes.
  LoadBytes(Smf({{0x60, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x04, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00},
                 {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x0A, 0xFF, 0x51, 0x02, 0x06, 0x1A}}));
  // Changes are listed as read, track by track, not sorted by tick, and the zero-microsecond and
  // two-byte changes are left out.
  std::vector<std::pair<int32_t, int32_t>> tempos;
  for (const TMidiTempo& t : Midi.Tempos()) tempos.emplace_back(t.Time, t.MicrosecondsPerQuarter);
  EXPECT_EQ(tempos, (std::vector<std::pair<int32_t, int32_t>>{{96, 400000}, {0, 600000}}));
  // The reader's Bpm stays that of the last one read.
  EXPECT_EQ(Midi.Bpm(), 100);
}

// The map takes the tick-0 tempo as its start, and Ticks converts a tick into ticks at that start
// tempo. With a start of 600000 and 400000 from tick 96, tick 192 gives 96 + 96 × 400000 / 600000
// = 160. With no changes, and for ticks below 0, the tick comes back unchanged.
TEST(MidiTempoMap, TheTempoAtTickZeroHoldsUntilTheChangesAfterIt) {
  const struct {
    const char* What;
    std::vector<TMidiTempo> Tempos;
    int32_t Start;
    std::vector<std::pair<int64_t, double>> Ticks;
  } cases[] = {
      {"none: 120 beats a minute", {}, 500000, {{-7, -7}, {0, 0}, {5000, 5000}}},
      {"one, after tick 0: 120 beats a minute before it",
       {{480, 1000000}},
       500000,
       {{0, 0}, {480, 480}, {960, 1440}}},
      {"one at tick 0", {{0, 1000000}}, 1000000, {{0, 0}, {480, 480}, {960, 960}}},
      {"tick 0 read after a later change",
       {{96, 400000}, {0, 600000}},
       600000,
       {{-10, -10}, {0, 0}, {96, 96}, {192, 160}, {int64_t{3} << 31, 96 + ((int64_t{3} << 31) - 96) * 2.0 / 3}}},
      {"at equal ticks the last read holds",
       {{0, 1953}, {0, 600000}, {100, 200000}},
       600000,
       {{0, 0}, {10, 10}, {100, 100}, {130, 110}}},
      {"a tick below 0 counts as tick 0", {{0, 600000}, {-5, 300000}, {50, 300000}}, 600000, {{50, 50}, {70, 60}}},
  };
  // In the last case the change given at tick -5 does not replace the start of 600000, yet from
  // tick 50 each tick counts half: tick 70 gives 50 + 20 / 2 = 60.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TMidiTempoMap map(c.Tempos);
    EXPECT_EQ(map.StartTempo(), c.Start);
    // The map's Bpm truncates 60000000 / start, so a start of 600000 gives 100.
    EXPECT_EQ(map.Bpm(), 60000000 / c.Start);
    for (const auto& [tick, ticks] : c.Ticks) EXPECT_DOUBLE_EQ(map.Ticks(tick), ticks) << tick;
  }
}

// The track count is the number of MTrk chunks actually read, not the header's count. Only the low
// byte of the format word is used, so 0x0101 reads as 1, and an unknown format leaves single. A
// three-byte header gives format 2 from its low byte and no division, and an empty file loads with
// the defaults and no exception.
TEST_F(MidiFileTest, HeaderFields) {
  struct TCase {
    const char* What;
    Bytes File;
    TFileFormat Format;
    int32_t Tracks;
    int32_t Division;
  } cases[] = {
      {"format 0 counts the chunks read", Cat({Header(0, 3, 480), Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})}),
       TFileFormat::single, 1, 480},
      {"format 2", Cat({Header(2, 2, 96), Chunk("MTrk", {}), Chunk("MTrk", {})}), TFileFormat::multi_asynch, 2, 96},
      {"only the low byte of the format", Header(0x0101, 0, 960), TFileFormat::multi_synch, 0, 960},
      {"an unknown format is not taken", Header(5, 0, 1), TFileFormat::single, 0, 1},
      {"a time-code division is a number", Header(1, 0, 0xE728), TFileFormat::multi_synch, 0, 0xE728},
      {"other chunks are skipped",
       Cat({Header(1, 1, 96), Chunk("XFIH", {0x4D, 0x54, 0x72, 0x6B}), Chunk("MTrk", {0x00, 0xF8, 0x00})}),
       TFileFormat::multi_synch, 1, 96},
      {"a short header gives what it holds", Chunk("MThd", {0x00, 0x02, 0x00}), TFileFormat::multi_asynch, 0, 0},
      {"an empty file", {}, TFileFormat::single, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh reader per case, so a default value is never one left behind by the previous case.
    TMidiFile midi;
    Dir.Write("h.mid", c.File);
    midi.SetFilename(Dir.File("h.mid"));
    midi.Load();
    EXPECT_EQ(midi.FileFormat(), c.Format);
    EXPECT_EQ(midi.NumberOfTracks(), c.Tracks);
    EXPECT_EQ(midi.TicksPerQuarter(), c.Division);
  }
}

// Indexes below 0 or at the count give null tracks, null events and empty text; the second track
// here is empty.
TEST_F(MidiFileTest, OutOfRangeIndexesGiveNothing) {
  LoadBytes(Smf({{0x00, 0xF8, 0x00}, {}}));
  ASSERT_EQ(Midi.NumberOfTracks(), 2);
  EXPECT_EQ(Midi.GetTrack(-1), nullptr);
  EXPECT_EQ(Midi.GetTrack(2), nullptr);
  const TMidiTrack& t = *Midi.GetTrack(0);
  EXPECT_EQ(t.GetEvent(-1), nullptr);
  EXPECT_EQ(t.GetEvent(t.EventCount()), nullptr);
  EXPECT_NE(t.GetEvent(0), nullptr);
  EXPECT_EQ(t.Text(-1), "");
  EXPECT_EQ(t.Text(t.EventCount()), "");
}

TEST_F(MidiFileTest, FailedLoadKeepsTheTracksReadAndCountsThem) {
  // A note-on and its running-status velocity-0 end at the same tick, hence L0 and L-1 in the
  // expected text.
  const Bytes good = Chunk("MTrk", {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00});
  struct TCase {
    const char* What;
    Bytes File;
    int32_t TracksRead;
  } cases[] = {
      {"ends inside a chunk header", Cat({Header(1, 2, 96), good, Bytes{'M', 'T', 'r', 'k', 0x00}}), 1},
      {"ends after the chunk type", Cat({Header(1, 2, 96), Bytes{'M', 'T', 'r', 'k'}}), 0},
      {"chunk longer than the bytes left", Cat({Header(1, 2, 96), good, Chunk("MTrk", {0x00, 0xF8, 0x00}, 100)}), 1},
      {"chunk length of 4 GiB", Cat({Header(1, 2, 96), good, Chunk("MTrk", {0x00}, 0xFFFFFFFF)}), 1},
      {"header longer than the file", Chunk("MThd", {0x00, 0x01, 0x00, 0x02}, 6), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Three empty tracks are loaded first, so a lower count after the throw shows that the failed
    // load dropped them and kept only the tracks fully read before the error. In these cases
    // Chunk's third argument states a length larger than the bytes that follow.
    LoadBytes(Smf({{}, {}, {}}));
    ASSERT_EQ(Midi.NumberOfTracks(), 3);
    EXPECT_THROW(LoadBytes(c.File), EFileError);
    EXPECT_EQ(Midi.NumberOfTracks(), c.TracksRead);
    EXPECT_EQ(Midi.GetTrack(c.TracksRead), nullptr);
    if (c.TracksRead) {
      EXPECT_EQ(Track(0), "90 3C 40 @0 L0 | 90 3C 00 @0 L-1");
    }
  }
}

// A load that cannot open its file clears the tracks of the earlier load and returns Bpm to 120.
TEST_F(MidiFileTest, MissingFileRaisesAndLeavesNoTracks) {
  LoadBytes(Smf({{}, {}}));
  Midi.SetFilename(Dir.File("missing.mid"));
  EXPECT_THROW(Midi.Load(), EFileError);
  EXPECT_EQ(Midi.NumberOfTracks(), 0);
  EXPECT_EQ(Midi.GetTrack(0), nullptr);
  EXPECT_EQ(Midi.Bpm(), 120);
}

// The note-end table gives what a search back from each note-off would give.
TEST_F(MidiFileTest, NoteEndsMatchTheBackwardSearch) {
  Bytes body;
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so the random body is the same on every
  // run; the result uses the bits from 16 up.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Each event has a delta of 0 to 2, channel 0 or 1 and key 60 to 62, and is a note-on, a
  // velocity-0 note-on or a note-off. Its status byte is always written out, so there are exactly
  // 2000 events.
  for (int i = 0; i < 2000; ++i) {
    body.push_back(static_cast<uint8_t>(next(3)));
    const uint8_t channel = static_cast<uint8_t>(next(2));
    const uint8_t key = static_cast<uint8_t>(60 + next(3));
    switch (next(3)) {
      case 0: body.insert(body.end(), {static_cast<uint8_t>(0x90 | channel), key, 0x40}); break;
      case 1: body.insert(body.end(), {static_cast<uint8_t>(0x90 | channel), key, 0x00}); break;
      default: body.insert(body.end(), {static_cast<uint8_t>(0x80 | channel), key, 0x40}); break;
    }
  }
  LoadBytes(Smf({body}));
  const TMidiTrack& t = *Midi.GetTrack(0);
  ASSERT_EQ(t.EventCount(), 2000);
  std::vector<int32_t> lengths(2000, 0);
  for (int32_t i = 0; i < t.EventCount(); ++i) {
    const TMidiEvent& e = *t.GetEvent(i);
    const bool ends = (e.Status & 0xF0) == 0x80 || ((e.Status & 0xF0) == 0x90 && e.Data2 == 0);
    if (!ends) continue;
    // The rule searches back for the newest note-on with that channel and key, whatever its
    // velocity, and gives it the tick gap while the ender gets -1. A later ender matching the same
    // note-on overwrites its length, and a velocity-0 ender can itself be matched later and lose
    // its -1. An ender with no match keeps 0.
    for (int32_t j = i - 1; j >= 0; --j) {
      const TMidiEvent& on = *t.GetEvent(j);
      if (on.Status == (0x90 | (e.Status & 0x0F)) && on.Data1 == e.Data1) {
        lengths[static_cast<size_t>(j)] = e.Time - on.Time;
        lengths[static_cast<size_t>(i)] = -1;
        break;
      }
    }
  }
  for (int32_t i = 0; i < t.EventCount(); ++i) EXPECT_EQ(t.GetEvent(i)->Length, lengths[static_cast<size_t>(i)]) << i;
}

// For each fixture this checks format, division, the Bpm of the last tempo read, and each track's
// name, which is empty where a track has no name event.
TEST_F(MidiFileTest, FixtureHeadersTempoAndNames) {
  const struct {
    const char* File;
    TFileFormat Format;
    int32_t Division;
    int32_t Bpm;
    std::vector<std::string> Names;
  } cases[] = {
      {"scale.mid", TFileFormat::single, 480, 100, {"Scale"}},
      {"band.mid", TFileFormat::multi_synch, 480, 120, {"Band", "Band", "", ""}},
      {"running.mid", TFileFormat::single, 96, 130, {"Run"}},
      {"fine.mid", TFileFormat::multi_synch, 960, 150, {"Tempo map", "Lead", "Drums"}},
      {"nonotes.mid", TFileFormat::multi_synch, 480, 100, {"Silence", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    LoadFixture(c.File);
    EXPECT_EQ(Midi.FileFormat(), c.Format);
    EXPECT_EQ(Midi.TicksPerQuarter(), c.Division);
    EXPECT_EQ(Midi.Bpm(), c.Bpm);
    std::vector<std::string> names;
    for (int32_t i = 0; i < Midi.NumberOfTracks(); ++i) names.push_back(Midi.GetTrack(i)->Name);
    EXPECT_EQ(names, c.Names);
  }
}

// In scale.mid note-on n sits at 1 + 240 × n and is ended 239 ticks later, at the next multiple of
// 240, by the note-off right after it.
TEST_F(MidiFileTest, FixtureNoteOffsEndTheirNotes) {
  LoadFixture("scale.mid");
  const TMidiTrack& t = *Midi.GetTrack(0);
  const uint8_t keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
  int32_t notes = 0;
  for (int32_t i = 0; i < t.EventCount(); ++i) {
    const TMidiEvent& e = *t.GetEvent(i);
    if (e.Status != 0x90) continue;
    ASSERT_LT(notes, 8);
    EXPECT_EQ(e.Data1, keys[notes]);
    EXPECT_EQ(e.Time, 1 + 240 * notes);
    EXPECT_EQ(e.Length, 239);
    const TMidiEvent& off = *t.GetEvent(i + 1);
    EXPECT_EQ(off.Status, 0x80);
    EXPECT_EQ(off.Length, -1);
    ++notes;
  }
  EXPECT_EQ(notes, 8);
}

// Meta text goes through Escaped, so tempo data 07 A1 20 shows as \x07\xA1 followed by a space.
// Text stops at its first zero byte.
TEST_F(MidiFileTest, FixtureTrackEvents) {
  const struct {
    const char* File;
    int32_t Track;
    const char* Events;
  } cases[] = {
      {"band.mid", 2,
       "FF 01 00 @0 L0 'note track' | C1 20 00 @1 L0 | 91 2B 69 @1 L959 | 81 2B 00 @960 L-1 | 91 26 5F @961 L959 | "
       "81 26 00 @1920 L-1 | 91 2B 69 @1921 L1919 | 81 2B 00 @3840 L-1 | FF 2F 00 @3866 L0 ''"},
      {"band.mid", 3,
       "FF 01 00 @0 L0 'note track' | 99 30 69 @1 L479 | 89 30 00 @480 L-1 | 99 36 50 @481 L479 | "
       "89 36 00 @960 L-1 | 99 32 5F @961 L479 | 89 32 00 @1440 L-1 | 99 36 50 @1441 L479 | 89 36 00 @1920 L-1 | "
       "99 30 69 @1921 L959 | 89 30 00 @2880 L-1 | FF 2F 00 @3866 L0 ''"},
      // Running status, also after a meta and a system-exclusive event; velocity-0 ends.
      {"running.mid", 0,
       "FF 03 00 @0 L0 'Run' | FF 51 00 @0 L0 '\\x07\\xA1 ' | C0 05 00 @0 L0 | 90 3C 40 @1 L47 | 90 40 40 @1 L95 | "
       "90 3C 00 @48 L-1 | FF 01 00 @48 L0 'between' | 90 43 46 @48 L24 | 90 43 00 @72 L-1 | "
       "FF 51 00 @96 L0 '\\x06\\x1A\\x80' | F0 00 00 @96 L0 | 90 40 00 @96 L-1 | B0 40 7F @120 L0 | "
       "B0 40 40 @130 L0 | B0 40 00 @140 L0 | E0 00 40 @150 L0 | D0 5A 00 @160 L0 | A0 48 1E @170 L0 | "
       "FF 51 00 @192 L0 '\\x07' | 90 48 64 @192 L48 | 80 48 00 @240 L-1 | 80 4A 00 @240 L0 | FF 2F 00 @288 L0 ''"},
      // The first notes 10.8 quarters in.
      {"fine.mid", 1,
       "FF 03 00 @0 L0 'Lead' | FF 04 00 @0 L0 'Flute' | C2 49 00 @0 L0 | 92 48 5A @10368 L960 | "
       "82 48 40 @11328 L-1 | 92 4A 5A @11328 L960 | 92 4A 00 @12288 L-1 | FF 2F 00 @12288 L0 ''"},
      {"fine.mid", 2,
       "FF 03 00 @0 L0 'Drums' | 99 24 64 @10368 L240 | 99 24 00 @10608 L-1 | 99 26 64 @11328 L240 | "
       "99 26 00 @11568 L-1 | FF 2F 00 @12288 L0 ''"},
      {"nonotes.mid", 1, "C0 00 00 @0 L0 | B0 07 64 @0 L0 | FF 2F 00 @1920 L0 ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " track " + std::to_string(c.Track));
    LoadFixture(c.File);
    EXPECT_EQ(Track(c.Track), c.Events);
  }
  // The instrument comes from the 0x04 meta event of track 1.
  LoadFixture("fine.mid");
  EXPECT_EQ(Midi.GetTrack(1)->Instrument, "Flute");
}

// Events at ticks 0, 96, 96 and 192 span two tracks, and 96 ticks take 500 ms. The steps expect
// each event to fire 3 ms after its due time: tick 0 at 3 ms, then both tick-96 events together at
// 503 ms. No event fires twice across calls.
TEST_F(MidiFileTest, PlayToTimeFiresEventsWhenDue) {
  // 96 ticks a quarter at 120 beats per minute: a tick is 5208.3 microseconds.
  std::vector<int32_t> fired;
  // The callback records only the tick of each event it is handed.
  Midi.SetOnMidiEvent([&fired](PMidiEvent e) { fired.push_back(e->Time); });
  LoadBytes(Smf({{0x00, 0xF8, 0x60, 0xF8, 0x60, 0xF8, 0x00}, {0x60, 0xF8, 0x00}}, 96));
  const struct {
    int64_t Ms;
    std::vector<int32_t> Fired;
  } steps[] = {
      {0, {}}, {2, {}}, {3, {0}}, {500, {0}}, {502, {0}}, {503, {0, 96, 96}}, {2000, {0, 96, 96, 192}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Ms);
    Midi.PlayToTime(s.Ms);
    EXPECT_EQ(fired, s.Fired);
  }
}

// At 240 bpm a quarter lasts 250000 µs, so tick 96 is due at 250 ms and 252 ms reaches it; at 120
// bpm it would be due at 500 ms.
TEST_F(MidiFileTest, SetBpmChangesTheTickLength) {
  std::vector<int32_t> fired;
  LoadBytes(Smf({{0x00, 0xF8, 0x60, 0xF8, 0x00}}, 96));
  Midi.SetOnMidiEvent([&fired](PMidiEvent e) { fired.push_back(e->Time); });
  Midi.SetBpm(240);
  EXPECT_EQ(Midi.Bpm(), 240);
  Midi.PlayToTime(252);
  EXPECT_EQ(fired, (std::vector<int32_t>{0, 96}));
}

// The tempo is held as whole microseconds per quarter and Bpm reads it back. 70000 gives 60000000
// / 70000 = 857 µs, and 60000000 / 857 = 70011. Values of 0 or less, or above 60000000 (under 1 µs
// a quarter), are ignored and the default 120 stays.
TEST_F(MidiFileTest, SetBpmKeepsWhatTheTempoCanHold) {
  const struct {
    int32_t Value;
    int32_t Bpm;
  } cases[] = {{61, 61}, {7, 7}, {70000, 70011}, {60000000, 60000000}, {0, 120}, {-5, 120}, {60000001, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    TMidiFile midi;
    midi.SetBpm(c.Value);
    EXPECT_EQ(midi.Bpm(), c.Bpm);
  }
}

// With a division of 0 the tempo is still read, 400000 giving 150, but a tick has no length, so
// nothing fires even at 100 s and 60 bpm.
TEST_F(MidiFileTest, NoTickLengthWithoutDivision) {
  std::vector<int32_t> fired;
  LoadBytes(Smf({{0x00, 0xF8, 0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x60, 0xF8, 0x00}}, 0));
  EXPECT_EQ(Midi.TicksPerQuarter(), 0);
  EXPECT_EQ(Midi.Bpm(), 150);
  Midi.SetBpm(60);
  Midi.SetOnMidiEvent([&fired](PMidiEvent e) { fired.push_back(e->Time); });
  Midi.PlayToTime(100000);
  EXPECT_TRUE(fired.empty());
}

// Even with the fake clock moved 10 s on, TimerTick calls neither callback while playback has not
// been started.
TEST_F(MidiFileTest, TimerTickPlaysNothingUntilPlaybackStarts) {
  TFakeClock clock;
  int32_t calls = 0;
  LoadBytes(Smf({{0x00, 0xF8, 0x00}}));
  Midi.SetOnMidiEvent([&calls](PMidiEvent) { ++calls; });
  Midi.OnUpdateEvent = [&calls](TMidiFile*) { ++calls; };
  clock.Now += 10000;
  Midi.TimerTick();
  EXPECT_EQ(calls, 0);
}

}  // namespace
