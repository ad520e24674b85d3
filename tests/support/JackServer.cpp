#include "tests/support/JackServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <jack/jack.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PortAudioWave.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Generous: the machine may be busy with other tests.
constexpr auto StartTimeout = 30s;
constexpr auto StopTimeout = 10s;
// A server that takes a client at all does so in milliseconds.
constexpr auto AnswerTimeout = 5s;

void JackQuiet(const char*) {}

// A program on the PATH; "" when it is not installed.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string file = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return "";
}

// Where JACK keeps the socket of a server of the user's, the name shared by every run.
std::string ServerSocket(const std::string& name) {
  return "/dev/shm/jack_" + name + "_" + std::to_string(::getuid()) + "_0";
}

std::string ReadText(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number at the end of a port name ("PortAudio:out_3" gives 3).
long PortNumber(const std::string& port) {
  const size_t digits = port.find_last_not_of("0123456789") + 1;
  return digits < port.size() ? std::strtol(port.c_str() + digits, nullptr, 10) : -1;
}

}  // namespace

namespace {

template <class THandle>
TWaveFallback AwaitFallback(THandle handle, TWaveFallback (*fallback)(THandle)) {
  const auto until = std::chrono::steady_clock::now() + BusyMachineBound;
  while (fallback(handle) == wfNoAnswer && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fallback(handle);
}

}  // namespace

TWaveFallback AwaitDevice(HWAVEOUT handle) { return AwaitFallback(handle, WaveOutFallback); }

TWaveFallback AwaitDevice(HWAVEIN handle) { return AwaitFallback(handle, WaveInFallback); }

std::vector<std::string> JackClientEnvironment(const std::string& name) {
  std::vector<std::string> variables;
  for (char** v = environ; *v; ++v) {
    const std::string variable = *v;
    if (!variable.starts_with("JACK_DEFAULT_SERVER=") && !variable.starts_with("JACK_NO_START_SERVER="))
      variables.push_back(variable);
  }
  variables.push_back("JACK_DEFAULT_SERVER=" + name);
  variables.push_back("JACK_NO_START_SERVER=1");
  return variables;
}

TJackAnswer AskJackServer(const std::string& name, std::chrono::milliseconds limit) {
  TJackAnswer answer;
  const std::string program = FindProgram("jack_samplerate");
  const std::vector<std::string> environment = JackClientEnvironment(name);
  TChildProcess probe;
  if (program.empty() || !probe.Start(program, {program}, &environment)) {
    answer.Kind = jaNoProgram;
    return answer;
  }
  // It prints the rate and ends; one that connects to a server that does not answer waits for good.
  const auto until = std::chrono::steady_clock::now() + limit;
  const std::string said = probe.Read(until);
  const std::optional<int> status = probe.Wait(until);
  if (!status) {
    answer.Kind = jaSilent;
    return answer;
  }
  const unsigned long rate = std::strtoul(said.c_str(), nullptr, 10);
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0 && rate > 0 && rate <= UINT32_MAX) {
    answer.Kind = jaAnswered;
    answer.Rate = static_cast<uint32_t>(rate);
  }
  return answer;
}

std::string JackNameTaken(const std::string& name, std::chrono::milliseconds limit) {
  // No socket: no server of that name runs for this user.
  struct stat info{};
  if (::stat(ServerSocket(name).c_str(), &info) != 0) return "";
  const TJackAnswer answer = AskJackServer(name, limit);
  switch (answer.Kind) {
    case jaAnswered:
      return "a JACK server named " + name + " runs already, at " + std::to_string(answer.Rate) +
             " Hz, and these tests did not start it: stop it";
    case jaSilent:
      return "a JACK server named " + name + " does not answer within " + std::to_string(limit.count()) +
             " ms (stopped?): end it";
    case jaNoProgram: return "JACK's jack_samplerate is not installed (Debian package jackd2)";
    default: return "";  // the socket of a server that ended; jackd replaces it
  }
}

struct TJackServer::TState {
  pid_t Watcher = 0;  // the process that runs the server and stops it
  pid_t Server = 0;   // jackd
  int Lock = -1;      // the lock file of the tests' server, held by the watcher too
  int Log = -1;       // the server's output, read from where the last reading ended
  jack_client_t* Client = nullptr;
};

