// The options dialog: wave devices, sample rate, buffers, touch sensitivity and the
// length of the vibration; OK applies them with the devices closed for the moment.
#pragma once

#include <cstdint>

#include <QPointer>

#include "ui/DialogParts.h"
#include "ui/OptionsModel.h"

class QAction;
class QComboBox;

class TfrmOptions : public TDialogForm {
  Q_OBJECT

public:
  // Creates the controls and runs FormCreate.
  explicit TfrmOptions(QWidget* Owner);

  // Lists the devices and the formats.
  void FormCreate(QObject* Sender);
  // Every showing starts from the current settings, and lists the devices of a box that
  // lists none.
  void FormShow(QObject* Sender);
  void FormResize() override;
  void actOkExecute(QObject* Sender);
  void actCancelExecute(QObject* Sender);
  // What the boxes hold.
  TOptionsChoice Choice() const;

  QLabel* lblCaption = nullptr;
  TPanel* pnlSeparator0 = nullptr;
  QLabel* lblWaveOut = nullptr;
  QComboBox* cmbWaveOut = nullptr;
  QLabel* lblWaveIn = nullptr;
  QComboBox* cmbWaveIn = nullptr;
  QLabel* lblWaveFormat = nullptr;
  QComboBox* cmbWaveFormat = nullptr;
  QLabel* lblBufferCount = nullptr;
  QComboBox* cmbBufferCount = nullptr;
  QLabel* lblTouch = nullptr;
  QComboBox* cmbTouch = nullptr;
  QLabel* lblVibrate = nullptr;
  QComboBox* cmbVibrate = nullptr;
  QAction* actOk = nullptr;
  QAction* actCancel = nullptr;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The devices of each box that lists none; a list read once stays as read.
  void ListDevices();
};

// The one options dialog, made by the first ShowOptions and kept with the main window.
extern QPointer<TfrmOptions> frmOptions;

// Shows the dialog; on OK closes the devices, stores the settings and the main window's
// touch and vibration, opens the devices again, and says in one line when a device could
// not be opened at the chosen rate.
void ShowOptions();
