#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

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

// Writes n bytes, at offset or (offset < 0) where the file stands, going on after
// interruptions; done counts what was written. Returns 0, or the error that stopped it.
int WriteAll(int fd, const void* data, size_t n, int64_t offset, size_t& done) {
  const auto* p = static_cast<const uint8_t*>(data);
  done = 0;
  while (done < n) {
    const ssize_t w = offset < 0 ? ::write(fd, p + done, n - done)
                                 : ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    done += static_cast<size_t>(w);
  }
  return 0;
}

// The file that a name stands for: symbolic links followed, relative ones from the folder
// of the link, to a name that is no link (it may be missing).
std::string FollowLinks(const std::string& fileName) {
  std::string path = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) throw EFileError(ErrorText("Cannot create file", fileName, errno));
      if (static_cast<size_t>(n) < link.size()) {
        link.resize(static_cast<size_t>(n));
        break;
      }
      link.resize(2 * link.size());
    }
    path = !link.empty() && link[0] == '/' ? link : FolderOf(path) + "/" + link;
  }
  throw EFileError(ErrorText("Cannot create file", fileName, ELOOP));
}

// Creates a file of a new name in the folder, never following a link; -1 with errno set
// when none can be made.
int CreateTemporary(const std::string& folder, mode_t mode, std::string& name) {
  static std::atomic<uint32_t> counter{0};
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32] = {};
    std::snprintf(suffix, sizeof suffix, "%x-%x-%08x", static_cast<unsigned>(::getpid()), counter.fetch_add(1),
                  static_cast<unsigned>(entropy()));
    name = folder + "/.tarnavelle-" + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// 0, or the error of flushing the folder's entries to disk (file systems that cannot
// flush a folder count as done).
int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
  ::close(fd);
  return err;
}

}  // namespace

bool PathExists(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

void ForceDirectories(const std::string& folder) {
  if (folder.empty()) throw EFileError("Cannot create folder \"\": " + std::string(std::strerror(ENOENT)));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A name that exists as something else than a folder is an error as well.
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw EFileError("Cannot create folder \"" + folder + "\": " + ec.message());
}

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
  const std::span<const uint8_t> whole(bytes);
  WritePiecesAtomically(fileName, {&whole, 1});
}

void WritePiecesAtomically(const std::string& fileName, std::span<const std::span<const uint8_t>> pieces) {
  // A link stays a link: its file is the one replaced, by a temporary file beside it.
  const std::string target = FollowLinks(fileName);
  struct stat st {};
  const bool replacing = ::stat(target.c_str(), &st) == 0;
  if (replacing && S_ISDIR(st.st_mode)) throw EFileError(ErrorText("Cannot create file", fileName, EISDIR));
  // A new file is created as any other (the mode less the umask); a replaced one keeps
  // its mode and, where the user may, its owner.
  std::string temp;
  const int fd = CreateTemporary(FolderOf(target), replacing ? 0600 : 0666, temp);
  if (fd < 0) throw EFileError(ErrorText("Cannot create file", fileName, errno));
  const auto fail = [&](const char* what, int err, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    throw EFileError(ErrorText(what, fileName, err));
  };
  if (replacing) {
    mode_t mode = st.st_mode & 07777;
    // Set-user and set-group bits only ever go with the owner they had.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
      mode &= ~mode_t{06000};
    if (::fchmod(fd, mode) != 0) fail("Cannot create file", errno, true);
  }
  for (const std::span<const uint8_t> piece : pieces) {
    size_t done = 0;
    if (const int err = WriteAll(fd, piece.data(), piece.size(), -1, done)) fail("Cannot write file", err, true);
  }
  if (::fsync(fd) != 0) fail("Cannot write file", errno, true);
  if (::close(fd) != 0) fail("Cannot write file", errno, false);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail("Cannot create file", errno, false);
  // The rename itself reaches the disk with the folder.
  if (const int err = SyncFolder(FolderOf(target)); err != 0)
    throw EFileError(ErrorText("Cannot write file", fileName, err));
}

TNewFile::~TNewFile() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TNewFile::Create(const std::string& fileName) {
  if (FHandle >= 0) Close();
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw EFileError(ErrorText("Cannot create file", fileName, errno));
  }
  FHandle = fd;
  FFileName = fileName;
  FSize = 0;
  return true;
}

void TNewFile::Append(const void* data, size_t n) {
  if (FHandle < 0) throw EFileError(ErrorText("Cannot write file", FFileName, EBADF));
  size_t done = 0;
  const int err = WriteAll(FHandle, data, n, -1, done);
  FSize += done;
  if (err) throw EFileError(ErrorText("Cannot write file", FFileName, err));
}

void TNewFile::WriteAt(uint64_t offset, const void* data, size_t n) {
  if (FHandle < 0) throw EFileError(ErrorText("Cannot write file", FFileName, EBADF));
  size_t done = 0;
  const int err = WriteAll(FHandle, data, n, static_cast<int64_t>(offset), done);
  FSize = std::max<uint64_t>(FSize, offset + done);
  if (err) throw EFileError(ErrorText("Cannot write file", FFileName, err));
}

void TNewFile::Truncate(uint64_t size) {
  if (FHandle < 0 || ::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
    throw EFileError(ErrorText("Cannot write file", FFileName, FHandle < 0 ? EBADF : errno));
  FSize = size;
  // Appending goes on from the new end.
  ::lseek(FHandle, static_cast<off_t>(size), SEEK_SET);
}

void TNewFile::Close() {
  if (FHandle < 0) return;
  const int fd = FHandle;
  FHandle = -1;
  if (::close(fd) != 0) throw EFileError(ErrorText("Cannot write file", FFileName, errno));
}
