// The tests that run play_and_exit (tests/support/PlayAndExit.cpp) on PortAudio's devices
// of a JACK server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/WaveApi.h"
#include "tests/support/TestSupport.h"

// What play_and_exit says of its devices: "opened", "reopened" or "state".
struct TPlayState {
  long Number = -1;  // the milliseconds of an open, or the blocks come back so far
  TWaveFallback Out = wfNone;
  TWaveFallback In = wfNone;
  long Broken = 0;  // blocks that came back out of their order ("state" only)
};
std::optional<TPlayState> ParsePlayState(const std::optional<std::string>& line, const std::string& word);

// What a busy machine adds to what the opens of a program wait for: the threads they start
// and the code around their waits run slowly beside many other programs, and several times
// more slowly under a sanitizer.
inline constexpr std::chrono::milliseconds BusyOpenAllowance{2500};

// How long the opens of both devices may take at the start of a program: PortAudio's start
// (2 s) and an open of each device (0.5 s) are what a program waits at most.
inline constexpr std::chrono::milliseconds StartOpenBound{3000 + BusyOpenAllowance.count()};

class TPlayAndExitTest : public ::testing::Test {
protected:
  // Finds PortAudio's devices of the tests' server, which a server of a test's own, of the
  // same kind, has too.
  void SetUp() override;

  // Starts it with its devices left open at the end or closed before ("open" or "close"),
  // on the server whose clients' environment is given (else the tests' server), with the
  // further arguments given, and waits until it plays, within a bound fit for a busy machine;
  // its opens keep their bound. False, with a failure, when it does not play.
  bool StartPlaying(TChildProcess& child, const std::string& mode, const std::vector<std::string>* environment = nullptr,
                    const std::vector<std::string>& more = {}) const;
  // Starts it and reads what it says of its first opens; none, with a failure, when it says nothing.
  std::optional<TPlayState> StartOpening(TChildProcess& child, const std::string& mode,
                                         const std::vector<std::string>* environment,
                                         const std::vector<std::string>& more = {}) const;

  // It says "ended" and ends normally within until (its input closed before); a failure
  // says what it wrote on standard error.
  static void ExpectOrdinaryEnd(TChildProcess& child, std::chrono::steady_clock::time_point until);

  int32_t Out = 0;
  int32_t In = 0;
};
