// A small program on the wave functions for the tests of the end of a program: it plays
// and records a few blocks on the devices given, says "ready" on standard output, and ends
// normally once its standard input closes, saying "ended" once the wave devices' backends
// have ended.
//
//   play_and_exit OUTPUT-ID INPUT-ID close|open
//
// "close" closes the devices before waiting, as the program does when it frees its music;
// "open" leaves them open to the end. Exit code 0, or 2 for bad arguments, 3 when a device
// falls back to the null device, 4 when no block comes back.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/WaveApi.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Rate = 48000;
constexpr uint32_t BlockBytes = Rate / 100 * 4;  // 10 ms of 16-bit stereo
constexpr int Blocks = 2;

std::atomic<int> Returned{0};

// Made before the wave functions' backends, so it goes after them.
struct TSayEnded {
  ~TSayEnded() {
    std::puts("ended");
    std::fflush(stdout);
  }
};

void Count(HWAVE, uint32_t msg, uintptr_t, uintptr_t, uintptr_t) {
  if (msg == WOM_DONE || msg == WIM_DATA) Returned.fetch_add(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[3];
  if (mode != "close" && mode != "open") return 2;
  static TSayEnded sayEnded;
  const WAVEFORMATEX format = MakeWaveFormat(2, Rate, 16);

  HWAVEOUT out{};
  HWAVEIN in{};
  if (waveOutOpen(&out, std::atoi(argv[1]), &format, Count, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
      waveInOpen(&in, std::atoi(argv[2]), &format, Count, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    return 3;
  if (WaveOutFellBack(out) || WaveInFellBack(in)) return 3;
  std::vector<uint8_t> data(2 * Blocks * BlockBytes);
  WAVEHDR headers[2 * Blocks]{};
  for (int i = 0; i < 2 * Blocks; ++i) {
    headers[i].lpData = data.data() + i * BlockBytes;
    headers[i].dwBufferLength = BlockBytes;
    if (i < Blocks) {
      waveOutPrepareHeader(out, &headers[i], sizeof(WAVEHDR));
      waveOutWrite(out, &headers[i], sizeof(WAVEHDR));
    } else {
      waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR));
      waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR));
    }
  }
  waveInStart(in);
  for (int i = 0; i < 2000 && Returned.load() < 2 * Blocks; ++i) std::this_thread::sleep_for(5ms);
  if (Returned.load() < 2 * Blocks) return 4;
  if (mode == "close") {
    waveOutClose(out);
    waveInClose(in);
  }
  std::puts("ready");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
