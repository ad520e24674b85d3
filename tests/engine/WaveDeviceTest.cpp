/*
 * Tests the wave output and input device records against the offline wave backend. It covers the
 * PCM format they open with, how driver callbacks reach a handler, a ring of output buffers
 * refilled from the handler, and recording into a buffer. It also covers reopening and closing,
 * listing devices, and falling back to a null device when a device cannot be opened. TMessages
 * collects handler calls under a mutex and hands out copies, because calls can still arrive while
 * a test reads them, as in the fallback test that polls.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/WaveDevice.h"
#include "platform/OfflineWave.h"

namespace {

using namespace std::chrono_literals;

// Records the handler's calls.
struct TMessages {
  // Guards Calls, which the handler appends to and Snapshot and Count read.
  std::mutex Mutex;
  std::vector<std::array<uintptr_t, 4>> Calls;  // User, Msg, Param1, Param2

  // Each returned handler captures this object, so the TMessages must outlive any device it is
  // given to.
  TWaveHandler Handler() {
    return [this](uintptr_t user, uint16_t msg, uintptr_t p1, uintptr_t p2) {
      const std::lock_guard lock(Mutex);
      Calls.push_back({user, msg, p1, p2});
    };
  }
  std::vector<std::array<uintptr_t, 4>> Snapshot() {
    const std::lock_guard lock(Mutex);
    return Calls;
  }
  size_t Count(uint16_t msg) {
    size_t n = 0;
    // Counting runs over a copy, so the lock is not held while counting.
    for (const auto& c : Snapshot()) n += c[1] == msg;
    return n;
  }
};

TEST(WaveDevice, FormatFollowsChannelsRateAndBits) {
  // BlockAlign is Channels x Bits / 8, and BytesPerSec is Rate x BlockAlign. For example, 2 x 16 /
  // 8 = 4 and 44100 x 4 = 176400, while 8-bit mono gives 1 and 10000.
  struct {
    uint8_t Channels;
    uint16_t Rate;
    uint8_t Bits;
    uint16_t BlockAlign;
    uint32_t BytesPerSec;
  } const cases[] = {
      {2, 10000, 16, 4, 40000},
      {1, 10000, 8, 1, 10000},
      {2, 44100, 16, 4, 176400},
      {1, 48000, 16, 2, 96000},
  };
  TOfflineWave offline;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Channels) << "/" << c.Rate << "/" << int(c.Bits));
    TWaveOutDevice out;
    ASSERT_EQ(out.Open(c.Channels, c.Rate, c.Bits, WAVE_MAPPER, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(out.Format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(out.Format.nChannels, c.Channels);
    EXPECT_EQ(out.Format.nSamplesPerSec, c.Rate);
    EXPECT_EQ(out.Format.wBitsPerSample, c.Bits);
    EXPECT_EQ(out.Format.nBlockAlign, c.BlockAlign);
    EXPECT_EQ(out.Format.nAvgBytesPerSec, c.BytesPerSec);
    EXPECT_EQ(out.Format.cbSize, 0);
    // The driver got the same format.
    EXPECT_EQ(offline.LastOpen(wdOutput).Format.nAvgBytesPerSec, c.BytesPerSec);
    // The input record opens with the same format.
    TWaveInDevice in;
    ASSERT_EQ(in.Open(c.Channels, c.Rate, c.Bits, WAVE_MAPPER, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(offline.LastOpen(wdInput).Format.nBlockAlign, c.BlockAlign);
  }
}

TEST(WaveDevice, MessageWithoutHandlerIsIgnored) {
  TWaveOutDevice out;
  TMessages messages;
  // The record as the driver knows it: its address is the instance value.
  const auto instance = reinterpret_cast<uintptr_t>(static_cast<TWaveDevice*>(&out));
  // WaveCallback is called as the driver would call it. With no handler set, the message is
  // dropped; once a handler is set, it receives the user value 77 in place of the instance.
  WaveCallback(HWAVE{}, WOM_DONE, instance, 1, 2);
  out.SetHandler(messages.Handler(), 77);
  WaveCallback(HWAVE{}, WOM_DONE, instance, 1, 2);
  EXPECT_EQ(messages.Snapshot(), (std::vector<std::array<uintptr_t, 4>>{{77, WOM_DONE, 1, 2}}));
}

// The engine's use: a ring of buffers queued again by the handler as each comes back.
TEST(WaveDevice, OutputRingCirculatesAndCloses) {
  TOfflineWave offline;
  TWaveOutDevice out;
  TMessages messages;
  std::atomic<bool> open{true};
  std::array<std::array<uint8_t, 400>, 3> ring{};
  std::array<WAVEHDR, 3> headers{};
  size_t index = 0;
  // On each WOM_DONE the handler fills ring[index] with 0xA0 plus the index and queues it again.
  // It walks the ring in the order 0, 1, 2 until open is cleared.
  ASSERT_EQ(out.Open(2, 10000, 16, WAVE_MAPPER,
                     [&](uintptr_t user, uint16_t msg, uintptr_t p1, uintptr_t p2) {
                       messages.Handler()(user, msg, p1, p2);
                       if (!open || msg != WOM_DONE) return;
                       ring[index].fill(static_cast<uint8_t>(0xA0 + index));
                       out.Write(headers[index]);
                       index = (index + 1) % 3;
                     },
                     42),
            MMSYSERR_NOERROR);
  // Prepare fills in the header's data pointer and length; all three zeroed buffers are queued
  // before anything plays.
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(out.Prepare(headers[i], ring[i].data(), 400, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(headers[i].lpData, ring[i].data());
    EXPECT_EQ(headers[i].dwBufferLength, 400u);
    ASSERT_EQ(out.Write(headers[i]), MMSYSERR_NOERROR);
  }
  // Blocks 0 to 2 are the buffers as first queued. Block 3 is ring[0], refilled after the first
  // return, and block 4 is ring[1].
  const auto blocks = offline.CompleteOutput(5);
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0], std::vector<uint8_t>(400, 0));     // first blocks are silent
  EXPECT_EQ(blocks[3], std::vector<uint8_t>(400, 0xA0));  // refilled by the handler
  EXPECT_EQ(blocks[4], std::vector<uint8_t>(400, 0xA1));
  // Clearing open first keeps the handler from queuing buffers again while Close resets the
  // device.
  open = false;
  offline.ClearCalls();
  // Close resets and then closes the device, and zeroes Handle. Unprepare still reaches the driver
  // for each header after the close.
  ASSERT_EQ(out.Close(), MMSYSERR_NOERROR);
  EXPECT_EQ(out.Handle, HWAVEOUT{});
  for (WAVEHDR& h : headers) out.Unprepare(h);
  EXPECT_EQ(offline.CallNames(), (std::vector<std::string>{"waveOutReset", "waveOutClose", "waveOutUnprepareHeader",
                                                           "waveOutUnprepareHeader", "waveOutUnprepareHeader"}));
  const auto calls = messages.Snapshot();
  EXPECT_EQ(calls.front(), (std::array<uintptr_t, 4>{42, WOM_OPEN, 0, 0}));
  EXPECT_EQ(calls.back(), (std::array<uintptr_t, 4>{42, WOM_CLOSE, 0, 0}));
  EXPECT_EQ(messages.Count(WOM_DONE), 5u + 3u);  // five played, three returned by the reset
  EXPECT_EQ(offline.Closes(wdOutput), 1);
}

TEST(WaveDevice, InputRecordsIntoItsBuffers) {
  TOfflineWave offline;
  TWaveInDevice in;
  TMessages messages;
  std::array<uint8_t, 8> buffer{};
  WAVEHDR header{};
  ASSERT_EQ(in.Open(2, 10000, 16, WAVE_MAPPER, messages.Handler(), 5), MMSYSERR_NOERROR);
  ASSERT_EQ(in.Start(), MMSYSERR_NOERROR);
  ASSERT_EQ(in.Prepare(header, buffer.data(), 8), MMSYSERR_NOERROR);
  EXPECT_EQ(header.dwLoops, 0u);
  ASSERT_EQ(in.AddBuffer(header), MMSYSERR_NOERROR);
  EXPECT_TRUE(offline.Recording());
  // Three delivered bytes fill the start of the buffer and the rest keeps its zeros. Even so,
  // dwBytesRecorded reports all 8, and one WIM_DATA follows.
  ASSERT_TRUE(offline.DeliverInput({9, 8, 7}));
  EXPECT_EQ(buffer, (std::array<uint8_t, 8>{9, 8, 7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(header.dwBytesRecorded, 8u);
  EXPECT_EQ(messages.Count(WIM_DATA), 1u);
  ASSERT_EQ(in.Stop(), MMSYSERR_NOERROR);
  EXPECT_FALSE(offline.Recording());
  ASSERT_EQ(in.Close(), MMSYSERR_NOERROR);
  EXPECT_EQ(in.Unprepare(header), MMSYSERR_INVALHANDLE);  // the handle is gone; Prepare starts afresh
  EXPECT_EQ(messages.Snapshot().back()[1], WIM_CLOSE);
}

TEST(WaveDevice, ReopeningClosesTheDeviceFirst) {
  TOfflineWave offline;
  TWaveOutDevice out;
  ASSERT_EQ(out.Open(2, 10000, 16, WAVE_MAPPER, nullptr, 0), MMSYSERR_NOERROR);
  const HWAVEOUT first = out.Handle;
  // A second Open on an open record closes the first device before opening, so the driver sees two
  // opens and one close.
  ASSERT_EQ(out.Open(2, 8000, 16, WAVE_MAPPER, nullptr, 0), MMSYSERR_NOERROR);
  EXPECT_NE(out.Handle, first);
  EXPECT_EQ(offline.Opens(wdOutput), 2);
  EXPECT_EQ(offline.Closes(wdOutput), 1);
  {
    TWaveOutDevice dropped;
    dropped.Open(2, 10000, 16, WAVE_MAPPER, nullptr, 0);
  }
  EXPECT_EQ(offline.Closes(wdOutput), 2);  // a record going away closes its device
}

TEST(WaveDevice, ListDevicesGivesNamesByDeviceId) {
  {
    TOfflineWave offline;
    offline.SetDevices(wdOutput, {"Speaker", "Headphones"});
    offline.SetDevices(wdInput, {"Microphone"});
    std::vector<std::string> names{"stale"};
    // ListDevices replaces the vector's contents, dropping the stale entry; it works both as a
    // static call and through an instance.
    TWaveOutDevice::ListDevices(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Speaker", "Headphones"}));
    TWaveInDevice in;
    in.ListDevices(names);
    EXPECT_EQ(names, std::vector<std::string>{"Microphone"});

    // An id beyond the list (a device gone since the settings were written) opens the default.
    TWaveOutDevice out;
    out.Open(2, 10000, 16, 5, nullptr, 0);
    EXPECT_EQ(offline.LastOpen(wdOutput).DeviceId, WAVE_MAPPER);
    // An id inside the list is passed to the driver as it is.
    out.Open(2, 10000, 16, 1, nullptr, 0);
    EXPECT_EQ(offline.LastOpen(wdOutput).DeviceId, 1);
  }
  // Without wave devices the list is empty.
  const TWaveBackendKind previous = SelectedWaveBackend();
  SelectWaveBackend(wbNull);
  std::vector<std::string> names{"stale"};
  TWaveOutDevice::ListDevices(names);
  EXPECT_TRUE(names.empty());
  TWaveInDevice::ListDevices(names);
  EXPECT_TRUE(names.empty());
  SelectWaveBackend(previous);
}

// A device that cannot be opened no longer leaves the engine without messages.
TEST(WaveDevice, UnopenableDeviceStillReturnsBuffers) {
  TOfflineWave offline;
  // The offline driver refuses every open. Open still returns success, prints a single line to
  // stderr, and hands its buffers to the null device instead.
  offline.RefuseOpens(true);
  TWaveOutDevice out;
  TMessages messages;
  std::array<uint8_t, 40> buffer{};
  WAVEHDR header{};
  testing::internal::CaptureStderr();
  ASSERT_EQ(out.Open(2, 10000, 16, 0, messages.Handler(), 0), MMSYSERR_NOERROR);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot be opened"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  out.Prepare(header, buffer.data(), 40, 0);
  out.Write(header);
  // The null device returns the buffer on its own, so the test polls up to 2000 times at 5 ms for
  // the WOM_DONE.
  for (int i = 0; i < 2000 && messages.Count(WOM_DONE) == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(messages.Count(WOM_DONE), 1u);
  // The record knows that the null device stands in for it, until it closes.
  EXPECT_TRUE(out.FellBack());
  out.Close();
  EXPECT_FALSE(out.FellBack());

  // An input device refused likewise; the next opens, accepted, do not fall back.
  TWaveInDevice in;
  testing::internal::CaptureStderr();
  in.Open(2, 10000, 16, 0, messages.Handler(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(in.FellBack());
  offline.RefuseOpens(false);
  // Reopening while opens are accepted clears FellBack on both records.
  in.Open(2, 10000, 16, 0, messages.Handler(), 0);
  out.Open(2, 10000, 16, 0, messages.Handler(), 0);
  EXPECT_FALSE(in.FellBack());
  EXPECT_FALSE(out.FellBack());
  in.Close();
  out.Close();
}

}  // namespace
