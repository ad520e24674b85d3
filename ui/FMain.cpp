/*
 * Runs the main window: a black client under a menu bar holds the toolbar, the top column of mode,
 * wave and function buttons, the octave strip, the keyboard and the seek bar. MainLayout places
 * all of these on each client resize. FormCreate makes the music engine, reads the settings and
 * loads the last or the default guitar chords. FormDestroy saves the chords and settings and frees
 * the engine. State changes from the engine reach MusicStateChange on the window's thread, queued
 * when they arrive from another thread.
 */
#include "ui/FMain.h"

#include <exception>
#include <utility>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Utils.h"
#include "common/qt/App.h"
#include "engine/AudioSettings.h"
#include "platform/ErrorBox.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "ui/DataFiles.h"
#include "ui/GuitarChords.h"
#include "ui/MainLayout.h"

// Set by the constructor, and cleared by the destructor only while it still points to this window.
TfrmMain* frmMain = nullptr;

TMainClient::TMainClient(QWidget* parent) : QWidget(parent) {}

void TMainClient::resizeEvent(QResizeEvent* /*event*/) {
  // Layout is driven by the client's resizes rather than the form's, so the menu bar's height is
  // already excluded.
  if (OnResize) OnResize();
}

void TMainClient::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}

namespace {

// Reads "LinkModeToFunc": true only for a value that begins with "1".
bool ReadLinkSetting(const TIniFile& ini, bool def) {
  // A missing key gives def. A present one is true only when its text begins with '1': "1" and
  // "10" are true, while "", "0" and "yes" are false.
  if (!ini.ValueExists(OptionsSection, "LinkModeToFunc")) return def;
  const std::string value = ini.ReadString(OptionsSection, "LinkModeToFunc", def ? "1" : "0");
  return !value.empty() && value[0] == '1';
}

}  // namespace

TfrmMain::TfrmMain() : TForm(nullptr) {
  frmMain = this;
  setObjectName(QStringLiteral("frmMain"));
  // Replaced by the program's title at its first activation.
  setWindowTitle(QStringLiteral("corvellina"));
  setMinimumSize(100, 100);
  // Actions are created first because CreateControls binds each speed button to its action.
  CreateActions();
  CreateControls();
  CreateMenus();
  // The design client area below the menu bar.
  resize(MainDesignWidth, MainDesignHeight + MainMenu->sizeHint().height());
  IdleTimer = new QTimer(this);
  IdleTimer->setInterval(100);
  connect(IdleTimer, &QTimer::timeout, this, [this] { IdleTimerTimer(IdleTimer); });
  FormCreate(this);
  // The timer starts only after FormCreate, so the first tick finds the engine and the selections
  // in place.
  IdleTimer->start();
}

