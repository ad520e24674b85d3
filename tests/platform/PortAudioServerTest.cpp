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
    StartSaid = child.ErrorOutput().size();
  }

  // What it said on standard error since it played: on a busy machine PortAudio's start may
  // outlast its bound, and the devices then say so and take up their streams before.
  std::string SaidSincePlaying(const TChildProcess& child) const { return child.ErrorOutput().substr(StartSaid); }

  // The program's answer to a command; none when it gives none within a generous bound.
  static std::optional<TPlayState> Ask(TChildProcess& child, const std::string& command) {
    if (!child.WriteLine(command)) return std::nullopt;
    return ParsePlayState(child.ReadLine(TSteady::now() + 20s), command == "state" ? "state" : "reopened");
  }

  // It ends normally, and within the end's bound, once its input closes.
  static void End(TChildProcess& child) {
    child.CloseInput();
    ExpectOrdinaryEnd(child, TSteady::now() + 30s);
  }

  std::unique_ptr<TJackServer> Own;
  size_t StartSaid = 0;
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
  int fellBack = 0;  // devices the program answered as fallen back
  for (const TCase& c : {TCase{"reopen 8", true}, TCase{"reopen 24", true}, TCase{"reopen 16", false}}) {
    SCOPED_TRACE(c.Command);
    const std::optional<TPlayState> reopened = Ask(child, c.Command);
    ASSERT_TRUE(reopened) << child.ErrorOutput();
    EXPECT_LT(reopened->Number, 1000) << "ms for both devices";
    const TWaveFallback expected = c.FellBack ? wfNoAnswer : wfNone;
    EXPECT_EQ(reopened->Out, expected);
    EXPECT_EQ(reopened->In, expected);
    fellBack += (reopened->Out != wfNone) + (reopened->In != wfNone);
  }
  ASSERT_TRUE(Own->Signal(SIGCONT));

  // The streams of 8 bits open once the server answers again.
  std::optional<TPlayState> reopened;
  for (const auto until = TSteady::now() + BusyMachineBound; TSteady::now() < until;) {
    reopened = Ask(child, "reopen 8");
    if (!reopened) break;
    fellBack += (reopened->Out != wfNone) + (reopened->In != wfNone);
    if (reopened->Out == wfNone && reopened->In == wfNone) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->Out == wfNone && reopened->In == wfNone);
  const std::optional<TPlayState> before = Ask(child, "state");
  std::this_thread::sleep_for(200ms);
  const std::optional<TPlayState> after = Ask(child, "state");
  ASSERT_TRUE(before && after);
  EXPECT_GT(after->Number, before->Number) << "no block came back";
  // One line for each device that fell back; one that took up its stream before the program
  // answered, once the server went on, said that too.
  const std::string said = SaidSincePlaying(child);
  const int fallbacksSaid = CountLines(said, "(the sound server does not answer); running without it");
  EXPECT_GE(fallbacksSaid, fellBack) << said;
  EXPECT_LE(fallbacksSaid, fellBack + CountLines(said, "(the sound server answered late); running on it")) << said;
  End(child);
}

