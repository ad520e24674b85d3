// The main window: the owner of the music, the on-screen instrument with its octave
// strip, the transport and function columns, the level meter, the seek bar, the menus
// and the music file commands.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QImage>

#include "common/qt/Forms.h"
#include "engine/Music.h"
#include "platform/Picture.h"
#include "ui/Controls.h"
#include "ui/KeyMapping.h"

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class QTimer;
class TfrmFileDialog;

// Section "Options" of the settings file and its keys.
inline constexpr char OptionsSection[] = "Options";
inline constexpr int32_t DefaultTouch = 250;
inline constexpr int32_t DefaultMode = 1;
inline constexpr int32_t DefaultVibrate = 35;

// The colours of the window.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clTopColumn = 32;        // red 32
inline constexpr TColor clSeekPosition = 917424;  // red 176, green 255, blue 13
inline constexpr TColor clInstModeButton = 0x0000FF;

// The virtual-key codes of F1 and F12, as stored in the files.
inline constexpr int32_t VK_F1 = 112;
inline constexpr int32_t VK_F12 = 123;

// The virtual-key code of a function-key shortcut (F1 = 112 .. F12 = 123); 0 for others.
int32_t VirtualKeyOf(const QKeySequence& shortcut);

// The client area below the menu bar: the window's layout follows its size.
class TMainClient : public QWidget {
  Q_OBJECT

public:
  explicit TMainClient(QWidget* parent);
  std::function<void()> OnResize;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class TfrmMain : public TForm {
  Q_OBJECT

public:
  // Creates the controls and runs FormCreate.
  TfrmMain();
  // Runs FormDestroy.
  ~TfrmMain() override;

  // Handlers of the window's life.
  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void FormResize(QObject* Sender);
  bool FormCloseQuery(QObject* Sender);
  void AppDeactivate(QObject* Sender);
  void MusicStateChange(QObject* Sender, TMusicState State);

  // The instrument and the octave strip.
  void SetMode(int32_t Mode);
  int32_t KeyAt(int32_t X, int32_t Y);
  void imgKeyboardMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void imgKeyboardMouseMove(QObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void imgKeyboardMouseUp(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void imgOctaveMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void imgOctaveMouseMove(QObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void imgOctaveMouseUp(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);

  // The timer and the seek bar.
  void IdleTimerTimer(QObject* Sender);
  void pnlSeekMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void pnlSeekMouseMove(QObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void pnlSeekPosMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void pnlSeekPosMouseMove(QObject* Sender, TShiftState Shift, int32_t X, int32_t Y);

  // Commands.
  void actNavRecordExecute(QObject* Sender);
  void actNavPlayExecute(QObject* Sender);
  void actNavPauseExecute(QObject* Sender);
  void actNavStopExecute(QObject* Sender);
  void actNavFirstExecute(QObject* Sender);
  void actNavEndExecute(QObject* Sender);
  void actVolumeUpExecute(QObject* Sender);
  void actVolumeDownExecute(QObject* Sender);
  void actTempoUpExecute(QObject* Sender);
  void actTempoDownExecute(QObject* Sender);
  void actPedalExecute(QObject* Sender);
  void actInstModeExecute(QObject* Sender);
  void actLinkModeToFuncExecute(QObject* Sender);
  void actTracksExecute(QObject* Sender);
  void actPropertiesExecute(QObject* Sender);
  void actRhythmSelectExecute(QObject* Sender);
  void actRemoveStartBlankExecute(QObject* Sender);
  void actOptionsExecute(QObject* Sender);
  void actMetronomeLongExecute(QObject* Sender);
  void actMetronomeShortExecute(QObject* Sender);
  void actAboutExecute(QObject* Sender);
  void actGuitarExecute(QObject* Sender);
  void actF1Execute(QObject* Sender);
  void actExitExecute(QObject* Sender);

  // Music file commands.
  void actNewExecute(QObject* Sender);
  void actNewFromTemplateExecute(QObject* Sender);
  void actNewFromInstrumentExecute(QObject* Sender);
  void actOpenExecute(QObject* Sender);
  void actSaveExecute(QObject* Sender);
  void actSaveAsExecute(QObject* Sender);
  void actImportMIDIExecute(QObject* Sender);
  void actExportWaveExecute(QObject* Sender);
  void NewMusic();
  void OpenMusic(const std::string& FileName);
  void SaveMusic(const std::string& FileName);

  // The guitar chord table and its files.
  void LoadGuitarChords(const std::string& FileName);
  void SaveGuitarChords(const std::string& FileName);

  // What the dialogs and the tests read.
  TMusic& Music() { return *FMusic; }
  const std::string& Caption() const { return FCaption; }
  int32_t Mode() const { return FMode; }
  int32_t Touch() const { return FTouch; }
  void SetTouch(int32_t touch) { FTouch = touch; }
  int32_t Vibrate() const { return FVibrate; }
  void SetVibrate(int32_t ms) { FVibrate = ms; }
  int32_t Velocity() const { return FVelocity; }
  bool Pedal() const { return FPedal; }
  int32_t Octave() const { return FOctave; }
  int32_t RhythmKey() const { return FRhythmKey; }
  int32_t ChordGroup() const { return FChordGroup; }
  int32_t CurrentKey() const { return FCurrentKey; }
  int32_t SeekShown() const { return FSeekShown; }
  int32_t Tick() const { return FTick; }
  uint8_t OctaveDrawn() const { return FOctaveDrawn; }
  uint8_t RhythmKeyDrawn() const { return FRhythmKeyDrawn; }
  uint8_t ChordGroupDrawn() const { return FChordGroupDrawn; }
  void RedrawChordNames() { FChordGroupDrawn = 255; }
  // The client area: the window's layout follows its size.
  QWidget* Client() const { return FClient; }

  // Controls.
  TPanel* pnlToolbar = nullptr;
  TSpeedButton* btnRecord = nullptr;
  TSpeedButton* btnPlay = nullptr;
  TSpeedButton* btnPause = nullptr;
  TSpeedButton* btnStop = nullptr;
  TSpeedButton* btnEnd = nullptr;
  TSpeedButton* btnFirst = nullptr;
  TSpeedButton* btnInstMode = nullptr;
  TSpeedButton* btnTracks = nullptr;
  TSpeedButton* btnPedal = nullptr;
  TSpeedButton* btnTempoDown = nullptr;
  TSpeedButton* btnTempoUp = nullptr;
  TPanel* pnlSeparator = nullptr;
  TPanel* pnlTop = nullptr;
  TPanel* pnlMode = nullptr;
  TImage* imgMode = nullptr;
  TImage* imgWave = nullptr;
  TSpeedButton* btnRhythmSelect = nullptr;
  std::array<TSpeedButton*, 10> btnF{};  // btnF1 .. btnF10
  TImage* imgOctave = nullptr;
  TImage* imgKeyboard = nullptr;
  TPanel* pnlSeek = nullptr;
  TPanel* pnlSeekPos = nullptr;
  // Hidden pictures: the strip picture and its selection marker.
  QImage imgOctaveImage;
  QImage imgOctaveSelect;

  QMenuBar* MainMenu = nullptr;
  QTimer* IdleTimer = nullptr;

  // Actions.
  QAction* actNew = nullptr;
  QAction* actNewFromTemplate = nullptr;
  QAction* actNewFromInstrument = nullptr;
  QAction* actOpen = nullptr;
  QAction* actGuitar = nullptr;
  QAction* actSave = nullptr;
  QAction* actSaveAs = nullptr;
  QAction* actImportMIDI = nullptr;
  QAction* actExportWave = nullptr;
  QAction* actExit = nullptr;
  QAction* actNavRecord = nullptr;
  QAction* actNavPlay = nullptr;
  QAction* actNavPause = nullptr;
  QAction* actNavStop = nullptr;
  QAction* actNavFirst = nullptr;
  QAction* actNavEnd = nullptr;
  QAction* actVolumeUp = nullptr;
  QAction* actVolumeDown = nullptr;
  QAction* actTempoUp = nullptr;
  QAction* actTempoDown = nullptr;
  QAction* actPedal = nullptr;
  QAction* actInstMode = nullptr;
  QAction* actLinkModeToFunc = nullptr;
  QAction* actTracks = nullptr;
  QAction* actProperties = nullptr;
  QAction* actRhythmSelect = nullptr;
  QAction* actRemoveStartBlank = nullptr;
  QAction* actOptions = nullptr;
  QAction* actMetronomeLong = nullptr;
  QAction* actMetronomeShort = nullptr;
  QAction* actAbout = nullptr;
  std::array<QAction*, 12> actF{};  // actF1 .. actF12

protected:
  bool CloseQuery() override { return FormCloseQuery(this); }

private:
  void CreateActions();
  void CreateMenus();
  void CreateControls();
  // Runs a step that may raise: its error goes to the error box and the caller goes on.
  void RunStep(const std::function<void()>& step);
  // The vibration of a command.
  void CommandVibrate();
  // The master volume and the tempo by a step, within their limits.
  void StepMasterVolume(int32_t By);
  void StepTempo(int32_t By);
  // Asks "Save Current Music?" for a modified music; true when the command is to go on.
  bool SaveQuestion(const std::string& Title);
  // The keyboard picture of a mode; an empty one when its file cannot be read (said
  // once for each file).
  void LoadKeyboardPicture(const std::string& fileName);
  void QueueStateChange();
  // The music's state, read under the engine mutex.
  TMusicState TransportState();
  // The five file dialogs, made and freed with the window.
  void CreateFileDialogs();
  void FreeFileDialogs();
  // Runs a file dialog; true with the chosen name.
  bool ExecuteDialog(TfrmFileDialog* Dialog, std::string& FileName);
  void DoNewFromInstrument();
  void DoImportMIDI(const std::string& FileName);
  // A command that takes a file: its dialog first, then the save question under Title,
  // then Action with the chosen name. Errors go to the error box.
  void FileCommand(TfrmFileDialog* Dialog, const std::string& Title, void (TfrmMain::*Action)(const std::string&));
  // The commands that would reopen the devices or replace the music, off during an
  // export, and Record, Play and Pause, which follow the transport again afterwards.
  void EnableMusicCommands(bool Enabled);
  // Modified, read under the engine mutex (recording sets it on the audio thread).
  bool IsModified();
  // The timer's duties.
  void DrawLevelMeter(int32_t& Peak);
  void Breathe(int32_t Peak);
  void ShowSeekPosition();
  void BlinkModeIcon();
  void DrawRhythmKey();
  void DrawOctave();
  void DrawChordGroup();
  // Says once, when the start is over, that the output device runs on the null device.
  void SayStartWithoutSound();
  void SeekTo(int32_t Y);
  // The button's first, square image in the mode icon.
  void DrawModeGlyph(const TSpeedButton* button);

  std::unique_ptr<TMusic> FMusic;
  TKeyboardLayout FKeyboardLayout;
  std::string FCaption;
  TfrmFileDialog* FNewFromTemplateDialog = nullptr;
  TfrmFileDialog* FOpenDialog = nullptr;
  TfrmFileDialog* FSaveDialog = nullptr;
  TfrmFileDialog* FImportMidiDialog = nullptr;
  TfrmFileDialog* FExportWaveDialog = nullptr;
  int32_t FTick = 0;
  // The tick count once the start opened the devices, until it is known whether it has sound.
  std::optional<uint32_t> FStartOpened;
  int32_t FTouch = 0;
  int32_t FMode = 0;
  int32_t FVibrate = 0;
  int32_t FVelocity = 0;
  bool FPedal = false;
  uint8_t FOctave = 0;
  uint8_t FOctavePressed = 0;
  uint8_t FOctaveDrawn = 0;
  uint8_t FRhythmKey = 0;
  uint8_t FRhythmKeyPressed = 0;
  uint8_t FRhythmKeyDrawn = 0;
  uint8_t FChordGroup = 0;
  uint8_t FChordGroupPressed = 0;
  uint8_t FChordGroupDrawn = 0;
  int32_t FCurrentKey = NoKey;
  int32_t FSeekShown = 0;
  int32_t FLastX = 0;

  // The keyboard picture's pixels, read by KeyAt.
  TRawImage FKeyboardPixels;
  std::set<std::string> FMissingPictures;
  TMainClient* FClient = nullptr;
  // Closing was asked for during an export: the window closes when it has ended.
  bool FCloseAfterExport = false;
  // Stop was given during an export: it ends before its next block.
  bool FStopExport = false;
};

// The one main window.
extern TfrmMain* frmMain;
