/*
 * Builds the tracks dialog: a toolbar and two menus sharing one set of actions, an owner-drawn
 * list with one row per track, and a navigation bar bound to the main form's transport actions.
 * RefreshList rebuilds the list together with FRows, the vector of track pointers that RowTrack,
 * SelectedTrack and the painter index by row. UpdateActions then enables, checks and shows actions
 * from the selected track's row data. Left presses on the list go through TTrackListBox to
 * lsbTrackMouseDown, which uses RowZoneAt to pick a switch, the instrument, the function key or
 * the row menu. Edits take the music lock or go through functions given Music(), and each ends in
 * Changed or RefreshList so the list repaints.
 */
#include "ui/FTracks.h"

#include <string>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "common/qt/App.h"
#include "common/qt/Drawing.h"
#include "common/qt/RowDelegate.h"
#include "filebrowser/qt/FFileDialog.h"
#include "ui/Controls.h"
#include "ui/DataFiles.h"
#include "ui/FMain.h"
#include "ui/FProperties.h"
#include "ui/TracksModel.h"

QPointer<TfrmTracks> frmTracks;

namespace {

constexpr TColor clToolbar = 64;  // dark red
constexpr TColor clYellow = 0x00FFFF;
const QColor GreyText(160, 160, 160);

// Converts by byte length, so each byte becomes one Latin-1 character, embedded zero bytes
// included.
QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void Place(QWidget* widget, const TRect& r) { widget->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// The list hands the stylus to the dialog: a left press selects and acts by the
// place it lands on; the other buttons keep the list's own handling.
class TTrackListBox : public QListWidget {
public:
  TTrackListBox(TfrmTracks* dialog, QWidget* parent) : QListWidget(parent), FDialog(dialog) {}

protected:
  // Every press is routed through Press, which keeps the base handling only for buttons other than
  // the left.
  void mousePressEvent(QMouseEvent* event) override { Press(event); }
  // The second press of a double click comes as a double click.
  void mouseDoubleClickEvent(QMouseEvent* event) override { Press(event); }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Dragging the stylus selects nothing more.
    if (event->buttons() & Qt::LeftButton) return;
    QListWidget::mouseMoveEvent(event);
  }

private:
  // A left press skips QListWidget's own handling, so selection changes only through
  // lsbTrackMouseDown and SelectRow; focus is therefore taken by hand.
  void Press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
      QListWidget::mousePressEvent(event);
      return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    // The position is in viewport coordinates, which indexAt and the row zones expect.
    FDialog->lsbTrackMouseDown(event->button(), p.x(), p.y());
  }

  TfrmTracks* FDialog;
};

}  // namespace

// Actions come first because the toolbar buttons and both menus bind to them; the menu bar exists
// before resize, which places it.
TfrmTracks::TfrmTracks(QWidget* Owner) : TForm(Owner) {
  setObjectName(QStringLiteral("frmTracks"));
  setWindowTitle(QStringLiteral("Corvellina"));
  CreateActions();
  CreateControls();
  CreateMenus();
  FormCreate(this);
  resize(240, 320);
}

// The file dialogs are deleted through FormDestroy.
TfrmTracks::~TfrmTracks() { FormDestroy(this); }

// Dereferences frmMain without a check, so the main form must exist whenever this is called.
TMusic& TfrmTracks::Music() { return frmMain->Music(); }

