/*
 * Implements TApp. The constructor claims the single running copy, shows the wait cursor, raises
 * the thread priority and sets the display orientation, saving the registry values that the
 * destructor restores. Forms sit on the fixed FStack. The front form's OnActivate and OnDeactivate
 * are swapped for hooks into FormActivated and FormDeactivated, and the form's own handlers are
 * kept in its entry and called from those hooks. FirstActivate runs once and pushes the main form.
 * ShowModal pushes a form that a guard pops on leaving, and MessageDlg builds its box as a form
 * run through ShowModal.
 */
#include "common/qt/App.h"

#include <memory>
#include <stdexcept>

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "common/Utils.h"
#include "common/qt/Application.h"
#include "platform/Display.h"
#include "platform/NotificationLed.h"
#include "platform/Registry.h"
#include "platform/ThreadPriority.h"
#include "platform/qt/InputPanel.h"
#include "platform/qt/KeepAwake.h"
#include "platform/qt/SingleInstance.h"

TApp* App = nullptr;

// App is cleared before the delete, so code reached from the destructor sees no App.
void FreeApp() {
  TApp* app = App;
  App = nullptr;
  delete app;
}

namespace {

// Handlers are copied before the call: a handler may replace the event it came from.
void Call(const TNotifyEvent& handler, QObject* sender) {
  if (!handler) return;
  const TNotifyEvent call = handler;
  call(sender);
}

// The last notification LED is driven as the vibrator; with no LEDs nothing happens.
void SetVibrator(int32_t state) {
  TNotificationLeds& leds = NotificationLeds();
  const int32_t count = leds.LedCount();
  if (count > 0) leds.SetLedState(count - 1, state);
}

void BringToForeground(TForm* form) {
  form->raise();
  form->activateWindow();
}

}  // namespace

TApp::TApp(const QString& Title, int32_t AutoOrientation, int32_t Angle, bool SingleInstance) : FTitle(Title) {
  // One shot of the timer ends one vibration.
  FVibrateTimer.setSingleShot(true);
  FVibrateTimer.setTimerType(Qt::PreciseTimer);
  connect(&FVibrateTimer, &QTimer::timeout, this, [this] { VibrateOff(); });
  TApplication* application = Application();
  if (!application) throw std::logic_error("TApp needs the program's TApplication");
  if (SingleInstance) {
    // When the claim fails, construction stops here, so the wait cursor, priority and orientation
    // are left alone and FClaimed stays false. The callback lets another starting copy bring this
    // copy's window forward.
    if (!::SingleInstance().Claim(Title, [this] { RaiseFrontWindow(); })) {
      FTerminated = true;
      return;
    }
    FClaimed = true;
  }
  application->SetTitle(Title);
  // The wait cursor stays until FirstActivate removes it.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  FWaitCursor = true;
  ThreadPriorityService().SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
  FStackCount = 0;
  FActive = false;
  FAutoOrientation = AutoOrientation;
  FAngle = Angle;
  FSavedAutoOrientation = -1;
  FSavedAngle = -1;
  int32_t value = 0;
  // Only an existing value is saved and overwritten, so the destructor writes back only a value
  // that was there.
  if (RegistryStore().ReadInteger(rkCurrentUser, MotionSensorKey, AutoOrientationValue, value)) {
    FSavedAutoOrientation = value;
    WriteAutoOrientation(FAutoOrientation);
  }
  if (RegistryStore().ReadInteger(rkLocalMachine, RotationKey, RotationAngle, value)) FSavedAngle = value;
  // The registry holds degrees, the display takes orientation codes.
  if (OrientationOfAngle(FSavedAngle) != FAngle) SetDisplayOrientation(FAngle);
  OnActivate = nullptr;
  OnDeactivate = nullptr;
  // The connection is kept so that FirstActivate and the destructor can cut it.
  FFirstActivation = connect(application, &QGuiApplication::applicationStateChanged, this,
                             [this, application](Qt::ApplicationState state) {
                               if (state == Qt::ApplicationActive) FirstActivate(application);
                             });
}

