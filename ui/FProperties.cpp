/*
 * Builds the properties dialog (a menu bar, a caption, a separator and a two-page stack of
 * sliders), places them through PropertiesLayout on every resize, and sends each slider move into
 * the current player's settings. SetPlayer must run before the bars mean anything: it stores the
 * player and copies its settings into the bars with their signals blocked. Each bar's valueChanged
 * reaches a handler that reads the bar, converts the value where needed and passes a setter to
 * Write. Write takes the music lock, applies the setter and marks the music modified only when the
 * settings bytes differ. Reset buttons and Reset All move bars to 0 silently and then call the
 * same handlers once by hand.
 */
#include "ui/FProperties.h"

#include <string>

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>

#include "common/qt/App.h"
#include "common/qt/Drawing.h"
#include "engine/Music.h"
#include "ui/Controls.h"
#include "ui/FMain.h"
#include "ui/PropertiesModel.h"

// QPointer turns null by itself when the form is destroyed, so ShowProperties builds a new form
// instead of using a dangling one.
QPointer<TfrmProperties> frmProperties;

namespace {

constexpr TColor clYellow = 0x00FFFF;

// Converts an edge-based TRect to Qt's x, y, width and height: {10, 20, 110, 60} gives a 100 x 40
// widget at (10, 20).
void Place(QWidget* widget, const TRect& r) { widget->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// The range, page step and tick spacing come from the TBarRange, and a single step is one unit.
QSlider* NewBar(QWidget* parent, const char* name, Qt::Orientation orientation, const TBarRange& range,
                QSlider::TickPosition ticks) {
  auto* bar = new QSlider(orientation, parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(range.Min, range.Max);
  bar->setSingleStep(1);
  bar->setPageStep(range.Page);
  bar->setTickInterval(range.Ticks);
  bar->setTickPosition(ticks);
  return bar;
}

}  // namespace

TfrmProperties::TfrmProperties(QWidget* Owner) : TForm(Owner) {
  setObjectName(QStringLiteral("frmProperties"));
  setWindowTitle(QStringLiteral("Corvellina"));

  MainMenu = new QMenuBar(this);
  MainMenu->setNativeMenuBar(false);
  // Every menu action calls its handler with the action itself as Sender, matching the QObject*
  // Sender signature all handlers share.
  const auto item = [this](const char* caption, void (TfrmProperties::*handler)(QObject*)) {
    auto* action = new QAction(QString::fromLatin1(caption), this);
    connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
    return action;
  };
  MenuItem1 = item("Back", &TfrmProperties::MenuItem1Click);
  MenuItem3 = item("Main", &TfrmProperties::MenuItem3Click);
  MenuItem4 = item("Move/Tune", &TfrmProperties::MenuItem4Click);
  MenuItem6 = item("Reset All", &TfrmProperties::MenuItem6Click);
  // Exclusive, so checking one page item unchecks the other; Reset All is kept out of the group.
  PageGroup = new QActionGroup(this);
  PageGroup->setExclusive(true);
  for (QAction* page : {MenuItem3, MenuItem4}) {
    page->setCheckable(true);
    PageGroup->addAction(page);
  }
  MainMenu->addAction(MenuItem1);
  mnuSelectPage = MainMenu->addMenu(QStringLiteral("Select Page"));
  mnuSelectPage->addActions({MenuItem3, MenuItem4});
  mnuSelectPage->addSeparator();
  mnuSelectPage->addAction(MenuItem6);

  lblCaption = NewCaptionLabel(this, QStringLiteral(" Properties"));
  pnlSeparator0 = new TPanel(this, clYellow);
  // Both pages share one area and only the current one is visible; the menu items switch between
  // them.
  ntbMain = new QStackedWidget(this);
  Page1 = new QWidget(ntbMain);
  Page1->setObjectName(QStringLiteral("Page1"));
  Page2 = new QWidget(ntbMain);
  Page2->setObjectName(QStringLiteral("Page2"));
  ntbMain->addWidget(Page1);
  ntbMain->addWidget(Page2);

  const auto label = [](QWidget* page, const char* text) { return new QLabel(QString::fromLatin1(text), page); };
  // Each Reset button passes itself as Sender, as the menu actions do.
  const auto reset = [this](QWidget* page, void (TfrmProperties::*handler)(QObject*)) {
    auto* button = new QPushButton(QStringLiteral("Reset"), page);
    connect(button, &QPushButton::clicked, this, [this, button, handler] { (this->*handler)(button); });
    return button;
  };
  // The handlers ignore the signal's argument and read their own bar's value.
  const auto changes = [this](QSlider* bar, void (TfrmProperties::*handler)(QObject*)) {
    connect(bar, &QSlider::valueChanged, this, [this, bar, handler] { (this->*handler)(bar); });
  };
  lblVolume = label(Page1, "Volume");
  trbVolume = NewBar(Page1, "trbVolume", Qt::Vertical, VolumeBar, QSlider::TicksBothSides);
  // Position 0, the volume 1200, at the top.
  trbVolume->setInvertedAppearance(true);
  // Wheel and key steps are inverted too, so they move the way the flipped picture suggests.
  trbVolume->setInvertedControls(true);
  lblPan = label(Page1, "Pan");
  trbPan = NewBar(Page1, "trbPan", Qt::Horizontal, PanBar, QSlider::TicksBelow);
  btnResetPan = reset(Page1, &TfrmProperties::btnResetPanClick);
  lblOctave = label(Page2, "Move Octave");
  trbOctave = NewBar(Page2, "trbOctave", Qt::Horizontal, OctaveBar, QSlider::TicksBelow);
  btnResetOctave = reset(Page2, &TfrmProperties::btnResetOctaveClick);
  lblKey = label(Page2, "Move Key");
  trbKey = NewBar(Page2, "trbKey", Qt::Horizontal, KeyBar, QSlider::TicksBelow);
  btnResetKey = reset(Page2, &TfrmProperties::btnResetKeyClick);
  lblFreq = label(Page2, "Tune Frequency");
  trbFreq = NewBar(Page2, "trbFreq", Qt::Horizontal, FreqBar, QSlider::TicksBelow);
  btnResetFreq = reset(Page2, &TfrmProperties::btnResetFreqClick);
  // Connected only after every bar is built, so value changes during construction reach no
  // handler.
  changes(trbVolume, &TfrmProperties::trbVolumeChange);
  changes(trbPan, &TfrmProperties::trbPanChange);
  changes(trbOctave, &TfrmProperties::trbOctaveChange);
  changes(trbKey, &TfrmProperties::trbKeyChange);
  changes(trbFreq, &TfrmProperties::trbFreqChange);

  // A new form shows the page "Main".
  MenuItem3Click(nullptr);
  // The starting size; the controls are placed by resizeEvent.
  resize(240, 320);
}

TfrmProperties::~TfrmProperties() = default;

void TfrmProperties::resizeEvent(QResizeEvent* event) {
  // The base form handles the event first, then every control is placed again for the new size.
  TForm::resizeEvent(event);
  FormResize(this);
}

void TfrmProperties::FormResize(QObject* /*Sender*/) {
  // All rectangles come from PropertiesLayout, given the form size and the menu bar's preferred
  // height.
  const TPropertiesLayout l = PropertiesLayout(width(), height(), MainMenu->sizeHint().height());
  Place(MainMenu, l.Menu);
  Place(lblCaption, l.Caption);
  Place(pnlSeparator0, l.Separator);
  Place(ntbMain, l.Notebook);
  Place(lblVolume, l.VolumeLabel);
  Place(trbVolume, l.VolumeBarBox);
  Place(lblPan, l.PanLabel);
  Place(trbPan, l.PanBarBox);
  Place(btnResetPan, l.PanReset);
  // Index i of these arrays pairs with index i of MoveLabels, MoveBars and MoveResets, so the
  // order must stay octave, key, frequency on both sides.
  QLabel* const labels[] = {lblOctave, lblKey, lblFreq};
  QSlider* const bars[] = {trbOctave, trbKey, trbFreq};
  QPushButton* const resets[] = {btnResetOctave, btnResetKey, btnResetFreq};
  for (size_t i = 0; i < 3; ++i) {
    Place(labels[i], l.MoveLabels[i]);
    Place(bars[i], l.MoveBars[i]);
    Place(resets[i], l.MoveResets[i]);
  }
}

void TfrmProperties::SetPlayer(TPlayer* Player) {
  FPlayer = Player;
  // With no player or no main form the bars keep whatever they showed before.
  if (!FPlayer || !frmMain) return;
  TPlayerSettings settings;
  {
    // The settings are copied under the lock and the lock is released before any widget changes.
    const auto lock = frmMain->Music().Lock();
    settings = FPlayer->Settings;
  }
  // Showing a value writes nothing: a setting beyond its bar stays until the bar moves.
  const std::pair<QSlider*, int32_t> values[] = {{trbVolume, VolumeBarPosition(settings.Volume())},
                                                 {trbPan, settings.Pan()},
                                                 {trbOctave, settings.Octave()},
                                                 {trbKey, settings.Key()},
                                                 {trbFreq, settings.Tune()}};
  for (const auto& [bar, value] : values) {
    // The blocker lasts one iteration, so setting the value emits no valueChanged and no Write
    // runs.
    const QSignalBlocker blocker(bar);
    bar->setValue(value);
  }
}

template <class F>
void TfrmProperties::Write(F write) {
  // Moves made before a player is set, or without a main form, are dropped.
  if (!FPlayer || !frmMain) return;
  TMusic& music = frmMain->Music();
  const auto lock = music.Lock();
  TPlayerSettings& settings = FPlayer->Settings;
  // The copy is compared byte for byte after the setter runs, so a setter that leaves the value as
  // it was, for example by clamping, leaves Modified untouched.
  const TPlayerSettings before = settings;
  write(settings);
  // A value that changed is an edit of the music, asked about before it is given up.
  if (settings.Bytes != before.Bytes) music.Modified = true;
}

void TfrmProperties::trbVolumeChange(QObject* /*Sender*/) {
  // Maps the position back to a volume, the inverse of the mapping SetPlayer uses.
  const int32_t volume = VolumeOfBarPosition(trbVolume->value());
  Write([volume](TPlayerSettings& s) { s.SetVolume(volume); });
}

void TfrmProperties::trbPanChange(QObject* /*Sender*/) {
  const int32_t value = trbPan->value();
  Write([value](TPlayerSettings& s) { s.SetPan(value); });
}

void TfrmProperties::trbOctaveChange(QObject* /*Sender*/) {
  const int32_t value = trbOctave->value();
  Write([value](TPlayerSettings& s) { s.SetOctave(value); });
}

void TfrmProperties::trbKeyChange(QObject* /*Sender*/) {
  const int32_t value = trbKey->value();
  Write([value](TPlayerSettings& s) { s.SetKey(value); });
}

void TfrmProperties::trbFreqChange(QObject* /*Sender*/) {
  const int32_t value = trbFreq->value();
  Write([value](TPlayerSettings& s) { s.SetTune(value); });
}

// The bar moves to 0 silently and its handler is then called once by hand, so the setting is
// written even when the bar already sat at 0 and Qt would emit nothing.
void TfrmProperties::ResetBar(QSlider* Bar, void (TfrmProperties::*Change)(QObject*)) {
  {
    const QSignalBlocker blocker(Bar);
    Bar->setValue(0);
  }
  (this->*Change)(Bar);
}

void TfrmProperties::btnResetPanClick(QObject* /*Sender*/) { ResetBar(trbPan, &TfrmProperties::trbPanChange); }

void TfrmProperties::btnResetOctaveClick(QObject* /*Sender*/) {
  ResetBar(trbOctave, &TfrmProperties::trbOctaveChange);
}

void TfrmProperties::btnResetKeyClick(QObject* /*Sender*/) { ResetBar(trbKey, &TfrmProperties::trbKeyChange); }

void TfrmProperties::btnResetFreqClick(QObject* /*Sender*/) { ResetBar(trbFreq, &TfrmProperties::trbFreqChange); }

// Back closes the modal form with mrOK.
void TfrmProperties::MenuItem1Click(QObject* /*Sender*/) { SetModalResult(mrOK); }

// Also called with a null Sender from the constructor; checking the item keeps the menu's radio
// mark in step with the page shown.
void TfrmProperties::MenuItem3Click(QObject* /*Sender*/) {
  ntbMain->setCurrentWidget(Page1);
  MenuItem3->setChecked(true);
}

void TfrmProperties::MenuItem4Click(QObject* /*Sender*/) {
  ntbMain->setCurrentWidget(Page2);
  MenuItem4->setChecked(true);
}

void TfrmProperties::MenuItem6Click(QObject* /*Sender*/) {
  // Without App no confirmation can be asked and nothing is reset; only Yes continues. Volume is
  // not among the four resets.
  if (!App || App->MessageDlg("Reset All", "Are you sure?", dtConfirmation, {dbYes, dbNo}) != mrYes) return;
  btnResetPanClick(nullptr);
  btnResetOctaveClick(nullptr);
  btnResetKeyClick(nullptr);
  btnResetFreqClick(nullptr);
}

void ShowProperties(TTrack* Track) {
  // The main form owns this dialog and supplies the caption, so without it nothing is shown.
  if (!frmMain) return;
  if (!frmProperties) frmProperties = new TfrmProperties(frmMain);
  // With a main caption of "Song" this gives " Song - Track Properties" for a track and " Song -
  // Properties" for the master player.
  const std::string title = " " + frmMain->Caption() + (Track ? " - Track Properties" : " - Properties");
  frmProperties->lblCaption->setText(QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())));
  // The player is set before the form is shown, so the bars open on this player's values.
  frmProperties->SetPlayer(Track ? &Track->Player : &frmMain->Music().Player);
  if (!App) return;
  App->CoverTopForm(frmProperties);
  App->ShowModal(frmProperties);
}