// A server that does not answer in time, through the program's start or through an open at
// another format: the opens keep their bounds and the devices run on the null device, and
// once the server goes on they play with no reopen (within a bound fit for a busy machine:
// PortAudio's start and two opens follow the continue), each saying so in one line, every
// block coming back in the order it was queued in; at a rate the server refuses,
// each says that instead. A server that stays stopped leaves them on the null device, which
// plays on, and the end keeps its bound.
TEST_F(PortAudioServer, ADeviceWhoseServerDidNotAnswerInTimePlaysOnceItDoes) {
  struct TCase {
    const char* What;
    const char* Reopen;                                // else through the start
    std::optional<std::chrono::milliseconds> Stopped;  // none: to the end
    bool PastBound;                                    // longer than the program waits
    TWaveFallback After = wfNone;                      // once the server goes on
    std::vector<std::string> Args = {};                // of the program
  };
  const TCase cases[] = {
      {"through the start, for 1 s", nullptr, 1000ms, false},
      {"through the start, for 3 s", nullptr, 3000ms, true},
      {"through the start at 10000 Hz, for 3 s", nullptr, 3000ms, true, wfDevice, {"10000"}},
      {"through an open of 8 bits, for 1 s", "reopen 8", 1000ms, true},
      {"through an open of 8 bits, for 3 s", "reopen 8", 3000ms, true},
      {"through the start, to the end", nullptr, std::nullopt, true},
      {"through an open of 8 bits, to the end", "reopen 8", std::nullopt, true},
  };
  const std::vector<std::string> environment = JackClientEnvironment(OwnServer);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TChildProcess child;
    StartSaid = 0;
    if (c.Reopen) {
      ASSERT_NO_FATAL_FAILURE(StartProgram(child));
    }
    ASSERT_TRUE(Own->Signal(SIGSTOP));
    const auto stopped = TSteady::now();
    auto continued = stopped;
    // A stop within what the program waits ends while it waits; a longer one only once it
    // answered, so that it answers while the server is stopped.
    std::thread shortStop;
    if (c.Stopped && !c.PastBound)
      shortStop = std::thread([&] {
        std::this_thread::sleep_until(stopped + *c.Stopped);
        continued = TSteady::now();
        Own->Signal(SIGCONT);
      });
    std::optional<TPlayState> opened = c.Reopen ? Ask(child, c.Reopen) : StartOpening(child, "late", &environment, c.Args);
    if (shortStop.joinable()) shortStop.join();
    ASSERT_TRUE(opened) << child.ErrorOutput();
    EXPECT_LT(opened->Number, c.Reopen ? 1000 : StartOpenBound.count()) << "ms for both devices";
    for (const TWaveFallback fallback : {opened->Out, opened->In}) {
      if (c.PastBound) EXPECT_EQ(fallback, wfNoAnswer);
      else EXPECT_TRUE(fallback == wfNone || fallback == wfNoAnswer) << fallback;
    }

    std::optional<TPlayState> state;
    if (c.Stopped) {
      if (c.PastBound) {
        std::this_thread::sleep_until(stopped + *c.Stopped);
        continued = TSteady::now();
        ASSERT_TRUE(Own->Signal(SIGCONT));
      }
      while (TSteady::now() - continued < BusyMachineBound) {
        state = Ask(child, "state");
        if (!state || (state->Out != wfNoAnswer && state->In != wfNoAnswer)) break;
        std::this_thread::sleep_for(10ms);
      }
      ASSERT_TRUE(state && state->Out == c.After && state->In == c.After) << child.ErrorOutput();
    } else {
      // The null device plays on.
      for (const auto until = TSteady::now() + 2s; TSteady::now() < until;) {
        state = Ask(child, "state");
        ASSERT_TRUE(state && state->Out == wfNoAnswer && state->In == wfNoAnswer) << child.ErrorOutput();
        std::this_thread::sleep_for(100ms);
      }
    }
    std::this_thread::sleep_for(200ms);
    const std::optional<TPlayState> later = Ask(child, "state");
    ASSERT_TRUE(later);
    EXPECT_GT(later->Number, state->Number) << "no block came back";
    EXPECT_EQ(later->Broken, 0) << "blocks out of order";
    // One line for each device that fell back (one the program answered as its own already,
    // after a short stop, too), and one more for each once the server went on.
    const std::string said = SaidSincePlaying(child);
    const int fellBack = CountLines(said, "(the sound server does not answer); running without it");
    EXPECT_GE(fellBack, (opened->Out == wfNoAnswer) + (opened->In == wfNoAnswer)) << said;
    if (c.PastBound) {
      EXPECT_EQ(fellBack, 2) << said;
    }
    const int tookUp = c.Stopped && c.After == wfNone ? fellBack : 0;
    const int refused = c.Stopped && c.After == wfDevice ? fellBack : 0;
    EXPECT_EQ(CountLines(said, "(the sound server answered late); running on it"), tookUp) << said;
    EXPECT_EQ(CountLines(said, "at 10000 Hz (Invalid sample rate; the device runs at 48000 Hz); running without it"),
              refused)
        << said;
    EXPECT_EQ(CountLines(said, " it"), fellBack + tookUp + refused) << said;
    if (c.Stopped) {
      End(child);
    } else {
      // What waits for the server is left behind within the end's bound (5 s).
      child.CloseInput();
      ExpectOrdinaryEnd(child, TSteady::now() + 15s);
      ASSERT_TRUE(Own->Signal(SIGCONT));
    }
  }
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
  std::optional<TPlayState> state;
  while (TSteady::now() - killed < 5s) {
    state = Ask(child, "state");
    if (!state || (state->Out != wfNone && state->In != wfNone)) break;
    std::this_thread::sleep_for(10ms);
  }
  const auto noticed = TSteady::now() - killed;
  ASSERT_TRUE(state && state->Out == wfServerGone && state->In == wfServerGone) << child.ErrorOutput();
  EXPECT_LT(noticed, 1s);
  std::this_thread::sleep_for(300ms);
  const std::optional<TPlayState> later = Ask(child, "state");
  ASSERT_TRUE(later);
  EXPECT_GT(later->Number, state->Number) << "playback stopped";
  const std::string said = SaidSincePlaying(child);
  EXPECT_EQ(CountLines(said, "stopped (the sound server is gone); running without it"), 2) << said;
  EXPECT_EQ(CountLines(said, "; running without it"), 2) << said;

  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::optional<TPlayState> reopened = Ask(child, "reopen 16");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->Out, wfServerGone);
  EXPECT_EQ(reopened->In, wfServerGone);
  EXPECT_EQ(CountLines(SaidSincePlaying(child), "cannot be opened at 48000 Hz (the sound server is gone); running without it"),
            2)
      << child.ErrorOutput();
  End(child);
}