TApp::~TApp() {
  disconnect(FFirstActivation);
  // A running timer means the vibrator is still on, so it is switched off here.
  if (FVibrateTimer.isActive()) {
    FVibrateTimer.stop();
    VibrateOff();
  }
  // Forms still on the stack get their own handlers back; a deleted form reads as null through its
  // QPointer and is skipped.
  for (int32_t i = 0; i < FStackCount; ++i) {
    TFormStackEntry& entry = FStack[static_cast<size_t>(i)];
    if (!entry.Form) continue;
    entry.Form->OnActivate = entry.OldOnActivate;
    entry.Form->OnDeactivate = entry.OldOnDeactivate;
  }
  if (FWaitCursor) QGuiApplication::restoreOverrideCursor();
  if (FClaimed) SingleInstance().Release();
  if (FSavedAutoOrientation != -1) WriteAutoOrientation(FSavedAutoOrientation);
  // Only an angle of a known orientation is put back.
  const int32_t saved = OrientationOfAngle(FSavedAngle);
  if (saved >= 0 && saved != FAngle) SetDisplayOrientation(saved);
}

void TApp::WriteAutoOrientation(int32_t value) {
  RegistryStore().WriteInteger(rkCurrentUser, MotionSensorKey, AutoOrientationValue, value);
}

void TApp::SetDisplayOrientation(int32_t orientation) { DisplayService().ChangeOrientation(orientation); }

void TApp::InstallHooks(TForm* form) {
  form->OnActivate = [this](QObject* sender) { FormActivated(sender); };
  form->OnDeactivate = [this](QObject* sender) { FormDeactivated(sender); };
}

void TApp::FirstActivate(QObject* /*Sender*/) {
  // Later activations of the program go straight to FormActivated through the hooks, not through
  // here.
  if (FFirstActivated) return;
  FFirstActivated = true;
  disconnect(FFirstActivation);
  const TApplication* application = Application();
  TForm* main = application ? application->MainForm() : nullptr;
  // The main form is pushed only on an empty stack, so a form shown modally before the first
  // activation stays on top.
  if (main && FStackCount == 0) {
    main->setWindowTitle(FTitle);
    FStack[0] = TFormStackEntry{main, main->OnActivate, main->OnDeactivate};
    FStackCount = 1;
    InstallHooks(main);
  }
  if (FWaitCursor) {
    QGuiApplication::restoreOverrideCursor();
    FWaitCursor = false;
  }
  if (main) FormActivated(main);
}

void TApp::FormActivated(QObject* Sender) {
  // Only the first activation after a deactivation restores the priority, the orientation and
  // OnActivate. When Sender lies below the top, the forms above it are raised in stack order, so
  // the top one ends in front.
  if (!FActive) {
    ThreadPriorityService().SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    Call(OnActivate, this);
    FActive = true;
    WriteAutoOrientation(FAutoOrientation);
    SetDisplayOrientation(FAngle);
    for (int32_t i = FStackCount - 1; i >= 0; --i) {
      if (FStack[static_cast<size_t>(i)].Form != Sender) continue;
      for (int32_t j = i + 1; j < FStackCount; ++j)
        if (TForm* form = FStack[static_cast<size_t>(j)].Form) BringToForeground(form);
      break;
    }
  }
  // The front form's own handler runs on every activation, with that form as sender.
  if (FStackCount > 0) Call(FStack[static_cast<size_t>(FStackCount - 1)].OldOnActivate, TopForm());
}

void TApp::FormDeactivated(QObject* Sender) {
  if (FStackCount > 0) Call(FStack[static_cast<size_t>(FStackCount - 1)].OldOnDeactivate, TopForm());
  const auto* form = qobject_cast<const TForm*>(Sender);
  // A modal form that closes only hands the focus to the form below it.
  if (FActive && (!form || form->ModalResult() == mrNone)) {
    Call(OnDeactivate, this);
    FActive = false;
    ThreadPriorityService().SetThreadPriority(THREAD_PRIORITY_IDLE);
  }
}

TForm* TApp::TopForm() const { return FStackCount > 0 ? FStack[static_cast<size_t>(FStackCount - 1)].Form.data() : nullptr; }

void TApp::CoverTopForm(TForm* Form) const {
  const TForm* front = TopForm();
  if (!front || front == Form) return;
  Form->resize(front->size());
  Form->move(front->pos());
}

