// Fuzz targets: a check of one reader's promises on one input, with the inputs that
// start its corpus.
//
// Each fuzz/<library>_<name>.cpp defines one target with TARNAVELLE_FUZZ_TARGET. The
// fuzz build makes it a libFuzzer program of its own (FuzzMain.cpp); the normal build
// compiles it into the test program of <library>, which replays its seeds and the
// regression inputs of tests/fixtures/fuzz/<library>_<name>/ (tests/support/FuzzReplay.h).
// Nothing else needs to change for a new target: the build and scripts/fuzz find the
// file, and its dictionary is fuzz/dict/<Dictionary>.dict.
//
// A new document kind is one call of CheckDocumentLoad (fuzz/DocumentCheck.h) with a
// filled object and a new one; its afterLoad step is where a loaded music plays on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using TBytes = std::vector<uint8_t>;

struct TFuzzTarget {
  // <library>_<name>, the name of the program and of its regression folder.
  std::string Name{};
  // fuzz/dict/<Dictionary>.dict: the format's magic words.
  std::string Dictionary{};
  // Longest input tried.
  size_t MaxLength = 4096;
  // Files under tests/fixtures that start the corpus: "folder" (every file) or
  // "folder/*.ext".
  std::vector<std::string> Fixtures{};
  // Inputs built in code that start the corpus.
  std::function<std::vector<TBytes>()> Seeds{};
  // "" when the input kept every promise, else the promise it broke. A fault that
  // the sanitizers see, an uncaught exception and a hang are faults as well.
  std::function<std::string(const TBytes&)> Check{};
};

// The targets compiled into this program.
std::vector<TFuzzTarget>& FuzzTargets();
bool RegisterFuzzTarget(TFuzzTarget target);

#define TARNAVELLE_FUZZ_TARGET(...) \
  namespace {                       \
  const bool FuzzTargetRegistered = RegisterFuzzTarget(__VA_ARGS__); \
  }

// The files of a folder, by name, as (name, bytes); none when it does not exist.
std::vector<std::pair<std::string, TBytes>> FolderFiles(const std::string& folder);
// The seeds built in code, then the files of the target's fixture folders.
std::vector<std::pair<std::string, TBytes>> SeedInputs(const TFuzzTarget& target);

// The bytes of a text.
TBytes BytesOf(const std::string& text);
