#include <gtest/gtest.h>

#include <QTimer>

#include "common/qt/Forms.h"
#include "tests/support/qt/QtTestApp.h"

namespace {

// Refuses to close as often as told, like a dialog that checks its input first.
class TCheckingForm : public TForm {
public:
  int Refusals = 0;
  int Queries = 0;

protected:
  bool CloseQuery() override {
    ++Queries;
    if (Refusals == 0) return true;
    --Refusals;
    return false;
  }
};

TEST(Form, AModalRunEndsWhenCloseQueryAllows) {
  TestApplication();
  TCheckingForm form;
  form.Refusals = 1;
  std::vector<int32_t> seen;
  QTimer::singleShot(0, &form, [&] {
    EXPECT_TRUE(form.InModalRun());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
    form.SetModalResult(mrOK);
    QTimer::singleShot(0, &form, [&] {
      // Refused: the run goes on with no result.
      seen.push_back(form.ModalResult());
      form.SetModalResult(mrOK);
    });
  });
  EXPECT_EQ(form.ShowModal(), mrOK);
  EXPECT_EQ(seen, std::vector<int32_t>{mrNone});
  EXPECT_EQ(form.Queries, 2);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.InModalRun());
  EXPECT_EQ(form.ModalResult(), mrOK);

  // Closing the window is a Cancel; the next run starts with no result.
  QTimer::singleShot(0, &form, [&] {
    EXPECT_EQ(form.ModalResult(), mrNone);
    form.close();
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Form, ClosingOutsideAModalRunAsksCloseQuery) {
  TestApplication();
  TCheckingForm form;
  form.show();
  form.Refusals = 1;
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Queries, 2);
}

}  // namespace
