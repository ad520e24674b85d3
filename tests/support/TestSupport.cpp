/*
 * Bodies of the shared test fixtures. Most of them change a process-wide setting in the
 * constructor and restore or clear it in the destructor: the executable path, the error box
 * handler, the tick source and sleep handler, the file size limit with SIGXFSZ, or the file-system
 * user. TChildProcess spawns a program with pipes on its standard input and output and an unnamed
 * file as its standard error. Read and ReadLine pull output through Fill into FPending, WriteLine
 * feeds the input, and Wait or Kill reap the child.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include "platform/ErrorBox.h"
#include "platform/System.h"

TTempDir::TTempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is passed,
  // and creates the folder for the owner only.
  std::string templ = (std::filesystem::temp_directory_path() / "tarnavelle-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FPath = templ;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Owner permissions are added back first, because a test may have taken them from the folder and
  // remove_all could not enter it otherwise; errors go to ec so the destructor never throws.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

void TTempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TTempDir::Write(const std::string& name, const std::string& text) const {
  Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TTempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  // A missing file gives an empty vector, since the failed stream's iterators meet at once.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TTempDir::ReadText(const std::string& name) const {
  const std::vector<uint8_t> bytes = Read(name);
  return std::string(bytes.begin(), bytes.end());
}

// The old path is read in the initializer, before the body points the executable at the folder's
// "tarnavelle", so the destructor can put it back.
TProgramFolder::TProgramFolder() : FOldExe(ExePath()) { SetExePath(Exe()); }

TProgramFolder::~TProgramFolder() { SetExePath(FOldExe); }

TErrorBoxCapture::TErrorBoxCapture() {
  SetErrorBoxHandler([this](const std::string& text) { Texts.push_back(text); });
}

TErrorBoxCapture::~TErrorBoxCapture() { SetErrorBoxHandler(nullptr); }

TFakeClock::TFakeClock(uint32_t start) : Now(start) {
  // Both handlers work on this object's Now, so a sleep advances the next tick count: from 1000, a
  // 20 ms sleep records 20 and makes Now 1020.
  SetTickCountSource([this] { return Now; });
  SetSleepHandler([this](uint32_t ms) {
    Sleeps.push_back(ms);
    Now += ms;
  });
}

TFakeClock::~TFakeClock() {
  SetTickCountSource(nullptr);
  SetSleepHandler(nullptr);
}

bool TRecordingLeds::SetLedState(int32_t led, int32_t state) {
  Calls.emplace_back(led, state);
  return TEmulatedLeds::SetLedState(led, state);
}

int32_t TRecordingLeds::Vibrations() {
  // Only calls that turned the last LED to LedOn count; switches to off and calls for other LEDs
  // are left out.
  const std::pair<int32_t, int32_t> on{LedCount() - 1, LedOn};
  return static_cast<int32_t>(std::count(Calls.begin(), Calls.end(), on));
}

// With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process; the
// handler signal returns is kept for the destructor.
TFileSizeLimit::TFileSizeLimit(uint64_t bytes) : FOldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  FOld = limit.rlim_cur;
  // Only the soft limit changes, and the hard one stays, so the destructor can raise the soft
  // limit back to FOld.
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = FOld;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, FOldHandler);
}

// Only root is switched, and setfsuid and setfsgid change just the calling thread's file-system
// ids; the destructor undoes them in reverse order.
TOrdinaryFileUser::TOrdinaryFileUser() : FRoot(::geteuid() == 0) {
  if (!FRoot) return;
  // nobody and nogroup.
  ::setfsgid(65534);
  ::setfsuid(65534);
}

TOrdinaryFileUser::~TOrdinaryFileUser() {
  if (!FRoot) return;
  ::setfsuid(0);
  ::setfsgid(0);
}

std::string FixturePath(const std::string& name) {
  // The environment variable, when set, wins over the folder fixed at build time.
  const char* dir = std::getenv("TARNAVELLE_FIXTURES");
  return std::string(dir ? dir : TARNAVELLE_FIXTURES_DIR) + "/" + name;
}

TChildProcess::~TChildProcess() {
  // The child is killed and reaped before its pipes close.
  Kill();
  CloseInput();
  if (FOutput >= 0) ::close(FOutput);
  if (FError >= 0) ::close(FError);
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>* environment) {
  // posix_spawn needs non-const strings, so these copies are made, and they must outlive the call
  // because argv and envp point into them.
  std::vector<std::string> argStrings = args, envStrings;
  std::vector<char*> argv, envp;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (environment) {
    envStrings = *environment;
    for (std::string& v : envStrings) envp.push_back(v.data());
    envp.push_back(nullptr);
  }
  // Its standard error goes to a file that nothing else opens, so that it never blocks on it.
  std::string errorFile = (std::filesystem::temp_directory_path() / "tarnavelle-stderr-XXXXXX").string();
  // O_CLOEXEC keeps the descriptor out of other children; the dup2 to 2 clears it there. The file
  // is unlinked at once, so only FError reaches it.
  const int error = ::mkostemp(errorFile.data(), O_CLOEXEC);
  if (error < 0) return false;
  ::unlink(errorFile.c_str());
  int input[2] = {-1, -1}, output[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0) {
    ::close(error);
    return false;
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(error);
    ::close(input[0]);
    ::close(input[1]);
    return false;
  }
  posix_spawn_file_actions_t actions{};
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error, 2);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment ? envp.data() : environ);
  // The parent closes its copies of the child's ends, so the child sees its input end when FInput
  // closes, and Fill sees the output end once the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(error);
    ::close(input[1]);
    ::close(output[0]);
    return false;
  }
  FPid = pid;
  FInput = input[1];
  FOutput = output[0];
  FError = error;
  return true;
}

std::string TChildProcess::ErrorOutput() const {
  std::string said;
  char buffer[4096] = {};
  ssize_t n = 0;
  // pread leaves the file offset alone, which the child shares through the same open file, so its
  // later writes still append.
  for (off_t at = 0; FError >= 0 && (n = ::pread(FError, buffer, sizeof buffer, at)) > 0; at += n)
    said.append(buffer, static_cast<size_t>(n));
  return said;
}

bool TChildProcess::Fill(TTime until) {
  if (FOutput < 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  pollfd pending{FOutput, POLLIN, 0};
  // Each wait is capped at 100 ms so callers recheck their deadline; a timeout or a failed poll
  // returns true, meaning the output has not ended.
  if (left.count() <= 0 || ::poll(&pending, 1, static_cast<int>(std::min<int64_t>(left.count(), 100))) <= 0)
    return true;
  char buffer[256] = {};
  const ssize_t n = ::read(FOutput, buffer, sizeof buffer);
  if (n > 0) {
    FPending.append(buffer, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    ::close(FOutput);
    FOutput = -1;
    return false;
  }
  return true;
}

std::string TChildProcess::Read(TTime until, bool* ended) {
  // Read returns only at the deadline or the end of output, with everything gathered meanwhile.
  while (std::chrono::steady_clock::now() < until && Fill(until)) {
  }
  if (ended) *ended = FOutput < 0;
  return std::exchange(FPending, {});
}

std::optional<std::string> TChildProcess::ReadLine(TTime until) {
  for (;;) {
    // A line already buffered is returned even when until has passed.
    const size_t end = FPending.find('\n');
    if (end != std::string::npos) {
      std::string line = FPending.substr(0, end);
      FPending.erase(0, end + 1);
      return line;
    }
    if (std::chrono::steady_clock::now() >= until || !Fill(until)) return std::nullopt;
  }
}

bool TChildProcess::WriteLine(const std::string& line) {
  // A program that no longer reads raises SIGPIPE: held back on this thread, and taken.
  sigset_t pipe{}, old{};
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, &old);
  const std::string text = line + "\n";
  size_t written = 0;
  while (FInput >= 0 && written < text.size()) {
    const ssize_t n = ::write(FInput, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // A zero timeout lets sigtimedwait take a pending SIGPIPE without waiting, so it is not
  // delivered once the old mask comes back.
  const timespec now{};
  if (written < text.size()) ::sigtimedwait(&pipe, nullptr, &now);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return written == text.size();
}

void TChildProcess::CloseInput() {
  if (FInput >= 0) ::close(FInput);
  FInput = -1;
}

std::optional<int> TChildProcess::Wait(TTime until) {
  if (FPid <= 0) return std::nullopt;
  for (;;) {
    int status = 0;
    // The child is polled every 5 ms; the raw wait status is returned for the caller's WIFEXITED
    // and WEXITSTATUS.
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = 0;
      return status;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void TChildProcess::Kill() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
  FPid = 0;
}
