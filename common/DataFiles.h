// Names of the data files in the program folder (AppPath) that the file dialog reads
// as well as the windows; the windows' own are in ui/DataFiles.h.
#pragma once

#include <cstdint>

// Pictures that belong to the windows and dialogs themselves, in a folder of their own.
inline constexpr char PictureFolder[] = "Pictures";
// The file dialog: the Up button's glyph strip and the two 32 x 32 list pictures.
inline constexpr char FileDialogUpFile[] = "Pictures/btnUp.png";
inline constexpr char FolderPictureFile[] = "Pictures/Folder.png";
inline constexpr char FilePictureFile[] = "Pictures/File.png";

// A glyph strip holds five square images side by side (normal, disabled, down,
// exclusive, hot) with alpha.
inline constexpr int32_t GlyphStates = 5;
inline constexpr int32_t FileDialogGlyphSize = 32;
