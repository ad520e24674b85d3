/*
 * Reads byte ranges of one regular file by position through pread, keeping one buffer of up to
 * 8192 bytes so that neighbouring reads cost a single system call. ReadAt returns nothing until
 * Open succeeds; Close resets the descriptor, size and buffer, and runs again on reopening and on
 * destruction.
 */
#include "platform/FileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t BufferSize = 8192;

}  // namespace

TFileReader::~TFileReader() { Close(); }

bool TFileReader::Open(const std::string& fileName) {
  Close();
  // O_NONBLOCK keeps the open itself from waiting for a writer on a FIFO before fstat can reject
  // it.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  FFd = fd;
  FSize = static_cast<uint64_t>(st.st_size);
  return true;
}

void TFileReader::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FSize = 0;
  FBuffer.clear();
  FBufferPos = 0;
}

bool TFileReader::Fill(uint64_t pos) {
  FBuffer.resize(BufferSize);
  FBufferPos = pos;
  size_t got = 0;
  while (got < BufferSize) {
    // pread leaves the file offset alone; a short read goes on at the next position until the
    // buffer is full, the file ends (0) or an error other than EINTR stops it.
    const ssize_t n = ::pread(FFd, FBuffer.data() + got, BufferSize - got, static_cast<off_t>(pos + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  FBuffer.resize(got);
  return got > 0;
}

size_t TFileReader::ReadAt(uint64_t pos, void* dst, size_t n) {
  if (FFd < 0 || pos > static_cast<uint64_t>(INT64_MAX)) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n) {
    const uint64_t at = pos + done;
    // With 8192 bytes buffered from 8192, a 400-byte read at 16000 copies 384 bytes, then refills
    // at 16384 for the last 16; a refill that gets nothing ends the read short.
    if (at < FBufferPos || at >= FBufferPos + FBuffer.size()) {
      if (!Fill(at)) break;
    }
    const size_t offset = static_cast<size_t>(at - FBufferPos);
    const size_t count = std::min(n - done, FBuffer.size() - offset);
    std::memcpy(out + done, FBuffer.data() + offset, count);
    done += count;
  }
  return done;
}
