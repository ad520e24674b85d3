/*
 * Synthesises, in code, every sample of the template's instruments: drums, metronome clicks,
 * piano, guitar, bass and a looping flute. Each sound is built as a TSound, either by Synthesise
 * calling a closure of time for every frame or by summing decaying sine partials with AddPartial.
 * Sampled then turns it into a TSample with a peak level. The public functions gather the samples
 * into TSampledInstruments keyed by note, rendering each sample at its own rate and length, with
 * noise generators seeded from fixed numbers or from the key.
 */
#include "tools/Sounds.h"

#include <cmath>
#include <initializer_list>

#include "common/Numeric.h"
#include "engine/Instrument.h"
#include "tools/Synth.h"

namespace {

// The rate is narrowed to 16 bits, which the rates used here, at most 16000, fit; the frames come
// from ToFrames with the given peak.
TSample Sampled(int32_t key, const TSound& sound, double peak) {
  TSample sample;
  sample.Key = key;
  sample.Rate = static_cast<uint16_t>(sound.Rate);
  sample.Frames = ToFrames(sound, peak);
  return sample;
}

// Adds a sine partial to a channel whose loudness falls along two exponentials: the share
// fast with tauFast, the rest with tauSlow. Phase and envelope advance by rotation and
// multiplication, frame by frame.
void AddPartial(std::vector<double>& channel, int32_t rate, double hz, double amplitude, double tauFast, double tauSlow,
                double fast) {
  // w is the phase step per frame. Instead of calling sin on every frame, the pair (c, s) is
  // rotated by w. Each envelope is multiplied by exp(-1 / (tau x rate)), so it falls by a factor
  // of e every tau seconds; at 16000 Hz with tau 0.05, that factor per frame is exp(-1/800). The
  // partial starts at phase 0, so it begins at zero.
  const double w = 2 * Pi * hz / rate;
  const double cw = std::cos(w), sw = std::sin(w);
  const double k1 = std::exp(-1.0 / (tauFast * rate)), k2 = std::exp(-1.0 / (tauSlow * rate));
  double c = 1, s = 0, e1 = amplitude * fast, e2 = amplitude * (1 - fast);
  for (double& v : channel) {
    v += (e1 + e2) * s;
    const double nc = c * cw - s * sw;
    s = s * cw + c * sw;
    c = nc;
    e1 *= k1;
    e2 *= k2;
  }
}

// A square wave: the sign of a sine.
double Square(double hz, double t) { return std::sin(2 * Pi * hz * t) >= 0 ? 1.0 : -1.0; }

// Six square waves at unrelated frequencies: the ring of cymbals and hi-hats.
double Metal(double t, double scale) {
  static const double hz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double v = 0;
  // Dividing by the count of six keeps the sum within -1..1.
  for (double f : hz) v += Square(f * scale, t);
  return v / 6;
}

// Onset of a struck or plucked sound: up from 0 within a fraction of a millisecond.
double Onset(double t, double tau) { return 1 - Decay(t, tau); }

// A sound of value(t) in both channels, its last fade seconds faded out.
template <class F>
TSound Synthesise(int32_t rate, double seconds, double fade, F value) {
  // The closure runs for every frame before this returns, so callers may let it capture their
  // locals by reference.
  TSound s(rate, seconds);
  for (int32_t i = 0; i < s.Frames(); ++i) s.Add(i, value(s.Time(i)));
  s.FadeOut(fade);
  return s;
}

constexpr int32_t HighRate = 16000;  // clicks, snares and cymbals
constexpr int32_t LowRate = 11025;   // kicks and toms

// ---- Metronome

TSound Click(double hz, double tau, uint32_t seed) {
  TNoise noise(seed);
  // A sine click under a short noise tick, 50 ms long with its last 10 ms faded.
  return Synthesise(HighRate, 0.05, 0.01, [&](double t) {
    return std::sin(2 * Pi * hz * t) * Decay(t, tau) * Onset(t, 0.0004) + 0.25 * noise.Next() * Decay(t, 0.0015);
  });
}

// ---- Drums

TSound Kick(double low, double sweep, double tau, double seconds, uint32_t seed) {
  TNoise noise(seed);
  // The click is noise low-passed at 2500 Hz that dies within a few milliseconds.
  TOnePole click(2500, LowRate);
  double phase = 0;
  return Synthesise(LowRate, seconds, 0.3 * seconds, [&](double t) {
    // The pitch is low plus sweep scaled by Decay(t, 0.035), so it changes every frame; the phase
    // is therefore accumulated frame by frame, since sin(2 pi f(t) t) would jump in phase as f
    // changes.
    phase += 2 * Pi * (low + sweep * Decay(t, 0.035)) / LowRate;
    // tanh soft-clips the body, rounding its peaks.
    const double body = std::tanh(1.8 * std::sin(phase) * Decay(t, tau)) * Onset(t, 0.0005);
    return body + 0.8 * click.Low(noise.Next()) * Decay(t, 0.004);
  });
}

TSound Snare(double tone, double tauTone, double noiseCut, double tauNoise, double seconds, uint32_t seed) {
  TNoise noise(seed);
  TOnePole high(noiseCut, HighRate);
  return Synthesise(HighRate, seconds, 0.3 * seconds, [&](double t) {
    // Two tones, the second 1.7 times higher and dying faster, sit under high-passed noise; the
    // onset shapes both.
    const double drum = 0.55 * std::sin(2 * Pi * tone * t) * Decay(t, tauTone) +
                        0.3 * std::sin(2 * Pi * 1.7 * tone * t) * Decay(t, 0.6 * tauTone);
    return (drum + 0.8 * high.High(noise.Next()) * Decay(t, tauNoise)) * Onset(t, 0.0005);
  });
}

TSound SideStick(uint32_t seed) {
  TNoise noise(seed);
  TBandPass band(2000, 3, HighRate);
  return Synthesise(HighRate, 0.1, 0.03, [&](double t) {
    return 0.8 * band.Next(noise.Next()) * Decay(t, 0.01) + 0.6 * std::sin(2 * Pi * 830 * t) * Decay(t, 0.012) +
           0.3 * std::sin(2 * Pi * 1650 * t) * Decay(t, 0.008);
  });
}

// Three quick claps, then the room.
TSound Clap(uint32_t seed) {
  TNoise noise(seed);
  TBandPass band(1200, 1.2, HighRate);
  return Synthesise(HighRate, 0.3, 0.1, [&](double t) {
    double envelope = 0;
    for (int32_t k = 0; k < 3; ++k)
      if (t >= 0.011 * k) envelope += Decay(t - 0.011 * k, 0.0035);
    if (t >= 0.033) envelope += 0.8 * Decay(t - 0.033, 0.09);
    return band.Next(noise.Next()) * envelope;
  });
}

TSound Tom(double hz, double tau, double seconds, uint32_t seed) {
  TNoise noise(seed);
  TOnePole stick(3000, LowRate);
  double phase = 0, overtone = 0;
  return Synthesise(LowRate, seconds, 0.3 * seconds, [&](double t) {
    // The pitch is hz raised by half of Decay(t, 0.04), so the drum falls toward hz. Both phases
    // are accumulated for the same reason as in Kick, with the overtone at 1.58 times the pitch.
    const double pitch = hz * (1 + 0.5 * Decay(t, 0.04));
    phase += 2 * Pi * pitch / LowRate;
    overtone += 2 * Pi * 1.58 * pitch / LowRate;
    return (std::sin(phase) * Decay(t, tau) + 0.25 * std::sin(overtone) * Decay(t, 0.5 * tau)) * Onset(t, 0.0005) +
           0.25 * stick.Low(noise.Next()) * Decay(t, 0.006);
  });
}

// Noise and metal above highPass, ringing out with tau.
TSound Cymbal(double highPass, double tau, double seconds, double metal, double scale, uint32_t seed) {
  TNoise noise(seed);
  // Two one-pole high-passes in series cut below highPass more steeply than one would. metal sets
  // the share of square-wave ring against noise.
  TOnePole first(highPass, HighRate), second(highPass, HighRate);
  return Synthesise(HighRate, seconds, 0.35 * seconds, [&](double t) {
    const double raw = (1 - metal) * noise.Next() + metal * Metal(t, scale);
    return second.High(first.High(raw)) * Decay(t, tau) * Onset(t, 0.001);
  });
}

// Bell-like partials over a quiet cymbal: the ride's ping, or its bell.
TSound Ride(const std::vector<double>& tones, double toneLevel, double seconds, uint32_t seed) {
  TSound s = Cymbal(2500, 0.45, seconds, 0.6, 2.0, seed);
  double amplitude = toneLevel;
  for (double hz : tones) {
    AddPartial(s.Left, s.Rate, hz, amplitude, 0.05, 0.4, 0.4);
    AddPartial(s.Right, s.Rate, hz, amplitude, 0.05, 0.4, 0.4);
    // Each further partial is 0.7 times as loud as the one before.
    amplitude *= 0.7;
  }
  // The cymbal's own fade came before the partials were added, so this fades them too.
  s.FadeOut(seconds * 0.35);
  return s;
}

// Jingles shaken twice.
TSound Tambourine(uint32_t seed) {
  TNoise noise(seed);
  TBandPass band(6000, 3, HighRate);
  return Synthesise(HighRate, 0.3, 0.1, [&](double t) {
    double envelope = Decay(t, 0.05);
    // The second shake starts 25 ms in, at 0.6 of the first.
    if (t >= 0.025) envelope += 0.6 * Decay(t - 0.025, 0.07);
    return band.Next(0.7 * noise.Next() + 0.3 * Metal(t, 9.0)) * envelope * Onset(t, 0.001);
  });
}

TSound Cowbell() {
  TBandPass band(800, 2, HighRate);
  return Synthesise(HighRate, 0.3, 0.1, [&](double t) {
    // Two squares at 540 and 800 Hz pass through a band-pass, with a short strike plus a longer
    // ring; there is no noise, so no seed.
    return band.Next(Square(540, t) + Square(800, t)) * (0.7 * Decay(t, 0.012) + 0.3 * Decay(t, 0.12));
  });
}

// ---- Melodic instruments

// Partials of a string at n x f0 x sqrt(1 + b n^2), up to the limit or 0.45 of the rate.
template <class F>
void ForPartials(double f0, double b, int32_t rate, int32_t limit, F f) {
  for (int32_t n = 1; n <= limit; ++n) {
    // Stretched partials: each is n times f0, raised by the inharmonicity b. Example: f0 100, b
    // 0.0002 and n 10 give 1000 x sqrt(1.02) ≈ 1010 Hz. With b at or above 0 the frequencies rise
    // with n, so the first one past 0.45 of the rate ends the loop.
    const double hz = n * f0 * std::sqrt(1 + b * n * n);
    if (hz >= 0.45 * rate) break;
    f(n, hz);
  }
}

// Two strings a little apart in each channel beat slowly against each other; the
// hammer's thump comes first.
TSound PianoNote(int32_t key, int32_t rate, double seconds) {
  TSound s(rate, seconds);
  const double f0 = KeyHz(key);
  // The decay time shrinks for higher notes: 3.2 s at 65.41 Hz, and 3.2 x 16^-0.45 ≈ 0.92 s at
  // sixteen times that frequency.
  const double tau = 3.2 * std::pow(65.41 / f0, 0.45);
  // The inharmonicity doubles every 18 keys above key 60.
  ForPartials(f0, 0.0002 * std::pow(2.0, (key - 60) / 18.0), rate, 48, [&](int32_t n, double hz) {
    // |sin(pi n / 7.3)| thins the partials near multiples of 7.3; higher partials are weaker and
    // are cut further above 6 kHz.
    const double a = std::fabs(std::sin(Pi * n / 7.3)) / std::pow(n, 0.9) * std::exp(-hz / 6000);
    const double fast = tau * 0.3 / (1 + hz / 1500), slow = tau / (1 + hz / 2500);
    // Each channel holds two strings 0.07% apart, centred differently left and right, so they beat
    // slowly; each string carries half the amplitude.
    AddPartial(s.Left, rate, hz * 1.0004, a / 2, fast, slow, 0.65);
    AddPartial(s.Left, rate, hz * 0.9997, a / 2, fast, slow, 0.65);
    AddPartial(s.Right, rate, hz * 1.0002, a / 2, fast, slow, 0.65);
    AddPartial(s.Right, rate, hz * 0.9995, a / 2, fast, slow, 0.65);
  });
  TNoise noise(static_cast<uint32_t>(key) * 7919u);
  // The hammer thump is noise low-passed at 1500 Hz plus the note's frequency. It is added after
  // the onset is applied, so the onset does not shape it.
  TOnePole felt(1500 + f0, rate);
  for (int32_t i = 0; i < s.Frames(); ++i) {
    const double t = s.Time(i);
    const double thump = 0.08 * felt.Low(noise.Next()) * Decay(t, 0.006);
    s.Left[static_cast<size_t>(i)] = s.Left[static_cast<size_t>(i)] * Onset(t, 0.0008) + thump;
    s.Right[static_cast<size_t>(i)] = s.Right[static_cast<size_t>(i)] * Onset(t, 0.0008) + thump;
  }
  s.FadeOut(seconds * 0.25);
  return s;
}

TSound Pluck(int32_t key, int32_t rate, double seconds) {
  TSound s(rate, seconds);
  const double f0 = KeyHz(key);
  const double tau = 1.9 * std::pow(41.2 / f0, 0.25);
  ForPartials(f0, 0.00004, rate, 60, [&](int32_t n, double hz) {
    // Only one exponential is used (fast 1), and higher partials die sooner: at 900 Hz, t is a
    // third of tau.
    const double a = std::fabs(std::sin(Pi * n * 0.17)) / std::pow(n, 1.2);
    const double t = tau / (1 + 2 * std::pow(hz / 900, 1.4));
    AddPartial(s.Left, rate, hz, a, t, t, 1);
  });
  TNoise noise(static_cast<uint32_t>(key) * 104729u);
  TOnePole pick(2000, rate);
  for (int32_t i = 0; i < s.Frames(); ++i) {
    const double t = s.Time(i);
    s.Left[static_cast<size_t>(i)] =
        s.Left[static_cast<size_t>(i)] * Onset(t, 0.0004) + 0.15 * pick.High(noise.Next()) * Decay(t, 0.003);
  }
  // Rendered in the left channel only, then copied to the right.
  s.Right = s.Left;
  s.FadeOut(seconds * 0.25);
  return s;
}

TSound BassNote(int32_t key, int32_t rate, double seconds) {
  TSound s(rate, seconds);
  const double f0 = KeyHz(key);
  ForPartials(f0, 0.0001, s.Rate, 16, [&](int32_t n, double hz) {
    // The fundamental is boosted 1.3 times. The decay time falls with n: 1.4 s for n 1, and 1.4 /
    // 1.9 ≈ 0.74 s for n 3.
    const double a = (n == 1 ? 1.3 : 1.0) * std::fabs(std::sin(Pi * n * 0.22)) / std::pow(n, 1.3);
    const double t = 1.4 / (1 + 0.45 * (n - 1));
    AddPartial(s.Left, s.Rate, hz, a, 0.25 * t, t, 0.3);
  });
  TNoise noise(static_cast<uint32_t>(key) * 15485863u);
  TOnePole thump(300, s.Rate);
  for (int32_t i = 0; i < s.Frames(); ++i) {
    const double t = s.Time(i);
    const double v = s.Left[static_cast<size_t>(i)] * Onset(t, 0.002) + 0.15 * thump.Low(noise.Next()) * Decay(t, 0.02);
    // tanh at a gain of 1.3 saturates the louder start of the note.
    s.Left[static_cast<size_t>(i)] = std::tanh(1.3 * v);
  }
  s.Right = s.Left;
  s.FadeOut(seconds * 0.3);
  return s;
}

// The flute loops over LoopSeconds in which its tone (a whole number of cycles, tuned
// by Tune), its vibrato and its breath noise all repeat, so the loop has no seam.
constexpr double BlowAttack = 0.06, BlowLoop = 0.4, BlowTail = 0.12;
constexpr double VibratoHz = 5;  // two cycles a loop

TSample BlowSample(int32_t key, int32_t rate) {
  // At 16000 Hz this gives 960 attack frames, a 6400-frame loop and 1920 tail frames.
  const int32_t attack = NearestInt32(BlowAttack * rate), loop = NearestInt32(BlowLoop * rate);
  const int32_t tail = NearestInt32(BlowTail * rate);
  TSound s(rate, 0);
  s.Left.assign(static_cast<size_t>(attack + loop + tail), 0.0);
  s.Right = s.Left;
  const double target = KeyHz(key);
  // Rounds the pitch so the loop holds a whole number of cycles. Example: a 441.3 Hz target at
  // 16000 Hz fits 176.52 cycles in 6400 frames, rounded to 177, which gives 442.5 Hz. Tune below
  // then becomes the nearest integer to 2048 x (441.3 / 442.5 - 1), which is -6.
  const double hz = NearestInt32(target * loop / rate) * static_cast<double>(rate) / loop;
  static const double harmonics[] = {1.0, 0.45, 0.2, 0.1, 0.05, 0.03};

  // Breath: low-passed noise, periodic: the second pass over the loop starts from the
  // filter's state at the end of the first.
  std::vector<double> raw(static_cast<size_t>(loop)), breath(raw.size());
  TNoise noise(static_cast<uint32_t>(key) * 2654435761u);
  for (double& v : raw) v = noise.Next();
  TOnePole soft(1800, rate);
  // Only the second pass's output is kept, so the filter enters the loop with the state it had at
  // the loop's end, and the breath wraps at i % loop without a jump.
  for (int32_t pass = 0; pass < 2; ++pass)
    for (size_t j = 0; j < raw.size(); ++j) breath[j] = soft.Low(raw[j]);
  TNoise chiff(static_cast<uint32_t>(key) * 40503u);

  for (int32_t i = 0; i < s.Frames(); ++i) {
    const double t = s.Time(i);
    // Vibrato works as phase modulation: its derivative swings the frequency by 0.4% either way at
    // 5 Hz. 5 Hz over 0.4 s is two whole cycles, so the vibrato repeats with the loop.
    const double phase = 2 * Pi * hz * t - hz * 0.004 / VibratoHz * std::cos(2 * Pi * VibratoHz * t);
    double tone = 0;
    for (int32_t h = 1; h <= 6; ++h)
      if (h * hz < 0.45 * rate) tone += harmonics[h - 1] * std::sin(h * phase);
    const double v =
        tone * (1 + 0.04 * std::sin(2 * Pi * VibratoHz * t)) + 0.35 * breath[static_cast<size_t>(i % loop)];
    double envelope = 1, burst = 0;
    // The attack rises along the smoothstep x²(3 - 2x) with a noise chiff fading as (1 - x)². The
    // tail falls along half a cosine from 1 toward 0, and the loop itself has no envelope.
    if (i < attack) {
      const double x = static_cast<double>(i) / attack;
      envelope = x * x * (3 - 2 * x);
      burst = 0.3 * chiff.Next() * (1 - x) * (1 - x);
    } else if (i >= attack + loop) {
      envelope = 0.5 + 0.5 * std::cos(Pi * (i - attack - loop) / tail);
    }
    s.Add(i, envelope * v + burst);
  }
  TSample sample = Sampled(key, s, 0.85);
  sample.LoopMode = lmWhileHeld;
  sample.LoopStart = attack;
  sample.LoopEnd = attack + loop;
  sample.Tune = NearestInt32(2048 * (target / hz - 1));
  return sample;
}

struct TKeySample {
  int32_t Key, Rate;
  double Seconds;
};

// A sample of sound(key, rate, seconds) on each of the keys.
TSampledInstrument Melodic(const std::string& name, std::initializer_list<TKeySample> keys,
                           TSound (*sound)(int32_t, int32_t, double), double peak) {
  TSampledInstrument instrument{name, 0, 0, {}};
  // Each key is rendered at its own rate and length, then sampled with the common peak.
  for (const TKeySample& k : keys) instrument.Samples.push_back(Sampled(k.Key, sound(k.Key, k.Rate, k.Seconds), peak));
  return instrument;
}

}  // namespace

