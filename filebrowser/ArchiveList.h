// Archive directory listing: the entries of ZIP, Cabinet, ZOO, ARJ, ARC, RAR (1.5 to 4),
// tar (GNU header), ACE and LHA files, read from their headers only.
#pragma once

#include <cstdint>
#include <string>

class TFileSearch;

// 1 ZIP, 2 Cabinet, 3 ZOO, 4 ARJ, 5 ARC, 6 RAR, 7 tar, 8 ACE, 9 LHA by the extension
// (without regard to case); 0 for any other.
int32_t ArchiveKind(const std::string& path);

// Lists the archive that path names, or lies in when its last components are folders
// inside the archive (a/Songs.zip/Pop lists folder Pop of a/Songs.zip).
void ScanArchive(TFileSearch& search, const std::string& path, bool recursive);

// One reader per format. Only ListZip uses inner (the folder inside the archive to list)
// and recursive (every entry); the others list every entry. A damaged or cut archive ends
// its own listing; the entries reported before stay.
void ListZip(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListCab(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListZoo(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListArj(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListArc(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListRar(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListTar(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListAce(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);
void ListLzh(TFileSearch& search, const std::string& archivePath, const std::string& inner, bool recursive);

// Names inside archives use "/" or "\" between folders; both become the folder delimiter "/".
std::string BackslashToSlash(const std::string& name);
