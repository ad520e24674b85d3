// A small program for the tests of the default device on a JACK server whose rate may differ
// from the music's. At each rate given it plays the built-in sine's frames, sin(n / 500) at
// full scale, for SECONDS through the default output device, and records as long through the
// default input device, while a JACK client of its own sends a tone of TONE Hz to PortAudio's
// inputs and keeps what the server receives from each output's left port. It writes, into DIR,
// "received-RATE" (those samples, float, at the server's rate) and "take-RATE" (the take's
// left channel, 16-bit, at RATE), says "done SERVER-RATE" and ends.
//
//   mapper_tones DIR SECONDS TONE RATE...
//
// Every block is queued before the devices run it, so that no wait of this program's can
// leave a gap. Exit code 0, or 2 for bad arguments, 3 when a device does not play within a
// minute, 4 when the blocks do not come back in time, 5 when its JACK client cannot be
// activated, 6 when the default device is not one of the server's, 7 when a file cannot be
// written.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

#include "platform/WaveApi.h"

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

// A device whose sound server answers late takes up its stream then; a busy machine may take long.
constexpr auto PlayBound = 60s;
constexpr uint32_t BlocksASecond = 10;
constexpr size_t MaxRates = 8;

jack_client_t* Client = nullptr;
jack_port_t* TonePort = nullptr;
jack_port_t* Received[MaxRates]{};
size_t Rates = 0;
double ToneStep = 0;  // radians a frame of the server's
uint64_t ToneFrame = 0;
std::vector<float> Kept[MaxRates];
std::atomic<bool> Keeping{false};
std::atomic<size_t> KeptFrames{0};

int Cycle(jack_nframes_t frames, void*) {
  auto* tone = static_cast<float*>(jack_port_get_buffer(TonePort, frames));
  for (jack_nframes_t i = 0; i < frames; ++i)
    tone[i] = static_cast<float>(0.5 * std::sin(ToneStep * static_cast<double>(ToneFrame + i)));
  ToneFrame += frames;
  if (!Keeping.load()) return 0;
  const size_t at = KeptFrames.load();
  const size_t n = std::min<size_t>(frames, Kept[0].size() - at);
  for (size_t r = 0; r < Rates; ++r) {
    const auto* in = static_cast<const float*>(jack_port_get_buffer(Received[r], frames));
    std::copy(in, in + n, Kept[r].begin() + static_cast<std::ptrdiff_t>(at));
  }
  KeptFrames.store(at + n);
  return 0;
}

std::atomic<int> Returned{0};

void CountReturned(HWAVE, uint32_t msg, uintptr_t, uintptr_t, uintptr_t) {
  if (msg == WOM_DONE || msg == WIM_DATA) Returned.fetch_add(1);
}

std::vector<std::string> PortAudioPorts(const char* direction) {
  std::vector<std::string> ports;
  if (const char** names = jack_get_ports(Client, (std::string("^PortAudio[^:]*:") + direction + "_").c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, 0)) {
    for (const char** n = names; *n; ++n) ports.emplace_back(*n);
    jack_free(names);
  }
  return ports;
}

// The number at the end of a port name.
long PortNumber(const std::string& port) {
  const size_t digits = port.find_last_not_of("0123456789") + 1;
  return digits < port.size() ? std::strtol(port.c_str() + digits, nullptr, 10) : -1;
}

// The ports that came since before, in the order of their numbers.
std::vector<std::string> NewPorts(const std::vector<std::string>& before, const char* direction) {
  std::vector<std::string> ports;
  for (const std::string& port : PortAudioPorts(direction))
    if (std::find(before.begin(), before.end(), port) == before.end()) ports.push_back(port);
  std::sort(ports.begin(), ports.end(),
            [](const std::string& a, const std::string& b) { return PortNumber(a) < PortNumber(b); });
  return ports;
}

template <class THandle>
bool Plays(THandle handle, TWaveFallback (*fallback)(THandle)) {
  const auto until = TSteady::now() + PlayBound;
  while (fallback(handle) == wfNoAnswer && TSteady::now() < until) std::this_thread::sleep_for(5ms);
  return fallback(handle) == wfNone;
}

// The blocks of one rate in both directions.
struct TRate {
  uint32_t Rate = 0;
  HWAVEOUT Out{};
  HWAVEIN In{};
  std::vector<int16_t> Played;
  std::vector<int16_t> Recorded;
  std::vector<WAVEHDR> Headers;
};