TfrmMain::~TfrmMain() {
  // Stopped first, so that no tick runs while FormDestroy tears the engine down.
  IdleTimer->stop();
  FormDestroy(this);
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::RunStep(const std::function<void()>& step) { RunShowingErrors(step); }

void TfrmMain::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  MainMenu = new QMenuBar(this);
  MainMenu->setNativeMenuBar(false);
  layout->setMenuBar(MainMenu);
  FClient = new TMainClient(this);
  FClient->setObjectName(QStringLiteral("Client"));
  layout->addWidget(FClient);

  // A glyph file that is missing or unreadable gives a null picture, and the button is still made.
  auto glyph = [](const char* button) { return LoadWindowPicture(GlyphFile(button)); };
  auto button = [&](QWidget* parent, const char* name, QAction* action) {
    auto* b = new TSpeedButton(parent, action, glyph(name), MainGlyphSize);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  pnlToolbar = new TPanel(FClient, clBlack);
  btnRecord = button(pnlToolbar, "btnRecord", actNavRecord);
  btnPlay = button(pnlToolbar, "btnPlay", actNavPlay);
  btnPause = button(pnlToolbar, "btnPause", actNavPause);
  btnStop = button(pnlToolbar, "btnStop", actNavStop);
  btnEnd = button(pnlToolbar, "btnEnd", actNavEnd);
  btnFirst = button(pnlToolbar, "btnFirst", actNavFirst);
  btnInstMode = button(pnlToolbar, "btnInstMode", actInstMode);
  btnInstMode->setStyleSheet(QStringLiteral("QToolButton { border: none; background: #ff0000; padding: 0; }"));
  btnTracks = button(pnlToolbar, "btnTracks", actTracks);
  btnPedal = button(pnlToolbar, "btnPedal", actPedal);
  btnTempoDown = button(pnlToolbar, "btnTempoDown", actTempoDown);
  btnTempoUp = button(pnlToolbar, "btnTempoUp", actTempoUp);
  pnlSeparator = new TPanel(FClient, clMaroon);
  pnlTop = new TPanel(FClient, clTopColumn);
  pnlMode = new TPanel(pnlTop, clTopColumn);
  imgMode = new TImage(pnlMode);
  imgWave = new TImage(pnlTop);
  btnRhythmSelect = button(pnlTop, "btnRhythmSelect", actRhythmSelect);
  // Button i + 1 is named btnF<i + 1> and bound to actF[i]; btnF3, for example, takes actF[2].
  for (size_t i = 0; i < btnF.size(); ++i) {
    const std::string name = "btnF" + std::to_string(i + 1);
    btnF[i] = button(pnlTop, name.c_str(), actF[i]);
  }
  imgOctave = new TImage(FClient);
  imgKeyboard = new TImage(FClient);
  imgKeyboard->Stretch = true;
  pnlSeek = new TPanel(FClient, clBlack);
  pnlSeekPos = new TPanel(pnlSeek, clSeekPosition);
  // The strip and its marker are kept as pictures to draw from, not as controls; each is null when
  // its file cannot be read.
  imgOctaveImage = LoadWindowPicture(OctaveStripFile);
  imgOctaveSelect = LoadWindowPicture(OctaveSelectFile);

  const std::pair<QWidget*, const char*> names[] = {
      {pnlToolbar, "pnlToolbar"}, {pnlSeparator, "pnlSeparator"}, {pnlTop, "pnlTop"},     {pnlMode, "pnlMode"},
      {imgMode, "imgMode"},       {imgWave, "imgWave"},           {imgOctave, "imgOctave"}, {imgKeyboard, "imgKeyboard"},
      {pnlSeek, "pnlSeek"},       {pnlSeekPos, "pnlSeekPos"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));

  using namespace std::placeholders;
  // The placeholders pass the handler's arguments through in order: sender, button, shift, x and y
  // for down and up, and sender, shift, x and y for move.
  imgKeyboard->OnMouseDown = std::bind(&TfrmMain::imgKeyboardMouseDown, this, _1, _2, _3, _4, _5);
  imgKeyboard->OnMouseMove = std::bind(&TfrmMain::imgKeyboardMouseMove, this, _1, _2, _3, _4);
  imgKeyboard->OnMouseUp = std::bind(&TfrmMain::imgKeyboardMouseUp, this, _1, _2, _3, _4, _5);
  imgOctave->OnMouseDown = std::bind(&TfrmMain::imgOctaveMouseDown, this, _1, _2, _3, _4, _5);
  imgOctave->OnMouseMove = std::bind(&TfrmMain::imgOctaveMouseMove, this, _1, _2, _3, _4);
  imgOctave->OnMouseUp = std::bind(&TfrmMain::imgOctaveMouseUp, this, _1, _2, _3, _4, _5);
  pnlSeek->OnMouseDown = std::bind(&TfrmMain::pnlSeekMouseDown, this, _1, _2, _3, _4, _5);
  pnlSeek->OnMouseMove = std::bind(&TfrmMain::pnlSeekMouseMove, this, _1, _2, _3, _4);
  pnlSeekPos->OnMouseDown = std::bind(&TfrmMain::pnlSeekPosMouseDown, this, _1, _2, _3, _4, _5);
  pnlSeekPos->OnMouseMove = std::bind(&TfrmMain::pnlSeekPosMouseMove, this, _1, _2, _3, _4);
  // Set last, after every control that the layout places exists.
  FClient->OnResize = [this] { FormResize(this); };
}

void TfrmMain::FormCreate(QObject* /*Sender*/) {
  FMusic = std::make_unique<TMusic>(false);
  FMusic->OnStateChange = [this](TMusicObject* /*Sender*/, TMusicState State) {
    // The song's end is found on the audio thread, with the engine mutex held: the
    // window hears of it on its own thread and reads the state again there.
    if (QThread::currentThread() == thread()) MusicStateChange(this, State);
    else QueueStateChange();
  };
  FKeyboardLayout.Init();
  CreateFileDialogs();
  RunStep([this] { NewMusic(); });
  FStartOpened = GetTickCount();

  const TIniFile ini(SettingsFileName());
  FTouch = ini.ReadInteger(OptionsSection, "Touch", DefaultTouch);
  actLinkModeToFunc->setChecked(ReadLinkSetting(ini, true));
  // The selections stand before the mode's picture is read and its function key runs.
  FPedal = true;
  FOctave = 5;
  FRhythmKey = 0;
  FChordGroup = 1;
  FMode = -1;
  SetMode(ini.ReadInteger(OptionsSection, "Mode", DefaultMode));
  FVibrate = ini.ReadInteger(OptionsSection, "Vibrate", DefaultVibrate);

  RunStep([this] {
    const std::string last = AppPath(LastGuitarFile);
    // The chords saved at the last close win over the defaults, and a failed load is reported
    // while startup goes on.
    LoadGuitarChords(FileExists(last) ? last : AppPath(DefaultGuitarFile));
  });
  // The hook is set last here and cleared first in FormDestroy, so it runs only while FMusic
  // exists.
  if (App) App->OnDeactivate = [this](QObject* Sender) { AppDeactivate(Sender); };
}

void TfrmMain::FormDestroy(QObject* /*Sender*/) {
  if (App) App->OnDeactivate = nullptr;
  FreeFileDialogs();
  // Each step runs whatever the one before it did.
  RunStep([this] { SaveGuitarChords(AppPath(LastGuitarFile)); });
  RunStep([this] {
    TIniFile ini(SettingsFileName());
    ini.WriteInteger(OptionsSection, "Touch", FTouch);
    ini.WriteString(OptionsSection, "LinkModeToFunc", actLinkModeToFunc->isChecked() ? "1" : "0");
    ini.WriteInteger(OptionsSection, "Mode", FMode);
    ini.WriteInteger(OptionsSection, "Vibrate", FVibrate);
    ini.UpdateFile();  // a file that cannot be written says so itself, once a run
  });
  FKeyboardLayout.Done();
  RunStep([this] { FMusic.reset(); });
}

void TfrmMain::FormResize(QObject* /*Sender*/) {
  const TMainLayout l = MainLayout(FClient->width(), FClient->height());
  // When MainLayout reports the size as not valid, nothing moves and the canvases keep their old
  // size.
  if (!l.Valid) return;
  const int32_t h = FClient->height();
  // Unlike PlaceControl, this does not clamp; the layout's rectangles are used as they are.
  const auto place = [](QWidget* w, const TRect& r) { w->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); };
  place(pnlToolbar, l.Toolbar);
  place(pnlSeparator, l.SeparatorBox);
  place(pnlTop, l.Top);
  place(imgOctave, l.Octave);
  place(imgKeyboard, l.Keyboard);
  place(pnlSeek, l.Seek);

  const int32_t c = l.Column;
  pnlMode->setGeometry(0, 0, c, c);
  imgMode->setGeometry(0, 0, c, c);
  imgWave->setGeometry(0, c, l.WaveWidth, l.WaveHeight);
  int32_t i = 0;
  for (TSpeedButton* b : {btnRhythmSelect, btnF[0], btnF[1], btnF[2], btnF[3], btnF[4], btnF[5], btnF[6], btnF[7],
                          btnF[8], btnF[9]}) {
    // Positions come from ButtonTopFromBottom, with btnRhythmSelect at index 0 and btnF10 at index
    // 10.
    b->setGeometry(0, ButtonTopFromBottom(l, h, i++), c, c);
  }
  // btnF8 to btnF10 (indexes 7 to 9) show only when the layout sets ShowF8ToF10.
  for (size_t k = 7; k < 10; ++k) btnF[k]->setVisible(l.ShowF8ToF10);
  i = 0;
  for (TSpeedButton* b : {btnRecord, btnPlay, btnPause, btnStop, btnEnd, btnFirst})
    b->setGeometry(0, ButtonTopFromTop(l, i++), c, c);
  i = 0;
  for (TSpeedButton* b : {btnInstMode, btnTracks, btnPedal, btnTempoDown, btnTempoUp})
    b->setGeometry(0, ButtonTopFromBottom(l, h, i++), c, c);

  // Both canvases are remade at the new size in the top column's colour, which wipes whatever was
  // drawn on them.
  imgMode->NewCanvas(pnlTop->Color());
  imgWave->NewCanvas(pnlTop->Color());
  FSeekShown = -1;
  pnlSeekPos->setGeometry(1, pnlSeek->height(), MaxValue(pnlSeek->width() - 2, 0), 0);
  // The next tick draws the whole strip at the new size and sends the rhythm chord again;
  // the user's selections stay as they are.
  FOctaveDrawn = 255;
  FRhythmKeyDrawn = 255;
  FChordGroupDrawn = 255;
  imgOctave->NewCanvas(clBlack);
}

