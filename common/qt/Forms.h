// The program's forms: top-level windows with activation events and a modal
// result, run modally in a loop of their own.
#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

class QEventLoop;

// Event handlers take the object that raised the event.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Modal results.
inline constexpr int32_t mrNone = 0;
inline constexpr int32_t mrOK = 1;
inline constexpr int32_t mrCancel = 2;
inline constexpr int32_t mrAbort = 3;
inline constexpr int32_t mrRetry = 4;
inline constexpr int32_t mrIgnore = 5;
inline constexpr int32_t mrYes = 6;
inline constexpr int32_t mrNo = 7;

class TForm : public QWidget {
  Q_OBJECT

public:
  explicit TForm(QWidget* parent = nullptr);
  ~TForm() override;

  // Run when the form's window becomes the active window, and when it stops being it.
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  int32_t ModalResult() const { return FModalResult; }
  // A result other than mrNone ends a modal run (when CloseQuery allows).
  void SetModalResult(int32_t result);
  bool InModalRun() const { return FLoop != nullptr; }

  // Shows the form application-modal and runs until a modal result closes it;
  // hides it again and returns the result. Closing the window gives mrCancel.
  virtual int32_t ShowModal();

protected:
  // Asked before the form closes; false keeps it open (a modal run goes on with mrNone).
  virtual bool CloseQuery() { return true; }

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  int32_t FModalResult = mrNone;
  QEventLoop* FLoop = nullptr;
};
