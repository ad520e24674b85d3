// The end of a program on PortAudio: its streams are stopped and PortAudio's client leaves
// the tests' JACK server as an ordinary client does, whatever the server does meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/PlayAndExitFixture.h"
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

// Runs play_and_exit on the tests' server until it plays, then closes its input and calls
// ending while the program ends.
class PortAudioExit : public TPlayAndExitTest {
protected:
  void Run(const std::string& mode, const std::function<void()>& ending) {
    TChildProcess child;
    if (!StartPlaying(child, mode)) return;
    Server().NewOutput();  // while it played: not about its end
    child.CloseInput();
    ending();
    ExpectOrdinaryEnd(child, std::chrono::steady_clock::now() + 60s);
  }

  static TJackServer& Server() { return *TJackServer::Running(); }
};

// A program that plays and records on the server and ends normally, started again and
// again: it leaves as an ordinary client each time, with its devices closed before or
// still open at the end, and no end hangs or crashes. A client that ends without leaving
// makes the server wait for it in the cycles after; what it misses while it leaves (a busy
// machine) is shown.
TEST_F(PortAudioExit, TheServerSeesAnOrdinaryClientLeave) {
  constexpr int Runs = 20;
  std::string leaving, left;
  for (int run = 0; run < Runs; ++run) {
    const std::string mode = run % 2 == 0 ? "close" : "open";
    SCOPED_TRACE("run " + std::to_string(run) + ", devices " + mode);
    Run(mode, [] {});
    leaving += Missed(Server().NewOutput(), run);
    // The server misses a client that ended without leaving at its next cycle.
    std::this_thread::sleep_for(50ms);
    left += Missed(Server().NewOutput(), run);
  }
  EXPECT_EQ(left, "") << "the server's output after the programs ended";
  if (!leaving.empty()) std::printf("missed while leaving:\n%s", leaving.c_str());
}

// A JACK client of the program's own beside PortAudio's, activated after PortAudio's: the
// end leaves it running, and it leaves its server itself.
TEST_F(PortAudioExit, AnotherJackClientOfTheProgramOutlivesTheEnd) {
  TChildProcess child;
  ASSERT_TRUE(StartPlaying(child, "open", nullptr, {"second"}));
  child.CloseInput();
  EXPECT_EQ(child.ReadLine(std::chrono::steady_clock::now() + 60s), "second runs") << child.ErrorOutput();
  ExpectOrdinaryEnd(child, std::chrono::steady_clock::now() + 60s);
}

// No end aborts whatever the server does meanwhile: while the program ends, the server's
// graph changes (its cycles tell every client's JACK library to walk its ports) and the
// server stops for a moment and goes on, as a busy machine makes it miss cycles; a server
// that stays stopped is left behind within the end's bound (5 s).
TEST_F(PortAudioExit, NoEndAbortsWhileTheServerStopsOrItsGraphChanges) {
  std::atomic<bool> churn{true};
  std::thread graph([&] {
    for (bool connect = true; churn.load(); connect = !connect) {
      Server().Connect("system:capture_1", "system:playback_1", connect);
      std::this_thread::sleep_for(1ms);
    }
    Server().Connect("system:capture_1", "system:playback_1", false);
  });
  std::mt19937 random(43);
  std::uniform_int_distribution<int> delay(0, 20), pause(5, 300);
  constexpr int Runs = 20;
  for (int run = 0; run < Runs; ++run) {
    const std::string mode = run % 2 == 0 ? "close" : "open";
    SCOPED_TRACE("run " + std::to_string(run) + ", devices " + mode);
    const std::chrono::milliseconds wait(delay(random)), stopped(pause(random));
    Run(mode, [&] {
      std::this_thread::sleep_for(wait);
      Server().Signal(SIGSTOP);
      std::this_thread::sleep_for(stopped);
      Server().Signal(SIGCONT);
    });
  }
  churn = false;
  graph.join();

  SCOPED_TRACE("the server stopped through the end");
  TChildProcess child;
  ASSERT_TRUE(StartPlaying(child, "open"));
  child.CloseInput();
  Server().Signal(SIGSTOP);
  ExpectOrdinaryEnd(child, std::chrono::steady_clock::now() + 15s);
  Server().Signal(SIGCONT);
}

}  // namespace
