// Whole-file reading and writing.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be created, opened, read or written; the text names it.
class EFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// True when the name exists as anything but a folder (a link is followed).
bool FileExists(const std::string& fileName);

// Reads a whole regular file. Throws EFileError when it cannot be opened or read,
// or when it is no regular file (a FIFO or device would block or never end).
std::vector<uint8_t> ReadWholeFile(const std::string& fileName);
// The same in memory of the caller's choice.
std::pmr::vector<uint8_t> ReadWholeFile(const std::string& fileName, std::pmr::memory_resource& memory);

// Writes bytes to a temporary file in the target's folder and renames it over the
// target, so a failed write leaves the old file as it was. Throws EFileError.
void WriteFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes);
