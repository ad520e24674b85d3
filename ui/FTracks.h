// The tracks dialog: the song's tracks with their kind, switches, instrument and
// function key, the commands on tracks, instruments and music systems, and the main
// window's transport bar. Changes go into the music at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QPointer>

#include "common/qt/Forms.h"
#include "engine/Collections.h"
#include "engine/Track.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPainter;
class TMusic;
class TPanel;
class TRowDelegate;
class TSpeedButton;
class TfrmFileDialog;

class TfrmTracks : public TForm {
  Q_OBJECT

public:
  // Creates the controls and runs FormCreate; the main window is the owner.
  explicit TfrmTracks(QWidget* Owner);
  // Runs FormDestroy.
  ~TfrmTracks() override;

  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void FormResize(QObject* Sender);
  // Lists the song's tracks afresh with the first selected, and sets the actions.
  void RefreshList();

  void actTrackMusicExecute(QObject* Sender);
  void actTrackDuplicateExecute(QObject* Sender);
  void actTrackRemoveExecute(QObject* Sender);
  void actSystemExecute(QObject* Sender);
  void actTrackSoloExecute(QObject* Sender);
  void actTrackMuteExecute(QObject* Sender);
  void actTrackRecordExecute(QObject* Sender);
  void actTrackPropertiesExecute(QObject* Sender);
  void actTrackImportExecute(QObject* Sender);
  void actTrackExportExecute(QObject* Sender);
  void actTrackClearExecute(QObject* Sender);
  void actTrackInstrumentExecute(QObject* Sender);
  void actTrackInstrumentExportExecute(QObject* Sender);
  void actTrackEchoExecute(QObject* Sender);
  void actTrackShakeExecute(QObject* Sender);
  void actTrackRepeatExecute(QObject* Sender);
  void MenuItem1Click(QObject* Sender);
  void lsbTrackDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected);
  void lsbTrackMouseDown(Qt::MouseButton Button, int32_t X, int32_t Y);

  int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
  // The selected row; -1 for none.
  int32_t SelectedRow() const;
  void SelectRow(int32_t Row);
  // The track of a row; null outside the list.
  TTrack* RowTrack(int32_t Row) const;
  TTrack* SelectedTrack() const { return RowTrack(SelectedRow()); }
  int32_t RowHeight() const { return FRowHeight; }
  TfrmFileDialog* InstrumentDialog() const { return FInstrumentDialog; }
  TfrmFileDialog* InstrumentExportDialog() const { return FInstrumentExportDialog; }
  TfrmFileDialog* SystemDialog() const { return FSystemDialog; }
  TfrmFileDialog* TrackImportDialog() const { return FTrackImportDialog; }
  TfrmFileDialog* TrackExportDialog() const { return FTrackExportDialog; }

  QMenuBar* MainMenu = nullptr;
  QMenu* mnuTools = nullptr;
  QMenu* mnuCurrentTrack = nullptr;
  QMenu* ppuTrack = nullptr;
  QLabel* lblCaption = nullptr;
  TPanel* pnlSeparator0 = nullptr;
  TPanel* pnlToolbar = nullptr;
  TSpeedButton* btnTrackMusic = nullptr;
  TSpeedButton* btnTrackWave = nullptr;
  TSpeedButton* btnTrackRhythm = nullptr;
  TPanel* pnlSep3 = nullptr;
  TSpeedButton* btnTrackDuplicate = nullptr;
  TPanel* pnlSep4 = nullptr;
  TSpeedButton* btnTrackRemove = nullptr;
  TSpeedButton* btnSystem = nullptr;
  TPanel* pnlSeparator1 = nullptr;
  QListWidget* lsbTrack = nullptr;
  TPanel* pnlSeparator2 = nullptr;
  TPanel* pnlNav = nullptr;
  TSpeedButton* btnProperties = nullptr;
  TSpeedButton* btnRecord = nullptr;
  TSpeedButton* btnPlay = nullptr;
  TPanel* pnlSep1 = nullptr;
  TSpeedButton* btnPause = nullptr;
  TSpeedButton* btnStop = nullptr;
  TPanel* pnlSep2 = nullptr;
  TSpeedButton* btnEnd = nullptr;
  TSpeedButton* btnFirst = nullptr;
  // Solo, mute and record on, the row menu, solo, mute and record off; the kinds music,
  // wave and rhythm. A picture missing from the program folder stays null.
  std::array<QImage, 7> ImageList;
  std::array<QImage, 3> ImageListType;

  QAction* actBack = nullptr;
  QAction* actTrackMusic = nullptr;
  QAction* actTrackWave = nullptr;
  QAction* actTrackRhythm = nullptr;
  QAction* actTrackDuplicate = nullptr;
  QAction* actTrackRemove = nullptr;
  QAction* actSystem = nullptr;
  QAction* actTrackSolo = nullptr;
  QAction* actTrackMute = nullptr;
  QAction* actTrackRecord = nullptr;
  QAction* actTrackProperties = nullptr;
  QAction* actTrackImport = nullptr;
  QAction* actTrackExport = nullptr;
  QAction* actTrackClear = nullptr;
  QAction* actTrackInstrument = nullptr;
  QAction* actTrackInstrumentExport = nullptr;
  QAction* actTrackEcho = nullptr;
  QAction* actTrackShake = nullptr;
  QAction* actTrackRepeat = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void CreateActions();
  void CreateMenus();
  void CreateControls();
  // Check marks, visibility and enabled states from the selected track.
  void UpdateActions();
  // The rows drawn again and the actions set: after every command.
  void Changed();
  // Flips one switch of the selected track.
  void ToggleSwitch(bool TTrackFields::*Switch);
  static TMusic& Music();

  TfrmFileDialog* FInstrumentDialog = nullptr;
  TfrmFileDialog* FInstrumentExportDialog = nullptr;
  TfrmFileDialog* FSystemDialog = nullptr;
  TfrmFileDialog* FTrackImportDialog = nullptr;
  TfrmFileDialog* FTrackExportDialog = nullptr;
  // The rows' tracks (not owned).
  std::vector<TTrack*> FRows;
  int32_t FRowHeight = 28;
  TRowDelegate* FDelegate = nullptr;
};

// The form, once the first ShowTracks has made it; it lives as long as the main window.
extern QPointer<TfrmTracks> frmTracks;

// Shows the tracks of the main window's music; with SelectInstrument only the instrument
// of the first track is chosen, without showing the form. Afterwards the instruments and
// music systems that no track uses are deleted.
void ShowTracks(bool SelectInstrument);
