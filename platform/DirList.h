// Folder enumeration of the host: entries with attributes, sizes and file times,
// path expansion, and the drives of the machine (none on Linux unless a provider is set).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Attribute bits of a folder entry.
constexpr int32_t faReadOnly = 1;   // the mode has no write bit
constexpr int32_t faHidden = 2;     // the name begins with "."
constexpr int32_t faSysFile = 4;    // a device, FIFO or socket
constexpr int32_t faDirectory = 16;
constexpr int32_t faArchive = 32;   // anything that is not a folder

// A file time: 100-nanosecond units since 1 January 1601, UTC.
using TFileTime = uint64_t;

struct TDirEntry {
  std::string Name;
  int32_t Attr = 0;
  // Bytes; 0 for a folder.
  int64_t Size = 0;
  // A symbolic link: attributes, size and times are those of its target (of the link
  // itself when the target is missing).
  bool IsLink = false;
  // Empty where the file system keeps no such time or it cannot be a file time.
  std::optional<TFileTime> Created;
  std::optional<TFileTime> Accessed;
  std::optional<TFileTime> Modified;
};

// Every entry of the folder except "." and "..", sorted by name (byte order).
// False, with no entries, when the folder cannot be opened.
bool ListDirectory(const std::string& dir, std::vector<TDirEntry>& entries);

// True when the path names a folder (a link is followed).
bool DirectoryExists(const std::string& path);

// The absolute form of a path: a relative one is taken from the current folder, and
// ".", ".." and doubled "/" are resolved by their text (links are not followed).
// A trailing "/" stays; the empty path stays empty.
std::string ExpandFileName(const std::string& path);

// Seconds and nanoseconds since 1970 as a file time; empty before 1601 or when too large.
std::optional<TFileTime> UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds);

// One drive letter as a drive list shows it.
struct TDriveInfo {
  // 0 no such drive, 1 removable, 2 fixed disk, 3 network, 4 optical, 5 RAM drive.
  int32_t Kind = 0;
  std::string VolumeLabel;
  int64_t FreeBytes = -1;
  int64_t TotalBytes = -1;
};

// The drive by its number (1 for A .. 26 for Z). Linux has no drive letters: without a
// provider every number reports kind 0.
TDriveInfo QueryDrive(int32_t number);
// Replaces the drive source (tests); an empty function restores the host's (none).
void SetDriveProvider(std::function<TDriveInfo(int32_t)> provider);
