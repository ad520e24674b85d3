// The end of a program on PortAudio: its streams are stopped and closed and PortAudio
// ended, so that the tests' JACK server sees an ordinary client leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "platform/WaveApi.h"
#include "tests/support/JackServer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines of the server's output that tell of the program's client missing its cycle:
// this process's own is "PortAudio", the program's "PortAudio-" and a number.
std::string Missed(const std::string& said, int run) {
  std::string missed;
  for (const std::string& line : Lines(said))
    if (line.find("client = PortAudio-") != std::string::npos && line.find("was not finished") != std::string::npos)
      missed += "run " + std::to_string(run) + ": " + line + "\n";
  return missed;
}

// A program that plays and records on the server and ends normally, started again and
// again: it leaves as an ordinary client each time, with its devices closed before or
// still open at the end, and no end hangs or crashes. A client that ends without leaving
// makes the server wait for it in the cycles after; what it misses while it leaves (a busy
// machine) is shown.
TEST(PortAudioExit, TheServerSeesAnOrdinaryClientLeave) {
  REQUIRE_JACK_SERVER();
  const TWaveBackendKind previous = SelectedWaveBackend();
  SelectWaveBackend(wbPortAudio);
  const std::optional<int32_t> out = JackWaveDevice(wdOutput), in = JackWaveDevice(wdInput);
  SelectWaveBackend(previous);
  ASSERT_TRUE(out && in) << "PortAudio has no device of the JACK server";
  TJackServer& server = *TJackServer::Running();
  constexpr int Runs = 20;
  std::string leaving, left;
  for (int run = 0; run < Runs; ++run) {
    const std::string mode = run % 2 == 0 ? "close" : "open";
    SCOPED_TRACE("run " + std::to_string(run) + ", devices " + mode);
    TChildProcess child;
    ASSERT_TRUE(child.Start(TARNAVELLE_PLAY_AND_EXIT,
                            {"play_and_exit", std::to_string(*out), std::to_string(*in), mode}));
    const auto until = std::chrono::steady_clock::now() + 60s;
    if (child.ReadLine(until) != "ready") {
      const std::optional<int> status = child.Wait(std::chrono::steady_clock::now());
      FAIL() << "the program did not play; it " << (status ? "ended with " + std::to_string(*status) : "runs");
    }
    server.NewOutput();  // while it played: not about its end
    child.CloseInput();
    EXPECT_EQ(child.ReadLine(until), "ended");
    leaving += Missed(server.NewOutput(), run);
    const std::optional<int> status = child.Wait(until);
    ASSERT_TRUE(status) << "the program hangs at its end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    // The server misses a client that ended without leaving at its next cycle.
    std::this_thread::sleep_for(50ms);
    left += Missed(server.NewOutput(), run);
  }
  EXPECT_EQ(left, "") << "the server's output after the programs ended";
  if (!leaving.empty()) std::printf("missed while leaving:\n%s", leaving.c_str());
}

}  // namespace
