/*
 * Carries one open wave device between three threads: the caller, one device thread and the
 * messenger. Queue, under Lock, pushes prepared headers into FQueued. The device thread consumes
 * them through Play, Record or FinishFront, moving bytes through atomic references and keeping
 * partial progress in FOffset. Completed headers move to Finished, and the device thread wakes the
 * messenger. Reset, Stop and Close stop the driver first, then TakeBack pulls unfinished headers
 * out and hands them to Messenger.Return, so every buffer's message keeps queue order.
 */
#include "platform/WaveStream.h"

#include <algorithm>
#include <cstring>

#include "platform/WaveMessenger.h"

namespace {

std::atomic_ref<uint32_t> Flags(WAVEHDR* header) { return std::atomic_ref<uint32_t>(header->dwFlags); }

// A queued buffer stays its owner's, who may silence it while the device holds it: its
// bytes move through atomic references, a 32-bit word at a time where it is aligned.
template <class TWord>
std::atomic_ref<TWord> Shared(uint8_t* p) {
  return std::atomic_ref<TWord>(*reinterpret_cast<TWord*>(p));
}

// std::atomic_ref needs its object suitably aligned, so the word path runs only on a 4-byte
// boundary; otherwise every byte goes singly.
bool WordAligned(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p) % sizeof(uint32_t) == 0; }

// n bytes of the shared buffer into dst.
void LoadShared(uint8_t* dst, uint8_t* shared, size_t n) noexcept {
  size_t i = 0;
  // For an aligned n of 10, two words move 8 bytes and the byte loop moves the last 2.
  if (WordAligned(shared))
    for (; i + sizeof(uint32_t) <= n; i += sizeof(uint32_t)) {
      const uint32_t word = Shared<uint32_t>(shared + i).load(std::memory_order_relaxed);
      std::memcpy(dst + i, &word, sizeof word);
    }
  for (; i < n; ++i) dst[i] = Shared<uint8_t>(shared + i).load(std::memory_order_relaxed);
}

// n bytes of src into the shared buffer; the byte fill wherever src is null.
void StoreShared(uint8_t* shared, const uint8_t* src, uint8_t fill, size_t n) noexcept {
  size_t i = 0;
  if (WordAligned(shared))
    for (; i + sizeof(uint32_t) <= n; i += sizeof(uint32_t)) {
      // Multiplying spreads the fill into all four bytes, so 0x80 becomes 0x80808080; src
      // overwrites it when given.
      uint32_t word = fill * 0x01010101u;
      if (src) std::memcpy(&word, src + i, sizeof word);
      Shared<uint32_t>(shared + i).store(word, std::memory_order_relaxed);
    }
  for (; i < n; ++i) Shared<uint8_t>(shared + i).store(src ? src[i] : fill, std::memory_order_relaxed);
}

}  // namespace

bool THeaderRing::Push(WAVEHDR* header) noexcept {
  const uint32_t tail = FTail.load(std::memory_order_acquire);
  // Unsigned subtraction gives the count even after the counters wrap, because Capacity divides
  // 2^32: with head 0xFFFFFFFF and tail 1, the size is 2.
  if (tail - FHead.load(std::memory_order_acquire) >= Capacity) return false;
  FSlots[tail % Capacity] = header;
  // The release store publishes the slot before the consumer can see the new tail.
  FTail.store(tail + 1u, std::memory_order_release);
  return true;
}

WAVEHDR* THeaderRing::Front() const noexcept {
  const uint32_t head = FHead.load(std::memory_order_acquire);
  if (head == FTail.load(std::memory_order_acquire)) return nullptr;
  return FSlots[head % Capacity];
}

void THeaderRing::Pop() noexcept {
  const uint32_t head = FHead.load(std::memory_order_acquire);
  // Popping an empty ring does nothing.
  if (head != FTail.load(std::memory_order_acquire)) FHead.store(head + 1u, std::memory_order_release);
}

uint32_t THeaderRing::Size() const noexcept {
  const uint32_t head = FHead.load(std::memory_order_acquire);
  return FTail.load(std::memory_order_acquire) - head;
}

