/*
 * The fixture runs play_and_exit against the JACK server's devices as PortAudio sees them. SetUp
 * finds the output and input device numbers, and StartOpening passes them to the program with a
 * mode and further arguments. It then parses the program's first line, "opened", with
 * ParsePlayState. StartPlaying adds a time bound on the opens and waits for "ready".
 * ExpectOrdinaryEnd then expects "ended" and a zero exit. Said adds the exit state and standard
 * error to each failure message.
 */
#include "tests/platform/PlayAndExitFixture.h"

#include <sstream>

#include <sys/wait.h>

#include "tests/support/JackServer.h"

namespace {

using TSteady = std::chrono::steady_clock;

// Long enough for a program to start and play on a busy machine.
constexpr auto PlayBound = std::chrono::seconds(60);

// What the program said and how it ended, for a failure.
std::string Said(TChildProcess& child) {
  // This waits until now, so it only collects an exit that has already happened and otherwise
  // reports that the program still runs.
  const std::optional<int> status = child.Wait(TSteady::now());
  return "it " + (status ? "ended with " + std::to_string(*status) : std::string("runs")) + "; it said:\n" +
         child.ErrorOutput();
}

}  // namespace

// A line such as "state 12 0 1 3" gives Number 12, Out 0, In 1 and Broken 3. Any missing field,
// another first word, or a fallback outside wfNone..wfServerGone gives nothing, and words after
// the last field are ignored.
std::optional<TPlayState> ParsePlayState(const std::optional<std::string>& line, const std::string& word) {
  if (!line) return std::nullopt;
  std::istringstream words(*line);
  std::string said;
  TPlayState state;
  int out = -1, in = -1;
  if (!(words >> said >> state.Number >> out >> in) || said != word || out < wfNone || out > wfServerGone ||
      in < wfNone || in > wfServerGone)
    return std::nullopt;
  state.Out = static_cast<TWaveFallback>(out);
  state.In = static_cast<TWaveFallback>(in);
  if (word == "state" && !(words >> state.Broken)) return std::nullopt;
  return state;
}

// The backend is switched to PortAudio only to look up the JACK devices and is then put back, so
// other tests keep whatever backend was selected.
void TPlayAndExitTest::SetUp() {
  REQUIRE_JACK_SERVER();
  const TWaveBackendKind previous = SelectedWaveBackend();
  SelectWaveBackend(wbPortAudio);
  const std::optional<int32_t> out = JackWaveDevice(wdOutput), in = JackWaveDevice(wdInput);
  SelectWaveBackend(previous);
  ASSERT_TRUE(out && in) << "PortAudio has no device of the JACK server";
  Out = *out;
  In = *in;
}

std::optional<TPlayState> TPlayAndExitTest::StartOpening(TChildProcess& child, const std::string& mode,
                                                         const std::vector<std::string>* environment,
                                                         const std::vector<std::string>& more) const {
  std::vector<std::string> args = {"play_and_exit", std::to_string(Out), std::to_string(In), mode};
  args.insert(args.end(), more.begin(), more.end());
  if (!child.Start(TARNAVELLE_PLAY_AND_EXIT, args, environment)) {
    ADD_FAILURE() << "play_and_exit does not start";
    return std::nullopt;
  }
  // The program's first line must be "opened"; any other line, or none within PlayBound, counts as
  // a failure to open.
  const std::optional<TPlayState> opened = ParsePlayState(child.ReadLine(TSteady::now() + PlayBound), "opened");
  if (!opened) ADD_FAILURE() << "the program did not open its devices; " << Said(child);
  return opened;
}

bool TPlayAndExitTest::StartPlaying(TChildProcess& child, const std::string& mode,
                                    const std::vector<std::string>* environment,
                                    const std::vector<std::string>& more) const {
  const std::optional<TPlayState> opened = StartOpening(child, mode, environment, more);
  if (!opened) return false;
  // For "opened", Number holds the milliseconds both opens took.
  EXPECT_LT(opened->Number, StartOpenBound.count()) << "ms for both devices";
  if (child.ReadLine(TSteady::now() + PlayBound) == "ready") return true;
  ADD_FAILURE() << "the program did not play; " << Said(child);
  return false;
}

void TPlayAndExitTest::ExpectOrdinaryEnd(TChildProcess& child, std::chrono::steady_clock::time_point until) {
  // "ended" is read before waiting so the line is not lost, and both it and a zero exit status are
  // needed to pass.
  const bool saidEnded = child.ReadLine(until) == "ended";
  const std::optional<int> status = child.Wait(until);
  if (!status) {
    ADD_FAILURE() << "the program hangs at its end; it said:\n" << child.ErrorOutput();
    return;
  }
  EXPECT_TRUE(saidEnded && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "wait status " << *status << "; it said:\n" << child.ErrorOutput();
}
