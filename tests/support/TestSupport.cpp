#include "tests/support/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/ErrorBox.h"
#include "platform/System.h"

TTempDir::TTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tarnavelle-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FPath = templ;
}

TTempDir::~TTempDir() {
  std::error_code ec;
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
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TTempDir::ReadText(const std::string& name) const {
  const std::vector<uint8_t> bytes = Read(name);
  return std::string(bytes.begin(), bytes.end());
}

TProgramFolder::TProgramFolder() : FOldExe(ExePath()) { SetExePath(Exe()); }

TProgramFolder::~TProgramFolder() { SetExePath(FOldExe); }

TErrorBoxCapture::TErrorBoxCapture() {
  SetErrorBoxHandler([this](const std::string& text) { Texts.push_back(text); });
}

TErrorBoxCapture::~TErrorBoxCapture() { SetErrorBoxHandler(nullptr); }

TFakeClock::TFakeClock(uint32_t start) : Now(start) {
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
  const std::pair<int32_t, int32_t> on{LedCount() - 1, LedOn};
  return static_cast<int32_t>(std::count(Calls.begin(), Calls.end(), on));
}

TFileSizeLimit::TFileSizeLimit(uint64_t bytes) : FOldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  FOld = limit.rlim_cur;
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
  const char* dir = std::getenv("TARNAVELLE_FIXTURES");
  return std::string(dir ? dir : TARNAVELLE_FIXTURES_DIR) + "/" + name;
}
