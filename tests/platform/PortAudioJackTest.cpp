// The backend's hold on PortAudio's JACK client, on the tests' JACK server: it reaches that
// client alone.
#include <gtest/gtest.h>

#include <optional>

#include <jack/jack.h>

#include "platform/PortAudioWave.h"
#include "platform/WaveApi.h"
#include "tests/support/JackServer.h"

namespace {

// Without the client, PortAudio's end would unregister its ports while the client is active,
// which races with the JACK library; the backend says so as PortAudio starts.
TEST(PortAudioJack, TheClientPortAudioActivatesAsItStartsIsNoted) {
  REQUIRE_JACK_SERVER();
  const TWaveBackendKind previous = SelectedWaveBackend();
  SelectWaveBackend(wbPortAudio);
  const std::optional<int32_t> out = JackWaveDevice(wdOutput);
  SelectWaveBackend(previous);
  ASSERT_TRUE(out) << "PortAudio has no device of the JACK server";
  EXPECT_TRUE(PortAudioJackClientNoted());
}

// A port of a client of the process's own that cannot be unregistered says so: only one of
// PortAudio's, whose server is gone, counts as unregistered.
TEST(PortAudioJack, AnotherClientsPortUnregistersWithTheLibrarysResult) {
  REQUIRE_JACK_SERVER();
  jack_status_t status{};
  jack_client_t* client = jack_client_open("tarnavelle-tests-ports",
                                           static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                           TJackServer::Running()->Name().c_str());
  ASSERT_TRUE(client) << "status " << status;
  jack_port_t* port = jack_port_register(client, "probe", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  ASSERT_TRUE(port);
  EXPECT_EQ(jack_port_unregister(client, port), 0);
  EXPECT_NE(jack_port_unregister(client, port), 0) << "a port unregistered twice";
  jack_client_close(client);
}

}  // namespace