TWaveStream::TWaveStream(TWaveDirection direction, uint32_t handle, const WAVEFORMATEX& format,
                         TWaveCallbackProc callback, uintptr_t instance, TWaveMessenger& messenger)
    : Direction(direction),
      Handle(handle),
      Format(format),
      Messenger(messenger),
      FCallback(callback),
      FInstance(instance),
      FSilence(format.wBitsPerSample == 8 ? 0x80 : 0x00) {}

TWaveStream::~TWaveStream() { Driver.reset(); }

void TWaveStream::FinishOldest(WAVEHDR* header) noexcept {
  FQueued.Pop();
  // The next buffer is then read or written from its start.
  FOffset.store(0, std::memory_order_release);
  // Never full: it holds at most the buffers in flight, which Queue keeps within its capacity.
  Finished.Push(header);
}

// Walks the queued buffers over bytes of the device's stream; copy(buffer, at, n)
// moves n bytes between the device and the buffer's data, at the stream's offset at.
// Returns the bytes that found a buffer.
template <class TCopy>
size_t TWaveStream::Transfer(size_t bytes, TCopy copy) noexcept {
  size_t done = 0;
  bool finished = false;
  // With 300 bytes, a front buffer 256 long at offset 200 takes 56 and finishes; a 1000-byte next
  // buffer takes 244 and leaves FOffset at 244.
  while (done < bytes) {
    WAVEHDR* header = FQueued.Front();
    // With no queued buffer the walk stops early, and the returned count falls short of bytes.
    if (!header) break;
    const uint32_t offset = FOffset.load(std::memory_order_acquire);
    const size_t n = std::min(bytes - done, static_cast<size_t>(header->dwBufferLength - offset));
    copy(header->lpData + offset, done, n);
    done += n;
    if (offset + n >= header->dwBufferLength) {
      // An input buffer filled to its end reports its whole length as recorded.
      if (Direction == wdInput) header->dwBytesRecorded = header->dwBufferLength;
      FinishOldest(header);
      finished = true;
    } else {
      FOffset.store(static_cast<uint32_t>(offset + n), std::memory_order_release);
    }
  }
  // The messenger is woken once per call, not once per finished buffer.
  if (finished) Messenger.Wake();
  return done;
}

void TWaveStream::Play(uint8_t* dst, size_t bytes) noexcept {
  const size_t done = Transfer(bytes, [&](uint8_t* data, size_t at, size_t n) { LoadShared(dst + at, data, n); });
  if (done < bytes) std::memset(dst + done, FSilence, bytes - done);
}

void TWaveStream::Record(const uint8_t* src, size_t bytes) noexcept {
  Transfer(bytes, [&](uint8_t* data, size_t at, size_t n) {
    // A null src still advances through the buffers, writing silence.
    StoreShared(data, src ? src + at : nullptr, FSilence, n);
  });
}

uint32_t TWaveStream::FrontFrames() const noexcept {
  const WAVEHDR* header = FQueued.Front();
  if (!header) return 0;
  const uint32_t left = header->dwBufferLength - FOffset.load(std::memory_order_acquire);
  const uint32_t align = Format.nBlockAlign;
  // A partial frame counts as a whole one: 10 bytes left with nBlockAlign 4 gives 3.
  return (left + align - 1u) / align;
}

bool TWaveStream::FinishFront(const uint8_t* data, size_t size, std::vector<uint8_t>* held) {
  WAVEHDR* header = FQueued.Front();
  if (!header) return false;
  if (Direction == wdOutput) {
    if (held) {
      held->resize(header->dwBufferLength);
      // The whole buffer is copied, including any part already played.
      LoadShared(held->data(), header->lpData, held->size());
    }
  } else {
    const uint32_t offset = FOffset.load(std::memory_order_acquire);
    const size_t room = header->dwBufferLength - offset;
    // Buffer 1000 at offset 200 with 500 bytes of data: bytes 200 to 699 take the data and the
    // last 300 are silent; null data silences all 800.
    const size_t n = data ? std::min(size, room) : 0;
    StoreShared(header->lpData + offset, data, FSilence, n);
    StoreShared(header->lpData + offset + n, nullptr, FSilence, room - n);
    header->dwBytesRecorded = header->dwBufferLength;
  }
  FinishOldest(header);
  Messenger.Wake();
  return true;
}

