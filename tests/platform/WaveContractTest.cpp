// What every wave backend promises: buffers come back in queue order, the callback may
// queue them again, a reset returns all of them, and nothing runs after a close.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/OfflineWave.h"
#include "platform/WaveApi.h"
#include "tests/support/JackServer.h"

namespace {

using namespace std::chrono_literals;

// Collects the messages of one output and one input device.
struct TRecorder {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<std::pair<uint32_t, WAVEHDR*>> Messages;
  bool Requeue = false;  // guarded by Mutex
  bool CloseOnDone = false;  // guarded by Mutex
  std::atomic<int> Inside{0};
  std::atomic<bool> Overlap{false};
  HWAVEOUT Out{};
  HWAVEIN In{};
  std::vector<WAVEHDR*> Queued;  // in the order they were queued

  static void Callback(HWAVE, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t) {
    auto* r = reinterpret_cast<TRecorder*>(instance);
    if (r->Inside.fetch_add(1) != 0) r->Overlap = true;
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    bool closeNow = false;
    if (msg == WOM_DONE) {
      const std::lock_guard lock(r->Mutex);
      closeNow = std::exchange(r->CloseOnDone, false);
    }
    if (closeNow) waveOutClose(r->Out);
    if (msg == WOM_DONE || msg == WIM_DATA) r->Queue(header, true);
    {
      const std::lock_guard lock(r->Mutex);
      r->Messages.emplace_back(msg, header);
    }
    r->Changed.notify_all();
    r->Inside.fetch_sub(1);
  }

  // Queues the buffer to the device of its direction and notes the order of the queue.
  // From the callback (again) only while Requeue is set.
  MMRESULT Queue(WAVEHDR* header, bool again = false) {
    const std::lock_guard lock(Mutex);
    if (again && !Requeue) return MMSYSERR_NOERROR;
    const MMRESULT result = In != HWAVEIN{} ? waveInAddBuffer(In, header, sizeof(WAVEHDR))
                                            : waveOutWrite(Out, header, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR) Queued.push_back(header);
    return result;
  }

  // The buffers came back in the order they were queued.
  void ExpectQueueOrder(uint32_t msg) {
    const std::vector<WAVEHDR*> back = Headers(msg);
    const std::lock_guard lock(Mutex);
    ASSERT_LE(back.size(), Queued.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), Queued.begin()));
  }

  void SetRequeue(bool requeue) {
    const std::lock_guard lock(Mutex);
    Requeue = requeue;
  }

  size_t QueuedCount() {
    const std::lock_guard lock(Mutex);
    return Queued.size();
  }

  // Waits, within a generous bound, until n messages have come.
  bool WaitFor(size_t n) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, 20s, [&] { return Messages.size() >= n; });
  }

  std::vector<std::pair<uint32_t, WAVEHDR*>> Snapshot() {
    const std::lock_guard lock(Mutex);
    return Messages;
  }

  // The headers of the messages of one kind, in the order they came.
  std::vector<WAVEHDR*> Headers(uint32_t msg) {
    std::vector<WAVEHDR*> headers;
    for (const auto& [m, h] : Snapshot())
      if (m == msg) headers.push_back(h);
    return headers;
  }
};

WAVEFORMATEX Format(uint32_t rate) { return MakeWaveFormat(2, rate, 16); }

// Buffers of frames stereo frames each, filled with their index.
struct TBuffers {
  TBuffers(size_t count, uint32_t frames) : Data(count, std::vector<uint8_t>(frames * 4u)), Headers(count) {
    for (size_t i = 0; i < count; ++i) {
      std::fill(Data[i].begin(), Data[i].end(), static_cast<uint8_t>(0x10 + i));
      Headers[i].lpData = Data[i].data();
      Headers[i].dwBufferLength = frames * 4u;
    }
  }
  std::vector<WAVEHDR*> Pointers() {
    std::vector<WAVEHDR*> p;
    for (WAVEHDR& h : Headers) p.push_back(&h);
    return p;
  }
  std::vector<std::vector<uint8_t>> Data;
  std::vector<WAVEHDR> Headers;
};

bool Returned(const WAVEHDR& h) { return (h.dwFlags & WHDR_DONE) && !(h.dwFlags & WHDR_INQUEUE); }

const char* BackendName(TWaveBackendKind kind) {
  switch (kind) {
    case wbOffline: return "Offline";
    case wbNull: return "Null";
    default: return "PortAudio";
  }
}

class WaveContract : public ::testing::TestWithParam<TWaveBackendKind> {
protected:
  void SetUp() override {
    FPrevious = SelectedWaveBackend();
    if (GetParam() == wbOffline) Offline.emplace();
    else SelectWaveBackend(GetParam());
    // PortAudio plays on the tests' JACK server. A device that cannot be opened falls back
    // to the null device: that would be the null device's test again.
    if (GetParam() == wbPortAudio) {
      REQUIRE_JACK_SERVER();
      const std::optional<int32_t> out = JackWaveDevice(wdOutput), in = JackWaveDevice(wdInput);
      ASSERT_TRUE(out && in) << "PortAudio has no device of the JACK server";
      Ids = {*out, *in};
      ASSERT_EQ(RefusedDevice(Rate(), Ids), "") << "PortAudio opens no device of the JACK server";
    }
  }
  void TearDown() override {
    Offline.reset();
    SelectWaveBackend(FPrevious);
  }

