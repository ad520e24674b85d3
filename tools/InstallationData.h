// Every data file that the build puts into the program folder, each made in code.
// The same build makes the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TDataFile {
  std::string Name;  // relative to the program folder, "/" between folders
  std::function<std::vector<uint8_t>()> Make;
};

const std::vector<TDataFile>& InstallationData();

// Makes every file into the folder (creating its subfolders); returns the names written.
std::vector<std::string> WriteInstallationData(const std::string& folder);