bool Write(const std::string& file, const void* data, size_t bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || static_cast<size_t>(argc - 4) > MaxRates) return 2;
  const std::string dir = argv[1];
  const auto seconds = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const double toneHz = std::strtod(argv[3], nullptr);
  std::vector<TRate> rates(static_cast<size_t>(argc - 4));
  for (size_t r = 0; r < rates.size(); ++r) {
    rates[r].Rate = static_cast<uint32_t>(std::strtoul(argv[4 + r], nullptr, 10));
    if (rates[r].Rate % BlocksASecond != 0 || rates[r].Rate == 0) return 2;
  }
  if (seconds == 0 || seconds * BlocksASecond > 1000 || !(toneHz > 0)) return 2;
  Rates = rates.size();

  jack_status_t status{};
  Client = jack_client_open("mapper_tones", JackNoStartServer, &status);
  if (!Client) return 5;
  const jack_nframes_t serverRate = jack_get_sample_rate(Client);
  ToneStep = 2 * std::numbers::pi * toneHz / serverRate;
  TonePort = jack_port_register(Client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  for (size_t r = 0; r < Rates; ++r) {
    Received[r] = jack_port_register(Client, ("received_" + std::to_string(r)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsInput, 0);
    // The blocks, and the moments before and after them.
    Kept[r].assign(size_t{seconds + 5} * serverRate, 0.0f);
  }
  if (!TonePort || jack_set_process_callback(Client, Cycle, nullptr) != 0 || jack_activate(Client) != 0) return 5;
  const std::string self = jack_get_client_name(Client);

  for (size_t r = 0; r < Rates; ++r) {
    TRate& rate = rates[r];
    const WAVEFORMATEX format = MakeWaveFormat(2, rate.Rate, 16);
    std::vector<std::string> before = PortAudioPorts("out");
    if (waveOutOpen(&rate.Out, WAVE_MAPPER, &format, CountReturned, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
        !Plays(rate.Out, WaveOutFallback))
      return 3;
    const std::vector<std::string> outs = NewPorts(before, "out");
    if (outs.empty()) return 6;
    if (jack_connect(Client, outs[0].c_str(), (self + ":received_" + std::to_string(r)).c_str()) != 0) return 5;
    before = PortAudioPorts("in");
    if (waveInOpen(&rate.In, WAVE_MAPPER, &format, CountReturned, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
        !Plays(rate.In, WaveInFallback))
      return 3;
    const std::vector<std::string> ins = NewPorts(before, "in");
    if (ins.empty()) return 6;
    for (const std::string& in : ins)
      if (jack_connect(Client, (self + ":tone").c_str(), in.c_str()) != 0) return 5;
  }

  // What the server receives from a moment before the blocks on.
  Keeping = true;
  for (const auto until = TSteady::now() + PlayBound; KeptFrames.load() < serverRate / 4;) {
    if (TSteady::now() > until) return 4;
    std::this_thread::sleep_for(5ms);
  }
  const int blocks = static_cast<int>(seconds * BlocksASecond);
  for (TRate& rate : rates) {
    const uint32_t frames = rate.Rate / BlocksASecond;
    rate.Played.resize(2 * size_t{frames} * static_cast<size_t>(blocks));
    for (size_t n = 0; n < rate.Played.size() / 2; ++n)
      rate.Played[2 * n] = rate.Played[2 * n + 1] =
          static_cast<int16_t>(std::nearbyint(std::sin(static_cast<double>(n) / 500.0) * 32767.0));
    rate.Recorded.assign(rate.Played.size(), 0);
    rate.Headers.assign(2 * static_cast<size_t>(blocks), WAVEHDR{});
    for (int b = 0; b < 2 * blocks; ++b) {
      WAVEHDR& h = rate.Headers[static_cast<size_t>(b)];
      const bool out = b < blocks;
      h.lpData = reinterpret_cast<uint8_t*>((out ? rate.Played : rate.Recorded).data()) +
                 size_t{4} * frames * static_cast<size_t>(b % blocks);
      h.dwBufferLength = 4 * frames;
      if (out) {
        waveOutPrepareHeader(rate.Out, &h, sizeof h);
        waveOutWrite(rate.Out, &h, sizeof h);
      } else {
        waveInPrepareHeader(rate.In, &h, sizeof h);
        waveInAddBuffer(rate.In, &h, sizeof h);
      }
    }
    waveInStart(rate.In);
  }
  const int all = 2 * blocks * static_cast<int>(Rates);
  for (const auto until = TSteady::now() + std::chrono::seconds(seconds) + PlayBound; Returned.load() < all;) {
    if (TSteady::now() > until) return 4;
    std::this_thread::sleep_for(5ms);
  }
  // The last blocks' way through the server.
  const size_t done = KeptFrames.load();
  for (const auto until = TSteady::now() + PlayBound; KeptFrames.load() < std::min(done + serverRate / 2, Kept[0].size());) {
    if (TSteady::now() > until) return 4;
    std::this_thread::sleep_for(5ms);
  }
  Keeping = false;
  const size_t kept = KeptFrames.load();
  for (TRate& rate : rates) {
    waveOutReset(rate.Out);
    waveOutClose(rate.Out);
    waveInReset(rate.In);
    waveInClose(rate.In);
  }
  jack_deactivate(Client);
  for (size_t r = 0; r < Rates; ++r) {
    std::vector<int16_t> left(rates[r].Recorded.size() / 2);
    for (size_t n = 0; n < left.size(); ++n) left[n] = rates[r].Recorded[2 * n];
    const std::string rate = std::to_string(rates[r].Rate);
    if (!Write(dir + "/received-" + rate, Kept[r].data(), kept * sizeof(float)) ||
        !Write(dir + "/take-" + rate, left.data(), left.size() * sizeof(int16_t)))
      return 7;
  }
  jack_client_close(Client);
  std::printf("done %u\n", static_cast<unsigned>(serverRate));
  std::fflush(stdout);
  return 0;
}
