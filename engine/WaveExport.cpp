#include "engine/WaveExport.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "common/ByteStream.h"
#include "common/Numeric.h"
#include "common/Utils.h"
#include "engine/Music.h"
#include "platform/Files.h"

namespace {

// The song is rendered this long past its end.
constexpr int64_t EndBlank = 2048;
constexpr uint32_t FrameBytes = 4;
// Blocks gather here before they are written.
constexpr size_t WriteBufferBytes = size_t{64} * 1024;
constexpr size_t MaxBlockBytes = size_t{MaxFramesPerBlock} * FrameBytes;

// Hands the names of UniqueFileName's sequence to take, in order, after creating the
// folder; the first one it accepts is the result.
template <class Take>
std::string FirstFreeName(const std::string& path, const std::string& ext, uint8_t digits, const std::string& separator,
                          Take take) {
  ForceDirectories(PathDir(path, psNative));
  const std::string pathExt = PathExt(path, psNative);
  const std::string dotExt = ext.empty() ? pathExt : (ext.front() == '.' ? ext : "." + ext);
  // Without its extension, the dot included.
  const std::string base = path.substr(0, path.size() - pathExt.size());
  std::string name = base + dotExt;
  for (uint64_t n = 1; !take(name); ++n) name = base + separator + PadText(std::to_string(n), '0', digits, false) + dotExt;
  return name;
}

// The sample data: whole frames, little-endian, gathered into writes of up to 64 KiB.
class TWaveData {
public:
  TWaveData() { FPending.reserve(WriteBufferBytes); }
  TNewFile File;

  void Append(const TStereoFrame* frames, size_t count) {
    if (FPending.size() + MaxBlockBytes > WriteBufferBytes) Flush();
    const size_t at = FPending.size();
    FPending.resize(at + count * FrameBytes);
    uint8_t* out = FPending.data() + at;
    // A frame holds the left sample in its low half: in memory that is already the file's order.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, frames, count * FrameBytes);
    } else {
      for (size_t f = 0; f < count; ++f)
        for (uint32_t b = 0; b < FrameBytes; ++b) out[FrameBytes * f + b] = static_cast<uint8_t>(frames[f] >> (8 * b));
    }
  }
  // What was gathered is written, or lost with the write that failed.
  void Flush() {
    if (FPending.empty()) return;
    struct TClear {
      std::vector<uint8_t>& Bytes;
      ~TClear() { Bytes.clear(); }
    } const clear{FPending};
    File.Append(FPending.data(), FPending.size());
  }
  // The header written over the placeholder for the whole frames the file holds (at most
  // limit bytes), also when the last write failed, and the file closed. Returns the bytes
  // of sample data.
  uint32_t Finish(uint32_t sampleRate, uint64_t limit) {
    std::exception_ptr failure;
    try {
      Flush();
    } catch (...) {
      failure = std::current_exception();
    }
    uint64_t data = File.Size() > WaveHeaderSize ? File.Size() - WaveHeaderSize : 0;
    data = MinValue(data - data % FrameBytes, limit);
    // A write cut inside a frame, or a placeholder cut short.
    if (File.Size() != WaveHeaderSize + data) File.Truncate(WaveHeaderSize + data);
    const std::vector<uint8_t> header = WaveHeader(sampleRate, static_cast<uint32_t>(data));
    File.WriteAt(0, header.data(), header.size());
    File.Close();
    if (failure) std::rethrow_exception(failure);
    return static_cast<uint32_t>(data);
  }

private:
  std::vector<uint8_t> FPending;
};

}  // namespace

// TMusic::Exporting while the export runs.
class TExportingFlag {
public:
  explicit TExportingFlag(TMusic& music) : FMusic(music) { FMusic.FExporting = true; }
  ~TExportingFlag() { FMusic.FExporting = false; }
  TExportingFlag(const TExportingFlag&) = delete;
  TExportingFlag& operator=(const TExportingFlag&) = delete;

private:
  TMusic& FMusic;
};

