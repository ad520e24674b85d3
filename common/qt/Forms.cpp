/*
 * Runs a top-level window modally in a nested event loop until SetModalResult, a window close or
 * the application quitting supplies a result, then hides the form. FLoop marks a running modal
 * loop. While it is set, closeEvent turns a close into mrCancel, and CloseQuery can veto ending
 * the run.
 */
#include "common/qt/Forms.h"

#include <QCloseEvent>
#include <QEventLoop>

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

TForm::~TForm() = default;

void TForm::SetModalResult(int32_t result) {
  FModalResult = result;
  // Only a real result quits a running loop; mrNone just clears the value.
  if (result != mrNone && FLoop) FLoop->quit();
}

int32_t TForm::ShowModal() {
  FModalResult = mrNone;
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  FLoop = &loop;
  // The guard restores the form on every exit from ShowModal, an exception included.
  struct TEnd {
    TForm* Form;
    ~TEnd() {
      Form->FLoop = nullptr;
      Form->hide();
      Form->setWindowModality(Qt::NonModal);
    }
  } end{this};
  show();
  raise();
  activateWindow();
  for (;;) {
    if (FModalResult == mrNone) loop.exec(QEventLoop::DialogExec);
    // The application quitting ends the run as a close would.
    if (FModalResult == mrNone) {
      FModalResult = mrCancel;
      break;
    }
    if (CloseQuery()) break;
    // CloseQuery refused, so the loop runs again.
    FModalResult = mrNone;
  }
  return FModalResult;
}

bool TForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  const TNotifyEvent* handler = nullptr;
  if (event->type() == QEvent::WindowActivate) handler = &OnActivate;
  else if (event->type() == QEvent::WindowDeactivate) handler = &OnDeactivate;
  if (handler && *handler) {
    // The handler may replace the event it was called from.
    const TNotifyEvent call = *handler;
    call(this);
  }
  return handled;
}

void TForm::closeEvent(QCloseEvent* event) {
  if (FLoop) {
    event->ignore();
    SetModalResult(mrCancel);
    return;
  }
  if (CloseQuery()) event->accept();
  else event->ignore();
}