void TfrmTracks::CreateActions() {
  // One row per action: where to store it, object name, caption, handler and whether it is
  // checkable.
  struct TActionSpec {
    QAction** Field;
    const char* Name;
    const char* Caption;
    void (TfrmTracks::*Handler)(QObject*);
    bool Check;
  };
  // The three Add actions share actTrackMusicExecute.
  const TActionSpec specs[] = {
      {&actBack, "MenuItem1", "Back", &TfrmTracks::MenuItem1Click, false},
      {&actTrackMusic, "actTrackMusic", "Add Music Track", &TfrmTracks::actTrackMusicExecute, false},
      {&actTrackWave, "actTrackWave", "Add Wave Track", &TfrmTracks::actTrackMusicExecute, false},
      {&actTrackRhythm, "actTrackRhythm", "Add Rhythm Track", &TfrmTracks::actTrackMusicExecute, false},
      {&actTrackDuplicate, "actTrackDuplicate", "Duplicate Track", &TfrmTracks::actTrackDuplicateExecute, false},
      {&actTrackRemove, "actTrackRemove", "Remove Track", &TfrmTracks::actTrackRemoveExecute, false},
      {&actSystem, "actSystem", "Select Music System ...", &TfrmTracks::actSystemExecute, false},
      {&actTrackSolo, "actTrackSolo", "Solo", &TfrmTracks::actTrackSoloExecute, true},
      {&actTrackMute, "actTrackMute", "Mute", &TfrmTracks::actTrackMuteExecute, true},
      {&actTrackRecord, "actTrackRecord", "Record", &TfrmTracks::actTrackRecordExecute, true},
      {&actTrackProperties, "actTrackProperties", "Track Properties ...", &TfrmTracks::actTrackPropertiesExecute,
       false},
      {&actTrackImport, "actTrackImport", "Import ...", &TfrmTracks::actTrackImportExecute, false},
      {&actTrackExport, "actTrackExport", "Export ...", &TfrmTracks::actTrackExportExecute, false},
      {&actTrackClear, "actTrackClear", "Clear Data", &TfrmTracks::actTrackClearExecute, false},
      {&actTrackInstrument, "actTrackInstrument", "Select Track Instrument ...",
       &TfrmTracks::actTrackInstrumentExecute, false},
      {&actTrackInstrumentExport, "actTrackInstrumentExport", "Export Track Instrument ...",
       &TfrmTracks::actTrackInstrumentExportExecute, false},
      {&actTrackEcho, "actTrackEcho", "Echo", &TfrmTracks::actTrackEchoExecute, true},
      {&actTrackShake, "actTrackShake", "Shake", &TfrmTracks::actTrackShakeExecute, true},
      {&actTrackRepeat, "actTrackRepeat", "Repeat", &TfrmTracks::actTrackRepeatExecute, true},
  };
  for (const TActionSpec& spec : specs) {
    auto* action = new QAction(QString::fromLatin1(spec.Caption), this);
    action->setObjectName(QString::fromLatin1(spec.Name));
    action->setToolTip(action->text());
    action->setStatusTip(action->text());
    action->setCheckable(spec.Check);
    const auto handler = spec.Handler;
    // The action itself arrives as Sender, which actTrackMusicExecute needs to read the track
    // kind.
    connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
    *spec.Field = action;
  }
  // The add actions are told apart by their tag: the kind of the new track.
  actTrackMusic->setData(static_cast<int>(tkMusic));
  actTrackWave->setData(static_cast<int>(tkWave));
  actTrackRhythm->setData(static_cast<int>(tkRhythm));
}

