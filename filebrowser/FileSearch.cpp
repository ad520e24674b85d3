/*
 * Collects entries from folders, drives and, through ScanArchive, archives into a string list.
 * Each candidate goes through AddFound, which applies the include and exclude criteria and the
 * folder or file selection, builds the line text, can attach a copy of the record, and adds the
 * entry to the running summary. FindFiles splits its paths on ";" while FindFilesInPath takes one
 * path whole. Both run each segment through SearchSegment inside RunSearch, which empties the
 * target first for sfClear and changes the case of the lines last. A TFileSearch lives for one
 * such call; SearchSegment sets its CurrentPath before each scan and resets FolderCounter before a
 * folder's contents.
 */
#include "filebrowser/FileSearch.h"

#include <memory>

#include "common/Utils.h"
#include "filebrowser/ArchiveList.h"
#include "platform/DirList.h"

namespace {

const TCharSet MaskDelimiters{',', ';'};
const TCharSet Wildcards{'*', '?'};

// Days from 1 January 1601 to 30 December 1899, and the last day a date-time holds (9999-12-31).
constexpr int64_t DaysFrom1601To1899 = 109205;
constexpr int64_t LastDateTimeDay = 2958465;
constexpr int64_t MillisecondsPerDay = 86400000;

const char* const DriveTexts[] = {"", "Floppy Drive", "Hard Patition", "Maped Folder", "CD/DVD Drive", "RAM Drive"};

bool IsDrive(TFileKind kind) { return kind >= fkFloppyDrive && kind <= fkRamDrive; }

bool IsFolder(const TFileInfo& info) { return (info.Attr & faDirectory) != 0; }

// The enumeration pattern: "*.*" stands for every entry, a pattern without wildcards names
// one entry exactly, anything else is a file mask.
bool PatternMatches(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*") return true;
  // sfSelf passes an entry's own name as the pattern, so a name without wildcards picks out just
  // that entry.
  if (!ContainsChars(pattern, Wildcards)) return name == pattern;
  return MatchesMask(name, pattern);
}

std::string WithoutTrailingDelimiter(const std::string& path, char delimiter) {
  if (!path.empty() && path.back() == delimiter) return path.substr(0, path.size() - 1);
  return path;
}

// A missing time becomes -1.0, which fails any lower bound of 0 or more and passes only an open
// lower bound.
TDateTime OptionalTime(const std::optional<TFileTime>& time) { return time ? FileTimeToDateTime(*time) : -1.0; }

// Both bounds are inclusive: with lo = 100 and hi = -1, a size of 100 passes and 99 fails.
bool InBounds(int64_t v, int64_t lo, int64_t hi) { return (lo == -1 || v >= lo) && (hi == -1 || v <= hi); }

bool InBounds(TDateTime v, TDateTime lo, TDateTime hi) { return (lo == -1.0 || v >= lo) && (hi == -1.0 || v <= hi); }

template <class T>
void Widen(T value, T& lowest, T& highest, bool first) {
  if (value > highest) highest = value;
  if (first || value < lowest) lowest = value;
}

}  // namespace

std::string InfoText(const std::string& text) { return text.size() > MaxInfoText ? text.substr(0, MaxInfoText) : text; }

void InitFileInfo(TFileInfo& info) { info = TFileInfo{}; }

TSearchFilter MakeSearchFilter(const std::string& includeMasks, int32_t includeAttributes,
                               const std::string& excludeMasks, int32_t excludeAttributes) {
  TSearchFilter filter;
  filter.Include.Masks = InfoText(includeMasks);
  filter.Include.Attributes = includeAttributes;
  filter.Exclude.Masks = InfoText(excludeMasks);
  filter.Exclude.Attributes = excludeAttributes;
  return filter;
}

bool MatchesCriteria(const TFileInfo& info, const std::string& fullName, const TSearchCriteria& c) {
  if (!MatchesMaskList(fullName, c.Masks, MaskDelimiters, psNative)) return false;
  if (!InBounds(info.Size, c.MinSize, c.MaxSize)) return false;
  if (!InBounds(info.Created, c.MinCreated, c.MaxCreated)) return false;
  if (!InBounds(info.Accessed, c.MinAccessed, c.MaxAccessed)) return false;
  if (!InBounds(info.Modified, c.MinModified, c.MaxModified)) return false;
  // Each attribute bit of the entry must lie in the set. With faDirectory | faReadOnly, a
  // read-only folder passes and a hidden folder fails; -1 accepts any attributes.
  return c.Attributes == -1 || (info.Attr | c.Attributes) == c.Attributes;
}

bool MatchesSearchFilter(const TFileInfo& info, const std::string& fullName, const TSearchFilter& filter) {
  return MatchesCriteria(info, fullName, filter.Include) && !MatchesCriteria(info, fullName, filter.Exclude);
}

