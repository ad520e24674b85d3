// Standard MIDI Files imported onto a template, over a music with content: a file that
// cannot be read changes nothing; an imported music saves to bytes that load again
// identically, and plays.
#include "fuzz/MusicCheck.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace {

// A program folder with the small template, made the executable's folder while it lives.
class TTemplateFolder {
public:
  TTemplateFolder() : FOldExe(ExePath()) { SetExePath(Folder().File("tarnavelle")); }
  ~TTemplateFolder() { SetExePath(FOldExe); }
  TTemplateFolder(const TTemplateFolder&) = delete;
  TTemplateFolder& operator=(const TTemplateFolder&) = delete;

  static const TTempDir& Folder() {
    static const TTempDir folder;
    static const bool written = (folder.Write("Default.Template", SmallTemplate()), true);
    (void)written;
    return folder;
  }

private:
  std::string FOldExe;
};

std::string CheckMidiImport(const TBytes& input) {
  TAudioSettingsScope settings;
  TOfflineWave offline;
  TTemplateFolder program;
  TTemplateFolder::Folder().Write("Input.mid", input);
  TMusic music;
  FillMusic(music);
  const TBytes before = music.SaveToBytes();
  {
    TFakeClock clock;
    TErrorBoxCapture boxes;
    try {
      music.ImportMIDI(TTemplateFolder::Folder().File("Input.mid"));
    } catch (const EFileError&) {
      if (music.SaveToBytes() != before) return "a MIDI file that cannot be read changed the music";
      return {};
    }
    if (!boxes.Texts.empty()) return "the import showed a message";
    music.CloseDevices();
  }
  TMusic fresh;
  std::string broken = CheckReload(music.SaveToBytes(), fresh);
  if (!broken.empty()) return broken;
  return PlayOffline(music);
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "engine_midiimport",
                        .Dictionary = "midi",
                        .MaxLength = 16384,
                        .Fixtures = {"midi/*.mid"},
                        .Check = CheckMidiImport})