bool TfrmMain::FormCloseQuery(QObject* /*Sender*/) {
  if (FMusic && FMusic->Exporting()) {
    // An export refuses the close, and FCloseAfterExport records that a close was asked for.
    FCloseAfterExport = true;
    return false;
  }
  if (!FMusic || !IsModified()) return true;
  // Without an App the question cannot be asked, and the answer counts as No, so the music is
  // dropped.
  const uint16_t answer =
      App ? App->MessageDlg("Close", "Save Current Music?", dtWarning, {dbYes, dbNo, dbCancel}) : mrNo;
  switch (answer) {
    case mrYes:
      actSaveExecute(nullptr);
      // Saving may be cancelled or may fail; the window closes only if the music is unmodified
      // afterwards.
      return !IsModified();
    case mrNo: return true;
    case mrCancel: return false;
    default: return true;
  }
}

void TfrmMain::actExitExecute(QObject* /*Sender*/) { close(); }

void TfrmMain::AppDeactivate(QObject* /*Sender*/) {
  // Each metronome is unchecked and its handler run, just as a click would.
  if (FMusic->MetronomeLong) {
    actMetronomeLong->setChecked(false);
    actMetronomeLongExecute(nullptr);
  }
  if (FMusic->MetronomeShort) {
    actMetronomeShort->setChecked(false);
    actMetronomeShortExecute(nullptr);
  }
  // An export goes on in the background and writes the file it would have written.
  if (FMusic->Exporting()) return;
  // The engine is stopped under the same lock that TransportState takes to read the state.
  const auto lock = FMusic->Lock();
  FMusic->Stop();
}