int32_t TApp::ShowModal(TForm* Form) {
  if (FStackCount >= StackSize) return mrCancel;
  // The form underneath loses the title and the hooks while the modal runs; its own handlers stay
  // saved in its entry.
  if (TForm* front = TopForm()) {
    front->setWindowTitle(QString());
    front->OnActivate = nullptr;
    front->OnDeactivate = nullptr;
  }
  Form->setWindowTitle(FTitle);
  FStack[static_cast<size_t>(FStackCount)] = TFormStackEntry{Form, Form->OnActivate, Form->OnDeactivate};
  InstallHooks(Form);
  ++FStackCount;
  // The stack, the hooks and the title are put back however the run ends.
  struct TUnwind {
    TApp* Self;
    ~TUnwind() {
      --Self->FStackCount;
      TFormStackEntry& entry = Self->FStack[static_cast<size_t>(Self->FStackCount)];
      if (entry.Form) {
        entry.Form->OnActivate = std::move(entry.OldOnActivate);
        entry.Form->OnDeactivate = std::move(entry.OldOnDeactivate);
      }
      entry = TFormStackEntry{};
      if (TForm* front = Self->TopForm()) {
        Self->InstallHooks(front);
        front->setWindowTitle(Self->FTitle);
        BringToForeground(front);
      }
    }
  } unwind{this};
  if (ShowModalHook) {
    // The hook is copied because it may be replaced while it runs.
    const auto hook = ShowModalHook;
    Form->show();
    const int32_t result = hook(Form);
    Form->hide();
    return result;
  }
  return Form->ShowModal();
}

uint16_t TApp::MessageDlg(const std::string& Title, const std::string& Msg, TDialogType /*DlgType*/,
                          TDialogButtons Buttons) {
  if (MessageDlgHook) {
    const auto hook = MessageDlgHook;
    return hook(Title, Msg, Buttons);
  }
  // The device screen is the window the program runs in.
  const TForm* front = TopForm();
  // When there is neither a front form nor a primary screen, a 240 x 320 box is used.
  QSize screen(240, 320);
  if (front) screen = front->size();
  else if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->availableGeometry().size();
  const TMessageDlgLayout layout = MessageDlgLayout(screen.width(), screen.height(), Buttons);

  const auto form = std::make_unique<TForm>();
  form->resize(screen);
  if (front) form->move(front->pos());
  QFont bold = form->font();
  bold.setBold(true);
  // Text is 8-bit, so it is read as Latin-1, and plain text format keeps any markup from being
  // interpreted.
  auto* title = new QLabel(QString::fromLatin1(Title.data(), static_cast<qsizetype>(Title.size())), form.get());
  title->setTextFormat(Qt::PlainText);
  title->setFont(bold);
  title->adjustSize();
  title->move(layout.Title.X, layout.Title.Y);
  auto* msg = new QLabel(QString::fromLatin1(Msg.data(), static_cast<qsizetype>(Msg.size())), form.get());
  msg->setTextFormat(Qt::PlainText);
  msg->adjustSize();
  msg->move(layout.Msg.X, layout.Msg.Y);
  for (const TDialogButtonPlace& place : layout.Buttons) {
    auto* button = new QPushButton(QString::fromLatin1(place.Caption.c_str()), form.get());
    button->setFont(bold);
    button->setAutoDefault(false);
    button->setGeometry(place.Left, place.Top, place.Width, place.Height);
    const int32_t result = place.Result;
    TForm* box = form.get();
    // Each button stores its own result as the form's modal result.
    connect(button, &QPushButton::clicked, box, [box, result] { box->SetModalResult(result); });
  }
  // The labels and buttons are children of the form, which is freed together with them when the
  // call returns.
  return static_cast<uint16_t>(ShowModal(form.get()));
}

void TApp::VibrateOn() { SetVibrator(LedOn); }

void TApp::VibrateOff() { SetVibrator(LedOff); }

void TApp::Vibrate(int32_t Ms) {
  if (NotificationLeds().LedCount() <= 0) return;
  // 5000 is cut to 1000, and -3 becomes 0. Starting the timer again during a vibration restarts
  // its time.
  const int32_t ms = ClampValue(Ms, 0, MaxVibrateMs);
  VibrateOn();
  if (ms > 0) {
    FVibrateTimer.start(ms);
    return;
  }
  FVibrateTimer.stop();
  VibrateOff();
}

void TApp::KeepAwake() { KeepAwakeService().SimulateUserActivity(); }

bool TApp::ShowSip(uint32_t Flags) { return InputPanel().ShowSip(Flags); }

void TApp::RaiseFrontWindow() {
  TForm* front = TopForm();
  // With an empty stack, before the first activation, the main form is raised instead, and a
  // minimized window is restored first.
  if (!front) {
    const TApplication* application = Application();
    front = application ? application->MainForm() : nullptr;
  }
  if (!front) return;
  if (front->isMinimized()) front->showNormal();
  BringToForeground(front);
}
