/*
 * Keeps the registry of targets compiled into this program and builds a target's starting inputs:
 * the seeds built in code come first, then the fixture files that match each pattern, each folder
 * read in name order.
 */
#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/TestSupport.h"

// A function-local static exists before any registration made from another file's static
// initialiser.
std::vector<TFuzzTarget>& FuzzTargets() {
  static std::vector<TFuzzTarget> targets;
  return targets;
}

bool RegisterFuzzTarget(TFuzzTarget target) {
  FuzzTargets().push_back(std::move(target));
  return true;
}

std::vector<std::pair<std::string, TBytes>> FolderFiles(const std::string& folder) {
  std::vector<std::pair<std::string, TBytes>> files;
  // With an error code, a missing folder gives no entries instead of throwing.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(),
                       TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  // Pairs sort by name first, so the seeds come out in the same order on every run.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::pair<std::string, TBytes>> SeedInputs(const TFuzzTarget& target) {
  std::vector<std::pair<std::string, TBytes>> seeds;
  if (target.Seeds) {
    size_t n = 0;
    for (TBytes& seed : target.Seeds()) seeds.emplace_back("built-" + std::to_string(++n), std::move(seed));
  }
  for (const std::string& pattern : target.Fixtures) {
    // "folder" or "folder/*.ext"
    const size_t star = pattern.find("/*");
    const std::string folder = pattern.substr(0, star);
    const std::string ending = star == std::string::npos ? "" : pattern.substr(star + 2);
    for (auto& [name, bytes] : FolderFiles(FixturePath(folder))) {
      if (name.size() < ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0) continue;
      seeds.emplace_back(folder + "-" + name, std::move(bytes));
    }
  }
  return seeds;
}

TBytes BytesOf(const std::string& text) { return TBytes(text.begin(), text.end()); }
