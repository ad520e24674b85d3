/*
 * Installs the standard error box for as long as the application object lives. Exceptions escaping
 * event delivery are shown in a message box instead of ending the program. The box is parented on
 * the top form, or else the active window, and titled with the application title.
 */
#include "common/qt/Application.h"

#include <exception>

#include <QMessageBox>

#include "common/qt/App.h"
#include "platform/ErrorBox.h"

namespace {

// Reports an escaped error; nothing is thrown from here.
void ReportError(const char* text) noexcept {
  // Anything ShowErrorBox throws is dropped here, because an exception leaving this noexcept
  // function would terminate the program.
  try {
    ShowErrorBox(text);
  } catch (...) {
  }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  SetErrorBoxHandler(ShowStandardErrorBox);
}

TApplication::~TApplication() { SetErrorBoxHandler(nullptr); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("Unknown error");
  }
  // Reached only after an exception was reported, so the event counts as not handled.
  return false;
}

TApplication* Application() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

void ShowStandardErrorBox(const std::string& text) {
  QWidget* parent = App ? App->TopForm() : nullptr;
  if (!parent) parent = QApplication::activeWindow();
  const TApplication* application = Application();
  QMessageBox box(QMessageBox::Critical, application ? application->Title() : QString(),
                  QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok, parent);
  box.exec();
}
