/*
 * Tests FindFiles, the summary it returns and its helpers against a small real folder tree in a
 * temporary directory. Each fixture test rebuilds the tree in SetUp, then calls FindFiles with a
 * filter from MakeSearchFilter or a hand-built TSearchCriteria and compares the resulting lines,
 * attached TFileInfo records and summary totals. The free tests cover paths longer than a record
 * can hold, the root folder, drives supplied through SetDriveProvider, FileTimeToDateTime and how
 * MakeSearchFilter truncates masks. Expected lines are listed in the order FindFiles must produce
 * them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filebrowser/FileSearch.h"
#include "platform/DirList.h"
#include "tests/support/TestSupport.h"

namespace {

// Copies only the text lines, so comparisons ignore the records attached to them.
std::vector<std::string> Lines(const TFileList& list) { return list.Strings; }

// 2020-01-02 03:04:05 UTC as a date-time.
constexpr double Stamp = 43832.0 + 11045.0 / 86400.0;

// root/
//   .hidden.Music  A/  B/inner.Music  Music/  a.Music (100 bytes)  b.Music (10)  c.txt (1)
//   fifo  loop -> . (a link back to root)  ro.txt (read-only, 5)
class TSearchTree : public ::testing::Test {
protected:
  // Every step asserts, so a tree that cannot be fully built stops the test before any search runs
  // on a partial tree.
  void SetUp() override {
    for (const char* folder : {"A", "B", "Music"}) ASSERT_EQ(::mkdir(Dir.File(folder).c_str(), 0755), 0);
    Dir.Write("B/inner.Music", std::string("in"));
    Dir.Write(".hidden.Music", std::string("h"));
    Dir.Write("a.Music", std::string(100, 'a'));
    Dir.Write("b.Music", std::string(10, 'b'));
    Dir.Write("c.txt", std::string("c"));
    Dir.Write("ro.txt", std::string("12345"));
    // Mode 0444 is what gives ro.txt the faReadOnly attribute expected by RecordsOfFolderEntries.
    ASSERT_EQ(::chmod(Dir.File("ro.txt").c_str(), 0444), 0);
    // The fifo is neither a regular file nor a folder; the tests expect it to carry faSysFile and
    // size 0.
    ASSERT_EQ(::mkfifo(Dir.File("fifo").c_str(), 0600), 0);
    // A link to "." lets the recursive cases check that the walk does not loop back into the root.
    ASSERT_EQ(::symlink(".", Dir.File("loop").c_str()), 0);
    // (43832 − 25569) days × 86400 = 1577923200 seconds, plus 11045 gives 1577934245, so these
    // access and modification times equal Stamp.
    const struct timespec times[2] = {{1577934245, 0}, {1577934245, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Dir.File("c.txt").c_str(), times, 0), 0);
  }

  // Passes -1 for both attribute sets, which leaves attributes unbounded, and returns only the
  // lines.
  std::vector<std::string> Find(const std::string& paths, const std::string& include, const std::string& exclude,
                                uint32_t flags, int32_t limit = 0) {
    TFileList list;
    FindFiles(paths, MakeSearchFilter(include, -1, exclude, -1), list, flags, limit);
    return Lines(list);
  }

  // Returns the record of the first line that matches and has a non-null record; it throws rather
  // than returning a dangling reference, so a missing line fails the test.
  const TFileInfo& Record(const TFileList& list, const std::string& line) {
    for (int32_t i = 0; i < list.Count(); ++i)
      if (list.Strings[i] == line && list.Objects[i]) return *list.Objects[i];
    throw std::runtime_error("no line " + line);
  }

  TTempDir Dir;
};

// Mirrors how a caller lists folders first and then appends files to the same list.
TEST_F(TSearchTree, TheDialogsTwoCalls) {
  TFileList list;
  // This line and its record must disappear, because sfClear empties the list before the search.
  list.Add("old line", std::make_unique<TFileInfo>());
  const TSearchSummary first =
      FindFiles(Dir.Path(), MakeSearchFilter("*.*;*", -1, "", -1), list, sfObjects | sfFolders | sfClear, 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "B", "Music", "loop"}));
  for (const auto& record : list.Objects) EXPECT_TRUE(record->Attr & faDirectory);
  // The files passed the filter too: they are counted though not added.
  EXPECT_EQ(first.Count, 4);
  // 117 bytes: hidden 1, a 100, b 10, c 1, ro 5. B/inner.Music is absent because the search is not
  // recursive.
  EXPECT_EQ(first.TotalSize, 1 + 100 + 10 + 1 + 5);
  EXPECT_EQ(first.MaxSize, 100);
  // The minimum is 0 even though the smallest regular file holds 1 byte, so some zero-size entry
  // took part.
  EXPECT_EQ(first.MinSize, 0);
  // The union of the attributes of everything that matched, so hidden, read-only and the fifo's
  // faSysFile all appear even though only folders were added.
  EXPECT_EQ(first.Attributes, faDirectory | faArchive | faReadOnly | faHidden | faSysFile);

  // Without sfClear the new lines are appended after the four folder lines; the dot sorts
  // ".hidden.Music" first.
  FindFiles(Dir.Path(), MakeSearchFilter("*.Music", -1, "", -1), list, sfObjects | sfFiles, 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "B", "Music", "loop", ".hidden.Music", "a.Music", "b.Music"}));
  EXPECT_EQ(Record(list, "a.Music").Size, 100);
}

TEST_F(TSearchTree, MasksExclusionsBoundsAndLineForms) {
  const std::string root = Dir.Path();
  struct TCase {
    std::string Paths;
    std::string Include;
    std::string Exclude;
    uint32_t Flags;
    std::vector<std::string> Lines;
  };
  // Masks compare without regard to case ("a.music" finds a.Music) and the exclude masks remove
  // matches ("r*" drops ro.txt). A path with a mask after its folder lists the matching entries,
  // while "C.TXT" as a path finds nothing, because that name does not exist on disk.
  const std::vector<TCase> cases = {
      // "*.*" alone misses names without a dot; "*" finds them; "," works like ";".
      {root, "*.*", "", sfFolders, {}},
      {root, "*.txt,*", "", sfFolders, {"A", "B", "Music", "loop"}},
      // Neither selection flag, or both: folders and files alike.
      {root, "c*;A", "", 0, {"A", "c.txt"}},
      {root, "c*;A", "", sfFolders | sfFiles, {"A", "c.txt"}},
      {root, "*", "*.Music;r*", sfFiles, {"c.txt", "fifo"}},
      // Recursion is depth first; the link back to the root is not entered.
      {root, "*.Music", "", sfFiles | sfRecursive | sfFullName,
       {root + "/.hidden.Music", root + "/B/inner.Music", root + "/a.Music", root + "/b.Music"}},
      {root, "inner.Music", "", sfRecursive | sfFullName | sfFolderPart, {root + "/B"}},
      {root, "*.Music", "", sfFiles | sfNoExtension, {".hidden", "a", "b"}},
      {root, "a.music;b.music", "", sfFiles | sfUpperCase, {"A.MUSIC", "B.MUSIC"}},
      {root, "*.MUSIC", "", sfFiles | sfLowerCase, {".hidden.music", "a.music", "b.music"}},
      // A path's own entry; a path that is a folder plus a mask.
      {root + "/B", "*", "", sfSelf, {"B", "inner.Music"}},
      {root + "/*.txt", "*", "", sfSelf, {"c.txt", "ro.txt"}},
      {root + "/C.TXT", "*", "", sfSelf, {}},
      // A file named without sfSelf or sfArchives, or a missing path, lists nothing.
      {root + "/c.txt", "*", "", 0, {}},
      {root + "/missing", "*", "", sfSelf | sfArchives, {}},
      // Several paths in their order.
      {root + "/B;" + root + "/B/;" + root + "/A", "*", "", 0, {"inner.Music", "inner.Music"}},
      // A limit on the subfolders entered below the path.
      {root, "*.Music", "", sfFiles | sfRecursive, {".hidden.Music", "a.Music", "b.Music"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    // Only the last case gets a limit of 1; its expected lines show that B/inner.Music is no
    // longer reached. All the other cases pass 0.
    EXPECT_EQ(Find(c.Paths, c.Include, c.Exclude, c.Flags, i + 1 == cases.size() ? 1 : 0), c.Lines) << "case " << i;
  }
}

TEST_F(TSearchTree, AttributeSizeAndDateBounds) {
  // Only Include is set, so the default Exclude of the TSearchFilter applies.
  auto find = [&](const TSearchCriteria& include) {
    TSearchFilter filter;
    filter.Include = include;
    TFileList list;
    FindFiles(Dir.Path(), filter, list, sfFiles, 0);
    return Lines(list);
  };
  TSearchCriteria c;
  c.Masks = "*.txt;*.Music";
  // The attribute set acts as an allowed mask: ro.txt also carries faReadOnly and .hidden.Music
  // also carries faHidden, so both fail. The fifo (faSysFile) is not named by the masks anyway.
  c.Attributes = faDirectory | faArchive;  // the read-only (33) and hidden (34) files fail
  EXPECT_EQ(find(c), (std::vector<std::string>{"a.Music", "b.Music", "c.txt"}));
  c.Attributes = -1;
  // Bounds are inclusive: a.Music, at exactly 100 bytes, passes a minimum of 100.
  c.MinSize = 100;
  EXPECT_EQ(find(c), (std::vector<std::string>{"a.Music"}));
  c.MinSize = 5;
  c.MaxSize = 10;
  // A range of 5 to 10 keeps b.Music (10) and ro.txt (5) and drops the 1-byte files and a.Music
  // (100).
  EXPECT_EQ(find(c), (std::vector<std::string>{"b.Music", "ro.txt"}));
  c.MinSize = c.MaxSize = -1;
  // Equal minimum and maximum times keep only the file stamped in SetUp.
  c.MinModified = c.MaxModified = Stamp;
  EXPECT_EQ(find(c), (std::vector<std::string>{"c.txt"}));
  // An exclude set with no masks never matches, whatever its bounds.
  TSearchFilter filter = MakeSearchFilter("*.txt", -1, "", -1);
  // A size of at least 0 and the archive attribute would both match this record, yet it still
  // passes the filter because Exclude.Masks is empty.
  filter.Exclude.MinSize = 0;
  filter.Exclude.Attributes = faArchive;
  EXPECT_TRUE(MatchesSearchFilter(TFileInfo{fkFile, "", "/x/c.txt", "", 1, 0, -1, -1, -1, faArchive}, filter));
}

TEST_F(TSearchTree, RecordsOfFolderEntries) {
  TFileList list;
  // sfArchives is set, but no entry has an archive extension yet, so every kind here is a plain
  // file or folder.
  FindFiles(Dir.Path(), MakeSearchFilter("*", -1, "", -1), list, sfObjects | sfArchives, 0);
  const TFileInfo& c = Record(list, "c.txt");
  EXPECT_EQ(c.Kind, fkFile);
  EXPECT_EQ(c.FullName, Dir.File("c.txt"));
  EXPECT_EQ(c.Root, Dir.Path());
  EXPECT_EQ(c.Attr, faArchive);
  EXPECT_EQ(c.Size, 1);
  // The disk size stays 0 and the packed size -1 for ordinary folder entries.
  EXPECT_EQ(c.DiskSize, 0);
  EXPECT_DOUBLE_EQ(c.Modified, Stamp);
  EXPECT_GT(c.Accessed, 0.0);
  EXPECT_EQ(c.PackedSize, -1);
  EXPECT_EQ(Record(list, "ro.txt").Attr, faArchive | faReadOnly);
  EXPECT_EQ(Record(list, ".hidden.Music").Attr, faArchive | faHidden);
  EXPECT_EQ(Record(list, "fifo").Attr, faArchive | faSysFile);
  EXPECT_EQ(Record(list, "A").Kind, fkFolder);
  EXPECT_EQ(Record(list, "A").Size, 0);
  // Only faDirectory: the link to "." is reported as a folder, without the faArchive that the
  // files carry.
  EXPECT_EQ(Record(list, "loop").Attr, faDirectory);

  // An archive by its extension (only with sfArchives); the own entry of a folder path has
  // the folder above as its root.
  Dir.Write("x.ZIP", std::string("not really"));
  // Two paths: the file itself, which sfSelf lists as its own entry, then the root, whose own name
  // matches neither mask. Its entries "A" and "x.ZIP" follow.
  FindFiles(Dir.File("x.ZIP") + ";" + Dir.Path(), MakeSearchFilter("x.zip;A", -1, "", -1), list,
            sfObjects | sfArchives | sfSelf | sfClear, 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x.ZIP", "A", "x.ZIP"}));
  EXPECT_EQ(list.Objects[0]->Kind, fkArchive);
  // The root ends with the delimiter here, unlike the folder-entry records, whose root is
  // Dir.Path().
  EXPECT_EQ(list.Objects[0]->Root, Dir.Path() + "/");
  FindFiles(Dir.Path(), MakeSearchFilter("x.zip", -1, "", -1), list, sfObjects | sfClear, 0);
  // The same file found without sfArchives is only an fkFile.
  EXPECT_EQ(list.Objects[0]->Kind, fkFile);
}

TEST_F(TSearchTree, CaseConversionKeepsOldLinesAndTheirRecords) {
  TFileList list;
  list.Add("Old Line", std::make_unique<TFileInfo>());
  list.Objects[0]->Size = 77;
  // sfUpperCase rewrites the line already in the list as well as the new one, yet keeps that
  // line's record untouched.
  const TSearchSummary s = FindFiles(Dir.Path(), MakeSearchFilter("a.Music", -1, "", -1), list, sfObjects | sfUpperCase, 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"OLD LINE", "A.MUSIC"}));
  EXPECT_EQ(list.Objects[0]->Size, 77);
  // Count covers both lines in the list, but TotalSize is only the new file's 100 bytes; the old
  // record's 77 is not added.
  EXPECT_EQ(s.Count, 2);
  EXPECT_EQ(s.TotalSize, 100);
}

TEST(FileSearch, PathsLongerThanARecordHolds) {
  TTempDir dir;
  std::string path = dir.Path();
  const std::string part(60, 'd');
  // Five nested folders of 60 characters add 5 × 61 = 305 characters to the path, which pushes the
  // file's full name past MaxInfoText.
  for (int i = 0; i < 5; ++i) {
    path += "/" + part;
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  }
  const std::string file = path + "/song.Music";
  // Write takes a path relative to the temporary directory, so the prefix and its delimiter are
  // stripped.
  dir.Write(file.substr(dir.Path().size() + 1), std::string("x"));
  ASSERT_GT(file.size(), MaxInfoText);
  TFileList list;
  FindFiles(dir.Path(), MakeSearchFilter("*.Music", -1, "", -1), list, sfObjects | sfRecursive | sfFiles, 0);
  // The walk and the line use the whole path; the record keeps its first 255 characters.
  ASSERT_EQ(Lines(list), (std::vector<std::string>{"song.Music"}));
  EXPECT_EQ(list.Objects[0]->FullName, file.substr(0, MaxInfoText));
}

TEST(FileSearch, RootFolderAndSummaryMinimaMaxima) {
  TFileList list;
  // At the root the full name is "/usr", with no doubled delimiter, and the record's root is "/"
  // itself.
  FindFiles("/", MakeSearchFilter("usr", -1, "", -1), list, sfObjects | sfFolders | sfFullName, 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"/usr"}));
  EXPECT_EQ(list.Objects[0]->Root, "/");

  TTempDir dir;
  dir.Write("a", std::string(7, 'x'));
  dir.Write("b", std::string(3, 'x'));
  const struct timespec older[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("b").c_str(), older, 0), 0);
  // sfClear without sfObjects; only the returned summary is checked.
  const TSearchSummary s = FindFiles(dir.Path(), MakeSearchFilter("*", -1, "", -1), list, sfClear, 0);
  EXPECT_EQ(s.MaxSize, 7);
  EXPECT_EQ(s.MinSize, 3);
  // A modification time of 1000 seconds becomes date-time 25569 days plus 1000/86400 of a day.
  EXPECT_DOUBLE_EQ(s.MinModified, 25569.0 + 1000.0 / 86400.0);
  EXPECT_GT(s.MaxModified, s.MinModified);
}

TEST(FileSearch, DrivesFromTheProvider) {
  TFileList list;
  // With no provider installed, an empty path yields no drives.
  EXPECT_EQ(FindFiles("", MakeSearchFilter("*", -1, "", -1), list, sfObjects, 0).Count, 0);
  // Numbers 3 and 4 come out as "C:" and "D:". The assertions show type 2 listed as a hard disk
  // and type 4 as a CD/DVD drive; number 5, with type 9, is not listed.
  SetDriveProvider([](int32_t number) {
    TDriveInfo d;
    if (number == 3) d = {2, "System", 1000, 5000};
    if (number == 4) d = {4, "ignored", 1, 2};
    if (number == 5) d = {9, "", 0, 0};
    return d;
  });
  // ";" splits into two empty segments, and each one lists the drives again.
  const TSearchSummary s = FindFiles(";", MakeSearchFilter("*", -1, "", -1), list, sfObjects | sfClear, 0);
  // Reset before any assertion runs, so a failing check cannot leave the provider installed for
  // later tests.
  SetDriveProvider(nullptr);
  // Each empty segment lists the drives.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"C:", "D:", "C:", "D:"}));
  const TFileInfo& c = *list.Objects[0];
  EXPECT_EQ(c.Kind, fkHardDisk);
  EXPECT_EQ(c.FullName, "C:\\");
  EXPECT_EQ(c.Root, "System");
  EXPECT_EQ(c.Description, "Hard Patition");
  EXPECT_EQ(c.Size, 1000);
  EXPECT_EQ(c.DiskSize, 5000);
  EXPECT_EQ(c.Attr, faDirectory);
  const TFileInfo& d = *list.Objects[1];
  EXPECT_EQ(d.Description, "CD/DVD Drive");
  // For the CD/DVD entry the provider's name and sizes are not used: root is empty and size is -1.
  EXPECT_EQ(d.Root, "");
  EXPECT_EQ(d.Size, -1);
  // Each segment adds C's 1000 and D's -1, giving 999, and the two segments give 1998.
  EXPECT_EQ(s.TotalSize, 2 * (1000 - 1));
}

TEST(FileSearch, FileTimesAsDateTimes) {
  // 86400 seconds × 10,000,000 ticks of 100 ns each per day. The cases place date-time zero 109205
  // days after file time zero.
  constexpr uint64_t day = 864000000000ULL;
  struct TCase {
    uint64_t FileTime;
    double DateTime;
  };
  const TCase cases[] = {
      {0, -109205.0},
      {109205 * day, 0.0},
      {(109205 + 25569) * day, 25569.0},
      // Before 30 December 1899 the time of day counts away from zero.
      {109204 * day + day / 2, -1.5},
      // Milliseconds are kept, finer parts dropped.
      {109205 * day + 10009, 1.0 / 86400000.0},
      // 9999-12-31 is the last day a date-time holds.
      {(109205 + 2958465) * day, 2958465.0},
      {(109205 + 2958466) * day, -1.0},
      {UINT64_MAX, -1.0},
  };
  // Worked case: 10009 ticks are 1.0009 ms, which keeps 1 ms, that is 1/86400000 of a day. A day
  // and a half before zero reads -1.5: whole day -1, with the half day taken away from zero.
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(FileTimeToDateTime(c.FileTime), c.DateTime) << c.FileTime;
}

TEST(FileSearch, MakeSearchFilterCutsMasks) {
  // 300 mask characters are cut to MaxInfoText, while the given attribute sets are kept as they
  // are.
  const TSearchFilter f = MakeSearchFilter(std::string(300, 'm'), 48, "*.bak", 1);
  EXPECT_EQ(f.Include.Masks.size(), MaxInfoText);
  EXPECT_EQ(f.Include.Attributes, 48);
  // Bounds that MakeSearchFilter does not take are left at -1, meaning unbounded.
  EXPECT_EQ(f.Include.MinSize, -1);
  EXPECT_EQ(f.Include.MaxModified, -1.0);
  EXPECT_EQ(f.Exclude.Masks, "*.bak");
  EXPECT_EQ(f.Exclude.Attributes, 1);
}

}  // namespace
