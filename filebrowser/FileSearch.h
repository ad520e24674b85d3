// File search: lists folders, drives and archive contents into a string list, with
// include and exclude criteria, line forms, attached records and a summary.
#pragma once

#include <cstdint>
#include <string>

#include "common/Words.h"

// Days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

enum TFileKind : int32_t {
  fkNone = 0,
  fkFloppyDrive = 1,
  fkHardDisk = 2,
  fkMappedFolder = 3,
  fkCdDvdDrive = 4,
  fkRamDrive = 5,
  fkFolder = 6,
  fkArchive = 7,
  fkFile = 8,
};

// Longest text that a record or criteria set keeps.
constexpr size_t MaxInfoText = 255;

// One entry; InitFileInfo gives the initial values.
struct TFileInfo {
  TFileKind Kind = fkNone;
  std::string Root;
  std::string FullName;
  std::string Description;
  int64_t Size = -1;
  int64_t DiskSize = -1;
  TDateTime Created = -1.0;
  TDateTime Accessed = -1.0;
  TDateTime Modified = -1.0;
  int32_t Attr = -1;
  uint16_t Method = 0;
  uint16_t Version = 0;
  uint16_t EntryFlags = 0;
  int64_t PackedSize = -1;
  uint32_t CRC = 0xFFFFFFFFu;
};

using TFileList = TStringList<TFileInfo>;

// -1 (or -1.0) in a bound means no condition.
struct TSearchCriteria {
  std::string Masks;
  int64_t MinSize = -1;
  int64_t MaxSize = -1;
  TDateTime MinCreated = -1.0;
  TDateTime MaxCreated = -1.0;
  TDateTime MinAccessed = -1.0;
  TDateTime MaxAccessed = -1.0;
  TDateTime MinModified = -1.0;
  TDateTime MaxModified = -1.0;
  int32_t Attributes = -1;
};

struct TSearchFilter {
  TSearchCriteria Include;
  TSearchCriteria Exclude;
};

struct TSearchSummary {
  int32_t Count = 0;
  int64_t TotalSize = 0;
  int64_t MaxSize = 0;
  int64_t MinSize = 0;
  TDateTime MaxCreated = 0;
  TDateTime MinCreated = 0;
  TDateTime MaxAccessed = 0;
  TDateTime MinAccessed = 0;
  TDateTime MaxModified = 0;
  TDateTime MinModified = 0;
  int32_t Attributes = 0;
};

// Flags of FindFiles.
constexpr uint32_t sfObjects = 0x001;      // each line carries a copy of its record
constexpr uint32_t sfRecursive = 0x002;    // descend into subfolders (and archives with sfArchives)
constexpr uint32_t sfArchives = 0x004;     // list archive contents; mark archive files fkArchive
constexpr uint32_t sfFolders = 0x008;      // add folders (only folders without sfFiles)
constexpr uint32_t sfFiles = 0x010;        // add files (only files without sfFolders)
constexpr uint32_t sfSelf = 0x020;         // also each path's own entry, or the path as folder + mask
constexpr uint32_t sfFullName = 0x040;     // the line is the full name
constexpr uint32_t sfFolderPart = 0x080;   // with sfFullName: its folder
constexpr uint32_t sfNoExtension = 0x100;  // without sfFullName: the name without extension
constexpr uint32_t sfClear = 0x200;        // empty the target first
constexpr uint32_t sfUpperCase = 0x400;    // upper-case every line afterwards
constexpr uint32_t sfLowerCase = 0x800;    // lower-case every line (unless sfUpperCase)

// Lists the paths (separated by ";", in order) into Target. RecursionLimit 0 means no
// limit; otherwise at most that many subfolders are entered below each folder path.
TSearchSummary FindFiles(const std::string& paths, const TSearchFilter& filter, TFileList& target, uint32_t flags,
                         int32_t recursionLimit);

// FindFiles over the one path, taken whole: a ";" in it belongs to a name.
TSearchSummary FindFilesInPath(const std::string& path, const TSearchFilter& filter, TFileList& target,
                               uint32_t flags, int32_t recursionLimit);

// Criteria with masks and attribute sets only; every size and date bound open.
TSearchFilter MakeSearchFilter(const std::string& includeMasks, int32_t includeAttributes,
                               const std::string& excludeMasks, int32_t excludeAttributes);

void InitFileInfo(TFileInfo& info);
// A text as a record keeps it: at most MaxInfoText characters.
std::string InfoText(const std::string& text);

// The mask test is made on fullName (which a record may hold cut short); the bounds on info.
bool MatchesCriteria(const TFileInfo& info, const std::string& fullName, const TSearchCriteria& criteria);
bool MatchesSearchFilter(const TFileInfo& info, const std::string& fullName, const TSearchFilter& filter);
bool MatchesCriteria(const TFileInfo& info, const TSearchCriteria& criteria);
bool MatchesSearchFilter(const TFileInfo& info, const TSearchFilter& filter);

// Calendar encoding without time-zone conversion; -1.0 (no value) for a time past the
// year 9999, which a date-time cannot hold.
TDateTime FileTimeToDateTime(uint64_t fileTime);

// The state of one FindFiles call, shared by the folder scan, the drive list and the
// archive readers.
class TFileSearch {
public:
  TFileSearch(const TSearchFilter& filter, TFileList& target, uint32_t flags, int32_t recursionLimit);

  // Lists the entries of dir that match mask ("*.*" matches every entry; a mask without
  // wildcards names one entry exactly).
  void ScanFolder(const std::string& dir, const std::string& mask, bool recursive);
  void ListDrives();
  // Filter, selection, line, record and summary for one entry. fullName is the entry's
  // uncut full name, of which info.FullName keeps the first MaxInfoText characters.
  void AddFound(const TFileInfo& info, const std::string& fullName);

  uint32_t Flags() const { return FFlags; }
  const TSearchSummary& Summary() const { return FSummary; }
  // The segment of the paths being handled, expanded and without trailing delimiter.
  std::string CurrentPath;
  int32_t FolderCounter = 0;

private:
  std::string LineText(const TFileInfo& info, const std::string& fullName) const;
  void Count(const TFileInfo& info);

  TSearchFilter FFilter;
  TFileList& FTarget;
  uint32_t FFlags = 0;
  int32_t FRecursionLimit = 0;
  TSearchSummary FSummary;
  bool FCounted = false;
};
