/*
 * Keeps one application object for the whole test process, built on the first TestApplication
 * call, and pumps its event queue once or for a given time.
 */
#include "tests/support/qt/QtTestApp.h"

#include <QCoreApplication>

#include "common/qt/Application.h"

TApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "tarnavelle_tests";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends.
  static TApplication* application = new TApplication(argc, argv);
  return *application;
}

void ProcessEventsOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

void ProcessFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) ProcessEventsOnce();
}