void TfrmTracks::CreateMenus() {
  // The Tools menu, the popup and the toolbar all use the same QAction objects, so enabling,
  // checking or hiding one in UpdateActions shows everywhere.
  MainMenu = new QMenuBar(this);
  MainMenu->setNativeMenuBar(false);
  MainMenu->addAction(actBack);
  mnuTools = MainMenu->addMenu(QStringLiteral("Tools"));
  mnuTools->addActions({actTrackMusic, actTrackWave, actTrackRhythm});
  mnuTools->addSeparator();
  mnuTools->addAction(actTrackDuplicate);
  mnuCurrentTrack = mnuTools->addMenu(QStringLiteral("Current Track"));
  mnuCurrentTrack->addActions({actTrackSolo, actTrackMute, actTrackRecord, actTrackInstrument, actTrackInstrumentExport});
  mnuCurrentTrack->addSeparator();
  mnuCurrentTrack->addActions({actTrackEcho, actTrackShake, actTrackRepeat});
  mnuCurrentTrack->addSeparator();
  mnuCurrentTrack->addAction(actTrackProperties);
  mnuCurrentTrack->addSeparator();
  mnuCurrentTrack->addActions({actTrackImport, actTrackExport});
  mnuCurrentTrack->addSeparator();
  mnuCurrentTrack->addAction(actTrackClear);
  mnuTools->addSeparator();
  mnuTools->addAction(actTrackRemove);
  mnuTools->addSeparator();
  mnuTools->addAction(actSystem);

  ppuTrack = new QMenu(this);
  ppuTrack->setObjectName(QStringLiteral("ppuTrack"));
  ppuTrack->addActions({actTrackSolo, actTrackMute, actTrackRecord, actTrackInstrument, actTrackInstrumentExport});
  ppuTrack->addSeparator();
  ppuTrack->addActions({actTrackEcho, actTrackShake, actTrackRepeat});
  ppuTrack->addSeparator();
  ppuTrack->addAction(actTrackProperties);
  ppuTrack->addSeparator();
  ppuTrack->addAction(actTrackDuplicate);
  ppuTrack->addSeparator();
  ppuTrack->addActions({actTrackImport, actTrackExport});
  ppuTrack->addSeparator();
  ppuTrack->addActions({actTrackClear, actTrackRemove});
  // Recording may have given the track its first events since the last command.
  for (QMenu* menu : {mnuTools, ppuTrack}) connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

void TfrmTracks::CreateControls() {
  const auto button = [](QWidget* parent, const char* name, QAction* action) {
    // Toolbar buttons bind this form's actions, while the nav buttons below bind frmMain's, so the
    // main form must exist before this dialog is built.
    auto* b = new TSpeedButton(parent, action, LoadWindowPicture(GlyphFile(name)), MainGlyphSize);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  lblCaption = NewCaptionLabel(this, QStringLiteral(" Tracks"));
  pnlSeparator0 = new TPanel(this, clYellow);
  pnlToolbar = new TPanel(this, clToolbar);
  btnTrackMusic = button(pnlToolbar, "btnTrackMusic", actTrackMusic);
  btnTrackWave = button(pnlToolbar, "btnTrackWave", actTrackWave);
  btnTrackRhythm = button(pnlToolbar, "btnTrackRhythm", actTrackRhythm);
  pnlSep3 = new TPanel(pnlToolbar, clToolbar);
  btnTrackDuplicate = button(pnlToolbar, "btnTrackDuplicate", actTrackDuplicate);
  pnlSep4 = new TPanel(pnlToolbar, clToolbar);
  btnTrackRemove = button(pnlToolbar, "btnTrackRemove", actTrackRemove);
  btnSystem = button(pnlToolbar, "btnSystem", actSystem);
  pnlSeparator1 = new TPanel(this, clBlack);

  lsbTrack = new TTrackListBox(this, this);
  lsbTrack->setObjectName(QStringLiteral("lsbTrack"));
  lsbTrack->setFrameShape(QFrame::NoFrame);
  lsbTrack->setUniformItemSizes(true);
  lsbTrack->setSelectionMode(QAbstractItemView::SingleSelection);
  lsbTrack->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont bold = lsbTrack->font();
  bold.setBold(true);
  lsbTrack->setFont(bold);
  // The delegate paints through lsbTrackDrawItem and takes every row's height from FRowHeight, so
  // a new height has to be announced with RowHeightChanged.
  FDelegate = new TRowDelegate(
      this,
      [this](QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected) {
        lsbTrackDrawItem(Canvas, Index, Rect, Selected);
      },
      [this] { return FRowHeight; });
  lsbTrack->setItemDelegate(FDelegate);
  // A right press keeps the base handling in Press, and the context menu request opens the popup
  // at the pointer.
  lsbTrack->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lsbTrack, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ppuTrack->popup(lsbTrack->viewport()->mapToGlobal(p)); });
  // Keyboard moves also change the current row and refresh the actions.
  connect(lsbTrack, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });

  pnlSeparator2 = new TPanel(this, clMaroon);
  pnlNav = new TPanel(this, clBlack);
  btnProperties = button(pnlNav, "btnProperties", frmMain->actProperties);
  btnRecord = button(pnlNav, "btnRecord", frmMain->actNavRecord);
  btnPlay = button(pnlNav, "btnPlay", frmMain->actNavPlay);
  pnlSep1 = new TPanel(pnlNav, clBlack);
  btnPause = button(pnlNav, "btnPause", frmMain->actNavPause);
  btnStop = button(pnlNav, "btnStop", frmMain->actNavStop);
  pnlSep2 = new TPanel(pnlNav, clBlack);
  btnEnd = button(pnlNav, "btnEnd", frmMain->actNavEnd);
  btnFirst = button(pnlNav, "btnFirst", frmMain->actNavFirst);

  // Pictures that fail to load stay null and are skipped when drawn; copying stops at the shorter
  // of the two lists.
  const std::vector<QImage> switches = LoadPictureList(TrackSwitchesFile, TrackSwitchPictures, TrackPictureSize);
  for (size_t i = 0; i < ImageList.size() && i < switches.size(); ++i) ImageList[i] = switches[i];
  const std::vector<QImage> kinds = LoadPictureList(TrackKindsFile, TrackKindPictures, TrackPictureSize);
  for (size_t i = 0; i < ImageListType.size() && i < kinds.size(); ++i) ImageListType[i] = kinds[i];
}

