// The tests that run play_and_exit (tests/support/PlayAndExit.cpp) on PortAudio's devices
// of a JACK server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

class TPlayAndExitTest : public ::testing::Test {
protected:
  // Finds PortAudio's devices of the tests' server, which a server of a test's own, of the
  // same kind, has too.
  void SetUp() override;

  // Starts it with its devices left open at the end or closed before ("open" or "close"),
  // on the server whose clients' environment is given (else the tests' server), and waits
  // until it plays; false, with a failure, when it does not.
  bool StartPlaying(TChildProcess& child, const std::string& mode,
                    const std::vector<std::string>* environment = nullptr) const;

  // It says "ended" and ends normally within until (its input closed before); a failure
  // says what it wrote on standard error.
  static void ExpectOrdinaryEnd(TChildProcess& child, std::chrono::steady_clock::time_point until);

  int32_t Out = 0;
  int32_t In = 0;
};