bool MatchesCriteria(const TFileInfo& info, const TSearchCriteria& criteria) {
  return MatchesCriteria(info, info.FullName, criteria);
}

bool MatchesSearchFilter(const TFileInfo& info, const TSearchFilter& filter) {
  return MatchesSearchFilter(info, info.FullName, filter);
}

TDateTime FileTimeToDateTime(uint64_t fileTime) {
  // Whole milliseconds, as the calendar fields hold them.
  const uint64_t ms = fileTime / 10000u;
  // fileTime counts 100-nanosecond steps since 1601, so 10000 make a millisecond. Subtracting the
  // days up to 1899 gives the date-time day: 109206.5 days of milliseconds gives day 1 with time
  // 0.5, which is 1.5.
  const int64_t day = static_cast<int64_t>(ms / MillisecondsPerDay) - DaysFrom1601To1899;
  if (day > LastDateTimeDay) return -1.0;
  const double time = static_cast<double>(ms % MillisecondsPerDay) / static_cast<double>(MillisecondsPerDay);
  // Before 30 December 1899 the time of day counts away from zero as well.
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

TFileSearch::TFileSearch(const TSearchFilter& filter, TFileList& target, uint32_t flags, int32_t recursionLimit)
    : FFilter(filter), FTarget(target), FFlags(flags), FRecursionLimit(recursionLimit) {
  FFilter.Include.Masks = InfoText(FFilter.Include.Masks);
  FFilter.Exclude.Masks = InfoText(FFilter.Exclude.Masks);
}

void TFileSearch::ScanFolder(const std::string& dirIn, const std::string& mask, bool recursive) {
  const std::string dir = JoinPath(dirIn, std::string(), psNative);
  std::vector<TDirEntry> entries;
  if (!ListDirectory(dir, entries)) return;
  // When CurrentPath has no wildcard, each entry's Root is that searched path. The exception is
  // the entry that is the path itself, added by sfSelf, which gets the scanned parent. For
  // example, searching /data recursively gives /data/a/b.txt the root /data.
  const bool rootFromPath = !ContainsChars(CurrentPath, Wildcards);
  for (const TDirEntry& e : entries) {
    if (e.Name.empty() || e.Name == "." || e.Name == "..") continue;
    if (!PatternMatches(e.Name, mask)) continue;
    const std::string fullName = ExpandFileName(dir + e.Name);
    TFileInfo info;
    InitFileInfo(info);
    info.FullName = InfoText(fullName);
    const bool folder = (e.Attr & faDirectory) != 0;
    if (folder) info.Kind = fkFolder;
    else if ((FFlags & sfArchives) && ArchiveKind(fullName) != 0) info.Kind = fkArchive;
    else info.Kind = fkFile;
    info.Root = InfoText(fullName != CurrentPath && rootFromPath ? CurrentPath : dir);
    info.Size = e.Size;
    info.DiskSize = 0;
    info.Created = OptionalTime(e.Created);
    info.Accessed = OptionalTime(e.Accessed);
    info.Modified = OptionalTime(e.Modified);
    info.Attr = e.Attr;
    // The entry is added before its folder or archive is entered, so a folder's line comes before
    // its contents. A folder that the filter rejects is still entered.
    AddFound(info, fullName);
    if (!recursive) continue;
    // A link to a folder is listed but not entered: it may lead back up into a cycle.
    if (folder && !e.IsLink) {
      // FolderCounter counts each subfolder met below the segment at any depth, and it keeps
      // rising for skipped ones. With a limit of 3, the first three subfolders are entered and
      // every later one is only listed.
      if (FRecursionLimit != 0 && ++FolderCounter > FRecursionLimit) continue;
      ScanFolder(fullName, mask, recursive);
    } else if (info.Kind == fkArchive) {
      ScanArchive(*this, fullName, recursive);
    }
  }
}

void TFileSearch::ListDrives() {
  for (int32_t number = 1; number <= 26; ++number) {
    const TDriveInfo drive = QueryDrive(number);
    if (drive.Kind < fkFloppyDrive || drive.Kind > fkRamDrive) continue;
    TFileInfo info;
    InitFileInfo(info);
    info.Kind = static_cast<TFileKind>(drive.Kind);
    info.FullName = std::string(1, static_cast<char>('A' + number - 1)) + ":\\";
    if (info.Kind == fkHardDisk) {
      info.Root = InfoText(drive.VolumeLabel);
      info.Size = drive.FreeBytes;
      info.DiskSize = drive.TotalBytes;
    }
    info.Attr = faDirectory;
    info.Description = DriveTexts[drive.Kind];
    AddFound(info, info.FullName);
  }
}

std::string TFileSearch::LineText(const TFileInfo& info, const std::string& fullName) const {
  // The first matching form wins: the full name (or its folder), the name without extension, a
  // drive's letter and colon, or else the last path component. So "C:\\" shows as "C:" and
  // "/data/a/" as "a".
  if (FFlags & sfFullName) return (FFlags & sfFolderPart) ? PathDir(fullName, psNative) : fullName;
  if (FFlags & sfNoExtension) return PathNameNoExt(fullName, psNative);
  // A drive shows as its letter and colon.
  if (IsDrive(info.Kind)) return WithoutTrailingDelimiter(fullName, '\\');
  return PathName(WithoutTrailingDelimiter(fullName, FolderDelimiter(psNative)), psNative);
}

void TFileSearch::Count(const TFileInfo& info) {
  const bool first = !FCounted;
  FCounted = true;
  FSummary.TotalSize = static_cast<int64_t>(static_cast<uint64_t>(FSummary.TotalSize) + static_cast<uint64_t>(info.Size));
  Widen(info.Size, FSummary.MinSize, FSummary.MaxSize, first);
  Widen(info.Created, FSummary.MinCreated, FSummary.MaxCreated, first);
  Widen(info.Accessed, FSummary.MinAccessed, FSummary.MaxAccessed, first);
  Widen(info.Modified, FSummary.MinModified, FSummary.MaxModified, first);
  FSummary.Attributes |= info.Attr;
}

void TFileSearch::AddFound(const TFileInfo& info, const std::string& fullName) {
  if (!MatchesSearchFilter(info, fullName, FFilter)) return;
  const bool folders = (FFlags & sfFolders) != 0;
  const bool files = (FFlags & sfFiles) != 0;
  const bool folder = IsFolder(info);
  // sfFolders adds only folders and sfFiles only files; both or neither add everything. The
  // summary counts each entry that passed the filter, whether it was added or not.
  if ((folders && folder) || (files && !folder) || (!folders && !files)) {
    std::string text = LineText(info, fullName);
    if (FFlags & sfObjects) FTarget.Add(std::move(text), std::make_unique<TFileInfo>(info));
    else FTarget.Add(std::move(text));
  }
  Count(info);
}

namespace {

// One segment of the paths: the drive list for an empty one, else a folder's contents
// (with its own entry for sfSelf) or a name, mask or archive.
void SearchSegment(TFileSearch& search, const std::string& segment, uint32_t flags) {
  const bool recursive = (flags & sfRecursive) != 0;
  std::string s = ExpandFileName(segment);
  if (s.empty()) {
    search.ListDrives();
    return;
  }
  if (s.size() > 1) s = WithoutTrailingDelimiter(s, FolderDelimiter(psNative));
  search.CurrentPath = s;
  if (DirectoryExists(s)) {
    // sfSelf first finds the folder's own entry by scanning its parent with the folder's name as
    // an exact pattern, without recursion.
    if (flags & sfSelf) search.ScanFolder(PathDir(s, psNative), PathName(s, psNative), false);
    search.FolderCounter = 0;
    search.ScanFolder(s, "*.*", recursive);
  } else {
    if (flags & sfSelf) search.ScanFolder(PathDir(s, psNative), PathName(s, psNative), recursive);
    if (flags & sfArchives) ScanArchive(search, s, recursive);
  }
}

template <class Search>
TSearchSummary RunSearch(const TSearchFilter& filter, TFileList& target, uint32_t flags, int32_t recursionLimit,
                         Search searchSegments) {
  // Without sfClear, lines are appended to what the target already holds, and summary.Count below
  // includes those earlier lines.
  if (flags & sfClear) {
    FreeListObjects(target);
    target.Clear();
  }
  TFileSearch search(filter, target, flags, recursionLimit);
  searchSegments(search);
  // Case is changed once all segments are done, and sfUpperCase wins over sfLowerCase.
  if (flags & (sfUpperCase | sfLowerCase)) {
    for (std::string& line : target.Strings) line = (flags & sfUpperCase) ? UpperCase(line) : LowerCase(line);
  }
  TSearchSummary summary = search.Summary();
  summary.Count = target.Count();
  return summary;
}

}  // namespace

TSearchSummary FindFiles(const std::string& paths, const TSearchFilter& filter, TFileList& target, uint32_t flags,
                         int32_t recursionLimit) {
  return RunSearch(filter, target, flags, recursionLimit, [&](TFileSearch& search) {
    const TCharSet pathDelimiters{';'};
    const int32_t segments = paths.empty() ? 1 : WordCount(paths, pathDelimiters);
    for (int32_t n = 1; n <= segments; ++n) SearchSegment(search, ExtractWord(paths, n, pathDelimiters, false), flags);
  });
}

TSearchSummary FindFilesInPath(const std::string& path, const TSearchFilter& filter, TFileList& target,
                               uint32_t flags, int32_t recursionLimit) {
  return RunSearch(filter, target, flags, recursionLimit,
                   [&](TFileSearch& search) { SearchSegment(search, path, flags); });
}
