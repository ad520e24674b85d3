// Whole-file reading and writing.
#pragma once

#include <cstdint>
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

// The one way every file is written: the bytes go to a new temporary file in the
// target's folder, are flushed to disk and renamed over the target, and the folder is
// flushed; a failed write leaves the old file as it was and no temporary file. A
// replaced file keeps its permissions, a new one gets the usual ones (the process umask
// is read by the system, never changed). A symbolic link stays: the file it leads to is
// replaced, in that file's folder. Throws EFileError.
void WriteFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes);