void TfrmTracks::FormCreate(QObject* /*Sender*/) {
  FInstrumentDialog =
      new TfrmFileDialog(this, dkOpen, "Music Instrument (*.Instrument)|*.Instrument", "Select Track Instrument");
  FInstrumentExportDialog =
      new TfrmFileDialog(this, dkSave, "Music Instrument (*.Instrument)|*.Instrument", "Export Track Instrument");
  FSystemDialog = new TfrmFileDialog(this, dkOpen, "Music System (*.System)|*.System", "Select Music System");
  FTrackImportDialog = new TfrmFileDialog(this, dkOpen, "Music Track (*.Track)|*.Track", "Import Music Track");
  FTrackExportDialog = new TfrmFileDialog(this, dkSave, "Music Track (*.Track)|*.Track", "Export Music Track");
}

// Deleting a child removes it from the form's children, so the form's own teardown does not delete
// them a second time.
void TfrmTracks::FormDestroy(QObject* /*Sender*/) {
  for (TfrmFileDialog** dialog :
       {&FInstrumentDialog, &FInstrumentExportDialog, &FSystemDialog, &FTrackImportDialog, &FTrackExportDialog}) {
    delete *dialog;
    *dialog = nullptr;
  }
}

void TfrmTracks::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  FormResize(this);
}

void TfrmTracks::FormResize(QObject* /*Sender*/) {
  // All rectangles come from TracksLayout, given the form size and the menu bar's preferred
  // height.
  const TTracksLayout l = TracksLayout(width(), height(), MainMenu->sizeHint().height());
  Place(MainMenu, l.Menu);
  Place(lblCaption, l.Caption);
  Place(pnlSeparator0, l.Separator0);
  Place(pnlToolbar, l.Toolbar);
  Place(pnlSeparator1, l.Separator1);
  Place(lsbTrack, l.List);
  Place(pnlSeparator2, l.Separator2);
  Place(pnlNav, l.Nav);
  QWidget* const toolbar[] = {btnTrackMusic, btnTrackWave, btnTrackRhythm, pnlSep3,
                              btnTrackDuplicate, pnlSep4, btnTrackRemove, btnSystem};
  // Each loop runs over the layout's count, which must match the eight toolbar widgets and the
  // nine nav widgets, in the same order.
  for (size_t i = 0; i < l.ToolbarItems.size(); ++i) Place(toolbar[i], l.ToolbarItems[i]);
  QWidget* const nav[] = {btnProperties, btnRecord, btnPlay, pnlSep1, btnPause, btnStop, pnlSep2, btnEnd, btnFirst};
  for (size_t i = 0; i < l.NavItems.size(); ++i) Place(nav[i], l.NavItems[i]);
  // With uniform item sizes the view sizes every row from one row, so a new height is announced
  // through the first row's index; an empty list has none to pass and needs no relayout.
  if (l.RowHeight != FRowHeight) {
    FRowHeight = l.RowHeight;
    if (lsbTrack->count() > 0) FDelegate->RowHeightChanged(lsbTrack->model()->index(0, 0));
  }
}

int32_t TfrmTracks::SelectedRow() const {
  const int row = lsbTrack->currentRow();
  // A current row that is not selected counts as none and gives -1.
  return row >= 0 && row < RowCount() && lsbTrack->item(row)->isSelected() ? row : -1;
}

void TfrmTracks::SelectRow(int32_t Row) {
  // Out-of-range rows are ignored: SelectRow(RowCount() - 1) on an empty list asks for -1 and does
  // nothing.
  if (Row < 0 || Row >= RowCount()) return;
  lsbTrack->setCurrentRow(Row);
  UpdateActions();
}

TTrack* TfrmTracks::RowTrack(int32_t Row) const {
  return Row >= 0 && Row < RowCount() ? FRows[static_cast<size_t>(Row)] : nullptr;
}

