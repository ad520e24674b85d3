// The libFuzzer side of a target program: the one target linked in runs on every input.
//
// Run by hand, a program takes its dictionary, its longest input and the common limits
// by itself unless the command line gives them; with TARNAVELLE_FUZZ_SEEDS=<folder> set
// it writes its seed inputs into that folder and exits.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A few hundred MiB at most for any input (the sanitizers' own memory comes on top of
// the heap in the resident size); an input that takes longer than this is a hang.
const char* const CommonLimits[] = {"-malloc_limit_mb=320", "-rss_limit_mb=1024", "-timeout=10"};

const TFuzzTarget& Target() { return FuzzTargets().front(); }

void WriteSeeds(const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : SeedInputs(Target())) {
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write the seed %s into %s\n", name.c_str(), folder.c_str());
      std::exit(1);
    }
  }
}

bool Given(const std::vector<std::string>& args, const std::string& option) {
  const std::string flag = option.substr(0, option.find('=') + 1);
  for (const std::string& arg : args)
    if (arg.rfind(flag, 0) == 0) return true;
  return false;
}

}  // namespace

int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (FuzzTargets().size() != 1) {
    std::fprintf(stderr, "a fuzz program holds exactly one target, this one holds %zu\n", FuzzTargets().size());
    std::exit(2);
  }
  if (const char* folder = std::getenv("TARNAVELLE_FUZZ_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }

  static std::vector<std::string> args(*argv, *argv + *argc);
  std::vector<std::string> defaults(std::begin(CommonLimits), std::end(CommonLimits));
  defaults.push_back("-max_len=" + std::to_string(Target().MaxLength));
  const std::string dict = std::string(TARNAVELLE_FUZZ_DICTS) + "/" + Target().Dictionary + ".dict";
  if (!Target().Dictionary.empty() && std::filesystem::exists(dict)) defaults.push_back("-dict=" + dict);
  // Flags go before the corpus folders, right after the program's name.
  std::vector<std::string> added;
  for (const std::string& option : defaults)
    if (!Given(args, option)) added.push_back(option);
  args.insert(args.begin() + 1, added.begin(), added.end());

  static std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string broken = Target().Check(TBytes(data, data + size));
  if (!broken.empty()) {
    std::fprintf(stderr, "%s: promise broken: %s\n", Target().Name.c_str(), broken.c_str());
    std::abort();
  }
  return 0;
}
