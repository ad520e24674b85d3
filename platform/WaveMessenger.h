// The one thread that delivers the messages of every open wave device, one at a
// time, in the order each device produced them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WaveApi.h"

class TWaveStream;

class TWaveMessenger {
public:
  TWaveMessenger() = default;
  ~TWaveMessenger();
  TWaveMessenger(const TWaveMessenger&) = delete;
  TWaveMessenger& operator=(const TWaveMessenger&) = delete;

  void Add(const std::shared_ptr<TWaveStream>& stream);
  void Remove(const TWaveStream& stream);
  void Post(TWaveStream& stream, uint32_t msg, uintptr_t param1);
  // Marks the headers done and queues their messages after those of the buffers the
  // device finished before.
  void Return(TWaveStream& stream, const std::vector<WAVEHDR*>& headers);
  // The device finished buffers; safe on a real-time thread.
  void Wake() noexcept;
  // Waits until no message of the stream is queued or running.
  void WaitDelivered(TWaveStream& stream);
  // Forgets the queued messages of the stream (a close from inside a callback).
  void Drop(TWaveStream& stream);
  bool OnThread() const;

private:
  struct TMessage {
    std::shared_ptr<TWaveStream> Stream;
    uint32_t Msg = 0;
    uintptr_t Param1 = 0;
  };

  void Run();
  void CollectLocked(TWaveStream& stream);
  void CollectAllLocked();
  void PushLocked(TWaveStream& stream, uint32_t msg, uintptr_t param1);

  std::mutex FMutex;
  std::condition_variable FDelivered;
  std::deque<TMessage> FQueue;
  std::vector<std::shared_ptr<TWaveStream>> FStreams;
  std::thread FThread;
  std::atomic<std::thread::id> FThreadId{};
  bool FStop = false;
  std::atomic<uint32_t> FWake{0};
};
