// Whole-file reading and writing, folders, and files written as they grow.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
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
// True when anything stands under the name: a file, a folder, a link (a broken one too).
bool PathExists(const std::string& name);
// Creates the folder with every missing level above it. Throws EFileError, for an empty
// name too.
void ForceDirectories(const std::string& folder);

// Reads a whole regular file. Throws EFileError when it cannot be opened or read,
// or when it is no regular file (a FIFO or device would block or never end).
std::vector<uint8_t> ReadWholeFile(const std::string& fileName);
// The same in memory of the caller's choice.
std::pmr::vector<uint8_t> ReadWholeFile(const std::string& fileName, std::pmr::memory_resource& memory);

// The one way every file is written: the bytes go to a new temporary file in the
// target's folder, are flushed to disk and renamed over the target, and the folder is
// flushed; a failed write leaves the old file as it was and no temporary file. A
// replaced file keeps its permissions, a new one gets the usual ones (the process umask
// is read by the system, never changed). A symbolic link stays: the file it leads to is
// replaced, in that file's folder. Throws EFileError.
void WriteFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes);
// The same for bytes in pieces, written one after the other.
void WritePiecesAtomically(const std::string& fileName, std::span<const std::span<const uint8_t>> pieces);

// A file made new and written as it grows; it never replaces anything that exists.
class TNewFile {
public:
  TNewFile() = default;
  // Closes the file without reporting.
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  // Creates the file exclusively: false when anything stands under the name already (a
  // file, a folder, a link). Throws EFileError for any other failure.
  bool Create(const std::string& fileName);
  bool IsOpen() const { return FHandle >= 0; }
  const std::string& FileName() const { return FFileName; }
  // The bytes that have reached the file, also after a failed write.
  uint64_t Size() const { return FSize; }

  // Appends the bytes; throws EFileError when they cannot all be written.
  void Append(const void* data, size_t n);
  // Writes the bytes over the file from offset on; throws EFileError.
  void WriteAt(uint64_t offset, const void* data, size_t n);
  // Cuts the file to size bytes; throws EFileError.
  void Truncate(uint64_t size);
  // Throws EFileError when closing reports a failure; the file is closed either way.
  void Close();

private:
  int FHandle = -1;
  std::string FFileName;
  uint64_t FSize = 0;
};