// Each item's Item is a TTrack*, stored in FRows at the same index as its list row. The first row
// becomes current, so callers that want another row select it afterwards.
void TfrmTracks::RefreshList() {
  const TItemStrings tracks = SongTracks(Music());
  // Repainting is paused during the rebuild, and signals are blocked so that currentRowChanged
  // cannot run UpdateActions while FRows is only partly filled.
  lsbTrack->setUpdatesEnabled(false);
  {
    const QSignalBlocker blocker(lsbTrack);
    lsbTrack->clear();
    FRows.clear();
    for (const TItemString& track : tracks) {
      FRows.push_back(static_cast<TTrack*>(track.Item));
      lsbTrack->addItem(Latin1(track.Name));
    }
    if (!FRows.empty()) lsbTrack->setCurrentRow(0);
  }
  lsbTrack->setUpdatesEnabled(true);
  UpdateActions();
}

void TfrmTracks::UpdateActions() {
  // Enabling depends only on whether any track exists; checks and visibility follow the selected
  // track.
  const bool rows = !FRows.empty();
  actTrackDuplicate->setEnabled(rows);
  for (QAction* action : {actTrackRemove, actTrackSolo, actTrackMute, actTrackRecord, actTrackEcho, actTrackShake,
                          actTrackRepeat, actTrackProperties, actTrackImport, actTrackExport, actTrackClear,
                          actTrackInstrument, actTrackInstrumentExport})
    action->setEnabled(rows);
  const TTrack* track = SelectedTrack();
  // With no selection a default-constructed TTrackRow sets the checks.
  const TTrackRow row = track ? ReadTrackRow(Music(), *track) : TTrackRow{};
  actTrackSolo->setChecked(row.Solo);
  actTrackMute->setChecked(row.Mute);
  actTrackRecord->setChecked(row.RecordArmed);
  actTrackEcho->setChecked(row.Echo);
  actTrackShake->setChecked(row.Shake);
  actTrackRepeat->setChecked(row.Repeat);
  // Clear Data appears only for a track with events, and the two instrument items only for music
  // tracks.
  actTrackClear->setVisible(track && row.HasEvents);
  actTrackInstrument->setVisible(track && row.Kind == tkMusic);
  actTrackInstrumentExport->setVisible(track && row.Kind == tkMusic);
}

void TfrmTracks::Changed() {
  lsbTrack->viewport()->update();
  UpdateActions();
}

void TfrmTracks::lsbTrackDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected) {
  // Rows beyond FRows paint nothing.
  const TTrack* track = RowTrack(Index);
  if (!track) return;
  const TTrackRow row = ReadTrackRow(Music(), *track);
  const QPalette& palette = lsbTrack->palette();
  Canvas.fillRect(Rect, Selected ? palette.highlight() : palette.base());
  const int32_t h = FRowHeight;
  const TRowGeometry g = RowGeometry(h);
  // Cells of width Cell follow an Inset from the left: kind, solo, mute, record, then the name.
  // For example, with Cell 30 and Inset 2 on a row 240 wide, solo starts at 32, record at 92, the
  // name at 122 and the row menu at 212.
  const int32_t w = g.Cell;
  const int32_t d = g.Inset;
  const int32_t left = Rect.left();
  const int32_t right = Rect.left() + Rect.width();
  // Pictures are centred vertically using TrackPictureSize rather than each image's own height.
  const int32_t y = Rect.top() + (h - TrackPictureSize) / 2;
  const auto picture = [&](const QImage& image, int32_t x) {
    if (!image.isNull()) DrawBitmap(image, Canvas, x, y, image.width(), image.height(), 255);
  };
  picture(ImageListType[static_cast<size_t>(TrackKindPicture(row.Kind))], left + d);
  picture(ImageList[static_cast<size_t>(row.Solo ? tpSoloOn : tpSoloOff)], left + d + w);
  picture(ImageList[static_cast<size_t>(row.Mute ? tpMuteOn : tpMuteOff)], left + d + 2 * w);
  picture(ImageList[static_cast<size_t>(row.RecordArmed ? tpRecordOn : tpRecordOff)], left + d + 3 * w);
  picture(ImageList[tpRowMenu], right + d - w);

  const QColor text = Selected ? palette.highlightedText().color() : palette.text().color();
  const int32_t textHeight = Canvas.fontMetrics().height();
  const int32_t textTop = Rect.top() + (h - textHeight) / 2;
  std::string name;
  // Only music tracks show a name, their instrument's; a tkNone track shows a fixed note and other
  // kinds show nothing.
  if (row.Kind == tkNone) name = "not supported";
  else if (row.Kind == tkMusic) name = row.InstrumentName;
  const int32_t nameLeft = left + d + 4 * w;
  Canvas.setPen(text);
  // The name box ends two cells before the right edge; MaxValue keeps its width from going
  // negative on narrow rows.
  Canvas.drawText(QRect(nameLeft, textTop, MaxValue(right - 2 * w - nameLeft, 0), textHeight),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Latin1(name));
  // The key label starts one and a half cells from the right edge: 240 - 30 - 15 = 195 with Cell
  // 30.
  const int32_t keyLeft = right - w - w / 2;
  Canvas.setPen(HasFunctionKeyLabel(row.FunctionKey) ? text : GreyText);
  Canvas.drawText(QRect(keyLeft, textTop, MaxValue(right - keyLeft, 0), textHeight),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Latin1(FunctionKeyLabel(row.FunctionKey)));
  // A 6 px red square, starting h / 2 from the left and centred on the row's middle, marks a track
  // with events.
  if (row.HasEvents) Canvas.fillRect(QRect(left + h / 2, Rect.top() + h / 2 - 3, 6, 6), Qt::red);
}