namespace {

struct TStartResult {
  std::unique_ptr<TJackServer::TState> State;  // null when it did not start
  std::string Problem;
};

// One test server at a time on the machine, under one name. JACK servers that start while
// another's clients connect make those fail now and then. And JACK keeps the servers of all
// users in one registry of eight entries, freeing the entry of a server that did not stop
// cleanly only when one of the same name starts: the name is always the same.
constexpr char ServerName[] = "tarnavelle-test";
// A run of JACK tests takes seconds, and every wait of one has its bound.
constexpr auto LockTimeout = 150s;

// The lock of the tests' server, held until the descriptor closes; -1 and the reason when
// it cannot be had. It lives beside the server's socket, which every run of the user
// shares whatever its TMPDIR.
int LockServer(const std::string& name, std::string& problem) {
  const std::string file = ServerSocket(name) + ".lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem = "the lock of the tests' JACK server, " + file + ", cannot be opened: " + std::strerror(errno);
    return -1;
  }
  const auto until = std::chrono::steady_clock::now() + LockTimeout;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::close(fd);
      problem = "another run's JACK tests held the tests' JACK server (" + file + ") for minutes";
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return fd;
}

// The watcher's bound on a server that does not stop when asked.
constexpr int StopPolls = 300;  // of 10 ms
constexpr timespec StopPoll{0, 10'000'000};