MMRESULT TWaveStream::Queue(WAVEHDR* header) {
  const std::lock_guard lock(Lock);
  if (Closing) return MMSYSERR_INVALHANDLE;
  const uint32_t flags = Flags(header).load();
  if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // InFlight also counts finished buffers not yet returned, so it bounds both rings.
  if (InFlight.load() >= static_cast<int32_t>(THeaderRing::Capacity)) return MMSYSERR_NOMEM;
  if (Direction == wdInput) header->dwBytesRecorded = 0;
  // The header is marked queued before the device thread can see it in FQueued; MarkDone reverses
  // this.
  Flags(header).store((flags & ~WHDR_DONE) | WHDR_INQUEUE);
  InFlight.fetch_add(1);
  FQueued.Push(header);
  if (Driver) Driver->BlockQueued();
  return MMSYSERR_NOERROR;
}

void TWaveStream::TakeBack(bool all) {
  std::vector<WAVEHDR*> held;
  const uint32_t offset = FOffset.load(std::memory_order_acquire);
  // Without all, only a partly used front buffer returns; an untouched front stays queued for the
  // next Start.
  if (WAVEHDR* header = FQueued.Front(); header && (all || offset > 0)) {
    // An input buffer reports only the bytes recorded before the stop.
    if (Direction == wdInput) header->dwBytesRecorded = offset;
    held.push_back(header);
    // The device is stopped, so this caller acts as FQueued's consumer in its place.
    FQueued.Pop();
    FOffset.store(0, std::memory_order_release);
  }
  if (all) {
    while (WAVEHDR* header = FQueued.Front()) {
      held.push_back(header);
      FQueued.Pop();
    }
  }
  Messenger.Return(*this, held);
}

MMRESULT TWaveStream::Reset() {
  const std::lock_guard lock(Lock);
  if (Closing) return MMSYSERR_INVALHANDLE;
  if (Driver) Driver->Stop();
  TakeBack(true);
  if (Direction == wdOutput) {
    // Output plays on with buffers queued later; input needs a new Start, which Started false
    // allows.
    if (Driver) Driver->Start();
  } else {
    Started = false;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveStream::Start() {
  const std::lock_guard lock(Lock);
  if (Closing) return MMSYSERR_INVALHANDLE;
  // The driver starts only on the change from stopped to started.
  if (!Started && Driver) Driver->Start();
  Started = true;
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveStream::Stop() {
  const std::lock_guard lock(Lock);
  if (Closing) return MMSYSERR_INVALHANDLE;
  if (Started && Driver) {
    Driver->Stop();
    TakeBack(false);
  }
  Started = false;
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveStream::Close() {
  {
    const std::lock_guard lock(Lock);
    if (Closing) return MMSYSERR_INVALHANDLE;
    // Later calls see Closing and return MMSYSERR_INVALHANDLE.
    Closing = true;
    if (Driver) Driver->Stop();
    TakeBack(true);
    Driver.reset();
  }
  // The messaging runs outside Lock, so a callback on the messenger thread can still take Lock
  // without blocking forever.
  if (Messenger.OnThread()) {
    // Inside a callback: the messages still queued are never delivered.
    Messenger.Drop(*this);
    // WaitDelivered could never end on this thread, so the close message is delivered directly.
    Deliver(CloseMessage(), 0);
  } else {
    Messenger.Post(*this, CloseMessage(), 0);
    Messenger.WaitDelivered(*this);
  }
  Messenger.Remove(*this);
  return MMSYSERR_NOERROR;
}

void TWaveStream::Deliver(uint32_t msg, uintptr_t param1) const {
  // dwParam2 is 0 for every message.
  if (FCallback) FCallback(static_cast<HWAVE>(Handle), msg, FInstance, param1, 0);
}
