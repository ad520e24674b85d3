/*
 * Runs one worker thread, started by the first Add, that calls every stream's callback in the
 * order its messages were produced. Device threads push finished headers into a stream's Finished
 * ring and call Wake, which takes no lock. Under FMutex, the worker turns finished headers from
 * all streams into done messages and pops one message from FQueue. It then calls Deliver with the
 * lock released. Pending counts each stream's queued or running messages, and FDelivered signals
 * when it falls, so WaitDelivered and Drop can serve a closing stream.
 */
#include "platform/WaveMessenger.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/WaveStream.h"

namespace {

// The flags are updated through an atomic reference because Queue reads and writes the same word
// that way on the caller's thread.
void MarkDone(WAVEHDR* header) {
  std::atomic_ref<uint32_t> flags(header->dwFlags);
  flags.store((flags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
}

}  // namespace

TWaveMessenger::~TWaveMessenger() {
  {
    const std::lock_guard lock(FMutex);
    // FStop is set under the mutex so Run sees it at its next loop check; Wake then releases a
    // worker blocked on FWake.
    FStop = true;
  }
  Wake();
  if (FThread.joinable()) FThread.join();
}

void TWaveMessenger::Add(const std::shared_ptr<TWaveStream>& stream) {
  const std::lock_guard lock(FMutex);
  FStreams.push_back(stream);
  // The thread starts while the lock is held, so Run blocks on FMutex until this Add has returned.
  if (!FThread.joinable()) {
    FThread = std::thread([this] { Run(); });
    // FThreadId lets OnThread tell whether a caller is the worker itself.
    FThreadId.store(FThread.get_id());
  }
}

void TWaveMessenger::Remove(const TWaveStream& stream) {
  const std::lock_guard lock(FMutex);
  // Queued messages keep their own shared_ptr, so the stream outlives this removal until they are
  // delivered or dropped.
  std::erase_if(FStreams, [&](const auto& s) { return s.get() == &stream; });
}

void TWaveMessenger::PushLocked(TWaveStream& stream, uint32_t msg, uintptr_t param1) {
  FQueue.push_back(TMessage{stream.shared_from_this(), msg, param1});
  // Pending stays raised until Run finishes the message or Drop erases it.
  ++stream.Pending;
}

void TWaveMessenger::CollectLocked(TWaveStream& stream) {
  // Finished has one consumer; holding FMutex ensures only one thread pops it. The drop in
  // InFlight lets Queue accept another buffer.
  while (WAVEHDR* header = stream.Finished.Front()) {
    stream.Finished.Pop();
    MarkDone(header);
    stream.InFlight.fetch_sub(1);
    PushLocked(stream, stream.DoneMessage(), reinterpret_cast<uintptr_t>(header));
  }
}

void TWaveMessenger::CollectAllLocked() {
  for (const auto& stream : FStreams) CollectLocked(*stream);
}

void TWaveMessenger::Post(TWaveStream& stream, uint32_t msg, uintptr_t param1) {
  {
    const std::lock_guard lock(FMutex);
    // Collecting first keeps device order: two finished buffers and then a close arrive as DONE,
    // DONE, CLOSE.
    CollectLocked(stream);
    PushLocked(stream, msg, param1);
  }
  Wake();
}

void TWaveMessenger::Return(TWaveStream& stream, const std::vector<WAVEHDR*>& headers) {
  {
    const std::lock_guard lock(FMutex);
    // Headers taken back come after those the device already finished.
    CollectLocked(stream);
    for (WAVEHDR* header : headers) {
      MarkDone(header);
      stream.InFlight.fetch_sub(1);
      PushLocked(stream, stream.DoneMessage(), reinterpret_cast<uintptr_t>(header));
    }
  }
  Wake();
}

void TWaveMessenger::Wake() noexcept {
  // Run waits for FWake to differ from the value it saw, so a Wake between that load and the wait
  // is not lost.
  FWake.fetch_add(1, std::memory_order_release);
  FWake.notify_one();
}

void TWaveMessenger::WaitDelivered(TWaveStream& stream) {
  std::unique_lock lock(FMutex);
  CollectLocked(stream);
  // Close calls this only off the worker, since a running message keeps Pending above zero there.
  FDelivered.wait(lock, [&] { return stream.Pending == 0 && stream.Finished.Size() == 0; });
}

void TWaveMessenger::Drop(TWaveStream& stream) {
  const std::lock_guard lock(FMutex);
  CollectLocked(stream);
  // The message now running is not in FQueue, so Pending stays at least one until Run finishes it.
  const auto dropped = std::erase_if(FQueue, [&](const TMessage& m) { return m.Stream.get() == &stream; });
  stream.Pending -= static_cast<int32_t>(dropped);
  FDelivered.notify_all();
}

bool TWaveMessenger::OnThread() const { return FThreadId.load() == std::this_thread::get_id(); }

void TWaveMessenger::Run() {
  std::unique_lock lock(FMutex);
  while (!FStop) {
    // seen is read before collecting, so any later Wake makes the wait return at once.
    const uint32_t seen = FWake.load(std::memory_order_acquire);
    CollectAllLocked();
    if (FQueue.empty()) {
      lock.unlock();
      FWake.wait(seen, std::memory_order_acquire);
      lock.lock();
      continue;
    }
    TMessage message = std::move(FQueue.front());
    FQueue.pop_front();
    // The callback runs unlocked so it may call back into the messenger, as Close does through
    // Drop.
    lock.unlock();
    try {
      message.Stream->Deliver(message.Msg, message.Param1);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "wave device callback failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "wave device callback failed\n");
    }
    lock.lock();
    // Pending falls only after the callback returns, so WaitDelivered also waits for a running
    // message.
    --message.Stream->Pending;
    FDelivered.notify_all();
  }
}
