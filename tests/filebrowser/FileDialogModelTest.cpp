/*
 * Tests the file dialog's pure model functions: control layout for a screen size, the shortened
 * folder line, parsing of filter strings, building file and folder names, the detail text and grey
 * state of a row, and sorting of a file list. A final test contrasts searching one path with
 * searching a semicolon-separated path list. Each test calls the model directly with fixed inputs;
 * only the search test touches the file system, through a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "filebrowser/FileDialogModel.h"
#include "filebrowser/FileSearch.h"
#include "platform/DirList.h"
#include "tests/support/TestSupport.h"

namespace {

// One screen size with its menu height, plus the row height and bounds expected for each control;
// the menu's bounds are not listed because they always follow as {0, 0, Width, Menu}.
struct TLayoutCase {
  int32_t Width, Height, Menu;
  int32_t RowHeight;
  TControlBounds Caption, Separator, FileNamePanel, UpButton, FileNameEdit, MaskBox, Root, Line, List;
};

class FileDialogLayoutTable : public ::testing::TestWithParam<TLayoutCase> {};

// Each field of the layout is compared separately, so a failure names the control whose bounds
// differ.
TEST_P(FileDialogLayoutTable, ScalesByTheShorterSide) {
  const TLayoutCase& c = GetParam();
  const TFileDialogLayout l = FileDialogLayout(c.Width, c.Height, c.Menu);
  EXPECT_EQ(l.Scale, std::min(c.Width, c.Height));
  EXPECT_EQ(l.RowHeight, c.RowHeight);
  EXPECT_EQ(l.Menu, (TControlBounds{0, 0, c.Width, c.Menu}));
  EXPECT_EQ(l.Caption, c.Caption);
  EXPECT_EQ(l.Separator, c.Separator);
  EXPECT_EQ(l.FileNamePanel, c.FileNamePanel);
  EXPECT_EQ(l.UpButton, c.UpButton);
  EXPECT_EQ(l.FileNameEdit, c.FileNameEdit);
  EXPECT_EQ(l.MaskBox, c.MaskBox);
  EXPECT_EQ(l.Root, c.Root);
  EXPECT_EQ(l.Line, c.Line);
  EXPECT_EQ(l.List, c.List);
}

// The controls stack downward: for 240x320 the caption starts at the menu height 20, the separator
// at 20 + 14 = 34, the panel at 35 with the button height 42, the root line at 77, the line at 91,
// and the list fills from 92 to the bottom, 320 - 92 = 228.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FileDialogLayoutTable,
    ::testing::Values(
        // The design size: rows 34, a 42-pixel button, a 21-pixel field with the filter box under it.
        TLayoutCase{240, 320, 20, 34, {0, 20, 240, 14}, {0, 34, 240, 1}, {0, 35, 240, 42}, {0, 0, 42, 42},
                    {42, 0, 198, 21}, {42, 21, 198, 21}, {0, 77, 240, 14}, {0, 91, 240, 1}, {0, 92, 240, 228}},
        // Landscape keeps the scale of the shorter side; only widths grow.
        TLayoutCase{320, 240, 20, 34, {0, 20, 320, 14}, {0, 34, 320, 1}, {0, 35, 320, 42}, {0, 0, 42, 42},
                    {42, 0, 278, 21}, {42, 21, 278, 21}, {0, 77, 320, 14}, {0, 91, 320, 1}, {0, 92, 320, 148}},
        // Every size truncates: 266 * 34 / 240 = 37.7, * 42 / 240 = 46.6, * 21 / 240 = 23.3.
        TLayoutCase{266, 393, 22, 37, {0, 22, 266, 14}, {0, 36, 266, 1}, {0, 37, 266, 46}, {0, 0, 46, 46},
                    {46, 0, 220, 23}, {46, 23, 220, 23}, {0, 83, 266, 14}, {0, 97, 266, 1}, {0, 98, 266, 295}},
        TLayoutCase{480, 640, 20, 68, {0, 20, 480, 14}, {0, 34, 480, 2}, {0, 36, 480, 84}, {0, 0, 84, 84},
                    {84, 0, 396, 42}, {84, 42, 396, 42}, {0, 120, 480, 14}, {0, 134, 480, 1}, {0, 135, 480, 505}},
        // Too small for the fixed lines: no separator and an empty list, never negative.
        TLayoutCase{100, 50, 20, 7, {0, 20, 100, 14}, {0, 34, 100, 0}, {0, 34, 100, 8}, {0, 0, 8, 8},
                    {8, 0, 92, 4}, {8, 4, 92, 4}, {0, 42, 100, 14}, {0, 56, 100, 1}, {0, 57, 100, 0}}));

// A path of up to forty characters is shown unchanged; a longer one keeps its first 20 and last 21
// characters around "...".
TEST(FileDialogModel, FolderLineCutsPastFortyCharacters) {
  const std::string forty = "/" + std::string(39, 'a');
  EXPECT_EQ(FolderLine("/"), "/");
  EXPECT_EQ(FolderLine(forty), forty);
  // 41 characters: the first 20, "...", and the last 21 (not 20).
  const std::string fortyOne = "/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  ASSERT_EQ(fortyOne.size(), 41u);
  // 20 + 3 + 21 = 44 characters, whatever the input length past forty.
  EXPECT_EQ(FolderLine(fortyOne), "/abcdefghijklmnopqrs...tuvwxyzABCDEFGHIJKLMN");
  EXPECT_EQ(FolderLine(std::string(100, 'x')), std::string(20, 'x') + "..." + std::string(21, 'x'));
}

TEST(FileDialogModel, FiltersArePairsOfDescriptionAndMask) {
  // The dialog appends one "|" to the filter it is given.
  EXPECT_EQ(ParseFilter("Music file (*.Music)|*.Music|Music Template (*.Template)|*.Template|"),
            (std::vector<TFilterEntry>{{"Music file (*.Music)", "*.Music"}, {"Music Template (*.Template)", "*.Template"}}));
  // A description without a following mask, as in "Lonely", yields no entry at all.
  EXPECT_EQ(ParseFilter("All Files|*.*;*"), (std::vector<TFilterEntry>{{"All Files", "*.*;*"}}));
  EXPECT_EQ(ParseFilter("Lonely"), std::vector<TFilterEntry>{});
  EXPECT_EQ(ParseFilter(""), std::vector<TFilterEntry>{});
}

TEST(FileDialogModel, NamesAndFolders) {
  // The filter's extension goes onto a name without one, unless it holds a wildcard.
  EXPECT_EQ(WithFilterExtension("song", "*.Music"), "song.Music");
  EXPECT_EQ(WithFilterExtension("sub/song", "*.Music"), "sub/song.Music");
  EXPECT_EQ(WithFilterExtension("song.txt", "*.Music"), "song.txt");
  // A wildcard in the filter's extension ("*.*") means no extension is added.
  EXPECT_EQ(WithFilterExtension("song", "*.*;*"), "song");
  EXPECT_EQ(WithFilterExtension("song", ""), "song");
  // The dot in the folder part "a.d" does not count as an extension of the name.
  EXPECT_EQ(WithFilterExtension("a.d/song", "*.mid"), "a.d/song.mid");

  // An absolute name stands as it is; anything else goes under the folder.
  EXPECT_EQ(DialogFileName("/home/u", "song.Music"), "/home/u/song.Music");
  EXPECT_EQ(DialogFileName("/", "song.Music"), "/song.Music");
  EXPECT_EQ(DialogFileName("/home/u", "/tmp/song.Music"), "/tmp/song.Music");
  EXPECT_EQ(DialogFileName("/home/u", "sub/song.Music"), "/home/u/sub/song.Music");

  EXPECT_EQ(DialogFolder("/"), "/");
  EXPECT_EQ(DialogFolder("/tmp/"), "/tmp");
  // The folder is normalised: ".." removes the previous part, doubled and trailing slashes go, and
  // the root stays "/".
  EXPECT_EQ(DialogFolder("/a/b/../c//"), "/a/c");
  EXPECT_EQ(DialogFolder("/a/.."), "/");
}

TEST(FileDialogModel, RowDetails) {
  TFileInfo file;
  file.Attr = faArchive;
  file.Size = 2048;
  // The detail is the date, three spaces, then the size in KB with two decimals; a zero size shows
  // "-", read-only adds a third part, and a folder shows only its date.
  EXPECT_EQ(FileRowDetail(file, "1/2/20"), "1/2/20   2.00 KB");
  file.Attr = faArchive | faReadOnly;
  EXPECT_EQ(FileRowDetail(file, "1/2/20"), "1/2/20   2.00 KB   ReadOnly");
  file.Size = 0;
  EXPECT_EQ(FileRowDetail(file, "d"), "d   -   ReadOnly");
  TFileInfo folder;
  folder.Attr = faDirectory;
  folder.Size = 0;
  EXPECT_EQ(FileRowDetail(folder, "1/2/20"), "1/2/20");
  // A plain folder is not grey; the hidden or system attribute makes an entry grey.
  EXPECT_FALSE(IsGreyEntry(folder));
  folder.Attr = faDirectory | faHidden;
  EXPECT_TRUE(IsGreyEntry(folder));
  file.Attr = faSysFile;
  EXPECT_TRUE(IsGreyEntry(file));
}

// Sorting orders "_x" first and "B" before "b", and each record must move with its line, checked
// by matching FullName to the string at the same index.
TEST(FileDialogModel, SortKeepsEachRecordWithItsLine) {
  TFileList list;
  for (const char* name : {"b", "C", "a", "B", "_x"}) {
    auto info = std::make_unique<TFileInfo>();
    info->FullName = name;
    list.Add(name, std::move(info));
  }
  SortFileList(list);
  EXPECT_EQ(list.Strings, (std::vector<std::string>{"_x", "a", "B", "b", "C"}));
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Objects[i]->FullName, list.Strings[i]);
}

// FindFilesInPath takes the whole path, semicolon included, as one folder; FindFiles splits it at
// ";" into paths that do not exist, so nothing is found.
TEST(FileSearch, OnePathTakesASemicolonAsPartOfTheName) {
  TTempDir dir;
  ASSERT_EQ(::mkdir(dir.File("a;b").c_str(), 0755), 0);
  dir.Write("a;b/inside.Music", std::string("x"));
  TFileList list;
  FindFilesInPath(dir.File("a;b"), MakeSearchFilter("*.Music", -1, "", -1), list, sfObjects | sfFiles | sfClear, 0);
  EXPECT_EQ(list.Strings, std::vector<std::string>{"inside.Music"});
  ASSERT_TRUE(list.Objects[0]);
  EXPECT_EQ(list.Objects[0]->FullName, dir.File("a;b/inside.Music"));
  // The path list of FindFiles cuts it in two.
  FindFiles(dir.File("a;b"), MakeSearchFilter("*.Music", -1, "", -1), list, sfObjects | sfFiles | sfClear, 0);
  EXPECT_TRUE(list.Strings.empty());
}

}  // namespace
