// The tests' JACK server: a server name that is taken is reported, within a time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/JackServer.h"

namespace {

using namespace std::chrono_literals;

// A server name that JACK's socket stands under but that does not answer, as a stopped
// server does not, is reported within the limit; a name with no socket is free.
TEST(JackServer, ANameWhoseServerDoesNotAnswerIsReportedInTime) {
  const std::string name = "tarnavelle-probe-" + std::to_string(::getpid());
  EXPECT_EQ(JackNameTaken(name, 2s), "");

  const std::string path = "/dev/shm/jack_" + name + "_" + std::to_string(::getuid()) + "_0";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  ASSERT_EQ(::listen(listener, 8), 0);
  EXPECT_EQ(JackNameTaken(name, 2s), "a JACK server named " + name + " does not answer within 2000 ms (stopped?): end it");
  ::close(listener);
  ::unlink(path.c_str());
}

}  // namespace