void TfrmTracks::lsbTrackMouseDown(Qt::MouseButton Button, int32_t X, int32_t Y) {
  if (Button != Qt::LeftButton) return;
  const QModelIndex index = lsbTrack->indexAt(QPoint(X, Y));
  TTrack* track = index.isValid() ? RowTrack(index.row()) : nullptr;
  if (!track) return;
  // The row is selected first, so every zone action below works on the clicked track through
  // SelectedTrack; presses below the last row do nothing.
  SelectRow(index.row());
  // RowZoneAt is told whether this is a music track, since the instrument zone is offered only for
  // those.
  const bool music = ReadTrackRow(Music(), *track).Kind == tkMusic;
  switch (RowZoneAt(X, FRowHeight, lsbTrack->viewport()->width(), music)) {
    case rzSolo: ToggleSwitch(&TTrackFields::Solo); break;
    case rzMute: ToggleSwitch(&TTrackFields::Mute); break;
    case rzRecord: ToggleSwitch(&TTrackFields::RecordArmed); break;
    case rzInstrument: actTrackInstrumentExecute(nullptr); break;
    case rzFunctionKey: {
      const auto lock = Music().Lock();
      // NextFunctionKey cycles the key under the lock.
      track->FunctionKey = NextFunctionKey(track->FunctionKey);
      break;
    }
    case rzMenu: ppuTrack->popup(lsbTrack->viewport()->mapToGlobal(QPoint(X, Y))); break;
    case rzSelect: break;
  }
  // Runs for every zone, rzSelect included, so the new selection repaints.
  Changed();
}

// Switch points at a bool member of TTrackFields and is applied to a TTrack, so TTrack must derive
// from TTrackFields; the flip happens under the lock.
void TfrmTracks::ToggleSwitch(bool TTrackFields::*Switch) {
  TTrack* track = SelectedTrack();
  if (!track) return;
  {
    const auto lock = Music().Lock();
    track->*Switch = !(track->*Switch);
  }
  Changed();
}

void TfrmTracks::actTrackMusicExecute(QObject* Sender) {
  const auto* action = qobject_cast<const QAction*>(Sender);
  // Without an action as Sender, as in a direct call with null, a music track is added.
  const auto kind = static_cast<TTrackKind>(action ? action->data().toInt() : tkMusic);
  const TTrack* selected = SelectedTrack();
  // With no selection the first track is passed, or null when the list is empty.
  if (!selected && !FRows.empty()) selected = FRows.front();
  AddTrack(Music(), kind, selected);
  RefreshList();
  // The list is rebuilt and its last row selected.
  SelectRow(RowCount() - 1);
}

void TfrmTracks::actTrackDuplicateExecute(QObject* /*Sender*/) {
  const TTrack* track = SelectedTrack();
  if (!track) return;
  DuplicateTrack(Music(), *track);
  RefreshList();
  SelectRow(RowCount() - 1);
}

void TfrmTracks::actTrackRemoveExecute(QObject* /*Sender*/) {
  TTrack* track = SelectedTrack();
  if (!track || !App) return;
  if (App->MessageDlg("Remove Track", "Are you sure?", dtWarning, {dbYes, dbNo}) != mrYes) return;
  // The row is saved before removal; afterwards the same index is selected, or the new last row.
  // Removing row 3 of four selects row 2, while removing row 1 selects the track that moved up
  // into row 1.
  const int32_t row = SelectedRow();
  // A false result leaves the list as it was.
  if (!RemoveTrack(Music(), *track)) return;
  RefreshList();
  SelectRow(MinValue(row, RowCount() - 1));
}

