// A small program on the wave functions for the tests of PortAudio on a sound server: it
// plays and records on the devices given (every block that comes back is queued again),
// says "opened MS OUT IN" once its devices are open (as for reopen below), waits until they
// play, says "ready" on standard output, then answers the commands it reads, a line each,
// and ends normally once its standard input closes, saying "ended" once the wave devices'
// backends have ended.
//
//   play_and_exit OUTPUT-ID INPUT-ID close|open|late [second] [RATE]
//
// "close" closes the devices before waiting, as the program does when it frees its music;
// "open" leaves them open to the end; "late" leaves them open and answers at once, whether
// they play or not, without saying "ready". "second" activates a JACK client of its own
// beside PortAudio's once the devices play, and says "second runs" before "ended" when the
// server's cycles still reach it after the backends ended, else "second stopped". RATE is
// the rate of the first opens (48000 Hz else). Commands:
//
//   reopen BITS [RATE]
//                closes both devices and opens them again at BITS bits a sample (and RATE
//                Hz, else 48000), as the program does when the format changes: "reopened MS
//                OUT IN", the milliseconds both opens took, and for each device why the null
//                device stands in for the one asked for (TWaveFallback: 0 when it does not)
//   state        "state BLOCKS OUT IN BROKEN": the blocks come back so far, the devices as
//                above, and the blocks that came back out of the order they were queued in
//
// Exit code 0, or 2 for bad arguments, 3 when a device does not play within a minute, 4
// when no block comes back, 5 when the second client cannot be activated.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

#include "platform/WaveApi.h"

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

constexpr uint32_t ServerRate = 48000;
constexpr int Blocks = 2;
// A device whose sound server answers late takes up its stream then; a busy machine may
// take long.
constexpr auto PlayBound = 60s;

std::atomic<int> Returned{0};
std::atomic<int> Broken{0};
std::atomic<uintptr_t> Next[2]{0, 0};  // of each direction, the block due back next

void Say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

// Made before the wave functions' backends, so it goes after them.
struct TSayEnded {
  ~TSayEnded() { Say("ended"); }
};

long Milliseconds(TSteady::duration duration) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// Every block that comes back is queued again, while its device is open; a block's dwUser is
// its place in the order of its direction.
void Requeue(HWAVE handle, uint32_t msg, uintptr_t, uintptr_t param1, uintptr_t) {
  auto* header = reinterpret_cast<WAVEHDR*>(param1);
  const auto value = static_cast<uint32_t>(handle);
  const TWaveDirection direction = msg == WOM_DONE ? wdOutput : wdInput;
  if (msg == WOM_DONE) waveOutWrite(static_cast<HWAVEOUT>(value), header, sizeof(WAVEHDR));
  else if (msg == WIM_DATA) waveInAddBuffer(static_cast<HWAVEIN>(value), header, sizeof(WAVEHDR));
  else return;
  if (Next[direction].exchange((header->dwUser + 1) % Blocks) != header->dwUser) Broken.fetch_add(1);
  Returned.fetch_add(1);
}

// Both devices at one format, with their blocks queued.
class TDevices {
public:
  TDevices(int32_t outId, int32_t inId) : FOutId(outId), FInId(inId) {}

