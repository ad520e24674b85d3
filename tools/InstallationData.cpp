/*
 * Lists the installation data files as pairs of a relative name and a maker closure, and writes
 * them under a folder. A maker draws a picture and encodes it as JPEG or PNG, or turns a text or
 * the default chord table into bytes. No maker runs until WriteInstallationData calls Make. The
 * list is built once, on the first call of InstallationData: the fixed files first, then one glyph
 * strip per button of the main window and then of the tracks dialog.
 */
#include "tools/InstallationData.h"

#include <filesystem>

#include "platform/Files.h"
#include "platform/Picture.h"
#include "tools/DefaultChords.h"
#include "tools/Pictures.h"
#include "tools/Template.h"
#include "tools/Texts.h"
#include "ui/DataFiles.h"

namespace {

constexpr int32_t JpegQuality = 92;

// Returns a maker that draws and encodes only when it is called, so building the list costs no
// drawing; each JPEG made here uses quality 92.
std::function<std::vector<uint8_t>()> Jpeg(TRawImage (*draw)()) {
  return [draw] { return EncodeJpeg(draw(), JpegQuality); };
}

// Takes a std::function rather than a function pointer, so that a capturing lambda can be passed,
// as the button glyphs need.
std::function<std::vector<uint8_t>()> Png(std::function<TRawImage()> draw) {
  return [draw] { return EncodePng(draw()); };
}

std::function<std::vector<uint8_t>()> Text(std::string (*text)()) {
  return [text] {
    const std::string t = text();
    return std::vector<uint8_t>(t.begin(), t.end());
  };
}

std::vector<TDataFile> MakeList() {
  std::vector<TDataFile> files = {
      {PianoPictureFile, Jpeg(PianoPicture)},
      {BlowPictureFile, Jpeg(BlowPicture)},
      {GuitarPictureFile, Jpeg(GuitarPicture)},
      {AboutPictureFile, Jpeg(AboutPicture)},
      {RhythmPictureFile, Png(RhythmPicture)},
      {OctaveStripFile, Jpeg(OctaveStripPicture)},
      {OctaveSelectFile, Png(OctaveSelectPicture)},
      {FileDialogUpFile, Png(UpButtonGlyphs)},
      {FolderPictureFile, Png(FolderPicture)},
      {FilePictureFile, Png(FilePicture)},
      {TrackSwitchesFile, Png(TrackSwitchesPicture)},
      {TrackKindsFile, Png(TrackKindsPicture)},
      {DefaultGuitarFile, [] {
         const std::string t = GuitarChordsText(DefaultGuitarChords());
         return std::vector<uint8_t>(t.begin(), t.end());
       }},
      {DefaultTemplateFile, DefaultTemplate},
      {ReadmeFile, Text(ReadmeText)},
      {UserGuideFile, Text(UserGuideText)},
      {SpecialThanksFile, Text(SpecialThanksText)},
      {InstalledSettingsFile, Text(FirstSettingsText)},
  };
  // Copies the button name into the lambda as a std::string, so each maker keeps its own name
  // after the loop moves on.
  const auto glyphs = [&files](const char* button) {
    files.push_back({GlyphFile(button), Png([name = std::string(button)] { return ButtonGlyphs(name); })});
  };
  for (const char* button : MainWindowButtons) glyphs(button);
  for (const char* button : TracksDialogButtons) glyphs(button);
  return files;
}

}  // namespace

const std::vector<TDataFile>& InstallationData() {
  static const std::vector<TDataFile> files = MakeList();
  return files;
}

// Writes in list order and records a name only after its file is written. An exception thrown
// while making or writing a file stops the loop, and the files written before it stay on disk.
std::vector<std::string> WriteInstallationData(const std::string& folder) {
  std::vector<std::string> names;
  for (const TDataFile& file : InstallationData()) {
    const std::filesystem::path path = std::filesystem::path(folder) / file.Name;
    std::filesystem::create_directories(path.parent_path());
    WriteFileAtomically(path.string(), file.Make());
    names.push_back(file.Name);
  }
  return names;
}
