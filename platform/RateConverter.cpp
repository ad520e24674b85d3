#include "platform/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <samplerate.h>

namespace {

// The music's frames move through the converter in pieces of this many frames at most.
constexpr size_t PieceFrames = 256;

size_t SampleBytes(uint16_t bits) {
  switch (bits) {
    case 8: return 1;
    case 24: return 3;
    case 32: return 4;
    default: return 2;
  }
}

float ToFloat(const uint8_t* p, uint16_t bits) {
  switch (bits) {
    case 8: return static_cast<float>(p[0] - 128) / 128.0f;
    case 24: {
      const auto word = static_cast<int32_t>((uint32_t{p[2]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[0]} << 8));
      return static_cast<float>(word / 256) / 8388608.0f;
    }
    case 32: {
      int32_t v = 0;
      std::memcpy(&v, p, sizeof v);
      return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    default: {
      int16_t v = 0;
      std::memcpy(&v, p, sizeof v);
      return static_cast<float>(v) / 32768.0f;
    }
  }
}

// A sample of full scale 1 as an integer of full scale 2^(bits - 1), rounded and clamped.
int64_t Scaled(float x, int64_t full) {
  const double v = std::nearbyint(static_cast<double>(x) * static_cast<double>(full));
  if (!(v > static_cast<double>(-full))) return -full;  // also NaN
  if (v > static_cast<double>(full - 1)) return full - 1;
  return static_cast<int64_t>(v);
}

void FromFloat(float x, uint8_t* p, uint16_t bits) {
  switch (bits) {
    case 8: p[0] = static_cast<uint8_t>(Scaled(x, 128) + 128); break;
    case 24: {
      const auto v = static_cast<uint32_t>(Scaled(x, 8388608));
      p[0] = static_cast<uint8_t>(v & 0xFFu);
      p[1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
      p[2] = static_cast<uint8_t>((v >> 16) & 0xFFu);
      break;
    }
    case 32: {
      const auto v = static_cast<int32_t>(Scaled(x, 2147483648LL));
      std::memcpy(p, &v, sizeof v);
      break;
    }
    default: {
      const auto v = static_cast<int16_t>(Scaled(x, 32768));
      std::memcpy(p, &v, sizeof v);
      break;
    }
  }
}

}  // namespace

struct TRateConverter::TState {
  SRC_STATE* Converter = nullptr;
  double Ratio = 1;  // frames out for a frame in
  uint16_t Channels = 0;
  uint16_t Bits = 0;
  size_t FrameBytes = 0;
  std::vector<uint8_t> Bytes;    // a piece of the music's frames
  std::vector<float> Samples;    // the same as floats: an output's input, an input's output
  std::vector<float> Silence;    // an input's frames where the device gives none
  size_t Held = 0;               // an output's frames of Samples not yet taken, from At on
  size_t At = 0;
  // An output's frames since the start or the reset: the music's given, the device's made;
  // and how many of the music's frames the converter's filter looks ahead of those it makes.
  uint64_t Given = 0;
  uint64_t Made = 0;
  size_t Ahead = 0;

  ~TState() {
    if (Converter) src_delete(Converter);
  }
};

TRateConverter::TRateConverter(std::unique_ptr<TState> state) : F(std::move(state)) {}

TRateConverter::~TRateConverter() = default;

std::unique_ptr<TRateConverter> TRateConverter::Make(TWaveDirection direction, const WAVEFORMATEX& format,
                                                     uint32_t deviceRate, std::string& error) {
  auto state = std::make_unique<TState>();
  const double from = direction == wdOutput ? format.nSamplesPerSec : deviceRate;
  const double to = direction == wdOutput ? deviceRate : format.nSamplesPerSec;
  state->Ratio = from > 0 ? to / from : 0;
  if (format.nChannels == 0 || !src_is_valid_ratio(state->Ratio)) {
    error = "the device runs at " + std::to_string(deviceRate) + " Hz, too far from it to convert";
    return nullptr;
  }
  int result = 0;
  state->Converter = src_new(SRC_SINC_FASTEST, format.nChannels, &result);
  if (!state->Converter) {
    error = src_strerror(result);
    return nullptr;
  }
  state->Channels = format.nChannels;
  state->Bits = format.wBitsPerSample;
  state->FrameBytes = SampleBytes(format.wBitsPerSample) * format.nChannels;
  state->Bytes.resize(PieceFrames * state->FrameBytes);
  state->Samples.resize(PieceFrames * format.nChannels);
  if (direction == wdInput) state->Silence.resize(PieceFrames * format.nChannels);
  return std::unique_ptr<TRateConverter>(new TRateConverter(std::move(state)));
}

void TRateConverter::Play(float* out, size_t frames, TMove fill, void* user) noexcept {
  TState& s = *F;
  const size_t sampleBytes = SampleBytes(s.Bits);
  size_t made = 0;
  bool whole = false;  // the last piece held all that the frames to make were thought to need
  while (made < frames) {
    if (s.Held == 0) {
      // What the frames still to make need, and the frames ahead of them that the filter looks at.
      const double need = std::ceil(static_cast<double>(s.Made + (frames - made)) / s.Ratio) +
                          static_cast<double>(s.Ahead) - static_cast<double>(s.Given);
      const size_t n = need > 1 ? std::min(static_cast<size_t>(need), PieceFrames) : 1;
      whole = need <= static_cast<double>(PieceFrames);
      fill(user, s.Bytes.data(), n * s.FrameBytes);
      s.Given += n;
      for (size_t i = 0; i < n * s.Channels; ++i) s.Samples[i] = ToFloat(s.Bytes.data() + i * sampleBytes, s.Bits);
      s.Held = n;
      s.At = 0;
    }
    SRC_DATA data{};
    data.data_in = s.Samples.data() + s.At * s.Channels;
    data.input_frames = static_cast<long>(s.Held);
    data.data_out = out + made * s.Channels;
    data.output_frames = static_cast<long>(frames - made);
    data.src_ratio = s.Ratio;
    if (src_process(s.Converter, &data) != 0 || (data.input_frames_used == 0 && data.output_frames_gen == 0)) break;
    s.At += static_cast<size_t>(data.input_frames_used);
    s.Held -= static_cast<size_t>(data.input_frames_used);
    made += static_cast<size_t>(data.output_frames_gen);
    s.Made += static_cast<uint64_t>(data.output_frames_gen);
    // It took all it was thought to need and stopped short: its filter looks further ahead.
    if (made < frames && s.Held == 0 && whole && s.Ahead < PieceFrames) ++s.Ahead;
  }
  if (made < frames) std::fill(out + made * s.Channels, out + frames * s.Channels, 0.0f);
}

void TRateConverter::Record(const float* in, size_t frames, TMove take, void* user) noexcept {
  TState& s = *F;
  const size_t sampleBytes = SampleBytes(s.Bits);
  size_t used = 0;
  // The converter takes in what it can hold and gives out a piece at a time: it goes on while
  // it gives out whole pieces.
  for (bool full = false; used < frames || full;) {
    const size_t n = in ? frames - used : std::min(frames - used, PieceFrames);
    SRC_DATA data{};
    data.data_in = in ? in + used * s.Channels : s.Silence.data();
    data.input_frames = static_cast<long>(n);
    data.data_out = s.Samples.data();
    data.output_frames = static_cast<long>(PieceFrames);
    data.src_ratio = s.Ratio;
    if (src_process(s.Converter, &data) != 0 || (data.input_frames_used == 0 && data.output_frames_gen == 0)) break;
    used += static_cast<size_t>(data.input_frames_used);
    const auto made = static_cast<size_t>(data.output_frames_gen);
    full = made == PieceFrames;
    for (size_t i = 0; i < made * s.Channels; ++i) FromFloat(s.Samples[i], s.Bytes.data() + i * sampleBytes, s.Bits);
    if (made > 0) take(user, s.Bytes.data(), made * s.FrameBytes);
  }
}

void TRateConverter::Reset() noexcept {
  src_reset(F->Converter);
  F->Held = 0;
  F->At = 0;
  F->Given = 0;
  F->Made = 0;
}
