// The program's application object for the tests, made on first use.
#pragma once

#include <QDeadlineTimer>

class TApplication;

TApplication& TestApplication();

void ProcessEventsOnce();
void ProcessFor(int ms);

// Processes events until done() holds or two seconds have passed.
template <class F>
bool ProcessUntil(F done) {
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired()) ProcessEventsOnce();
  return done();
}
