// The actions of the main window, its menus, and the commands of the transport, the
// master volume and tempo, the pedal, the function keys, the metronome and the mode.
#include <string>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "common/Utils.h"
#include "common/qt/App.h"
#include "engine/Track.h"
#include "ui/FAbout.h"
#include "ui/FGuitar.h"
#include "ui/FMain.h"
#include "ui/FOptions.h"
#include "ui/FProperties.h"
#include "ui/FRhythmList.h"
#include "ui/FTracks.h"

namespace {

constexpr int32_t MaxMasterVolume = 1200;
constexpr int32_t MinTempo = 10;
constexpr int32_t MaxTempo = 500;

// value + step within lo..hi; a value from a file may lie anywhere.
int32_t Step(int32_t value, int32_t step, int32_t lo, int32_t hi) {
  // The sum is formed in 64 bits, so a stored value near the int32 limits cannot overflow before
  // the clamp. For example, Step(1190, 20, 0, 1200) gives 1200, and Step(-5, 20, 0, 1200) gives
  // 15.
  return static_cast<int32_t>(ClampValue<int64_t>(int64_t{value} + step, lo, hi));
}

}  // namespace

// Only the first key of the sequence counts, and key() drops its modifiers. For example, F5 maps
// to 112 + (F5 - F1) = 116. Sequences that are empty or not a function key give 0, and
// actF1Execute ignores 0.
int32_t VirtualKeyOf(const QKeySequence& shortcut) {
  if (shortcut.isEmpty()) return 0;
  const int key = shortcut[0].key();
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
  return 0;
}

