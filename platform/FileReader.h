// Reading parts of a file at given positions, with others free to read and write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TFileReader {
public:
  TFileReader() = default;
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // Only a regular file opens: a FIFO or a device could block or never end.
  bool Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  // Size when opened.
  uint64_t Size() const { return FSize; }

  // Up to n bytes from pos; fewer at the end of the file or when a read fails.
  size_t ReadAt(uint64_t pos, void* dst, size_t n);

private:
  bool Fill(uint64_t pos);

  int FFd = -1;
  uint64_t FSize = 0;
  // Recently read bytes starting at FBufferPos, so that small reads in a row stay cheap.
  std::vector<uint8_t> FBuffer;
  uint64_t FBufferPos = 0;
};
