/*
 * Builds the options dialog's labels and combo boxes, fills them with device names, formats,
 * buffer counts, touch and vibrate items, and places them by OptionsLayout. Each non-spontaneous
 * show reselects every box from the global audio settings and the main window's touch and
 * vibration. ShowOptions makes the dialog on first use and runs it. On OK it reads the boxes into
 * a TOptionsChoice, closes the devices, turns the choice into new values with ApplyOptionsChoice,
 * stores them, reopens the devices and warns when a device fell back.
 */
#include "ui/FOptions.h"

#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QShowEvent>

#include "common/qt/App.h"
#include "common/qt/Drawing.h"
#include "engine/AudioSettings.h"
#include "ui/FMain.h"

// A QPointer becomes null once the dialog is destroyed, and ShowOptions then makes a new one.
QPointer<TfrmOptions> frmOptions;

namespace {

QLabel* NewLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  // Labels and boxes use an 11-pixel font, fixed in pixels rather than points.
  font.setPixelSize(11);
  label->setFont(font);
  return label;
}

QComboBox* NewBox(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(false);
  QFont font = box->font();
  font.setPixelSize(11);
  box->setFont(font);
  // A narrow arrow leaves the small boxes room for their words.
  box->setStyleSheet(QStringLiteral("QComboBox { padding: 0px 0px 0px 3px; } QComboBox::drop-down { width: 12px; }"));
  return box;
}

template <size_t N>
void AddItems(QComboBox* box, const std::array<const char*, N>& items) {
  // Items are added in array order, so a box index equals the array position.
  for (const char* item : items) box->addItem(QString::fromLatin1(item));
}

// Lists the devices in a box that lists none, one line per device id.
template <class TDevice>
void FillDeviceBox(QComboBox* box, TDevice& device) {
  // A filled box is left as is, so each list is read once; an empty list leaves the box empty, and
  // the next show tries again.
  if (box->count() > 0) return;
  std::vector<std::string> names;
  device.ListDevices(names);
  // Device names are taken as UTF-8, while the fixed texts are Latin-1.
  for (const std::string& name : names) box->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

// The label takes its own preferred size; the layout gives only its top-left corner.
void PlaceLabel(QLabel* label, const TPoint& p) { label->setGeometry(QRect(QPoint(p.X, p.Y), label->sizeHint())); }

}  // namespace

TfrmOptions::TfrmOptions(QWidget* Owner) : TDialogForm(Owner, "frmOptions", OptionsDesignWidth, OptionsDesignHeight) {
  actOk = new QAction(QStringLiteral("Ok"), this);
  actOk->setToolTip(QStringLiteral("Ok"));
  actCancel = new QAction(QStringLiteral("Cancel"), this);
  actCancel->setToolTip(QStringLiteral("Cancel"));
  connect(actOk, &QAction::triggered, this, [this] { actOkExecute(actOk); });
  connect(actCancel, &QAction::triggered, this, [this] { actCancelExecute(actCancel); });
  MainMenu->addAction(actOk);
  MainMenu->addAction(actCancel);

  QWidget* client = Client();
  lblCaption = NewCaptionLabel(client, QStringLiteral(" Options"));
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  pnlSeparator0 = new TPanel(client, clCaptionLine);
  pnlSeparator0->setObjectName(QStringLiteral("pnlSeparator0"));
  lblWaveOut = NewLabel(client, "lblWaveOut", "Wave Out Device");
  cmbWaveOut = NewBox(client, "cmbWaveOut");
  lblWaveIn = NewLabel(client, "lblWaveIn", "Wave In Device");
  cmbWaveIn = NewBox(client, "cmbWaveIn");
  lblWaveFormat = NewLabel(client, "lblWaveFormat", "Wave Format");
  cmbWaveFormat = NewBox(client, "cmbWaveFormat");
  lblBufferCount = NewLabel(client, "lblBufferCount", "Buffers");
  cmbBufferCount = NewBox(client, "cmbBufferCount");
  AddItems(cmbBufferCount, BufferCountItems);
  // The buffer and touch boxes start at the items for 6 and 250 and vibrate at item 1, until the
  // first show selects the current settings.
  cmbBufferCount->setCurrentIndex(TextItemIndex(BufferCountItems, 6));
  lblTouch = NewLabel(client, "lblTouch", "Touch");
  cmbTouch = NewBox(client, "cmbTouch");
  AddItems(cmbTouch, TouchItems);
  cmbTouch->setCurrentIndex(TextItemIndex(TouchItems, 250));
  lblVibrate = NewLabel(client, "lblVibrate", "Vibrate");
  cmbVibrate = NewBox(client, "cmbVibrate");
  AddItems(cmbVibrate, VibrateItems);
  cmbVibrate->setCurrentIndex(1);
  FormCreate(this);
  FormResize();
}

void TfrmOptions::FormCreate(QObject* /*Sender*/) {
  ListDevices();
  for (const TWaveFormatItem& format : WaveFormatItems)
    cmbWaveFormat->addItem(QString::fromLatin1(format.Text), static_cast<int>(format.Rate));
}

