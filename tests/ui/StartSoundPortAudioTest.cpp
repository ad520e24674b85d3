// The start's message about sound, on PortAudio's devices of the tests' JACK server.
#include <optional>
#include <string>
#include <vector>

#include "engine/AudioSettings.h"
#include "tests/support/JackServer.h"
#include "tests/ui/MainWindowFixture.h"

namespace {

// The main window on the server's devices, chosen by their ids, at a rate of the test's.
class MainWindowPortAudio : public MainWindowTest {
protected:
  MainWindowPortAudio() { SelectWaveBackend(wbPortAudio); }
  ~MainWindowPortAudio() override {
    Close();
    woDevice = FOut;
    wiDevice = FIn;
    SampleRate = FRate;
    FramesPerBlock = SampleRate / 100;
  }
  // False (the test failed) when PortAudio does not list the server's devices.
  bool UseServer(uint16_t rate) {
    const std::optional<int32_t> out = JackWaveDevice(wdOutput), in = JackWaveDevice(wdInput);
    if (!out || !in) return false;
    woDevice = *out;
    wiDevice = *in;
    SampleRate = rate;
    FramesPerBlock = rate / 100;
    return true;
  }

private:
  int32_t FOut = woDevice, FIn = wiDevice;
  uint16_t FRate = SampleRate;
};

TEST_F(MainWindowPortAudio, AStartThatPlaysSaysNothing) {
  REQUIRE_JACK_SERVER();
  ASSERT_TRUE(UseServer(TJackServer::Rate));
  Start();
  ASSERT_EQ(AwaitDevice(Main->Music().WaveOut().Handle), wfNone);
  Tick();
  Clock.Now += 10000;
  Tick(2);
  EXPECT_TRUE(Questions.empty()) << Questions[0];
}

TEST_F(MainWindowPortAudio, AStartAtARateTheServerRefusesSaysTheRate) {
  REQUIRE_JACK_SERVER();
  ASSERT_TRUE(UseServer(44000));
  Start();
  ASSERT_EQ(AwaitDevice(Main->Music().WaveOut().Handle), wfDevice);
  Tick();
  EXPECT_EQ(Questions, (std::vector<std::string>{"Sound: Cannot open wave out/in at 44000 Hz.\nThe device refuses the "
                                                 "rate or is\nbusy: choose another Wave Format\nor device in Options."}));
}

}  // namespace
