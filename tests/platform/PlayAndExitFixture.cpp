#include "tests/platform/PlayAndExitFixture.h"

#include <optional>

#include <sys/wait.h>

#include "platform/WaveApi.h"
#include "tests/support/JackServer.h"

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

bool TPlayAndExitTest::StartPlaying(TChildProcess& child, const std::string& mode,
                                    const std::vector<std::string>* environment) const {
  if (!child.Start(TARNAVELLE_PLAY_AND_EXIT, {"play_and_exit", std::to_string(Out), std::to_string(In), mode},
                   environment)) {
    ADD_FAILURE() << "play_and_exit does not start";
    return false;
  }
  if (child.ReadLine(std::chrono::steady_clock::now() + std::chrono::seconds(60)) == "ready") return true;
  const std::optional<int> status = child.Wait(std::chrono::steady_clock::now());
  ADD_FAILURE() << "the program did not play; it " << (status ? "ended with " + std::to_string(*status) : "runs")
                << "; it said:\n" << child.ErrorOutput();
  return false;
}

void TPlayAndExitTest::ExpectOrdinaryEnd(TChildProcess& child, std::chrono::steady_clock::time_point until) {
  const bool saidEnded = child.ReadLine(until) == "ended";
  const std::optional<int> status = child.Wait(until);
  if (!status) {
    ADD_FAILURE() << "the program hangs at its end; it said:\n" << child.ErrorOutput();
    return;
  }
  EXPECT_TRUE(saidEnded && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "wait status " << *status << "; it said:\n" << child.ErrorOutput();
}
