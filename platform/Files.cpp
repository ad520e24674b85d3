#include "platform/Files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrorText(const std::string& what, const std::string& fileName, int err) {
  return what + " \"" + fileName + "\": " + std::strerror(err);
}

std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

}  // namespace

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

template <class TBytes>
TBytes ReadWhole(const std::string& fileName, TBytes data) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EFileError(ErrorText("Cannot open file", fileName, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFileError("Cannot open file \"" + fileName + "\": not a regular file");
  }
  data.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw EFileError(ErrorText("Cannot read file", fileName, err));
    }
    data.insert(data.end(), buffer, buffer + n);
  }
  ::close(fd);
  return data;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) { return ReadWhole(fileName, std::vector<uint8_t>()); }

std::pmr::vector<uint8_t> ReadWholeFile(const std::string& fileName, std::pmr::memory_resource& memory) {
  return ReadWhole(fileName, std::pmr::vector<uint8_t>(&memory));
}

void WriteFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  std::string temp = FolderOf(fileName) + "/.tarnavelle-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EFileError(ErrorText("Cannot create file", fileName, errno));
  auto fail = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw EFileError(ErrorText(what, fileName, err));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file", errno);
    }
    done += static_cast<size_t>(n);
  }
  // Keep the permissions of a file that is replaced; a new one gets the usual ones.
  struct stat st {};
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = ::stat(fileName.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask);
  ::fchmod(fd, mode);
  if (::fsync(fd) != 0) fail("Cannot write file", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw EFileError(ErrorText("Cannot write file", fileName, err));
  }
  if (::rename(temp.c_str(), fileName.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw EFileError(ErrorText("Cannot create file", fileName, err));
  }
}
