// The WAV export: a music rendered block by block into a new PCM file, without the
// devices and faster than real time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMusic;

inline constexpr uint32_t WaveHeaderSize = 44;
// The RIFF sizes are 32-bit: the sample data stays within 4 GiB with the header.
inline constexpr uint32_t MaxWaveDataBytes = UINT32_MAX - WaveHeaderSize + 1;

// The 44-byte header of a 16-bit stereo PCM file at sampleRate with dataBytes of samples.
std::vector<uint8_t> WaveHeader(uint32_t sampleRate, uint32_t dataBytes);

// The first name of Path with its extension replaced by Ext (an empty Ext keeps Path's,
// one without its dot gets one), then Path without its extension followed by Separator,
// n = 1, 2, ... padded with zeros to Digits digits, and Ext, that nothing stands under
// (a folder counts). The folder of Path is created first, with every missing level;
// an empty folder part is an error. Throws EFileError.
std::string UniqueFileName(const std::string& Path, const std::string& Ext, uint8_t Digits,
                           const std::string& Separator);

struct TWaveExportResult {
  std::string FileName;    // the file written
  uint32_t DataBytes = 0;  // bytes of sample data behind the header
  bool Complete = true;    // false when the 4 GiB limit cut the song short
};

// Renders the music into the first free name of UniqueFileName(Path, ".wav", 3, " "),
// created exclusively. The devices close, the song position leaves the device clock and
// the music plays from 0; each block of FramesPerBlock frames is mixed, appended and the
// position moved on by Tempo / 10 ms, as the sequencer moves it (a tempo below 1 % taken
// as 1 %, the tempo read at every block), until 2048 ms after the song length. OnBlock
// runs before each block, without the engine mutex: there the program handles its
// events. Then the header is written, the music stops and goes back to real time, and the
// devices open, whether or not they were open before. Any failure gets the same ending,
// the file keeping a valid header for what it holds, and is then raised again (EFileError
// for the file). The data stops at MaxDataBytes (a test may pass less). Call it without
// the engine mutex; TMusic::Exporting is set while it runs, and a second export meanwhile
// is refused.
TWaveExportResult ExportWave(TMusic& Music, const std::string& Path, const std::function<void()>& OnBlock,
                             uint32_t MaxDataBytes = MaxWaveDataBytes);
