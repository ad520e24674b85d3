// The file dialog's logic without its widgets: the layout of a client size, the
// folder line, the filter list, the names it builds and the text of a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filebrowser/FileSearch.h"

enum TFileDialogKind : int32_t {
  dkOpen = 0,  // the chosen file must exist
  dkSave = 1,  // an existing file needs confirmation
};

struct TControlBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TControlBounds&) const = default;
};

// Heights that do not scale: the title line and the folder line.
inline constexpr int32_t FileDialogCaptionHeight = 14;
inline constexpr int32_t FileDialogRootHeight = 14;

// Every control of the dialog on a client of width x height whose top menuHeight
// pixels hold the menu bar. btnUp, edtFileName and cmbMask lie inside pnlFileName.
struct TFileDialogLayout {
  int32_t Scale = 0;  // the smaller of width and height
  int32_t RowHeight = 0;
  TControlBounds Menu;
  TControlBounds Caption;
  TControlBounds Separator;
  TControlBounds FileNamePanel;
  TControlBounds UpButton;
  TControlBounds FileNameEdit;
  TControlBounds MaskBox;
  TControlBounds Root;
  TControlBounds Line;
  TControlBounds List;
};

TFileDialogLayout FileDialogLayout(int32_t width, int32_t height, int32_t menuHeight);

// The folder as its line shows it: up to 40 characters whole, a longer one as its
// first 20 characters, "..." and its last 21.
std::string FolderLine(const std::string& folder);

// One entry of a filter "description|mask|description|mask...".
struct TFilterEntry {
  std::string Description;
  std::string Mask;
  bool operator==(const TFilterEntry&) const = default;
};

// The pairs of the filter in order; a last description without a mask is dropped.
std::vector<TFilterEntry> ParseFilter(const std::string& filter);

// A folder path as the dialog keeps it: absolute, without a trailing "/" except
// for the root "/".
std::string DialogFolder(const std::string& path);

// The name with the extension of the filter's mask added when it has none and the
// mask's extension holds no wildcard.
std::string WithFilterExtension(const std::string& name, const std::string& filterMask);

// The chosen path: an absolute name as it stands, otherwise the name under folder.
std::string DialogFileName(const std::string& folder, const std::string& name);

// The second line of a row: the date, then the size of anything but a folder, then
// "ReadOnly" for a read-only entry.
std::string FileRowDetail(const TFileInfo& info, const std::string& date);

// Sorts the lines (with their records) by name, letters without regard to case.
void SortFileList(TFileList& list);

bool IsFolderEntry(const TFileInfo& info);
// A hidden or system entry, whose name shows grey.
bool IsGreyEntry(const TFileInfo& info);
