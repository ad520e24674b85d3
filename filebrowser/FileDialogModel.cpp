/*
 * Computes the file dialog's widget-free pieces: bounds for each control from the client size, the
 * shortened folder line, the filter pairs, the folder and file names it returns, a row's detail
 * text and the list's name order. These functions keep no state. The Qt dialog calls
 * FileDialogLayout on each resize, ParseFilter when it is built, SortFileList on the folder pass
 * of each listing and the name helpers when the user confirms.
 */
#include "filebrowser/FileDialogModel.h"

#include <algorithm>
#include <numeric>

#include "common/Utils.h"
#include "platform/DirList.h"

namespace {

// The client side at which scaled sizes equal their numbers: a 240-pixel side gives 34-pixel rows
// and 42-pixel buttons, and a 480-pixel side doubles them.
constexpr int32_t DesignSize = 240;
constexpr size_t FolderLineLength = 40;
constexpr size_t FolderLineHead = 20;
constexpr size_t FolderLineTail = 21;

const TCharSet Wildcards{'*', '?'};

TControlBounds Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TControlBounds{left, top, MaxValue(width, 0), MaxValue(height, 0)};
}

}  // namespace

TFileDialogLayout FileDialogLayout(int32_t width, int32_t height, int32_t menuHeight) {
  TFileDialogLayout l;
  const int32_t s = MinValue(width, height);
  l.Scale = s;
  l.RowHeight = MaxValue(s * 34 / DesignSize, 1);
  l.Menu = Bounds(0, 0, width, menuHeight);
  int32_t y = menuHeight;
  l.Caption = Bounds(0, y, width, FileDialogCaptionHeight);
  y += l.Caption.Height;
  // s / DesignSize is 0 when the shorter side is under 240, so the separator then has no height;
  // it is 1 from 240 up to 479.
  l.Separator = Bounds(0, y, width, s / DesignSize);
  y += l.Separator.Height;
  const int32_t button = MaxValue(s * 42 / DesignSize, 0);
  l.FileNamePanel = Bounds(0, y, width, button);
  y += l.FileNamePanel.Height;
  // The up button and both boxes are placed relative to the panel, their parent. With s = 240 the
  // button is 42 square and the edit is 21 high at top 0. The mask box sits at top 42 - 21 = 21,
  // so the two boxes fill the panel beside the button.
  l.UpButton = Bounds(0, 0, button, button);
  l.FileNameEdit = Bounds(button, 0, width - button, s * 21 / DesignSize);
  l.MaskBox = Bounds(l.FileNameEdit.Left, button - l.FileNameEdit.Height, l.FileNameEdit.Width, l.FileNameEdit.Height);
  l.Root = Bounds(0, y, width, FileDialogRootHeight);
  y += l.Root.Height;
  l.Line = Bounds(0, y, width, 1);
  y += l.Line.Height;
  l.List = Bounds(0, y, width, height - y);
  return l;
}

std::string FolderLine(const std::string& folder) {
  if (folder.size() <= FolderLineLength) return folder;
  return folder.substr(0, FolderLineHead) + "..." + folder.substr(folder.size() - FolderLineTail);
}

std::vector<TFilterEntry> ParseFilter(const std::string& filter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find('|', start);
    // Each "|" ends a piece, and the text after the last one is a piece too. An empty filter gives
    // one empty piece and no entries, while "a|b|c" gives a, b and c, where c has no mask.
    pieces.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<TFilterEntry> entries;
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) entries.push_back(TFilterEntry{pieces[i], pieces[i + 1]});
  return entries;
}

std::string DialogFolder(const std::string& path) {
  std::string folder = ExpandFileName(path);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string WithFilterExtension(const std::string& name, const std::string& filterMask) {
  const std::string ext = PathExt(filterMask, psNative);
  // The name stays as typed when it already has an extension, when the mask has none, or when the
  // mask's extension holds a wildcard, as with "*.*".
  if (!PathExt(name, psNative).empty() || ext.empty() || ContainsChars(ext, Wildcards)) return name;
  return ChangeExt(name, ext, psNative);
}

std::string DialogFileName(const std::string& folder, const std::string& name) {
  if (!name.empty() && name.front() == FolderDelimiter(psNative)) return name;
  return JoinPath(folder, name, psNative);
}

bool IsFolderEntry(const TFileInfo& info) { return (info.Attr & faDirectory) != 0; }

bool IsGreyEntry(const TFileInfo& info) { return (info.Attr & (faHidden | faSysFile)) != 0; }

std::string FileRowDetail(const TFileInfo& info, const std::string& date) {
  std::string text = date;
  if (!IsFolderEntry(info)) text += "   " + SizeToText(info.Size, 2);
  if (info.Attr & faReadOnly) text += "   ReadOnly";
  return text;
}

void SortFileList(TFileList& list) {
  std::vector<size_t> order(list.Strings.size());
  std::iota(order.begin(), order.end(), size_t{0});
  const auto before = [&list](size_t a, size_t b) {
    const std::string x = LowerCase(list.Strings[a]);
    const std::string y = LowerCase(list.Strings[b]);
    // Ties of the lowered names fall back to byte order, so "Readme" sorts before "readme", and
    // only identical names keep their input order.
    return x != y ? x < y : list.Strings[a] < list.Strings[b];
  };
  std::stable_sort(order.begin(), order.end(), before);
  TFileList sorted;
  for (size_t i : order) sorted.Add(std::move(list.Strings[i]), std::move(list.Objects[i]));
  list = std::move(sorted);
}
