/*
 * Lists a folder's entries through statx on the open folder's descriptor, maps each mode to
 * attribute bits and each timestamp to a 1601-based file time, and sorts entries by name. Path
 * expansion works on the text plus the current folder only. Drive queries go to a replaceable
 * function held in a function-local static.
 */
#include "platform/DirList.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t SecondsFrom1601To1970 = 11644473600LL;

std::optional<TFileTime> StatxTime(const struct statx_timestamp& t) {
  return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

int32_t AttributesOf(const std::string& name, uint32_t mode) {
  int32_t attr = S_ISDIR(mode) ? faDirectory : faArchive;
  // Read-only when none of the owner, group or other write bits is set.
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) attr |= faSysFile;
  return attr;
}

constexpr unsigned StatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

// False when the entry vanished or cannot be examined.
bool Examine(int dirFd, const std::string& name, TDirEntry& entry) {
  struct statx sx {};
  // The entry is examined first without following links; a link is then looked up through its
  // target, and if that fails the link's own data stays.
  if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxMask, &sx) != 0) return false;
  if (S_ISLNK(sx.stx_mode)) {
    entry.IsLink = true;
    struct statx target {};
    if (::statx(dirFd, name.c_str(), AT_NO_AUTOMOUNT, StatxMask, &target) == 0) sx = target;
  }
  entry.Name = name;
  entry.Attr = AttributesOf(name, sx.stx_mode);
  // Sizes above INT64_MAX are clamped so the cast cannot turn negative.
  entry.Size = S_ISDIR(sx.stx_mode) ? 0 : static_cast<int64_t>(std::min<uint64_t>(sx.stx_size, INT64_MAX));
  // A time the file system did not fill in, its bit absent from stx_mask, stays empty.
  entry.Accessed = (sx.stx_mask & STATX_ATIME) ? StatxTime(sx.stx_atime) : std::nullopt;
  entry.Modified = (sx.stx_mask & STATX_MTIME) ? StatxTime(sx.stx_mtime) : std::nullopt;
  entry.Created = (sx.stx_mask & STATX_BTIME) ? StatxTime(sx.stx_btime) : std::nullopt;
  return true;
}

std::function<TDriveInfo(int32_t)>& DriveProvider() {
  static std::function<TDriveInfo(int32_t)> provider;
  return provider;
}

}  // namespace

std::optional<TFileTime> UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // Seconds before 1601 or too close to INT64_MAX are rejected, and the next check keeps the
  // product below 2^64; seconds 0 gives 11644473600 × 10^7 = 116444736000000000, and 150
  // nanoseconds add 1.
  if (seconds < -SecondsFrom1601To1970 || seconds > INT64_MAX - SecondsFrom1601To1970) return std::nullopt;
  const uint64_t since1601 = static_cast<uint64_t>(seconds + SecondsFrom1601To1970);
  constexpr uint64_t TicksPerSecond = 10000000u;
  if (since1601 > (UINT64_MAX - TicksPerSecond) / TicksPerSecond) return std::nullopt;
  return since1601 * TicksPerSecond + nanoseconds / 100u;
}

bool ListDirectory(const std::string& dir, std::vector<TDirEntry>& entries) {
  entries.clear();
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  // fdopendir takes over fd only on success, so here it is closed by hand; later closedir closes
  // it with the stream.
  if (!d) {
    ::close(fd);
    return false;
  }
  while (const struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    TDirEntry entry;
    // Entries that vanish between readdir and statx are left out.
    if (Examine(fd, name, entry)) entries.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(), [](const TDirEntry& a, const TDirEntry& b) { return a.Name < b.Name; });
  return true;
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExpandFileName(const std::string& path) {
  if (path.empty()) return path;
  std::string full = path;
  // With current folder /x, "a/../b/./c//" becomes "/x/b/c/": ".." drops the previous part, "."
  // and empty parts vanish, and the trailing slash comes back.
  if (full.front() != '/') {
    char buffer[PATH_MAX] = {};
    if (::getcwd(buffer, sizeof buffer)) full = std::string(buffer) + "/" + full;
    else full = "/" + full;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < full.size()) {
    const size_t slash = full.find('/', i);
    const size_t end = slash == std::string::npos ? full.size() : slash;
    const std::string part = full.substr(i, end - i);
    if (part == "..") {
      // ".." at the root stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  if (result.empty()) return "/";
  if (full.back() == '/') result += "/";
  return result;
}

TDriveInfo QueryDrive(int32_t number) {
  const auto& provider = DriveProvider();
  if (provider) return provider(number);
  return TDriveInfo{};
}

void SetDriveProvider(std::function<TDriveInfo(int32_t)> provider) { DriveProvider() = std::move(provider); }