TMusicState TfrmMain::TransportState() {
  const auto lock = FMusic->Lock();
  return FMusic->State();
}

void TfrmMain::QueueStateChange() {
  // The lambda runs later on the window's thread. FMusic is checked again because FormDestroy may
  // have freed it by then, and the state is read afresh rather than passed along.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FMusic) MusicStateChange(this, TransportState());
      },
      Qt::QueuedConnection);
}

void TfrmMain::DrawModeGlyph(const TSpeedButton* button) {
  imgMode->FillCanvas(pnlTop->Color());
  const QImage& glyph = button->Glyph();
  // With no glyph or no canvas, the canvas is only cleared.
  if (glyph.isNull() || imgMode->Canvas().isNull()) return;
  const int32_t size = glyph.height();
  QPainter painter(&imgMode->Canvas());
  // Only the first, square image of the strip.
  painter.drawImage(QPoint((imgMode->width() - size) / 2, (imgMode->height() - size) / 2), glyph,
                    QRect(0, 0, size, size));
  imgMode->Changed();
}

void TfrmMain::MusicStateChange(QObject* /*Sender*/, TMusicState State) {
  switch (State) {
    case msStopped:
      imgMode->FillCanvas(pnlTop->Color());
      actNavRecord->setEnabled(true);
      actNavPlay->setEnabled(true);
      actNavPause->setEnabled(false);
      break;
    case msPlaying:
    case msRecording:
      DrawModeGlyph(State == msPlaying ? btnPlay : btnRecord);
      actNavRecord->setEnabled(false);
      actNavPlay->setEnabled(false);
      actNavPause->setEnabled(true);
      break;
    default: break;
  }
  // During an export, whose own play and stops come here too, they stay off.
  if (FMusic && FMusic->Exporting())
    for (QAction* action : {actNavRecord, actNavPlay, actNavPause}) action->setEnabled(false);
}

// Both work on the shared GuitarChords table through the free functions of the same name. Errors
// go on to the caller, which runs them through RunStep or RunShowingErrors.
void TfrmMain::LoadGuitarChords(const std::string& FileName) { ::LoadGuitarChords(GuitarChords, FileName); }

void TfrmMain::SaveGuitarChords(const std::string& FileName) { ::SaveGuitarChords(GuitarChords, FileName); }
