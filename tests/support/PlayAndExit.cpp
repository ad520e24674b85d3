// A small program on the wave functions for the tests of PortAudio on a sound server: it
// plays and records on the devices given (every block that comes back is queued again),
// says "ready" on standard output, then answers the commands it reads, a line each, and
// ends normally once its standard input closes, saying "ended" once the wave devices'
// backends have ended.
//
//   play_and_exit OUTPUT-ID INPUT-ID close|open
//
// "close" closes the devices before waiting, as the program does when it frees its music;
// "open" leaves them open to the end. Commands:
//
//   reopen BITS  closes both devices and opens them again at BITS bits a sample, as the
//                program does when the format changes: "reopened MS OUT IN", the
//                milliseconds both opens took, and for each device 1 when it is the null
//                device standing in for the one asked for, else 0
//   state        "state BLOCKS OUT IN": the blocks come back so far, and the devices as above
//
// Exit code 0, or 2 for bad arguments, 3 when a device falls back to the null device, 4
// when no block comes back.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/WaveApi.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Rate = 48000;
constexpr int Blocks = 2;

std::atomic<int> Returned{0};

// Made before the wave functions' backends, so it goes after them.
struct TSayEnded {
  ~TSayEnded() {
    std::puts("ended");
    std::fflush(stdout);
  }
};

void Say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

// Every block that comes back is queued again, while its device is open.
void Requeue(HWAVE handle, uint32_t msg, uintptr_t, uintptr_t param1, uintptr_t) {
  auto* header = reinterpret_cast<WAVEHDR*>(param1);
  const auto value = static_cast<uint32_t>(handle);
  if (msg == WOM_DONE) waveOutWrite(static_cast<HWAVEOUT>(value), header, sizeof(WAVEHDR));
  else if (msg == WIM_DATA) waveInAddBuffer(static_cast<HWAVEIN>(value), header, sizeof(WAVEHDR));
  else return;
  Returned.fetch_add(1);
}

// Both devices at one format, with their blocks queued.
class TDevices {
public:
  TDevices(int32_t outId, int32_t inId) : FOutId(outId), FInId(inId) {}

  bool Open(uint16_t bits) {
    const WAVEFORMATEX format = MakeWaveFormat(2, Rate, bits);
    const uint32_t blockBytes = Rate / 100 * format.nBlockAlign;  // 10 ms
    FData.assign(2 * Blocks * blockBytes, bits == 8 ? 0x80 : 0);
    if (waveOutOpen(&FOut, FOutId, &format, Requeue, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
        waveInOpen(&FIn, FInId, &format, Requeue, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
      return false;
    for (int i = 0; i < 2 * Blocks; ++i) {
      FHeaders[i] = WAVEHDR{};
      FHeaders[i].lpData = FData.data() + i * blockBytes;
      FHeaders[i].dwBufferLength = blockBytes;
      if (i < Blocks) {
        waveOutPrepareHeader(FOut, &FHeaders[i], sizeof(WAVEHDR));
        waveOutWrite(FOut, &FHeaders[i], sizeof(WAVEHDR));
      } else {
        waveInPrepareHeader(FIn, &FHeaders[i], sizeof(WAVEHDR));
        waveInAddBuffer(FIn, &FHeaders[i], sizeof(WAVEHDR));
      }
    }
    waveInStart(FIn);
    return true;
  }

  void Close() {
    waveOutReset(FOut);
    waveOutClose(FOut);
    waveInReset(FIn);
    waveInClose(FIn);
    FOut = HWAVEOUT{};
    FIn = HWAVEIN{};
  }

  std::string FellBack() const {
    return std::string(WaveOutFellBack(FOut) ? "1" : "0") + " " + (WaveInFellBack(FIn) ? "1" : "0");
  }

private:
  int32_t FOutId = 0;
  int32_t FInId = 0;
  HWAVEOUT FOut{};
  HWAVEIN FIn{};
  std::vector<uint8_t> FData;
  WAVEHDR FHeaders[2 * Blocks]{};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[3];
  if (mode != "close" && mode != "open") return 2;
  static TSayEnded sayEnded;
  // Made before the wave functions, whose end closes devices still open, so it goes after them.
  static TDevices devices(std::atoi(argv[1]), std::atoi(argv[2]));
  if (!devices.Open(16) || devices.FellBack() != "0 0") return 3;
  for (int i = 0; i < 2000 && Returned.load() < 2 * Blocks; ++i) std::this_thread::sleep_for(5ms);
  if (Returned.load() < 2 * Blocks) return 4;
  if (mode == "close") devices.Close();
  Say("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "reopen") {
      int bits = 0;
      words >> bits;
      const auto start = std::chrono::steady_clock::now();
      devices.Close();
      devices.Open(static_cast<uint16_t>(bits));
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      Say("reopened " + std::to_string(ms.count()) + " " + devices.FellBack());
    } else if (command == "state") {
      Say("state " + std::to_string(Returned.load()) + " " + devices.FellBack());
    }
  }
  return 0;
}