  // The answer to the open: "opened" or "reopened".
  std::string Open(const std::string& said, uint16_t bits, uint32_t rate = ServerRate) {
    const auto start = TSteady::now();
    const WAVEFORMATEX format = MakeWaveFormat(2, rate, bits);
    const uint32_t blockBytes = rate / 100 * format.nBlockAlign;  // 10 ms
    FData.assign(2 * Blocks * blockBytes, bits == 8 ? 0x80 : 0);
    Next[wdOutput] = 0;
    Next[wdInput] = 0;
    if (waveOutOpen(&FOut, FOutId, &format, Requeue, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
        waveInOpen(&FIn, FInId, &format, Requeue, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
      return "";
    for (int i = 0; i < 2 * Blocks; ++i) {
      FHeaders[i] = WAVEHDR{};
      FHeaders[i].lpData = FData.data() + i * blockBytes;
      FHeaders[i].dwBufferLength = blockBytes;
      FHeaders[i].dwUser = static_cast<uintptr_t>(i % Blocks);
      if (i < Blocks) {
        waveOutPrepareHeader(FOut, &FHeaders[i], sizeof(WAVEHDR));
        waveOutWrite(FOut, &FHeaders[i], sizeof(WAVEHDR));
      } else {
        waveInPrepareHeader(FIn, &FHeaders[i], sizeof(WAVEHDR));
        waveInAddBuffer(FIn, &FHeaders[i], sizeof(WAVEHDR));
      }
    }
    waveInStart(FIn);
    return said + " " + std::to_string(Milliseconds(TSteady::now() - start)) + " " + Fallbacks();
  }

  void Close() {
    waveOutReset(FOut);
    waveOutClose(FOut);
    waveInReset(FIn);
    waveInClose(FIn);
    FOut = HWAVEOUT{};
    FIn = HWAVEIN{};
  }

  std::string Fallbacks() const {
    return std::to_string(WaveOutFallback(FOut)) + " " + std::to_string(WaveInFallback(FIn));
  }

  // Waits within the bound while a device waits for its server.
  bool Play() const {
    const auto until = TSteady::now() + PlayBound;
    while ((WaveOutFallback(FOut) == wfNoAnswer || WaveInFallback(FIn) == wfNoAnswer) && TSteady::now() < until)
      std::this_thread::sleep_for(5ms);
    return WaveOutFallback(FOut) == wfNone && WaveInFallback(FIn) == wfNone;
  }

private:
  int32_t FOutId = 0;
  int32_t FInId = 0;
  HWAVEOUT FOut{};
  HWAVEIN FIn{};
  std::vector<uint8_t> FData;
  WAVEHDR FHeaders[2 * Blocks]{};
};

// A JACK client of the program's own beside PortAudio's: it counts the server's cycles.
class TSecondClient {
public:
  bool Activate() {
    jack_status_t status{};
    FClient = jack_client_open("play_and_exit-second", JackNoStartServer, &status);
    if (!FClient || jack_set_process_callback(FClient, Cycle, &FCycles) != 0) return false;
    return jack_activate(FClient) == 0;
  }

  // After the wave functions' backends ended: whether the server's cycles still reach it,
  // within a bound fit for a busy machine. One that runs leaves its server.
  ~TSecondClient() {
    if (!FClient) return;
    const long from = FCycles.load();
    const auto until = TSteady::now() + 5s;
    while (FCycles.load() < from + 3 && TSteady::now() < until) std::this_thread::sleep_for(5ms);
    const bool runs = FCycles.load() >= from + 3;
    Say(runs ? "second runs" : "second stopped");
    // A client that stopped was ended by another, and is gone.
    if (runs && jack_deactivate(FClient) == 0) jack_client_close(FClient);
  }

private:
  static int Cycle(jack_nframes_t, void* cycles) {
    static_cast<std::atomic<long>*>(cycles)->fetch_add(1);
    return 0;
  }

  jack_client_t* FClient = nullptr;
  std::atomic<long> FCycles{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[3];
  if (mode != "close" && mode != "open" && mode != "late") return 2;
  bool second = false;
  uint32_t rate = ServerRate;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "second") second = true;
    else if ((rate = static_cast<uint32_t>(std::strtoul(arg.c_str(), nullptr, 10))) == 0) return 2;
  }
  static TSayEnded sayEnded;
  // Made before the wave functions, whose end closes devices still open, so they go after them.
  static TSecondClient secondClient;
  static TDevices devices(std::atoi(argv[1]), std::atoi(argv[2]));
  const std::string opened = devices.Open("opened", 16, rate);
  if (opened.empty()) return 3;
  Say(opened);
  if (mode != "late") {
    if (!devices.Play()) return 3;
    const int from = Returned.load();
    const auto until = TSteady::now() + PlayBound;
    while (Returned.load() < from + 2 * Blocks && TSteady::now() < until) std::this_thread::sleep_for(5ms);
    if (Returned.load() < from + 2 * Blocks) return 4;
    if (second && !secondClient.Activate()) return 5;
    if (mode == "close") devices.Close();
    Say("ready");
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "reopen") {
      int bits = 0;
      uint32_t rate = ServerRate;
      words >> bits >> rate;
      devices.Close();
      Say(devices.Open("reopened", static_cast<uint16_t>(bits), rate));
    } else if (command == "state") {
      Say("state " + std::to_string(Returned.load()) + " " + devices.Fallbacks() + " " +
          std::to_string(Broken.load()));
    }
  }
  return 0;
}