// Builds every action from one table plus the twelve function keys. It must run before
// CreateMenus, which reads the action fields and would otherwise add null pointers.
void TfrmMain::CreateActions() {
  struct TActionSpec {
    QAction** Field;
    const char* Name;
    const char* Category;
    const char* Caption;
    // With nullptr the caption is used as the hint. An empty string, as for actRemoveStartBlank,
    // gives an empty tool tip and status tip.
    const char* Hint;  // nullptr: the caption
    QKeySequence Shortcut;
    // Each handler receives the action itself as Sender.
    void (TfrmMain::*Handler)(QObject*);
    bool Check;
  };
  const TActionSpec specs[] = {
      {&actNew, "actNew", "File", "New", nullptr, {}, &TfrmMain::actNewExecute, false},
      {&actNewFromTemplate, "actNewFromTemplate", "File", "New from Template ...", nullptr, {},
       &TfrmMain::actNewFromTemplateExecute, false},
      {&actNewFromInstrument, "actNewFromInstrument", "File", "New from Instrument ...", nullptr, {},
       &TfrmMain::actNewFromInstrumentExecute, false},
      {&actOpen, "actOpen", "File", "Open ...", nullptr, QKeySequence(Qt::CTRL | Qt::Key_O), &TfrmMain::actOpenExecute,
       false},
      {&actGuitar, "actGuitar", "File", "Guitar Chords ...", nullptr, {}, &TfrmMain::actGuitarExecute, false},
      {&actSave, "actSave", "File", "Save", nullptr, QKeySequence(Qt::CTRL | Qt::Key_S), &TfrmMain::actSaveExecute,
       false},
      {&actSaveAs, "actSaveAs", "File", "Save As ...", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
       &TfrmMain::actSaveAsExecute, false},
      {&actImportMIDI, "actImportMIDI", "File", "from MIDI File ...", nullptr, {}, &TfrmMain::actImportMIDIExecute,
       false},
      {&actExportWave, "actExportWave", "File", "to Wave File ...", "to Wave-Form File ...", {},
       &TfrmMain::actExportWaveExecute, false},
      {&actExit, "actExit", "File", "Exit", nullptr, {}, &TfrmMain::actExitExecute, false},
      {&actNavRecord, "actNavRecord", "Navigate", "Record", nullptr, QKeySequence(Qt::CTRL | Qt::Key_R),
       &TfrmMain::actNavRecordExecute, false},
      {&actNavPlay, "actNavPlay", "Navigate", "Play", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Space),
       &TfrmMain::actNavPlayExecute, false},
      {&actNavPause, "actNavPause", "Navigate", "Pause", nullptr, {}, &TfrmMain::actNavPauseExecute, false},
      {&actNavStop, "actNavStop", "Navigate", "Stop / Reset", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Q),
       &TfrmMain::actNavStopExecute, false},
      {&actNavFirst, "actNavFirst", "Navigate", "Go First", nullptr, {}, &TfrmMain::actNavFirstExecute, false},
      {&actNavEnd, "actNavEnd", "Navigate", "Go End", nullptr, {}, &TfrmMain::actNavEndExecute, false},
      {&actVolumeUp, "actVolumeUp", "Navigate", "Volume Up", nullptr, {}, &TfrmMain::actVolumeUpExecute, false},
      {&actVolumeDown, "actVolumeDown", "Navigate", "Volume Down", nullptr, {}, &TfrmMain::actVolumeDownExecute,
       false},
      {&actTempoUp, "actTempoUp", "Navigate", "Tempo Up", nullptr, {}, &TfrmMain::actTempoUpExecute, false},
      {&actTempoDown, "actTempoDown", "Navigate", "Tempo Down", nullptr, {}, &TfrmMain::actTempoDownExecute, false},
      {&actPedal, "actPedal", "Navigate", "Pedal", nullptr, QKeySequence(Qt::Key_Space), &TfrmMain::actPedalExecute,
       false},
      {&actInstMode, "actInstMode", "Navigate", "Change Mode", nullptr, {}, &TfrmMain::actInstModeExecute, false},
      {&actLinkModeToFunc, "actLinkModeToFunc", "Navigate", "Link Modes To F6,F7,F8", nullptr, {},
       &TfrmMain::actLinkModeToFuncExecute, true},
      {&actTracks, "actTracks", "Navigate", "Tracks ...", nullptr, {}, &TfrmMain::actTracksExecute, false},
      {&actProperties, "actProperties", "Navigate", "Music Properties ...", nullptr, {},
       &TfrmMain::actPropertiesExecute, false},
      {&actRhythmSelect, "actRhythmSelect", "Tools", "Change Rhythm ...", nullptr, {},
       &TfrmMain::actRhythmSelectExecute, false},
      {&actRemoveStartBlank, "actRemoveStartBlank", "Tools", "Remove Start Blank", "", {},
       &TfrmMain::actRemoveStartBlankExecute, false},
      {&actOptions, "actOptions", "Tools", "Options ...", nullptr, {}, &TfrmMain::actOptionsExecute, false},
      {&actMetronomeLong, "actMetronomeLong", "Help", "Metronome (Long)", nullptr, {},
       &TfrmMain::actMetronomeLongExecute, true},
      {&actMetronomeShort, "actMetronomeShort", "Help", "Metronome (Short)", nullptr, {},
       &TfrmMain::actMetronomeShortExecute, true},
      {&actAbout, "actAbout", "Help", "About ...", nullptr, {}, &TfrmMain::actAboutExecute, false},
  };
  // Each action is parented to the window, which owns it. It gets its name, its Category property,
  // its hint, its checkability and any shortcut, and is then stored through spec.Field.
  const auto make = [this](const TActionSpec& spec) {
    auto* action = new QAction(QString::fromLatin1(spec.Caption), this);
    action->setObjectName(QString::fromLatin1(spec.Name));
    action->setProperty("Category", QString::fromLatin1(spec.Category));
    const QString hint = QString::fromLatin1(spec.Hint ? spec.Hint : spec.Caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setCheckable(spec.Check);
    if (!spec.Shortcut.isEmpty()) {
      action->setShortcut(spec.Shortcut);
      // WindowShortcut limits the shortcut to when this window is active.
      action->setShortcutContext(Qt::WindowShortcut);
    }
    const auto handler = spec.Handler;
    // Passing the action as Sender is what lets actF1Execute tell the function keys apart by their
    // shortcut. It also means actNavStopExecute, triggered here, always vibrates.
    connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
    // Adding the action to the window keeps its shortcut live even when it sits in no open menu.
    addAction(action);
    *spec.Field = action;
  };
  for (const TActionSpec& spec : specs) make(spec);
  // All twelve function keys share actF1Execute and differ only in their shortcut. For i = 4 the
  // name is "actF5", the caption "F5" and the shortcut Key_F1 + 4, which is F5.
  for (size_t i = 0; i < actF.size(); ++i) {
    // The strings are copied into QStrings inside make, so their c_str() pointers only need to
    // last until make returns.
    const std::string name = "actF" + std::to_string(i + 1);
    const std::string caption = i == 0 ? std::string("F1 - Stop Rhythm") : "F" + std::to_string(i + 1);
    make(TActionSpec{&actF[i], name.c_str(), "F", caption.c_str(), nullptr,
                     QKeySequence(static_cast<int>(Qt::Key_F1) + static_cast<int>(i)), &TfrmMain::actF1Execute, false});
  }
}