TSampledInstrument MetronomeSounds() {
  TSampledInstrument instrument{"Metronome", 1, 0, {}};
  // Key 48 holds the lower click and key 60 the higher one.
  instrument.Samples.push_back(Sampled(48, Click(1300, 0.006, 11), 0.7));
  instrument.Samples.push_back(Sampled(60, Click(2000, 0.008, 13), 0.7));
  return instrument;
}

TSampledInstrument DrumSounds() {
  TSampledInstrument kit{"Drums", 1, 0, {}};
  auto add = [&](int32_t key, const TSound& sound, double peak) { kit.Samples.push_back(Sampled(key, sound, peak)); };
  // The keys follow the General MIDI percussion numbers, and each seed equals its key, so every
  // sound gets its own noise.
  add(35, Kick(45, 80, 0.2, 0.4, 35), 0.9);
  add(36, Kick(50, 110, 0.15, 0.35, 36), 0.95);
  add(37, SideStick(37), 0.6);
  add(38, Snare(185, 0.05, 1500, 0.09, 0.3, 38), 0.85);
  add(39, Clap(39), 0.7);
  add(40, Snare(220, 0.04, 2200, 0.07, 0.25, 40), 0.85);
  add(41, Tom(82, 0.18, 0.45, 41), 0.85);
  add(42, Cymbal(5000, 0.025, 0.1, 0.4, 2.0, 42), 0.45);
  add(43, Tom(98, 0.17, 0.4, 43), 0.85);
  add(44, Cymbal(4000, 0.04, 0.12, 0.4, 2.0, 44), 0.4);
  add(45, Tom(110, 0.16, 0.4, 45), 0.85);
  add(46, Cymbal(5000, 0.2, 0.5, 0.4, 2.0, 46), 0.45);
  add(47, Tom(131, 0.15, 0.35, 47), 0.85);
  add(48, Tom(147, 0.14, 0.35, 48), 0.85);
  add(49, Cymbal(3000, 0.45, 1.3, 0.3, 1.5, 49), 0.6);
  add(50, Tom(175, 0.12, 0.3, 50), 0.85);
  add(51, Ride({2953, 3621, 4424}, 0.15, 1.0, 51), 0.5);
  add(53, Ride({1470, 2205, 2956, 3890}, 0.6, 0.7, 53), 0.5);
  add(54, Tambourine(54), 0.45);
  add(56, Cowbell(), 0.5);
  add(57, Cymbal(3500, 0.5, 1.3, 0.3, 1.7, 57), 0.6);
  return kit;
}

TSampledInstrument PianoSounds() {
  // One sample per octave, with lower notes using lower rates and longer lengths.
  return Melodic("Piano", {{24, 8000, 2.4}, {36, 8000, 2.2}, {48, 11025, 2.0}, {60, 11025, 1.8}, {72, 16000, 1.4},
                           {84, 16000, 1.1}, {96, 16000, 0.8}},
                 PianoNote, 0.85);
}

TSampledInstrument BlowSounds() {
  TSampledInstrument blow{"Blow", 0, 40, {}};
  // Keys below 60 are rendered at 8000 Hz, the rest at 16000 Hz.
  for (int32_t key : {45, 57, 69, 81, 93}) blow.Samples.push_back(BlowSample(key, key < 60 ? 8000 : 16000));
  return blow;
}

TSampledInstrument GuitarSounds() {
  return Melodic("Guitar", {{28, 8000, 2.2}, {40, 8000, 2.0}, {52, 12000, 1.7}, {64, 16000, 1.4}}, Pluck, 0.8);
}

TSampledInstrument BassSounds() {
  return Melodic("Bass", {{28, 8000, 1.6}, {40, 8000, 1.4}, {52, 8000, 1.2}}, BassNote, 0.9);
}
