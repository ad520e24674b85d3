// PortAudio on a JACK server of the test's own that stops or dies while a program plays on
// it: no wave call waits for the server past its bound, a device whose server is gone falls
// back to the null device and says so once, and nothing aborts.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/PlayAndExitFixture.h"
#include "tests/support/JackServer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

// The name of the test's own server: always the same, as the tests' server's (JACK frees
// the entry of a server that was killed only when one of its name starts again).
constexpr char OwnServer[] = "tarnavelle-test-own";

// What play_and_exit says of its devices.
struct TState {
  long Number = -1;  // the milliseconds of a reopen, or the blocks come back so far
  bool OutFellBack = false;
  bool InFellBack = false;
};

std::optional<TState> ParseState(const std::optional<std::string>& line, const std::string& word) {
  if (!line) return std::nullopt;
  std::istringstream words(*line);
  std::string said;
  TState state;
  int out = -1, in = -1;
  if (!(words >> said >> state.Number >> out >> in) || said != word) return std::nullopt;
  state.OutFellBack = out == 1;
  state.InFellBack = in == 1;
  return state;
}

// The lines of the wave functions on standard error that end with what.
int CountLines(const std::string& said, const std::string& what) {
  int count = 0;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("tarnavelle: wave ") && line.ends_with(what)) ++count;
  return count;
}

class PortAudioServer : public TPlayAndExitTest {
protected:
  void SetUp() override {
    TPlayAndExitTest::SetUp();
    if (!HasFatalFailure() && !IsSkipped()) StartServer();
  }

  void StartServer() {
    Own.reset();
    std::string problem;
    Own = TJackServer::StartAnother(OwnServer, problem);
    ASSERT_TRUE(Own) << problem;
  }

  // play_and_exit on the own server, playing with its devices open.
  void StartProgram(TChildProcess& child) {
    const std::vector<std::string> environment = JackClientEnvironment(OwnServer);
    ASSERT_TRUE(StartPlaying(child, "open", &environment));
  }

  // The program's answer to a command; none when it gives none within a generous bound.
  static std::optional<TState> Ask(TChildProcess& child, const std::string& command) {
    if (!child.WriteLine(command)) return std::nullopt;
    return ParseState(child.ReadLine(TSteady::now() + 20s), command == "state" ? "state" : "reopened");
  }

  // It ends normally, and within the end's bound, once its input closes.
  static void End(TChildProcess& child) {
    child.CloseInput();
    ExpectOrdinaryEnd(child, TSteady::now() + 30s);
  }

  std::unique_ptr<TJackServer> Own;
};

// With the server stopped, an open at another format returns within a second on the null
// device, the next ones at once while PortAudio still waits for the server, and an open at
// the format of a kept stream hands that stream out; once the server goes on, the stream
// the stopped open made plays.
TEST_F(PortAudioServer, AStoppedServerHoldsNoOpenPastItsBound) {
  TChildProcess child;
  ASSERT_NO_FATAL_FAILURE(StartProgram(child));
  ASSERT_TRUE(Own->Signal(SIGSTOP));
  struct TCase {
    const char* Command;
    bool FellBack;
  };
  int fellBack = 0;  // devices said to fall back
  for (const TCase& c : {TCase{"reopen 8", true}, TCase{"reopen 24", true}, TCase{"reopen 16", false}}) {
    SCOPED_TRACE(c.Command);
    const std::optional<TState> reopened = Ask(child, c.Command);
    ASSERT_TRUE(reopened) << child.ErrorOutput();
    EXPECT_LT(reopened->Number, 1000) << "ms for both devices";
    EXPECT_EQ(reopened->OutFellBack, c.FellBack);
    EXPECT_EQ(reopened->InFellBack, c.FellBack);
    fellBack += reopened->OutFellBack + reopened->InFellBack;
  }
  ASSERT_TRUE(Own->Signal(SIGCONT));

  // The streams of 8 bits open once the server answers again.
  std::optional<TState> reopened;
  for (const auto until = TSteady::now() + 10s; TSteady::now() < until;) {
    reopened = Ask(child, "reopen 8");
    if (!reopened) break;
    fellBack += reopened->OutFellBack + reopened->InFellBack;
    if (!reopened->OutFellBack && !reopened->InFellBack) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(reopened->OutFellBack || reopened->InFellBack);
  const std::optional<TState> before = Ask(child, "state");
  std::this_thread::sleep_for(200ms);
  const std::optional<TState> after = Ask(child, "state");
  ASSERT_TRUE(before && after);
  EXPECT_GT(after->Number, before->Number) << "no block came back";
  EXPECT_EQ(CountLines(child.ErrorOutput(), "(the sound server does not answer); running without it"), fellBack)
      << child.ErrorOutput();
  End(child);
}

// A server killed while the program plays: within a second its devices are the null
// device, which plays on, and each says so in one line, once. PortAudio cannot be started
// again while it holds a stream of the server that is gone, so once the server runs again
// the next open stays on the null device and says why.
TEST_F(PortAudioServer, AKilledServerIsNoticedWithinASecondAndTheDevicesPlayOn) {
  TChildProcess child;
  ASSERT_NO_FATAL_FAILURE(StartProgram(child));
  const auto killed = TSteady::now();
  ASSERT_TRUE(Own->Signal(SIGKILL));
  std::optional<TState> state;
  while (TSteady::now() - killed < 5s) {
    state = Ask(child, "state");
    if (!state || (state->OutFellBack && state->InFellBack)) break;
    std::this_thread::sleep_for(10ms);
  }
  const auto noticed = TSteady::now() - killed;
  ASSERT_TRUE(state && state->OutFellBack && state->InFellBack) << child.ErrorOutput();
  EXPECT_LT(noticed, 1s);
  std::this_thread::sleep_for(300ms);
  const std::optional<TState> later = Ask(child, "state");
  ASSERT_TRUE(later);
  EXPECT_GT(later->Number, state->Number) << "playback stopped";
  const std::string said = child.ErrorOutput();
  EXPECT_EQ(CountLines(said, "stopped (the sound server is gone); running without it"), 2) << said;
  EXPECT_EQ(CountLines(said, "; running without it"), 2) << said;

  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::optional<TState> reopened = Ask(child, "reopen 16");
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->OutFellBack && reopened->InFellBack);
  EXPECT_EQ(CountLines(child.ErrorOutput(), "cannot be opened at 48000 Hz (the sound server is gone); running without it"),
            2)
      << child.ErrorOutput();
  End(child);
}

// A server killed while a stream of a new format opens: PortAudio unregisters the ports it
// registered for it, which fails, and nothing aborts.
TEST_F(PortAudioServer, AServerKilledWhileAStreamOpensAbortsNothing) {
  std::mt19937 random(43);
  std::uniform_int_distribution<int> delay(0, 20);
  for (int run = 0; run < 5 && !HasFatalFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 0) {
      ASSERT_NO_FATAL_FAILURE(StartServer());
    }
    TChildProcess child;
    ASSERT_NO_FATAL_FAILURE(StartProgram(child));
    ASSERT_TRUE(child.WriteLine("reopen 8"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    ASSERT_TRUE(Own->Signal(SIGKILL));
    EXPECT_TRUE(ParseState(child.ReadLine(TSteady::now() + 20s), "reopened")) << child.ErrorOutput();
    End(child);
  }
  // Leaves a server that stops cleanly.
  ASSERT_NO_FATAL_FAILURE(StartServer());
}

}  // namespace