// A server killed while PortAudio's start waits for it: PortAudio lists no device then, and
// lists devices only as it starts, so the devices stay on the null device and say that the
// server is gone, as the options dialog does after them, also once a server runs again.
TEST_F(PortAudioServer, AServerKilledWhilePortAudioStartsIsSaidToBeGone) {
  ASSERT_TRUE(Own->Signal(SIGSTOP));
  TChildProcess child;
  const std::vector<std::string> environment = JackClientEnvironment(OwnServer);
  const std::optional<TPlayState> opened = StartOpening(child, "late", &environment);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->Out == wfNoAnswer && opened->In == wfNoAnswer) << child.ErrorOutput();
  ASSERT_TRUE(Own->Signal(SIGKILL));
  std::optional<TPlayState> state;
  for (const auto until = TSteady::now() + BusyMachineBound; TSteady::now() < until;) {
    state = Ask(child, "state");
    if (!state || (state->Out != wfNoAnswer && state->In != wfNoAnswer)) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(state && state->Out == wfServerGone && state->In == wfServerGone) << child.ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::optional<TPlayState> reopened = Ask(child, "reopen 16");
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->Out == wfServerGone && reopened->In == wfServerGone) << child.ErrorOutput();
  const std::string said = child.ErrorOutput();
  EXPECT_EQ(CountLines(said, "cannot be opened at 48000 Hz (the sound server is gone); running without it"), 4)
      << said;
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
    EXPECT_TRUE(ParsePlayState(child.ReadLine(TSteady::now() + 20s), "reopened")) << child.ErrorOutput();
    End(child);
  }
  // Leaves a server that stops cleanly.
  ASSERT_NO_FATAL_FAILURE(StartServer());
}

}  // namespace
