// The program's application object: the title, the main form, the standard
// error box and the capture of errors that escape an event handler.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

#include "common/qt/Forms.h"

class TApplication : public QApplication {
  Q_OBJECT

public:
  // Installs the standard error box as the program's error box.
  TApplication(int& argc, char** argv);
  // Restores the default error box.
  ~TApplication() override;

  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& title) { FTitle = title; }
  // The main window: the bottom of the modal-form stack from the first activation on.
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* form) { FMainForm = form; }

  // An error that escapes an event handler is shown in the standard error box and
  // the event loop goes on.
  bool notify(QObject* receiver, QEvent* event) override;

private:
  QString FTitle;
  QPointer<TForm> FMainForm;
};

// The running TApplication; nullptr when there is none.
TApplication* Application();

// Shows text in a message box with one OK button and waits for it.
void ShowStandardErrorBox(const std::string& text);