// Menus only place the existing actions, so a menu entry and its shortcut trigger the same
// QAction.
void TfrmMain::CreateMenus() {
  QMenu* file = MainMenu->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  file->addActions({actNew, actNewFromTemplate, actNewFromInstrument});
  file->addSeparator();
  file->addActions({actOpen, actGuitar});
  file->addSeparator();
  file->addActions({actSave, actSaveAs});
  file->addSeparator();
  QMenu* importExport = file->addMenu(QStringLiteral("Import/Export"));
  importExport->addAction(actImportMIDI);
  importExport->addSeparator();
  importExport->addAction(actExportWave);
  file->addSeparator();
  file->addAction(actExit);

  QMenu* tools = MainMenu->addMenu(QStringLiteral("Tools"));
  tools->setObjectName(QStringLiteral("mnuTools"));
  tools->addActions({actInstMode, actLinkModeToFunc, actTracks});
  QMenu* navigate = tools->addMenu(QStringLiteral("Navigate"));
  navigate->addActions({actNavRecord, actNavPlay});
  navigate->addSeparator();
  navigate->addActions({actNavPause, actNavStop});
  navigate->addSeparator();
  navigate->addActions({actNavFirst, actNavEnd});
  navigate->addSeparator();
  navigate->addActions({actVolumeUp, actVolumeDown});
  navigate->addSeparator();
  navigate->addActions({actTempoUp, actTempoDown});
  navigate->addSeparator();
  navigate->addAction(actPedal);
  tools->addAction(actRhythmSelect);
  QMenu* functions = tools->addMenu(QStringLiteral("Functions"));
  // F1, which stops the rhythm, is set apart from F2..F12 by a separator.
  functions->addAction(actF[0]);
  functions->addSeparator();
  for (size_t i = 1; i < actF.size(); ++i) functions->addAction(actF[i]);
  tools->addAction(actProperties);
  tools->addSeparator();
  tools->addActions({actMetronomeLong, actMetronomeShort, actRemoveStartBlank, actOptions});
  tools->addSeparator();
  tools->addAction(actAbout);
}

void TfrmMain::CommandVibrate() {
  // App may be absent, in which case no vibration happens. The vibration length is the FVibrate
  // option.
  if (App) App->Vibrate(FVibrate);
}

void TfrmMain::actNavRecordExecute(QObject* /*Sender*/) {
  CommandVibrate();
  // The engine mutex is held only for the transport call. The guard is released when the handler
  // returns.
  const auto lock = FMusic->Lock();
  FMusic->Record();
}

void TfrmMain::actNavPlayExecute(QObject* /*Sender*/) {
  CommandVibrate();
  const auto lock = FMusic->Lock();
  FMusic->Play();
}

void TfrmMain::actNavPauseExecute(QObject* /*Sender*/) {
  CommandVibrate();
  const auto lock = FMusic->Lock();
  FMusic->Pause();
}

// A null Sender marks a stop issued from code, which skips the vibration.
void TfrmMain::actNavStopExecute(QObject* Sender) {
  // The stops that other commands make in passing are silent.
  if (Sender) CommandVibrate();
  // During an export only the flag is set. The engine is not locked or stopped here.
  if (FMusic->Exporting()) {
    // The export ends before its next block and stops the music itself.
    FStopExport = true;
    return;
  }
  const auto lock = FMusic->Lock();
  FMusic->Stop();
}

void TfrmMain::actNavFirstExecute(QObject* /*Sender*/) {
  CommandVibrate();
  const auto lock = FMusic->Lock();
  FMusic->Tracks->GoFirst();
}

void TfrmMain::actNavEndExecute(QObject* /*Sender*/) {
  CommandVibrate();
  const auto lock = FMusic->Lock();
  FMusic->Tracks->GoEnd();
}

// The volume and tempo steps give no vibration, unlike most commands.
void TfrmMain::StepMasterVolume(int32_t By) {
  const auto lock = FMusic->Lock();
  TPlayerSettings& master = FMusic->Player.Settings;
  // The whole settings block is copied so that Modified is set only when the stored bytes really
  // change. For example, at volume 1200 a further +20 clamps to 1200, the bytes match, and
  // Modified keeps its value.
  const TPlayerSettings before = master;
  master.SetVolume(Step(master.Volume(), By, 0, MaxMasterVolume));
  // The music stores its master volume: a change is asked about before it is given up.
  if (master.Bytes != before.Bytes) FMusic->Modified = true;
}

void TfrmMain::StepTempo(int32_t By) {
  const auto lock = FMusic->Lock();
  // For example, tempo 495 + 10 gives 500. At 500 another +10 stays 500 and returns before marking
  // the music modified.
  const int32_t tempo = Step(FMusic->Tempo, By, MinTempo, MaxTempo);
  if (tempo == FMusic->Tempo) return;
  FMusic->Tempo = tempo;
  FMusic->Modified = true;
}

void TfrmMain::actVolumeUpExecute(QObject* /*Sender*/) { StepMasterVolume(20); }

void TfrmMain::actVolumeDownExecute(QObject* /*Sender*/) { StepMasterVolume(-20); }