void TfrmOptions::ListDevices() {
  TMusic& music = frmMain->Music();
  FillDeviceBox(cmbWaveOut, music.WaveOut());
  FillDeviceBox(cmbWaveIn, music.WaveIn());
}

void TfrmOptions::showEvent(QShowEvent* event) {
  TDialogForm::showEvent(event);
  // Spontaneous show events come from the window system, as when a window is restored, so they
  // leave unconfirmed choices in place; only the program's own show reloads the settings.
  if (!event->spontaneous()) FormShow(this);
}

void TfrmOptions::FormShow(QObject* /*Sender*/) {
  // Lists read empty, as while the sound server did not answer at the program's start, are
  // read again: the devices show once they are listed.
  ListDevices();
  cmbWaveOut->setCurrentIndex(DeviceIndex(woDevice, cmbWaveOut->count()));
  cmbWaveIn->setCurrentIndex(DeviceIndex(wiDevice, cmbWaveIn->count()));
  cmbWaveFormat->setCurrentIndex(WaveFormatIndex(SampleRate));
  // A value that is none of the items leaves its box empty; OK then takes the fallback.
  cmbBufferCount->setCurrentIndex(TextItemIndex(BufferCountItems, BufferCount));
  cmbTouch->setCurrentIndex(TextItemIndex(TouchItems, frmMain->Touch()));
  cmbVibrate->setCurrentIndex(VibrateIndex(frmMain->Vibrate()));
}

void TfrmOptions::FormResize() {
  const TOptionsLayout l = OptionsLayout(Client()->width(), Client()->height());
  PlaceControl(lblCaption, l.Caption);
  PlaceControl(pnlSeparator0, l.Separator);
  PlaceLabel(lblWaveOut, l.WaveOutLabel);
  PlaceControl(cmbWaveOut, l.WaveOut);
  PlaceLabel(lblWaveIn, l.WaveInLabel);
  PlaceControl(cmbWaveIn, l.WaveIn);
  PlaceLabel(lblWaveFormat, l.WaveFormatLabel);
  PlaceControl(cmbWaveFormat, l.WaveFormat);
  PlaceLabel(lblBufferCount, l.BufferCountLabel);
  PlaceControl(cmbBufferCount, l.BufferCount);
  PlaceLabel(lblTouch, l.TouchLabel);
  PlaceControl(cmbTouch, l.Touch);
  PlaceLabel(lblVibrate, l.VibrateLabel);
  PlaceControl(cmbVibrate, l.Vibrate);
}

void TfrmOptions::actOkExecute(QObject* /*Sender*/) { SetModalResult(mrOK); }

void TfrmOptions::actCancelExecute(QObject* /*Sender*/) { SetModalResult(mrCancel); }

// A box with nothing selected gives index -1 or empty text; the listed flags tell
// ApplyOptionsChoice whether each device box had any entries.
TOptionsChoice TfrmOptions::Choice() const {
  TOptionsChoice c;
  c.WaveOut = cmbWaveOut->currentIndex();
  c.WaveIn = cmbWaveIn->currentIndex();
  c.WaveOutListed = cmbWaveOut->count() > 0;
  c.WaveInListed = cmbWaveIn->count() > 0;
  c.Format = cmbWaveFormat->currentIndex();
  c.BufferText = Latin1Bytes(cmbBufferCount->currentText());
  c.TouchText = Latin1Bytes(cmbTouch->currentText());
  c.Vibrate = cmbVibrate->currentIndex();
  return c;
}

void ShowOptions() {
  if (!frmOptions) frmOptions = new TfrmOptions(frmMain);
  // Anything but OK leaves the settings and devices as they are.
  if (frmOptions->Execute() != mrOK) return;
  // The boxes are read before the devices close.
  const TOptionsChoice choice = frmOptions->Choice();
  TMusic& music = frmMain->Music();
  music.CloseDevices();
  // ApplyOptionsChoice gets the current values along with the choice and returns the full set to
  // store.
  const TOptionsValues v = ApplyOptionsChoice(
      choice, TOptionsValues{woDevice, wiDevice, SampleRate, BufferCount, frmMain->Touch(), frmMain->Vibrate()});
  woDevice = v.woDevice;
  wiDevice = v.wiDevice;
  SampleRate = v.SampleRate;
  BufferCount = v.BufferCount;
  // A block is a hundredth of a second: 44100 Hz gives 441 frames.
  FramesPerBlock = SampleRate / 100;
  frmMain->SetTouch(v.Touch);
  frmMain->SetVibrate(v.Vibrate);
  // Reopened only after every global is stored, so the devices open with the new rate, buffers and
  // device choices.
  music.OpenDevices();
  const std::string text = DeviceFallbackText(music.WaveOut().Fallback(), music.WaveIn().Fallback(), SampleRate,
                                              choice.WaveOutListed, choice.WaveInListed);
  // The listed flags come from the boxes, so a list that was empty at the show is reported that
  // way.
  if (!text.empty() && App) App->MessageDlg("Options", text, dtWarning, {dbOK});
}
