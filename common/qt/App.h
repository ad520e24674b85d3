// The application-services object: one running copy, the single window title,
// the thread priority in front and behind, the upright screen, the modal-form
// stack, message dialogs, vibration, keep-awake and the input panel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "common/Dialogs.h"
#include "common/qt/Forms.h"

// Where the motion sensor keeps its automatic rotation switch.
inline constexpr const char* MotionSensorKey = "ControlPanel\\MotionSensor";
inline constexpr const char* AutoOrientationValue = "AutoOrientation";

// The longest vibration; a longer one is cut to this.
inline constexpr int32_t MaxVibrateMs = 1000;

struct TFormStackEntry {
  QPointer<TForm> Form;  // not owned
  TNotifyEvent OldOnActivate;
  TNotifyEvent OldOnDeactivate;
};

class TApp : public QObject {
  Q_OBJECT

public:
  static constexpr int32_t StackSize = 16;

  // When SingleInstance is set and another copy runs under Title, that copy is asked
  // to bring its front window forward and nothing else happens: Terminated() is
  // true and the program is to end with exit code 0. Otherwise the thread priority
  // goes above normal, the motion sensor's "AutoOrientation" is overwritten with
  // AutoOrientation (when it exists), the display is set to the orientation code
  // Angle unless it already has it, and FirstActivate waits for the program's
  // first activation. Needs the running TApplication.
  TApp(const QString& Title, int32_t AutoOrientation, int32_t Angle, bool SingleInstance);
  // Puts back the "AutoOrientation" value and the display orientation found at creation.
  ~TApp() override;

  bool Terminated() const { return FTerminated; }
  const QString& Title() const { return FTitle; }

  // The program's first activation: the main form gets the title and the hooks and
  // becomes the bottom of the stack.
  void FirstActivate(QObject* Sender);
  // Hooks in the front form's activation events.
  void FormActivated(QObject* Sender);
  void FormDeactivated(QObject* Sender);

  // Runs Form (owned by the caller) modally as the new front form, which alone
  // carries the title; returns its modal result. With the stack full the form is
  // refused and the result is mrCancel.
  int32_t ShowModal(TForm* Form);
  // The front form; nullptr while the stack is empty.
  TForm* TopForm() const;
  // Form takes the place and the size of the front form, as forms do on the device's
  // screen; nothing when it is the front form or there is none.
  void CoverTopForm(TForm* Form) const;
  // A message box with a bold title line, a message and up to five buttons; the
  // result of the button pressed, or 2 when the box is closed without one.
  uint16_t MessageDlg(const std::string& Title, const std::string& Msg, TDialogType DlgType, TDialogButtons Buttons);

  void VibrateOn();
  void VibrateOff();
  // Switches the vibrator on for Ms milliseconds (0 .. MaxVibrateMs, a negative length
  // counts as 0) and returns at once: a single-shot timer switches it off, a vibration
  // meanwhile starts the time again, and the end of the TApp switches it off. 0 switches
  // it on and straight off. Nothing without a vibrator.
  void Vibrate(int32_t Ms);
  // The timer that ends a vibration (its interval the length of the last one).
  const QTimer& VibrateTimer() const { return FVibrateTimer; }
  // One moment of user activity, so that the machine does not go idle.
  void KeepAwake();
  // Shows (SIPF_ON) or hides the input panel.
  bool ShowSip(uint32_t Flags);

  int32_t AutoOrientation() const { return FAutoOrientation; }
  int32_t SavedAutoOrientation() const { return FSavedAutoOrientation; }
  int32_t Angle() const { return FAngle; }
  // The "Angle" found at creation, in degrees; -1 when none was found.
  int32_t SavedAngle() const { return FSavedAngle; }
  int32_t StackCount() const { return FStackCount; }
  const TFormStackEntry& Stack(int32_t index) const { return FStack.at(static_cast<size_t>(index)); }
  bool Active() const { return FActive; }

  // Called with the TApp as Sender when the program comes to the front, and when
  // it goes to the background (closing a modal form does not count).
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  // Test hooks. ShowModalHook, when set, is called with the form (shown, on the
  // stack, carrying the title) in place of the modal run and gives the result.
  // MessageDlgHook, when set, answers a message box without building it.
  std::function<int32_t(TForm* Form)> ShowModalHook;
  std::function<uint16_t(const std::string& Title, const std::string& Msg, TDialogButtons Buttons)> MessageDlgHook;

private:
  void InstallHooks(TForm* form);
  void WriteAutoOrientation(int32_t value);
  void SetDisplayOrientation(int32_t orientation);
  void RaiseFrontWindow();

  QString FTitle;
  int32_t FAutoOrientation = 0;
  int32_t FSavedAutoOrientation = -1;
  int32_t FAngle = 0;
  int32_t FSavedAngle = -1;
  int32_t FStackCount = 0;
  std::array<TFormStackEntry, StackSize> FStack{};
  bool FActive = false;
  bool FTerminated = false;
  bool FClaimed = false;
  bool FWaitCursor = false;
  bool FFirstActivated = false;
  QMetaObject::Connection FFirstActivation;
  QTimer FVibrateTimer;
};

// The one application-services object of the program.
extern TApp* App;
// Frees App at the very end of the run.
void FreeApp();