// Runs in the child of the fork, which watches over the server: it starts jackd as its
// own child, tells its pid on pidFd, and ends it when asked (SIGTERM), also when this test
// process ends, however it ends; a server that does not stop within a few seconds is killed.
// Only async-signal-safe calls: the test process may have threads.
[[noreturn]] void WatchServer(char* const argv[], int logFd, int lockFd, int pidFd, pid_t parent) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGCHLD);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(1);
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) ::dup2(null, 0);
  ::dup2(logFd, 1);
  ::dup2(logFd, 2);
  // The watcher holds the server's lock until the server is gone; nothing else of the test
  // process stays open.
  ::dup2(pidFd, 4);
  if (lockFd >= 0) ::dup2(lockFd, 3);
  else ::close(3);
  if (::close_range(5, ~0u, 0) != 0)
    for (int fd = 5; fd < 1024; ++fd) ::close(fd);
  const pid_t server = ::fork();
  if (server == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // should the watcher itself be killed
    ::close(3);
    ::close(4);
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  if (server < 0) ::_exit(126);
  [[maybe_unused]] const ssize_t told = ::write(4, &server, sizeof server);
  ::close(4);
  int signal = 0;
  bool ended = false;
  int status = 0;
  // SIGCHLD comes too when a test stops the server (SIGSTOP) or lets it go on.
  while (!ended && sigwait(&signals, &signal) == 0 && signal != SIGTERM)
    ended = ::waitpid(server, &status, WNOHANG) == server;
  if (!ended) {
    ::kill(server, SIGTERM);
    ::kill(server, SIGCONT);  // a stopped server ends once it goes on
    for (int i = 0; i < StopPolls && !ended; ++i) {
      ended = ::waitpid(server, &status, WNOHANG) == server;
      if (!ended) ::nanosleep(&StopPoll, nullptr);
    }
    if (!ended) ::kill(server, SIGKILL);
  }
  if (!ended) ::waitpid(server, &status, 0);
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

// Asks the watcher to stop the server and waits for both to be gone.
void StopServer(pid_t watcher) {
  ::kill(watcher, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + StopTimeout;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(watcher, nullptr, WNOHANG) == watcher) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(watcher, SIGKILL);  // the server dies with it
  ::waitpid(watcher, nullptr, 0);
}

// Reads the pid the watcher tells on fd, within until.
pid_t ReadPid(int fd, std::chrono::steady_clock::time_point until) {
  pid_t pid = 0;
  size_t got = 0;
  while (got < sizeof pid && std::chrono::steady_clock::now() < until) {
    pollfd pending{fd, POLLIN, 0};
    if (::poll(&pending, 1, 100) <= 0) continue;
    const ssize_t n = ::read(fd, reinterpret_cast<char*>(&pid) + got, sizeof pid - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got == sizeof pid ? pid : 0;
}

// The server under name at rate, started by a watcher that holds lockFd (-1: none), with a
// client of this process when client is set; one that is synchronous waits for its clients in
// each cycle.
TStartResult StartServer(const std::string& jackd, const std::string& name, uint32_t serverRate, bool synchronous,
                         int lockFd, bool client) {
  TStartResult result;
  auto state = std::make_unique<TJackServer::TState>();
  std::string log = (std::filesystem::temp_directory_path() / "tarnavelle-jackd-XXXXXX").string();
  const int logFd = ::mkstemp(log.data());
  if (logFd < 0) {
    result.Problem = "no temporary file for the JACK server's log";
    return result;
  }

  // Everything the child needs is made before the fork.
  const std::string rate = std::to_string(serverRate), period = std::to_string(TJackServer::Period);
  std::vector<std::string> args = {jackd, "--realtime", "--name", name, "--timeout", "5000",
                                   "-d", "dummy", "--rate", rate, "--period", period, "--capture", "2",
                                   "--playback", "2"};
  if (synchronous) args.insert(args.begin() + 1, "--sync");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int told[2] = {-1, -1};
  if (::pipe2(told, O_CLOEXEC) != 0) {
    ::close(logFd);
    result.Problem = "the JACK server could not be started (no pipe)";
    return result;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) WatchServer(argv.data(), logFd, lockFd, told[1], parent);
  ::close(logFd);
  ::close(told[1]);
  if (pid < 0) {
    ::close(told[0]);
    result.Problem = "the JACK server could not be started (fork failed)";
    return result;
  }
  state->Watcher = pid;
  state->Server = ReadPid(told[0], std::chrono::steady_clock::now() + StartTimeout);
  ::close(told[0]);

  // Ready once a client gets in, asked from a process of its own: a client of a server
  // that does not answer waits for good.
  const auto ended = [&] {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    state->Watcher = 0;
    result.Problem = "the JACK server " + name + " ended at start; it said:\n" + ReadText(log);
    std::filesystem::remove(log);
    return true;
  };
  const auto refuse = [&](const std::string& problem) {
    result.Problem = problem + "; it said:\n" + ReadText(log);
    StopServer(pid);
    std::filesystem::remove(log);
  };
  const auto until = std::chrono::steady_clock::now() + StartTimeout;
  TJackAnswer answer;
  while (answer.Kind != jaAnswered) {
    if (ended()) return result;
    if (std::chrono::steady_clock::now() > until) {
      refuse("the JACK server " + name + " took no client within " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(StartTimeout).count()) + " s");
      return result;
    }
    answer = AskJackServer(name, AnswerTimeout);
    if (answer.Kind == jaNoProgram) {
      refuse("JACK's jack_samplerate is not installed (Debian package jackd2)");
      return result;
    }
    if (answer.Kind != jaAnswered) std::this_thread::sleep_for(50ms);
  }
  // The answer came from this server, not from one of that name that another started.
  if (ended()) return result;
  if (answer.Rate != serverRate) {
    refuse("the JACK server " + name + " runs at " + std::to_string(answer.Rate) + " Hz, not at " +
           std::to_string(serverRate) + " Hz");
    return result;
  }
  if (client) {
    jack_status_t jackStatus{};
    state->Client = jack_client_open("tarnavelle-tests", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                     &jackStatus, name.c_str());
    // The client is never activated: it connects ports, and has no real-time thread.
    if (!state->Client) {
      refuse("the JACK server " + name + " took no client");
      return result;
    }
  }
  // The server goes on writing to it; it is gone when the server is.
  state->Log = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  std::filesystem::remove(log);
  result.State = std::move(state);
  return result;
}

std::string Problem;
bool Installed = false;
TJackServer* Server = nullptr;

bool NeedsServer() {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& info = *suite.GetTestInfo(j);
      if (info.should_run() && (std::string(suite.name()) + "." + info.name()).find("PortAudio") != std::string::npos)
        return true;
    }
  }
  return false;
}

}  // namespace

// Starts the server before the first test that needs it, and before PortAudio starts; it
// stops when the process ends.
class TJackEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static bool started = false;
    if (started || !NeedsServer()) return;
    started = true;
    const std::string jackd = FindProgram("jackd");
    if (jackd.empty()) {
      Problem = "JACK is not installed (no jackd on the PATH; Debian package jackd2)";
      return;
    }
    Installed = true;
    jack_set_error_function(JackQuiet);
    jack_set_info_function(JackQuiet);
    const int lock = LockServer(ServerName, Problem);
    if (lock < 0) return;
    // With the lock held, a server of that name is none of these tests'.
    Problem = JackNameTaken(ServerName, AnswerTimeout);
    if (!Problem.empty()) {
      ::close(lock);
      return;
    }
    TStartResult result = StartServer(jackd, ServerName, TJackServer::Rate, false, lock, true);
    if (!result.State) {
      ::close(lock);
      Problem = result.Problem;
      return;
    }
    result.State->Lock = lock;
    ::setenv("JACK_DEFAULT_SERVER", ServerName, 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    static TJackServer server(std::move(result.State), ServerName);
    Server = &server;
  }
};