void TfrmTracks::actTrackClearExecute(QObject* /*Sender*/) {
  TTrack* track = SelectedTrack();
  if (!track || !App) return;
  if (App->MessageDlg("Clear Data", "Are you sure?", dtWarning, {dbYes, dbNo}) != mrYes) return;
  ClearTrackData(Music(), *track);
  Changed();
}

void TfrmTracks::actTrackSoloExecute(QObject* /*Sender*/) { ToggleSwitch(&TTrackFields::Solo); }

void TfrmTracks::actTrackMuteExecute(QObject* /*Sender*/) { ToggleSwitch(&TTrackFields::Mute); }

void TfrmTracks::actTrackRecordExecute(QObject* /*Sender*/) { ToggleSwitch(&TTrackFields::RecordArmed); }

void TfrmTracks::actTrackPropertiesExecute(QObject* /*Sender*/) {
  // Changed runs after the modal properties dialog returns, so the row shows any change made
  // there.
  if (TTrack* track = SelectedTrack()) ShowProperties(track);
  Changed();
}

void TfrmTracks::actTrackImportExecute(QObject* /*Sender*/) {
  TTrack* track = SelectedTrack();
  // A cancelled file dialog returns before anything changes.
  if (!track || !FTrackImportDialog->Execute()) return;
  ImportTrack(Music(), *track, FTrackImportDialog->FileName());
  Changed();
}

void TfrmTracks::actTrackExportExecute(QObject* /*Sender*/) {
  const TTrack* track = SelectedTrack();
  if (track && FTrackExportDialog->Execute()) ExportTrack(Music(), *track, FTrackExportDialog->FileName());
}

void TfrmTracks::actTrackInstrumentExecute(QObject* /*Sender*/) {
  TTrack* track = SelectedTrack();
  if (!track || !FInstrumentDialog->Execute()) return;
  SelectTrackInstrument(Music(), *track, FInstrumentDialog->FileName());
  Changed();
}

void TfrmTracks::actTrackInstrumentExportExecute(QObject* /*Sender*/) {
  const TTrack* track = SelectedTrack();
  if (track && FInstrumentExportDialog->Execute())
    ExportTrackInstrument(Music(), *track, FInstrumentExportDialog->FileName());
}

void TfrmTracks::actSystemExecute(QObject* /*Sender*/) {
  // Changed runs even when the dialog is cancelled.
  if (FSystemDialog->Execute()) SelectMusicSystem(Music(), FSystemDialog->FileName());
  Changed();
}

void TfrmTracks::actTrackEchoExecute(QObject* /*Sender*/) {
  if (TTrack* track = SelectedTrack()) ToggleTrackEffect(Music(), *track, EchoPreset);
  Changed();
}

void TfrmTracks::actTrackShakeExecute(QObject* /*Sender*/) {
  if (TTrack* track = SelectedTrack()) ToggleTrackEffect(Music(), *track, ShakePreset);
  Changed();
}

void TfrmTracks::actTrackRepeatExecute(QObject* /*Sender*/) {
  if (TTrack* track = SelectedTrack()) ToggleTrackEffect(Music(), *track, RepeatPreset);
  Changed();
}

// Back closes the modal form with mrCancel.
void TfrmTracks::MenuItem1Click(QObject* /*Sender*/) { SetModalResult(mrCancel); }

void ShowTracks(bool SelectInstrument) {
  if (!frmMain) return;
  if (!frmTracks) frmTracks = new TfrmTracks(frmMain);
  frmTracks->lblCaption->setText(Latin1(" " + frmMain->Caption() + " - Tracks"));
  // The list is rebuilt on every call, so it matches the music's current tracks.
  frmTracks->RefreshList();
  // With SelectInstrument the dialog is not shown: the instrument picker runs at once for the
  // track in the first row, which RefreshList made current.
  if (SelectInstrument) {
    frmTracks->actTrackInstrumentExecute(nullptr);
  } else if (App) {
    App->CoverTopForm(frmTracks);
    App->ShowModal(frmTracks);
  }
  // Runs after either path, once the modal dialog or the picker has returned.
  CleanUpCollections(frmMain->Music());
}
