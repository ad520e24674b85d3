// The default device on JACK servers of the test's own at common rates, the music at rates of
// the Options list: it converts between the two both ways (mapper_tones,
// tests/support/MapperTones.cpp, plays and records there).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/JackServer.h"
#include "tests/support/SineFit.h"
#include "tests/support/TestSupport.h"

namespace {

using TSteady = std::chrono::steady_clock;

// The name of the test's own server: always the same (see PortAudioServerTest.cpp).
constexpr char OwnServer[] = "tarnavelle-test-own";
constexpr uint32_t Seconds = 10;
// What the program's JACK client sends to PortAudio's inputs: a 10 ms block is 4.25 of its periods.
constexpr double Tone = 425;

template <class TSample>
std::vector<float> ReadSamples(const TTempDir& dir, const std::string& name, float scale) {
  const std::vector<uint8_t> bytes = dir.Read(name);
  std::vector<float> samples(bytes.size() / sizeof(TSample));
  for (size_t i = 0; i < samples.size(); ++i) {
    TSample s{};
    std::memcpy(&s, bytes.data() + i * sizeof(TSample), sizeof(TSample));
    samples[i] = static_cast<float>(s) / scale;
  }
  return samples;
}

// The built-in sine, sin(n / 500), played through the default output at each rate of the music,
// reaches the server at its frequency, each block once and in turn (a block lost or repeated
// would move every crossing after it by a block); a tone sent to the default input comes back
// in the take at its frequency, at the music's rate. The servers wait for their clients, so
// that none of their cycles is lost on a busy machine.
TEST(PortAudioMapper, TheDefaultDevicesConvertEveryRateOfTheMusicToAndFromTheServers) {
  REQUIRE_JACK_SERVER();
  const std::vector<std::string> environment = JackClientEnvironment(OwnServer);
  const uint32_t musicRates[] = {10000, 44000, 48000};
  for (const uint32_t serverRate : {44100u, 48000u, 96000u}) {
    SCOPED_TRACE("a server at " + std::to_string(serverRate) + " Hz");
    std::string problem;
    const std::unique_ptr<TJackServer> own = TJackServer::StartAnother(OwnServer, problem, serverRate, true);
    ASSERT_TRUE(own) << problem;
    const TTempDir dir;
    TChildProcess child;
    std::vector<std::string> args = {"mapper_tones", dir.Path(), std::to_string(Seconds), std::to_string(Tone)};
    for (const uint32_t rate : musicRates) args.push_back(std::to_string(rate));
    ASSERT_TRUE(child.Start(TARNAVELLE_MAPPER_TONES, args, &environment));
    const auto until = TSteady::now() + std::chrono::seconds(Seconds) + 2 * BusyMachineBound;
    const std::optional<std::string> said = child.ReadLine(until);
    const std::optional<int> status = child.Wait(until);
    ASSERT_TRUE(status) << "mapper_tones hangs; it said:\n" << child.ErrorOutput();
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 6)
      GTEST_SKIP() << "PortAudio's default device is not the JACK server's (a sound card's, say)";
    ASSERT_EQ(said, "done " + std::to_string(serverRate)) << "wait status " << *status << "; it said:\n"
                                                         << child.ErrorOutput();
    SCOPED_TRACE("the server said:\n" + own->NewOutput());
    for (const uint32_t rate : musicRates) {
      SCOPED_TRACE("the music at " + std::to_string(rate) + " Hz");
      const double sine = rate / (1000 * std::numbers::pi);
      const TSineFit received =
          FitSine(ReadSamples<float>(dir, "received-" + std::to_string(rate), 1.0f), serverRate, 1.0f);
      EXPECT_NEAR(received.Frequency, sine, sine * 0.005);
      EXPECT_GE(received.Crossings, 2 * sine * Seconds - 2) << "the sine did not come through whole";
      EXPECT_LT(received.Stray, serverRate / 400.0) << "frames; a block would move it by " << serverRate / 100;
      const TSineFit take = FitSine(ReadSamples<int16_t>(dir, "take-" + std::to_string(rate), 32768.0f), rate, 0.5f);
      EXPECT_NEAR(take.Frequency, Tone, Tone * 0.005);
      EXPECT_GE(take.Crossings, 2 * Tone * (Seconds - 1)) << "the take is short";
      EXPECT_LT(take.Stray, rate / (8 * Tone)) << "frames; a block would move it by half a period of the tone";
      std::printf("server at %u Hz, music at %u Hz: the sine of %.4f Hz reached it at %.4f Hz (crossings within "
                  "%.3f frames), the tone of %.0f Hz came back at %.4f Hz\n",
                  serverRate, rate, sine, received.Frequency, received.Stray, Tone, take.Frequency);
    }
  }
}

}  // namespace
