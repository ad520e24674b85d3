#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/BlockClock.h"
#include "platform/OfflineWave.h"
#include "platform/PortAudioWave.h"
#include "platform/WaveApi.h"
#include "tests/support/JackServer.h"

namespace {

using namespace std::chrono_literals;

// The text without the lines that hold what.
std::string WithoutLinesOf(const std::string& text, const std::string& what) {
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(what) == std::string::npos) kept += line + "\n";
  return kept;
}

std::atomic<int> DoneCount{0};

void CountDone(HWAVE, uint32_t msg, uintptr_t, uintptr_t, uintptr_t) {
  if (msg == WOM_DONE) ++DoneCount;
}

TEST(BlockClock, DeadlinesComeFromTheFramesSinceTheStart) {
  // 44 frames at 4464 Hz do not last a whole number of nanoseconds.
  TBlockClock clock(4464);
  clock.Resume(1000);
  int64_t due = 0;
  for (int i = 0; i < 1000; ++i) due = clock.Advance(44);
  EXPECT_EQ(due, 1000 + 44000LL * 1000000000LL / 4464);

  // Blocks that follow in time go on from the end of the last, however late the wake-up.
  clock.Resume(due - 5);
  EXPECT_EQ(clock.Advance(100), due + 100LL * 1000000000LL / 4464);
  // After a gap the run starts at the time the next block came.
  clock.Resume(due + 1000000000LL);
  EXPECT_EQ(clock.Advance(4464), due + 2000000000LL);
  // A forgotten run (a reset) starts at once.
  clock.Forget();
  clock.Resume(5);
  EXPECT_EQ(clock.Advance(4464), 5 + 1000000000LL);

  // Days of frames at the highest rate stay exact.
  TBlockClock fast(48000);
  fast.Resume(0);
  EXPECT_EQ(fast.Advance(48000u * 3600u * 24u), 86400LL * 1000000000LL);
}