namespace {

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new TJackEnvironment);

}  // namespace

TJackServer::TJackServer(std::unique_ptr<TState> state, std::string name) : F(std::move(state)), FName(std::move(name)) {}

// PortAudio has ended by then (its backend is made after the server, so it goes first). The
// server stops while the tests' own client is still connected: a client that closes races
// in the JACK library.
TJackServer::~TJackServer() {
  StopServer(F->Watcher);
  if (F->Client) jack_client_close(F->Client);
  if (F->Log >= 0) ::close(F->Log);
  if (F->Lock >= 0) ::close(F->Lock);
}

std::unique_ptr<TJackServer> TJackServer::StartAnother(const std::string& name, std::string& problem, uint32_t rate,
                                                       bool synchronous) {
  if (!Server) {
    problem = "the tests' JACK server does not run";
    return nullptr;
  }
  problem = JackNameTaken(name, AnswerTimeout);
  if (!problem.empty()) return nullptr;
  TStartResult result = StartServer(FindProgram("jackd"), name, rate, synchronous, -1, false);
  if (!result.State) {
    problem = result.Problem;
    return nullptr;
  }
  return std::unique_ptr<TJackServer>(new TJackServer(std::move(result.State), name));
}

bool TJackServer::Signal(int signal) const { return F->Server > 0 && ::kill(F->Server, signal) == 0; }

bool TJackServer::Connect(const std::string& from, const std::string& to, bool connect) const {
  if (!F->Client) return false;
  const int r = connect ? jack_connect(F->Client, from.c_str(), to.c_str())
                        : jack_disconnect(F->Client, from.c_str(), to.c_str());
  return r == 0 || (connect && r == EEXIST);
}

TJackServer* TJackServer::Running() { return Server; }

std::string TJackServer::NewOutput() const {
  std::string said;
  char buffer[4096] = {};
  ssize_t n = 0;
  while (F->Log >= 0 && (n = ::read(F->Log, buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
  return said;
}

std::string JackServerProblem(bool* installed) {
  if (installed) *installed = Installed || Server;
  if (Server) return "";
  return Problem.empty() ? "no JACK server was started for this test (its name holds no \"PortAudio\")" : Problem;
}

std::vector<std::string> TJackServer::PortAudioPorts(const std::string& direction) const {
  if (!F->Client) return {};
  const unsigned long flags = direction == "out" ? JackPortIsOutput : JackPortIsInput;
  std::vector<std::string> ports;
  if (const char** names = jack_get_ports(F->Client, ("^PortAudio[^:]*:" + direction + "_").c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, flags)) {
    for (const char** n = names; *n; ++n) ports.emplace_back(*n);
    jack_free(names);
  }
  std::sort(ports.begin(), ports.end(),
            [](const std::string& a, const std::string& b) { return PortNumber(a) < PortNumber(b); });
  return ports;
}

bool TJackServer::ConnectPortAudioLoop() const {
  if (!F->Client) return false;
  const std::vector<std::string> outs = PortAudioPorts("out"), ins = PortAudioPorts("in");
  if (outs.empty() || outs.size() != ins.size()) return false;
  for (size_t i = 0; i < outs.size(); ++i) {
    const int r = jack_connect(F->Client, outs[i].c_str(), ins[i].c_str());
    if (r != 0 && r != EEXIST) return false;
  }
  return true;
}

std::optional<int32_t> JackWaveDevice(TWaveDirection direction) {
  AwaitPortAudioStart(BusyMachineBound);
  const uint32_t count = direction == wdOutput ? waveOutGetNumDevs() : waveInGetNumDevs();
  for (uint32_t id = 0; id < count; ++id) {
    // PortAudio names the device after the client of the server's ports.
    std::string name;
    if (direction == wdOutput) {
      WAVEOUTCAPS caps{};
      if (waveOutGetDevCaps(static_cast<int32_t>(id), &caps, sizeof caps) == MMSYSERR_NOERROR) name = caps.szPname;
    } else {
      WAVEINCAPS caps{};
      if (waveInGetDevCaps(static_cast<int32_t>(id), &caps, sizeof caps) == MMSYSERR_NOERROR) name = caps.szPname;
    }
    if (name == "system") return static_cast<int32_t>(id);
  }
  return std::nullopt;
}