  // What the wave functions said on opening the devices of both directions; "" when both
  // play on the selected backend (one whose server answered late, once it took up its stream).
  static std::string RefusedDevice(uint32_t rate, const std::array<int32_t, 2>& ids) {
    if (waveOutGetNumDevs() == 0 || waveInGetNumDevs() == 0) return "no device to play or to record on";
    const WAVEFORMATEX f = Format(rate);
    ::testing::internal::CaptureStderr();
    bool plays = false;
    HWAVEOUT out{};
    if (waveOutOpen(&out, ids[wdOutput], &f, nullptr, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) {
      plays = AwaitDevice(out) == wfNone;
      waveOutClose(out);
    }
    HWAVEIN in{};
    if (waveInOpen(&in, ids[wdInput], &f, nullptr, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) {
      plays = AwaitDevice(in) == wfNone && plays;
      waveInClose(in);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    return plays ? "" : said.empty() ? "a device did not open" : said;
  }

  bool Driven() const { return Offline.has_value(); }
  // The JACK server runs at its own rate; the others take any.
  uint32_t Rate() const { return GetParam() == wbPortAudio ? TJackServer::Rate : 10000; }
  uint32_t Frames(uint32_t ms) const { return Rate() / 1000 * ms; }

  // Lets n output buffers finish: by hand offline, else in time.
  void PlayOutput(size_t n) {
    if (Driven()) Offline->CompleteOutput(n);
  }

  void OpenOut() {
    const WAVEFORMATEX f = Format(Rate());
    ASSERT_EQ(waveOutOpen(&Rec.Out, Ids[wdOutput], &f, TRecorder::Callback, reinterpret_cast<uintptr_t>(&Rec),
                          CALLBACK_FUNCTION | WAVE_ALLOWSYNC),
              MMSYSERR_NOERROR);
    ASSERT_EQ(AwaitDevice(Rec.Out), wfNone);
  }

  void WriteAll(TBuffers& buffers) {
    for (WAVEHDR& h : buffers.Headers) {
      ASSERT_EQ(waveOutPrepareHeader(Rec.Out, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(Rec.Queue(&h), MMSYSERR_NOERROR);
    }
  }

  std::optional<TOfflineWave> Offline;
  TRecorder Rec;
  // The devices of each direction: PortAudio's of the JACK server, else the default ones.
  std::array<int32_t, 2> Ids{WAVE_MAPPER, WAVE_MAPPER};

private:
  TWaveBackendKind FPrevious = wbPortAudio;
};

TEST_P(WaveContract, OutputComesBackInOrderAndCanBeQueuedAgain) {
  OpenOut();
  TBuffers buffers(4, Frames(1));
  Rec.SetRequeue(true);
  WriteAll(buffers);
  if (Driven()) {
    const auto blocks = Offline->CompleteOutput(12);
    ASSERT_EQ(blocks.size(), 12u);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], buffers.Data[i % 4]) << i;
  }
  ASSERT_TRUE(Rec.WaitFor(1 + 12));
  Rec.SetRequeue(false);
  ASSERT_EQ(waveOutClose(Rec.Out), MMSYSERR_NOERROR);

  const auto messages = Rec.Snapshot();
  EXPECT_EQ(messages.front().first, WOM_OPEN);
  EXPECT_EQ(messages.back().first, WOM_CLOSE);
  Rec.ExpectQueueOrder(WOM_DONE);
  for (const WAVEHDR& h : buffers.Headers) EXPECT_TRUE(Returned(h));
  EXPECT_FALSE(Rec.Overlap);
}

TEST_P(WaveContract, ResetReturnsEveryQueuedBuffer) {
  OpenOut();
  TBuffers buffers(6, Frames(1000));  // none finishes on its own
  WriteAll(buffers);
  ASSERT_EQ(waveOutReset(Rec.Out), MMSYSERR_NOERROR);
  for (WAVEHDR& h : buffers.Headers) {
    EXPECT_TRUE(Returned(h));
    EXPECT_EQ(waveOutUnprepareHeader(Rec.Out, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(Rec.WaitFor(1 + 6));
  EXPECT_EQ(Rec.Headers(WOM_DONE), buffers.Pointers());

  // Playing goes on after a reset.
  TBuffers more(1, Frames(1));
  ASSERT_EQ(waveOutPrepareHeader(Rec.Out, &more.Headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(Rec.Queue(&more.Headers[0]), MMSYSERR_NOERROR);
  PlayOutput(1);
  ASSERT_TRUE(Rec.WaitFor(1 + 7));
  Rec.ExpectQueueOrder(WOM_DONE);
  ASSERT_EQ(waveOutClose(Rec.Out), MMSYSERR_NOERROR);
}

TEST_P(WaveContract, NothingRunsAfterClose) {
  OpenOut();
  TBuffers buffers(3, Frames(1));
  Rec.SetRequeue(true);  // the callback never stops queueing
  WriteAll(buffers);
  PlayOutput(9);
  ASSERT_TRUE(Rec.WaitFor(1 + 9));
  ASSERT_EQ(waveOutClose(Rec.Out), MMSYSERR_NOERROR);

  EXPECT_EQ(Rec.Inside.load(), 0);
  const auto atClose = Rec.Snapshot();
  EXPECT_EQ(atClose.back().first, WOM_CLOSE);
  for (const WAVEHDR& h : buffers.Headers) EXPECT_TRUE(Returned(h));
  // Give a faulty device the time to go on.
  std::this_thread::sleep_for(30ms);
  if (Driven()) {
    EXPECT_TRUE(Offline->CompleteOutput(1).empty());
  }
  EXPECT_EQ(Rec.Snapshot().size(), atClose.size());
  EXPECT_EQ(waveOutWrite(Rec.Out, &buffers.Headers[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_FALSE(Rec.Overlap);
}

TEST_P(WaveContract, CloseFromInsideTheCallback) {
  OpenOut();
  TBuffers buffers(3, Frames(1));
  {
    // The callback cannot close before all three are queued.
    const std::lock_guard lock(Rec.Mutex);
    Rec.CloseOnDone = true;
    for (WAVEHDR& h : buffers.Headers) {
      ASSERT_EQ(waveOutPrepareHeader(Rec.Out, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveOutWrite(Rec.Out, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
  PlayOutput(1);
  ASSERT_TRUE(Rec.WaitFor(3));
  const auto messages = Rec.Snapshot();
  ASSERT_EQ(messages.size(), 3u);
  // The close's own message runs inside the callback, before the message that called it is recorded.
  EXPECT_EQ(messages[1].first, WOM_CLOSE);
  EXPECT_EQ(messages[2], std::make_pair(WOM_DONE, &buffers.Headers[0]));
  for (const WAVEHDR& h : buffers.Headers) EXPECT_TRUE(Returned(h));
  EXPECT_EQ(waveOutClose(Rec.Out), MMSYSERR_INVALHANDLE);
  // Nothing waited for the callback that closed: let it leave before the recorder goes.
  while (Rec.Inside.load() != 0) std::this_thread::sleep_for(1ms);
}

TEST_P(WaveContract, InputComesBackInOrderAndResetReturnsTheRest) {
  const WAVEFORMATEX f = Format(Rate());
  ASSERT_EQ(waveInOpen(&Rec.In, Ids[wdInput], &f, TRecorder::Callback, reinterpret_cast<uintptr_t>(&Rec),
                       CALLBACK_FUNCTION | WAVE_ALLOWSYNC),
            MMSYSERR_NOERROR);
  ASSERT_EQ(AwaitDevice(Rec.In), wfNone);
  TBuffers buffers(3, Frames(1));
  for (WAVEHDR& h : buffers.Headers) {
    ASSERT_EQ(waveInPrepareHeader(Rec.In, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(Rec.Queue(&h), MMSYSERR_NOERROR);
  }
  if (Driven()) {
    EXPECT_FALSE(Offline->DeliverInput({1, 2, 3}));  // not recording yet
  }
  Rec.SetRequeue(true);
  ASSERT_EQ(waveInStart(Rec.In), MMSYSERR_NOERROR);
  const std::vector<uint8_t> data{1, 2, 3, 4, 5};
  if (Driven()) {
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Offline->DeliverInput(data));
  }
  ASSERT_TRUE(Rec.WaitFor(1 + 6));
  Rec.SetRequeue(false);
  ASSERT_EQ(waveInReset(Rec.In), MMSYSERR_NOERROR);
  for (const WAVEHDR& h : buffers.Headers) EXPECT_TRUE(Returned(h));

  ASSERT_TRUE(Rec.WaitFor(1 + Rec.QueuedCount()));  // the reset returned the rest
  Rec.ExpectQueueOrder(WIM_DATA);
  // What was recorded: the data given offline, silence from the null device and from the
  // JACK server's dummy capture.
  std::vector<uint8_t> recorded(buffers.Data[0].size(), 0);
  if (Driven()) std::copy(data.begin(), data.end(), recorded.begin());
  EXPECT_EQ(buffers.Data[0], recorded);
  ASSERT_EQ(waveInClose(Rec.In), MMSYSERR_NOERROR);
  EXPECT_EQ(Rec.Snapshot().back().first, WIM_CLOSE);
  EXPECT_FALSE(Rec.Overlap);
}

INSTANTIATE_TEST_SUITE_P(Backends, WaveContract, ::testing::Values(wbOffline, wbNull, wbPortAudio),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