TEST(WaveApi, FunctionsRefuseBadArguments) {
  TOfflineWave offline;
  const WAVEFORMATEX good = MakeWaveFormat(2, 10000, 16);
  HWAVEOUT out{};
  WAVEFORMATEX badTag = good;
  badTag.wFormatTag = 3;
  WAVEFORMATEX badAlign = good;
  badAlign.nBlockAlign = 2;
  WAVEFORMATEX noRate = good;
  noRate.nSamplesPerSec = 0;
  EXPECT_EQ(waveOutOpen(&out, -1, &badTag, CountDone, 0, CALLBACK_FUNCTION), WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(&out, -1, &badAlign, CountDone, 0, CALLBACK_FUNCTION), WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(&out, -1, &noRate, CountDone, 0, CALLBACK_FUNCTION), WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(&out, -1, &good, CountDone, 0, 0x10000), MMSYSERR_INVALFLAG);
  EXPECT_EQ(waveOutOpen(&out, -1, &good, nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(nullptr, -1, &good, CountDone, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(out, HWAVEOUT{});
  EXPECT_EQ(offline.Opens(wdOutput), 0);

  ASSERT_EQ(waveOutOpen(&out, -1, &good, CountDone, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  std::vector<uint8_t> buffer(40);
  WAVEHDR h{};
  h.lpData = buffer.data();
  h.dwBufferLength = 40;
  WAVEHDR empty{};
  EXPECT_EQ(waveOutWrite(out, &h, sizeof h), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutPrepareHeader(out, &empty, sizeof empty), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutPrepareHeader(out, &h, 32), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutPrepareHeader(out, nullptr, sizeof h), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags, WHDR_PREPARED);
  ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveOutWrite(out, &h, sizeof h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), WAVERR_STILLPLAYING);
  EXPECT_EQ(offline.Queued(wdOutput), 1u);
  // An input function does not take an output handle.
  EXPECT_EQ(waveInStart(static_cast<HWAVEIN>(static_cast<uint32_t>(out))), MMSYSERR_INVALHANDLE);

  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutReset(HWAVEOUT{}), MMSYSERR_INVALHANDLE);
}

TEST(WaveApi, OfflineLogsCallsAndCountsOpens) {
  TOfflineWave offline;
  offline.SetDevices(wdOutput, {"Speaker", "Headphones"});
  const WAVEFORMATEX f = MakeWaveFormat(1, 8000, 8);
  HWAVEOUT out{};
  ASSERT_EQ(waveOutOpen(&out, 1, &f, CountDone, 0, CALLBACK_FUNCTION | WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  EXPECT_EQ(offline.LastOpen(wdOutput).DeviceId, 1);
  EXPECT_EQ(offline.LastOpen(wdOutput).Format.nBlockAlign, 1);
  std::vector<uint8_t> buffer(80, 0x7F);
  WAVEHDR h{};
  h.lpData = buffer.data();
  h.dwBufferLength = 80;
  waveOutPrepareHeader(out, &h, sizeof h);
  waveOutWrite(out, &h, sizeof h);
  EXPECT_EQ(offline.CompleteOutput(5), std::vector<std::vector<uint8_t>>{buffer});
  waveOutClose(out);
  waveOutUnprepareHeader(out, &h, sizeof h);
  EXPECT_EQ(offline.CallNames(), (std::vector<std::string>{"waveOutOpen", "waveOutPrepareHeader", "waveOutWrite",
                                                           "waveOutClose", "waveOutUnprepareHeader"}));
  const std::vector<TWaveCall> calls = offline.Calls();
  EXPECT_EQ(calls[2].Header, &h);
  EXPECT_EQ(calls[2].Handle, static_cast<uint32_t>(out));
  EXPECT_EQ(calls[4].Result, MMSYSERR_INVALHANDLE);
  EXPECT_EQ(offline.Opens(wdOutput), 1);
  EXPECT_EQ(offline.Closes(wdOutput), 1);
  EXPECT_EQ(offline.Opens(wdInput), 0);

  // An id beyond the list, or a negative one, opens the default device.
  for (const int32_t id : {2, 7, -5}) {
    ASSERT_EQ(waveOutOpen(&out, id, &f, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(offline.LastOpen(wdOutput).DeviceId, WAVE_MAPPER) << id;
    waveOutClose(out);
  }
}

TEST(WaveApi, DeviceCapsGiveTheNames) {
  TOfflineWave offline;
  const std::string longName = std::string(MAXPNAMELEN - 2, 'a') + "\xC3\xA9";  // ends in a two-byte character
  offline.SetDevices(wdInput, {"Microphone", longName});
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  WAVEINCAPS caps{};
  ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Microphone");
  ASSERT_EQ(waveInGetDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(caps.szPname), std::string(MAXPNAMELEN - 2, 'a'));
  EXPECT_EQ(waveInGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCaps(-1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCaps(0, &caps, 80), MMSYSERR_INVALPARAM);
}

TEST(WaveApi, DeviceThatCannotBeOpenedFallsBackToTheNullDevice) {
  TOfflineWave offline;
  offline.RefuseOpens(true);
  const WAVEFORMATEX f = MakeWaveFormat(2, 10000, 16);
  HWAVEOUT out{};
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(waveOutOpen(&out, -1, &f, CountDone, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "tarnavelle: wave output device -1 cannot be opened at 10000 Hz (refused); running without it\n");
  EXPECT_EQ(offline.Opens(wdOutput), 0);

  // The null device returns the buffers in time, so a caller waiting for them goes on.
  DoneCount = 0;
  std::vector<uint8_t> buffer(40);
  WAVEHDR h{};
  h.lpData = buffer.data();
  h.dwBufferLength = 40;
  waveOutPrepareHeader(out, &h, sizeof h);
  waveOutWrite(out, &h, sizeof h);
  EXPECT_TRUE(offline.CompleteOutput(1).empty());  // not an offline device
  for (int i = 0; i < 2000 && DoneCount == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(DoneCount, 1);
  waveOutClose(out);
}

// PortAudio's start-up keeps its libraries' talk about missing cards and servers off
// standard error without taking standard error from the other threads meanwhile.
TEST(WaveApi, PortAudioStartUpLeavesStandardErrorToTheOtherThreads) {
  const TWaveBackendKind previous = SelectedWaveBackend();
  SelectWaveBackend(wbPortAudio);
  ::testing::internal::CaptureStderr();
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  int written = 0;
  std::thread other([&] {
    // Writes until the start-up is over, a line at the least.
    do {
      std::fputs("other thread\n", stderr);
      ++written;
      started = true;
      std::this_thread::sleep_for(100us);
    } while (!done);
  });
  while (!started) std::this_thread::yield();
  waveOutGetNumDevs();  // the first use starts PortAudio
  AwaitPortAudioStart(BusyMachineBound);  // which a busy machine may make outlast the call
  done = true;
  other.join();
  const std::string said = ::testing::internal::GetCapturedStderr();
  SelectWaveBackend(previous);
  std::string expected;
  for (int i = 0; i < written; ++i) expected += "other thread\n";
  EXPECT_EQ(said, expected);
}

// Opens the output device, plays two blocks and closes it: true when both came back from
// the device itself, not from the null device standing in for it.
bool PlaysTwoBlocks(int32_t id) {
  const WAVEFORMATEX f = MakeWaveFormat(2, TJackServer::Rate, 16);
  HWAVEOUT out{};
  if (waveOutOpen(&out, id, &f, CountDone, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR) return false;
  const bool device = AwaitDevice(out) == wfNone;
  DoneCount = 0;
  const uint32_t block = TJackServer::Rate / 100 * 4;
  std::vector<uint8_t> silence(2 * block);
  WAVEHDR h[2]{};
  for (int i = 0; i < 2; ++i) {
    h[i].lpData = silence.data() + i * block;
    h[i].dwBufferLength = block;
    waveOutPrepareHeader(out, &h[i], sizeof h[i]);
    waveOutWrite(out, &h[i], sizeof h[i]);
  }
  for (int i = 0; i < 4000 && DoneCount < 2; ++i) std::this_thread::sleep_for(5ms);
  const bool back = DoneCount == 2;
  return waveOutClose(out) == MMSYSERR_NOERROR && device && back;
}

// PortAudio plays on the JACK server's device at the server's rate.
TEST(WaveApi, PortAudioPlaysOnTheServersDevice) {
  REQUIRE_JACK_SERVER();
  const TWaveBackendKind previous = SelectedWaveBackend();
  SelectWaveBackend(wbPortAudio);
  const std::optional<int32_t> id = JackWaveDevice(wdOutput);
  ASSERT_TRUE(id && JackWaveDevice(wdInput)) << "PortAudio has no device of the JACK server";
  EXPECT_TRUE(PlaysTwoBlocks(*id));
  SelectWaveBackend(previous);
}

// A JACK server runs at its own rate only: a device opened at another falls back, and the
// line on standard error names both rates.
TEST(WaveApi, PortAudioRefusesAnotherRateAndNamesIt) {
  REQUIRE_JACK_SERVER();
  const TWaveBackendKind previous = SelectedWaveBackend();
  SelectWaveBackend(wbPortAudio);
  const std::optional<int32_t> outId = JackWaveDevice(wdOutput), inId = JackWaveDevice(wdInput);
  ASSERT_TRUE(outId && inId) << "PortAudio has no device of the JACK server";
  const WAVEFORMATEX f = MakeWaveFormat(2, 10000, 16);
  HWAVEOUT out{};
  HWAVEIN in{};
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(waveOutOpen(&out, *outId, &f, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInOpen(&in, *inId, &f, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // On a busy machine the server may answer late: the rate is refused then, after a line
  // that says the server did not answer.
  EXPECT_EQ(AwaitDevice(out), wfDevice);
  EXPECT_EQ(AwaitDevice(in), wfDevice);
  const std::string said = WithoutLinesOf(::testing::internal::GetCapturedStderr(), "(the sound server does not answer)");
  const std::string rates = " at 10000 Hz (Invalid sample rate; the device runs at " +
                            std::to_string(TJackServer::Rate) + " Hz); running without it\n";
  EXPECT_EQ(said, "tarnavelle: wave output device " + std::to_string(*outId) + " cannot be opened" + rates +
                      "tarnavelle: wave input device " + std::to_string(*inId) + " cannot be opened" + rates);
  waveOutClose(out);
  waveInClose(in);
  SelectWaveBackend(previous);
}

class PortAudioKeptStreams : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_JACK_SERVER();
    FPrevious = SelectedWaveBackend();
    SelectWaveBackend(wbPortAudio);
    const std::optional<int32_t> out = JackWaveDevice(wdOutput), in = JackWaveDevice(wdInput);
    ASSERT_TRUE(out && in) << "PortAudio has no device of the JACK server";
    Out = *out;
    In = *in;
  }
  void TearDown() override {
    SetPortAudioStreamCheck({});
    RefusePortAudioOpens(false);
    SelectWaveBackend(FPrevious);
  }

  static void OpenAndClose(int32_t out, int32_t in, uint16_t bits = 16, uint32_t rate = TJackServer::Rate) {
    const WAVEFORMATEX f = MakeWaveFormat(2, rate, bits);
    HWAVEOUT o{};
    HWAVEIN i{};
    ASSERT_EQ(waveOutOpen(&o, out, &f, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInOpen(&i, in, &f, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(AwaitDevice(o), wfNone);
    EXPECT_EQ(AwaitDevice(i), wfNone);
    ASSERT_EQ(waveOutClose(o), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(i), MMSYSERR_NOERROR);
  }

  int32_t Out = 0;
  int32_t In = 0;

private:
  TWaveBackendKind FPrevious = wbPortAudio;
};

TEST_F(PortAudioKeptStreams, ADeviceOpenedAndClosedAThousandTimesKeepsOneStreamAndStillPlays) {
  OpenAndClose(Out, In);
  const TPortAudioStreams first = PortAudioStreams();
  for (int i = 0; i < 999 && !HasFatalFailure(); ++i) OpenAndClose(Out, In);
  const TPortAudioStreams last = PortAudioStreams();
  EXPECT_EQ(last.Open, 2u);  // one a direction: one device, one format
  EXPECT_EQ(last.Opened, first.Opened);
  EXPECT_TRUE(PlaysTwoBlocks(Out));
}

// On JACK a stream of another format opens beside the kept ones, which stay idle for the
// next open of their format: closing one unregisters its ports, which races in the JACK
// library, and would wait for a server that is stopped.
TEST_F(PortAudioKeptStreams, AnotherFormatOpensBesideTheKeptStreams) {
  OpenAndClose(Out, In, 16);
  const TPortAudioStreams first = PortAudioStreams();
  for (const uint16_t bits : {8, 16, 8, 16}) OpenAndClose(Out, In, bits);
  const TPortAudioStreams last = PortAudioStreams();
  EXPECT_EQ(last.Opened, first.Opened + 2u);  // 8 bits, a direction each, once
  EXPECT_EQ(last.Open, first.Open + 2u);
  EXPECT_TRUE(PlaysTwoBlocks(Out));
}

// The default device at another rate than the server's opens a stream of its own a direction,
// which converts the rates, and keeps it for its next opens at that rate.
TEST_F(PortAudioKeptStreams, TheDefaultDeviceAtAnotherRateKeepsTheStreamsThatConvert) {
  OpenAndClose(WAVE_MAPPER, WAVE_MAPPER, 16, 10000);
  const TPortAudioStreams first = PortAudioStreams();
  for (int i = 0; i < 20 && !HasFatalFailure(); ++i) OpenAndClose(WAVE_MAPPER, WAVE_MAPPER, 16, 10000);
  EXPECT_EQ(PortAudioStreams().Opened, first.Opened);
  EXPECT_TRUE(PlaysTwoBlocks(Out));
}

// A kept stream that PortAudio no longer runs is never handed out again: an ended one is
// closed, a lost one left open, and a new stream plays in its place; a device that cannot
// be opened then falls back to the null device with its one line.
TEST_F(PortAudioKeptStreams, AKeptStreamThatEndedIsReplaced) {
  for (const TPaStreamState state : {psEnded, psLost}) {
    SCOPED_TRACE(state == psEnded ? "ended" : "lost");
    ASSERT_TRUE(PlaysTwoBlocks(Out));  // the output's stream is kept
    const TPortAudioStreams before = PortAudioStreams();
    SetPortAudioStreamCheck([state] { return state; });
    EXPECT_TRUE(PlaysTwoBlocks(Out));
    SetPortAudioStreamCheck({});
    const TPortAudioStreams after = PortAudioStreams();
    EXPECT_EQ(after.Opened, before.Opened + 1);
    EXPECT_EQ(after.Open, before.Open);
    EXPECT_EQ(after.Lost, before.Lost + (state == psLost ? 1u : 0u));
  }

  const TPortAudioStreams before = PortAudioStreams();
  SetPortAudioStreamCheck([] { return psEnded; });
  RefusePortAudioOpens(true);
  const WAVEFORMATEX f = MakeWaveFormat(2, TJackServer::Rate, 16);
  HWAVEOUT out{};
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(waveOutOpen(&out, Out, &f, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tarnavelle: wave output device " + std::to_string(Out) + " cannot be opened at " +
                std::to_string(TJackServer::Rate) + " Hz (Device unavailable); running without it\n");
  EXPECT_TRUE(WaveOutFellBack(out));
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(PortAudioStreams().Open, before.Open - 1);  // the ended one is closed
}

}  // namespace
