/*
 * Checks how the application's event loop handles errors, and what the standard error box looks
 * like. The first test posts three user events to an object whose handler throws a
 * std::runtime_error for the first, a bare int for the second, and only counts the third. It
 * expects the loop to survive both throws and to capture one error box text per throw. The second
 * test finds the modal box from a zero-delay timer, checks its text, title and single Ok button,
 * then clicks that button so ShowErrorBox returns.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "common/qt/Application.h"
#include "platform/ErrorBox.h"
#include "tests/support/qt/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace {

class TThrowing : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("Wrong file format for Music!");
    // An int is not a std::exception, so the box the test expects for it reads "Unknown error".
    if (e->type() == QEvent::User + 1) throw 42;
    // Only this event counts, so Handled reaching 1 shows the loop kept dispatching after both
    // throws.
    if (e->type() == QEvent::User + 2) ++Handled;
    return QObject::event(e);
  }
  int Handled = 0;
};

TEST(Application, AnErrorInAHandlerIsShownAndTheLoopGoesOn) {
  TestApplication();
  TErrorBoxCapture boxes;
  TThrowing target;
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&target, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
  QCoreApplication::postEvent(&target, new QEvent(static_cast<QEvent::Type>(QEvent::User + 2)));
  EXPECT_TRUE(ProcessUntil([&] { return target.Handled == 1; }));
  EXPECT_EQ(boxes.Texts, (std::vector<std::string>{"Wrong file format for Music!", "Unknown error"}));
}

TEST(Application, TheStandardErrorBoxHasOneOkButton) {
  TApplication& application = TestApplication();
  application.SetTitle(QStringLiteral("tarnavelle"));
  bool seen = false;
  // The timer fires inside the modal loop that ShowErrorBox runs, so the box is the active modal
  // widget by then, and clicking Ok ends that loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->text(), QStringLiteral("Wrong file format for Track!"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("tarnavelle"));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    box->buttons().first()->click();
  });
  ShowErrorBox("Wrong file format for Track!");
  EXPECT_TRUE(seen);
}

}  // namespace