void TfrmMain::actTempoUpExecute(QObject* /*Sender*/) { StepTempo(10); }

void TfrmMain::actTempoDownExecute(QObject* /*Sender*/) { StepTempo(-10); }

void TfrmMain::actPedalExecute(QObject* /*Sender*/) {
  CommandVibrate();
  // The pedal flag flips before the lock is taken. The down or up event then follows the new
  // value.
  FPedal = !FPedal;
  const auto lock = FMusic->Lock();
  FMusic->Tracks->KeyEvent(FPedal ? evPedalDown : evPedalUp, 0, -1, 0, -1);
}

void TfrmMain::actInstModeExecute(QObject* /*Sender*/) {
  CommandVibrate();
  SetMode(FMode + 1);
}

void TfrmMain::actLinkModeToFuncExecute(QObject* /*Sender*/) { CommandVibrate(); }

void TfrmMain::actF1Execute(QObject* Sender) {
  CommandVibrate();
  const auto* action = qobject_cast<const QAction*>(Sender);
  const int32_t key = action ? VirtualKeyOf(action->shortcut()) : 0;
  if (key == VK_F1) {
    const auto lock = FMusic->Lock();
    FMusic->Tracks->RhythmEvent(evQueuePart, -2);
    return;
  }
  // This also rejects 0, which a sender that is not an action, or one without a function-key
  // shortcut, produces.
  if (key <= VK_F1 || key > VK_F12) return;
  const auto lock = FMusic->Lock();
  TTracks& tracks = *FMusic->Tracks;
  // Only the first UsedParts entries of Parts are scanned. Every match is queued, so several parts
  // may share one key.
  const int32_t parts = tracks.UsedParts();
  for (int32_t i = 0; i < parts; ++i) {
    const TRhythmPart& part = tracks.Parts[static_cast<size_t>(i)];
    if (part.FunctionKey == key) tracks.RhythmEvent(evQueuePart, part.Id);
  }
  // Rhythm tracks keep their arming: the parts reach them through their queues.
  for (const TTrackKind kind : {tkNone, tkMusic, tkWave}) {
    // A kind is rearmed only if at least one of its tracks carries the key. Within that kind,
    // exactly the tracks with the key become armed and the others are disarmed. For example, with
    // F3 (114), music tracks bound to 114 and 115 end up armed and disarmed, while wave tracks
    // without 114 keep their arming.
    bool carried = false;
    for (int32_t i = 0; i < tracks.Count() && !carried; ++i) {
      const TTrack& track = *tracks.GetTrack(i);
      carried = track.Kind == kind && track.FunctionKey == key;
    }
    if (!carried) continue;
    for (int32_t i = 0; i < tracks.Count(); ++i) {
      TTrack& track = *tracks.GetTrack(i);
      if (track.Kind == kind) track.RecordArmed = track.FunctionKey == key;
    }
  }
}

void TfrmMain::actMetronomeLongExecute(QObject* /*Sender*/) {
  const auto lock = FMusic->Lock();
  // By the time triggered fires, Qt has already toggled the checkable action, so isChecked gives
  // the new state.
  FMusic->MetronomeLong = actMetronomeLong->isChecked();
}

void TfrmMain::actMetronomeShortExecute(QObject* /*Sender*/) {
  const auto lock = FMusic->Lock();
  FMusic->MetronomeShort = actMetronomeShort->isChecked();
}

void TfrmMain::actRemoveStartBlankExecute(QObject* /*Sender*/) {
  // Nothing is removed without an App or unless Yes is chosen.
  if (!App || App->MessageDlg("Remove Start Blank", "Are you sure?", dtConfirmation, {dbYes, dbNo}) != mrYes) return;
  const auto lock = FMusic->Lock();
  FMusic->Tracks->RemoveStartBlank();
}

void TfrmMain::actTracksExecute(QObject* /*Sender*/) {
  CommandVibrate();
  // The tracks, properties and rhythm dialogs vibrate first. Options and About do not.
  ShowTracks(false);
}

void TfrmMain::actPropertiesExecute(QObject* /*Sender*/) {
  CommandVibrate();
  ShowProperties(nullptr);
}

void TfrmMain::actRhythmSelectExecute(QObject* /*Sender*/) {
  CommandVibrate();
  ShowRhythmList();
}

void TfrmMain::actOptionsExecute(QObject* /*Sender*/) { ShowOptions(); }

void TfrmMain::actAboutExecute(QObject* /*Sender*/) { ShowAbout(); }

void TfrmMain::actGuitarExecute(QObject* /*Sender*/) {
  ShowGuitarChords();
  // The chord table may have changed in the dialog. Setting the drawn chord group to 255 makes the
  // chord names be drawn again.
  RedrawChordNames();
}
