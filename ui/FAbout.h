// The About window: the picture of the program folder and, on request, one of its
// three text files in a read-only view over it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/DialogParts.h"

class QAction;
class QMenu;
class QPlainTextEdit;

class TfrmAbout : public TDialogForm {
  Q_OBJECT

public:
  // Loads "About.jpg" (a picture that cannot be read counts as missing) and offers the
  // texts that exist; what is found here stays for the run.
  explicit TfrmAbout(QWidget* Owner);

  void FormResize() override;
  void MenuItem1Click(QObject* Sender);
  void mniSpecialThanksClick(QObject* Sender);
  void mniReadmeClick(QObject* Sender);
  void mniUserGuideClick(QObject* Sender);
  void MenuItem6Click(QObject* Sender);

  TImage* imgAbout = nullptr;
  QPlainTextEdit* mmoMore = nullptr;
  QAction* MenuItem1 = nullptr;  // "Ok"
  QMenu* mniMore = nullptr;
  QAction* mniSpecialThanks = nullptr;
  QAction* mniReadme = nullptr;
  QAction* mniUserGuide = nullptr;
  QAction* MenuItem6 = nullptr;  // "About"

private:
  // The text file in the memo, shown over the picture; one that cannot be read says so
  // and leaves the memo as it was.
  void ShowText(const char* fileName);
};

// Made on first use and kept with the main window.
void ShowAbout();
TfrmAbout* AboutDialog();