std::vector<uint8_t> WaveHeader(uint32_t sampleRate, uint32_t dataBytes) {
  constexpr uint16_t channels = 2;
  constexpr uint16_t bits = 16;
  constexpr uint16_t frameBytes = channels * bits / 8;
  TByteWriter w;
  w.WriteBytes("RIFF", 4);
  w.WriteU32(dataBytes + (WaveHeaderSize - 8));
  w.WriteBytes("WAVE", 4);
  w.WriteBytes("fmt ", 4);
  w.WriteU32(16);
  w.WriteU16(1);  // PCM
  w.WriteU16(channels);
  w.WriteU32(sampleRate);
  w.WriteU32(sampleRate * frameBytes);
  w.WriteU16(frameBytes);
  w.WriteU16(bits);
  w.WriteBytes("data", 4);
  w.WriteU32(dataBytes);
  return w.Take();
}

std::string UniqueFileName(const std::string& Path, const std::string& Ext, uint8_t Digits,
                           const std::string& Separator) {
  return FirstFreeName(Path, Ext, Digits, Separator, [](const std::string& name) { return !PathExists(name); });
}

TWaveExportResult ExportWave(TMusic& Music, const std::string& Path, const std::function<void()>& OnBlock,
                             uint32_t MaxDataBytes) {
  if (Music.Exporting()) throw std::runtime_error("A wave export is running already");
  const TExportingFlag exporting(Music);
  const uint32_t rate = SampleRate;
  const int32_t frames = ClampValue(FramesPerBlock, 1, MaxFramesPerBlock);
  const uint64_t limit = MinValue(MaxDataBytes, MaxWaveDataBytes) / FrameBytes * FrameBytes;
  TTracks& tracks = *Music.Tracks;
  TWaveExportResult result;
  TWaveData data;
  std::exception_ptr failure;

  try {
    Music.CloseDevices();
    {
      const auto lock = Music.Lock();
      tracks.RealTime = 0;
    }
    result.FileName =
        FirstFreeName(Path, ".wav", 3, " ", [&data](const std::string& name) { return data.File.Create(name); });
    const std::array<uint8_t, WaveHeaderSize> placeholder{};
    data.File.Append(placeholder.data(), placeholder.size());

    int64_t end = 0;
    bool more = false;
    {
      const auto lock = Music.Lock();
      end = int64_t{tracks.SongLength(-1)} + EndBlank;
      tracks.Position = 0;
      Music.Play();
      more = tracks.Position < end;
    }
    TRingBlock block{};
    uint64_t written = 0;
    while (more) {
      if (OnBlock) OnBlock();
      size_t count = 0;
      {
        const auto lock = Music.Lock();
        count = static_cast<size_t>(Music.Mix(block.data(), frames));
        // The song moves on by the block at the tempo, as the sequencer moves it; below 1 %
        // at 1 %, so that the song ends.
        const int64_t next =
            int64_t{tracks.Position} + SongStep(BlockMs, MaxValue(Music.Tempo, 1), tracks.PositionRest);
        tracks.Position = SaturateInt32(next);
        more = next < end && next <= INT32_MAX;
      }
      if (written + count * FrameBytes > limit) {
        count = static_cast<size_t>((limit - written) / FrameBytes);
        result.Complete = false;
        more = false;
      }
      data.Append(block.data(), count);
      written += count * FrameBytes;
    }
  } catch (...) {
    failure = std::current_exception();
  }

  // The same ending after a failure: the file keeps what it holds behind a valid header.
  {
    const auto lock = Music.Lock();
    Music.Stop();
  }
  try {
    if (data.File.IsOpen()) result.DataBytes = data.Finish(rate, limit);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  {
    const auto lock = Music.Lock();
    Music.Stop();
    tracks.RealTime = 1;
  }
  Music.OpenDevices();
  if (failure) std::rethrow_exception(failure);
  return result;
}
