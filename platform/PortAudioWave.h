// Inside the PortAudio backend of the wave functions: what tests look at and replace.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// What the check of a kept stream finds before the stream is handed out again.
enum TPaStreamState : uint8_t {
  psRunning,  // handed out again
  psEnded,    // closed, and a new stream opened in its place
  psLost,     // ended where closing it would wait for a sound server that is gone: left open, never used
};

struct TPortAudioStreams {
  size_t Open = 0;    // in use or kept idle for the next open
  size_t Lost = 0;
  size_t Opened = 0;  // by PortAudio since the program started
};
TPortAudioStreams PortAudioStreams();

// Starts PortAudio, when nothing did yet, and waits within bound for its start to end, past
// the bound the wave functions wait for it: true when it ended, whether or not it found its
// devices. For tests on a busy machine, whose server may be slow to answer.
bool AwaitPortAudioStart(std::chrono::milliseconds bound);

// Whether the backend noted the JACK client PortAudio activated as it started.
bool PortAudioJackClientNoted();

// Replaces the check of a kept stream (PortAudio's own when empty): a test plays a device
// that ended, as one unplugged does.
void SetPortAudioStreamCheck(std::function<TPaStreamState()> check);

// While set, the streams to open fail as on a device that is gone.
void RefusePortAudioOpens(bool refuse);
