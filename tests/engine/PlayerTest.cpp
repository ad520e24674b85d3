/*
 * Tests of the per-track player at 10000 Hz: how a note-on turns note, octave, tuning-system
 * offsets, key shifts and the master tune into a fixed-point step, with 2048 for a sample played
 * at its own key. They also cover how amplitudes combine and truncate, the 128-voice table and its
 * release and removal rules, when a second note glides, the settings block round trip, and that
 * freeing samples first removes the voices reading them. The PlayerTest fixture builds instrument
 * 1 with the eight-frame sample on the chosen keys, and Note plays it live on system 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/Numeric.h"
#include "engine/Music.h"
#include "tests/engine/EngineFixtures.h"

namespace {

// A music whose instrument 1 has the eight-frame sample on the given keys, at 10000 Hz.
class PlayerTest : public testing::Test {
protected:
  // The expected steps below hold only at this rate, where a clip of rate 10000 plays one frame
  // per output frame.
  void SetUp() override { ASSERT_EQ(SampleRate, 10000); }

  TInstrument& Sampled(std::initializer_list<int32_t> keys) {
    // In a fresh music this lands after instrument 0, which holds the sine, so it is instrument 1:
    // the one that Note and the checks of GetInstrument(1) use.
    const int32_t index = music.Instruments->Add(0);
    TInstrument& inst = *music.Instruments->GetInstrument(index);
    const TFrames frames = EightFrames();
    for (int32_t k : keys) {
      // The rate is set per key before SetWave, so each sampled key's clip plays at the output
      // rate.
      inst.Keys[static_cast<size_t>(k)].Clip.Rate = 10000;
      inst.SetWave(k, frames.data(), 8);
    }
    return inst;
  }
  // A live note on instrument 1, system 0, at unity volume.
  void Note(int32_t id, int32_t note, int32_t velocity = 100, int32_t pan = 0) {
    // The note number is split into its pitch in the octave and its octave: 72 gives 0 and 6.
    player.NoteOn(id, note % 12, note / 12, velocity, -1, 1, 0, 128, pan, 0, 0, 0, 1, 1, 0, true);
  }
  const TVoice& Voice(int32_t i) const { return player.Voices[static_cast<size_t>(i)]; }

  TMusic music;
  TPlayer& player = music.Player;
};

// Halves go to the even neighbour, finite values out of range saturate, and infinities and NaN
// give 0.
TEST(Numeric, NearestInt32HalvesToEvenAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double In;
    int32_t Out;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {1.4999, 1}, {1e300, INT32_MAX}, {-1e300, INT32_MIN},
               {2147483647.4, INT32_MAX}, {inf, 0}, {-inf, 0}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(NearestInt32(c.In), c.Out) << c.In;
}

TEST_F(PlayerTest, InitialSettingsAndTheBlockRoundTrip) {
  EXPECT_EQ(player.Owner, &music);
  EXPECT_EQ(player.Settings.First(), 1);
  EXPECT_EQ(player.Settings.Volume(), 128);
  EXPECT_EQ(player.Settings.Pan(), 0);
  const struct {
    int32_t Index;
    bool StopOnRelease;
    int32_t Delay, Speed, Depth, Depth2;
  } presets[] = {{fxRepeat, true, 30, 750, 0, 0},
                 {fxGlide, true, 0, 750, 50, -250},
                 {fxShake, false, 50, 300, 30, 0},
                 {fxEcho, false, 0, 200, 50, 150}};
  for (const auto& p : presets) {
    const TPlayerEffect& e = player.Effects[static_cast<size_t>(p.Index)];
    EXPECT_FALSE(e.Enabled());
    EXPECT_FALSE(e.PedalOnly());
    EXPECT_EQ(e.StopOnRelease(), p.StopOnRelease);
    EXPECT_EQ(e.Delay(), p.Delay);
    EXPECT_EQ(e.Speed(), p.Speed);
    EXPECT_EQ(e.Depth(), p.Depth);
    EXPECT_EQ(e.Depth2(), p.Depth2);
  }

  TByteWriter w;
  player.SaveSettings(w);
  std::vector<uint8_t> block = w.Take();
  // The first 1792 bytes hold the settings, then eight effect records of 40 bytes each; the last
  // byte, 2111, is byte 39 of effect 7.
  ASSERT_EQ(block.size(), 2112u);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[24], 128);
  // Depth2 lies at offset 36 of an effect record; -250 is 0xFFFFFF06, so its lowest byte 0x06
  // comes first and its highest, 0xFF, at offset 39.
  EXPECT_EQ(block[1792 + 40 * fxGlide + 36], 0x06);  // -250, little-endian
  EXPECT_EQ(block[1792 + 40 * fxGlide + 39], 0xFF);
  // Bytes that no field uses come back as they were, and Init keeps them.
  for (size_t i : {size_t{1}, size_t{44}, size_t{1791}, size_t{1792 + 1}, size_t{1792 + 26}, size_t{2111}})
    block[i] = static_cast<uint8_t>(i);
  // Byte 28 holds Pan, as byte 24 holds Volume and byte 0 First.
  block[28] = 7;  // Pan
  TPlayer other;
  TByteReader r(block);
  other.LoadSettings(r);
  EXPECT_EQ(other.Settings.Pan(), 7);
  TByteWriter w2;
  other.SaveSettings(w2);
  EXPECT_EQ(w2.Data(), block);
  other.Init(&music);
  EXPECT_EQ(other.Settings.Pan(), 0);
  EXPECT_EQ(other.Settings.Bytes[44], 44);
  EXPECT_EQ(other.Effects[7].Bytes[39], static_cast<uint8_t>(2111));

  // One byte short of a whole block: the read throws, and the settings keep the bytes of the last
  // load.
  std::vector<uint8_t> cut(block.begin(), block.end() - 1);
  TByteReader rc(cut);
  EXPECT_THROW(other.LoadSettings(rc), EReadError);
  EXPECT_EQ(other.Settings.Bytes[44], 44);
}

TEST_F(PlayerTest, PitchOfTheSampledNoteAndItsOctave) {
  const std::array<double, 24> equal{};
  // At the sample's own key with equal tuning (all offsets zero) the step is the base; an octave
  // up doubles it.
  EXPECT_EQ(NearestInt32(NoteFrequency(60, 60, 0, equal, 2048)), 2048);
  EXPECT_EQ(NearestInt32(NoteFrequency(72, 60, 0, equal, 2048)), 4096);  // 4095.99998
  Sampled({60});
  Note(1, 60);
  Note(2, 72);
  EXPECT_EQ(Voice(0).Step, 2048);
  EXPECT_EQ(Voice(1).Step, 4096);
  EXPECT_EQ(Voice(1).Clip, &music.Instruments->GetInstrument(1)->Keys[60].Clip);
}

TEST_F(PlayerTest, MusicSystemOffsetsFollowTheTonic) {
  Sampled({60});
  music.Systems->GetSystem(0)->Offsets[16] = 1.0;
  // Note 64 lies 64 above the tonic 0, at position 16: one semitone up.
  player.NoteOn(1, 4, 5, 100, -1, 1, 0, 128, 0, 0, 0, 0, 1, 1, 0, true);
  EXPECT_EQ(Voice(0).Note, 64);
  // Four semitones above sample key 60, plus the offset of 1.0: PitchRatio of 5.
  EXPECT_EQ(Voice(0).Step, NearestInt32(PitchRatio(5, 2048)));
  // A track key shift of 2 moves note and tonic alike.
  player.NoteOn(2, 4, 5, 100, -1, 1, 0, 128, 0, 2, 0, 0, 1, 1, 0, true);
  EXPECT_EQ(Voice(1).Note, 66);
  EXPECT_EQ(Voice(1).Step, NearestInt32(PitchRatio(7, 2048)));
  // So does the master key.
  music.Player.Settings.SetKey(2);
  player.NoteOn(3, 4, 5, 100, -1, 1, 0, 128, 0, 0, 0, 0, 1, 1, 0, true);
  EXPECT_EQ(Voice(2).Step, NearestInt32(PitchRatio(7, 2048)));
  music.Player.Settings.SetKey(0);
  // An octave shift moves the note only: 76 lies at position 4, untuned.
  player.NoteOn(4, 4, 5, 100, -1, 1, 0, 128, 0, 0, 1, 0, 1, 1, 0, true);
  EXPECT_EQ(Voice(3).Note, 76);
  EXPECT_EQ(Voice(3).Step, NearestInt32(PitchRatio(16, 2048)));
  // A non-finite offset gives step 0, which the renderer raises to 1.
  music.Systems->GetSystem(0)->Offsets[17] = std::numeric_limits<double>::quiet_NaN();
  Note(5, 65);
  EXPECT_EQ(Voice(4).Step, 0);
  player.Render(100);
  EXPECT_EQ(Voice(4).BlockStep, 1);
}

TEST_F(PlayerTest, NearestSampledKey) {
  const struct {
    std::initializer_list<int32_t> Keys;
    int32_t Note, Want;
    double Semitones;
  } cases[] = {
      {{60, 64}, 62, 60, 2}, {{61, 64}, 62, 61, 1}, {{127}, 0, 0, 0}, {{127}, 1, 127, -126},
  };
  // A tie goes to the lower key: note 62 between 60 and 64 plays 60, two semitones up. Note 0 with
  // only key 127 sampled takes key 0; note 1 takes 127, 126 semitones down.
  for (const auto& c : cases) {
    music.Instruments->Clear();
    music.Instruments->Add(0);
    player.SilenceAll();
    Sampled(c.Keys);
    Note(1, c.Note);
    ASSERT_EQ(player.VoiceCount, 1);
    EXPECT_EQ(Voice(0).SampleKey, c.Want) << c.Note;
    EXPECT_EQ(Voice(0).Clip, &music.Instruments->GetInstrument(1)->Keys[static_cast<size_t>(c.Want)].Clip);
    if (c.Want == 0)
      EXPECT_EQ(Voice(0).Step, 0);  // key 0 holds no sample: a silent voice
    else
      EXPECT_EQ(Voice(0).Step, NearestInt32(PitchRatio(c.Semitones, 2048)));
  }
}

TEST_F(PlayerTest, AmplitudesTruncateTowardZero) {
  TInstrument& inst = Sampled({60});
  inst.Volume = 3;
  inst.Pan = 20;
  inst.Keys[60].Volume = -5;
  inst.Keys[60].Pan = 5;
  // left (10 + 3 - 5 - 30 - 20 - 5) x 100 div 128 = -4700 div 128 = -36; right 63 x 100 div 128 = 49
  player.NoteOn(1, 0, 5, 10, 300, 1, 0, 100, 30, 0, 0, 0, -1, 0, 4, false);
  const TVoice& v = Voice(0);
  EXPECT_EQ(v.AmpL, -36);
  EXPECT_EQ(v.AmpR, 49);
  EXPECT_EQ(v.StartAmpL, -36);
  EXPECT_EQ(v.Duration, 300);
  EXPECT_EQ(v.Decay, 52);
  EXPECT_EQ(v.SustainMode, -1);
  EXPECT_EQ(v.Pedal, 0);
  EXPECT_FALSE(v.EffectsOn);
  EXPECT_EQ(v.Kind, vkNote);

  // New loudness of the newest note, with its own sample key.
  player.SetNewestVolume(100, 1, 128, 0);
  // The new loudness goes to the note still held; with pan 0 and level 128 the sum is kept as it
  // is: 100 + 3 - 5 - 20 - 5 = 73. StartAmpL keeps the value from the note-on.
  EXPECT_EQ(player.Voices[0].AmpL, 100 + 3 - 5 - 20 - 5);
  EXPECT_EQ(player.Voices[0].StartAmpL, -36);
  player.NoteOff(1);
  player.SetNewestVolume(50, 1, 128, 0);
  EXPECT_EQ(player.Voices[0].AmpL, 73);  // released: unchanged
}

TEST_F(PlayerTest, ClickIsANoteWithoutEffects) {
  Sampled({60});
  music.Player.Settings.SetTune(2048);
  player.Click(9, 0, 5, 100, 1, 0, 0);
  const TVoice& v = Voice(0);
  EXPECT_EQ(v.Id, 9);
  EXPECT_EQ(v.Duration, -1);
  EXPECT_EQ(v.AmpL, 100);
  EXPECT_EQ(v.SustainMode, 0);
  EXPECT_EQ(v.Pedal, 0);
  EXPECT_FALSE(v.EffectsOn);
  EXPECT_EQ(v.Step, 4096);  // the master tune still counts
}

TEST_F(PlayerTest, TheHundredTwentyNinthVoiceDropsTheOldest) {
  TWaveClip clip;
  for (int32_t id = 1; id <= 129; ++id)
    player.AddVoice(id, vkNote, 60, 60, 2048, -1, 10, 10, 0, false, 0, 0, 0, 1, 1, &clip, true);
  EXPECT_EQ(player.VoiceCount, 128);
  EXPECT_EQ(Voice(0).Id, 2);
  EXPECT_EQ(Voice(127).Id, 129);
  EXPECT_EQ(Voice(127).Decay, 1);  // raised to at least 1
  EXPECT_EQ(player.IndexOfVoice(1), -1);
  EXPECT_TRUE(player.HasVoice(129));
}

TEST_F(PlayerTest, EndingVoices) {
  TWaveClip clip;
  const struct {
    int32_t Id, Kind;
  } voices[] = {{1, vkNote}, {2, vkWave}, {1, vkNote}, {1, vkWave}, {3, vkNote}};
  auto fill = [&] {
    player.SilenceAll();
    for (const auto& v : voices)
      player.AddVoice(v.Id, v.Kind, 60, 0, 2048, -1, 10, 10, 1, false, 0, 0, 0, 1, 1, &clip, true);
  };
  fill();
  player.NoteOff(1);  // both notes released, the wave voice of id 1 gone
  ASSERT_EQ(player.VoiceCount, 4);
  EXPECT_TRUE(Voice(0).Released);
  EXPECT_FALSE(Voice(1).Released);
  EXPECT_TRUE(Voice(2).Released);
  EXPECT_FALSE(Voice(3).Released);

  fill();
  // Only the first voice of id 1, at index 0, goes; an id that no voice has changes nothing.
  player.RemoveVoice(1);
  player.RemoveVoice(42);
  ASSERT_EQ(player.VoiceCount, 4);
  EXPECT_EQ(Voice(0).Id, 2);
  EXPECT_EQ(Voice(1).Id, 1);

  fill();
  // ReleaseAll drops the two wave voices and releases the three notes, which stay.
  player.ReleaseAll();
  ASSERT_EQ(player.VoiceCount, 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Voice(i).Kind, vkNote);
    EXPECT_TRUE(Voice(i).Released);
  }
  // The voices were added with pedal 1; SetSustain sets it on those still sounding.
  player.SetSustain(0);
  EXPECT_EQ(Voice(2).Pedal, 0);
  player.SilenceAll();
  EXPECT_EQ(player.VoiceCount, 0);
}

TEST_F(PlayerTest, GlideConditions) {
  Sampled({60});
  const struct {
    const char* Name;
    int32_t Second, Velocity;
    bool ReleaseFirst, PedalOnly, Glides;
  } cases[] = {
      {"5 semitones", 65, 100, false, false, true},
      {"12 semitones", 72, 100, false, false, true},
      {"13 semitones", 73, 100, false, false, false},
      {"too loud", 65, 200, false, false, false},
      {"released", 65, 100, true, false, false},
      {"pedal only, pedal up", 65, 100, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    player.SilenceAll();
    TPlayerEffect& e = player.Effects[fxGlide];
    e.SetEnabled(true);
    e.SetPedalOnly(c.PedalOnly);
    player.NoteOn(1, 0, 5, 100, -1, 1, 0, 128, 0, 0, 0, 0, 1, 1, 0, true);
    if (c.ReleaseFirst) player.NoteOff(1);
    player.NoteOn(2, c.Second % 12, c.Second / 12, c.Velocity, -1, 1, 0, 128, 0, 0, 0, 0, 1, 0, 0, true);
    // For 65 this gives NearestInt32(2048 × 2^(5/12)) = 2734.
    const int32_t newStep = NearestInt32(PitchRatio(c.Second - 60, 2048));
    // A glide folds the second note into the first voice: it takes the new id and step, keeps note
    // 60, and moves from the old step by the increment. It needs an interval of at most 12
    // semitones, velocity 100 rather than 200, a first note not yet released, and for a pedal-only
    // effect a pedal held down.
    if (c.Glides) {
      ASSERT_EQ(player.VoiceCount, 1);
      const TVoice& v = Voice(0);
      EXPECT_EQ(v.Id, 2);
      EXPECT_EQ(v.Note, 60);
      EXPECT_EQ(v.GlideStep, 2048);
      EXPECT_EQ(v.Step, newStep);
      // The step difference times the effect's Speed, 750, over 8192: (2734 - 2048) × 750 / 8192 =
      // 62 for a fourth up.
      EXPECT_EQ(v.GlideIncrement, (newStep - 2048) * 750 / 8192);
      EXPECT_EQ(v.Pedal, 0);
    } else {
      EXPECT_EQ(player.VoiceCount, 2);
    }
  }
}

// Deleting, clearing or reloading an instrument first removes the voices that read it;
// AddressSanitizer reports any read of a freed sample.
TEST_F(PlayerTest, FreeingSamplesRemovesTheirVoices) {
  TInstrument& inst = Sampled({60, 72});
  Note(1, 60);
  Note(2, 72);
  Note(3, 0);  // on key 60 as well
  player.Click(4, 0, 0, 100, 0, 0, 1);  // the sine of instrument 0
  player.Render(100);
  // Only the voice of note 72 reads that key's sample; notes 1 and 3 on key 60 and the sine click
  // stay.
  inst.ClearWave(72);
  EXPECT_EQ(player.VoiceCount, 3);
  EXPECT_FALSE(player.HasVoice(2));
  player.Render(100);

  // An instrument read from a body replaces its samples.
  TInstrument other(nullptr, 0);
  const TFrames frames = EightFrames();
  other.SetWave(60, frames.data(), 8);
  // The voices of instrument 1, notes 1 and 3, go before its samples are replaced; the click on
  // instrument 0 is left.
  LoadBody(inst, BodyOf(other));
  EXPECT_EQ(player.VoiceCount, 1);
  Note(5, 60);
  player.Render(100);

  // Deleting instrument 1 takes voice 5 with it; the click remains.
  ASSERT_TRUE(music.Instruments->Delete(1));
  EXPECT_EQ(player.VoiceCount, 1);
  EXPECT_TRUE(player.HasVoice(4));
  player.Render(100);

  // The collection read from a body destroys the old instruments.
  TMusic source;
  // Loading the whole collection replaces instrument 0 as well, so the click goes too and no voice
  // is left.
  LoadBody(*music.Instruments, BodyOf(*source.Instruments));
  EXPECT_EQ(player.VoiceCount, 0);
  player.Render(100);
}

}  // namespace
