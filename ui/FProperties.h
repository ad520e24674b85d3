// The properties dialog: volume, pan, octave and key shift and fine tuning of one
// track's player or of the music's master player, written as the bars move.
#pragma once

#include <cstdint>

#include <QPointer>

#include "common/qt/Forms.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class TPanel;
class TPlayer;
class TTrack;

class TfrmProperties : public TForm {
  Q_OBJECT

public:
  explicit TfrmProperties(QWidget* Owner);
  ~TfrmProperties() override;

  void FormResize(QObject* Sender);
  void trbVolumeChange(QObject* Sender);
  void trbPanChange(QObject* Sender);
  void trbOctaveChange(QObject* Sender);
  void trbKeyChange(QObject* Sender);
  void trbFreqChange(QObject* Sender);
  void btnResetPanClick(QObject* Sender);
  void btnResetOctaveClick(QObject* Sender);
  void btnResetKeyClick(QObject* Sender);
  void btnResetFreqClick(QObject* Sender);
  void MenuItem1Click(QObject* Sender);
  void MenuItem3Click(QObject* Sender);
  void MenuItem4Click(QObject* Sender);
  void MenuItem6Click(QObject* Sender);

  // Points the form at a player and sets the bars from its settings, writing nothing.
  void SetPlayer(TPlayer* Player);
  TPlayer* Player() const { return FPlayer; }

  QMenuBar* MainMenu = nullptr;
  QMenu* mnuSelectPage = nullptr;
  QAction* MenuItem1 = nullptr;  // "Back"
  QAction* MenuItem3 = nullptr;  // "Main"
  QAction* MenuItem4 = nullptr;  // "Move/Tune"
  QAction* MenuItem6 = nullptr;  // "Reset All"
  QActionGroup* PageGroup = nullptr;
  QLabel* lblCaption = nullptr;
  TPanel* pnlSeparator0 = nullptr;
  QStackedWidget* ntbMain = nullptr;
  QWidget* Page1 = nullptr;
  QWidget* Page2 = nullptr;
  QLabel* lblVolume = nullptr;
  QSlider* trbVolume = nullptr;
  QLabel* lblPan = nullptr;
  QSlider* trbPan = nullptr;
  QPushButton* btnResetPan = nullptr;
  QLabel* lblOctave = nullptr;
  QSlider* trbOctave = nullptr;
  QPushButton* btnResetOctave = nullptr;
  QLabel* lblKey = nullptr;
  QSlider* trbKey = nullptr;
  QPushButton* btnResetKey = nullptr;
  QLabel* lblFreq = nullptr;
  QSlider* trbFreq = nullptr;
  QPushButton* btnResetFreq = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // A bar's value written into the player's settings under the engine mutex; a value
  // that changes marks the music modified.
  template <class F>
  void Write(F write);
  // The bar at 0 and its setting with it.
  void ResetBar(QSlider* Bar, void (TfrmProperties::*Change)(QObject*));

  TPlayer* FPlayer = nullptr;
};

// The form, once the first ShowProperties has made it; it lives as long as the main window.
extern QPointer<TfrmProperties> frmProperties;

// Shows the properties of the track's player, or of the music's master player without
// a track.
void ShowProperties(TTrack* Track);
