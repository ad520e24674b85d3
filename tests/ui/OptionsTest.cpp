#include <QAction>
#include <QComboBox>
#include <QLabel>

#include "engine/AudioSettings.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/FOptions.h"

namespace {

// The audio settings are the process's own: each test gives them back.
class OptionsTest : public MainWindowTest {
protected:
  ~OptionsTest() override {
    // The devices close with the window before the settings go back.
    Close();
    woDevice = FSaved[0];
    wiDevice = FSaved[1];
    SampleRate = static_cast<uint16_t>(FSaved[2]);
    BufferCount = FSaved[3];
    FramesPerBlock = FSaved[4];
  }
  // Shows the options from the menu; act sets the boxes and picks the result.
  void ShowDialog(const std::function<int32_t(TfrmOptions&)>& act) {
    OnShowModal = [act](TForm* form) {
      auto* dialog = dynamic_cast<TfrmOptions*>(form);
      return dialog ? act(*dialog) : mrCancel;
    };
    Main->actOptions->trigger();
    OnShowModal = nullptr;
  }
  static int32_t Ok(TfrmOptions& dialog) {
    dialog.actOkExecute(nullptr);
    return dialog.ModalResult();
  }
  static std::string Text(const QComboBox* box) { return box->currentText().toStdString(); }

private:
  const int32_t FSaved[5] = {woDevice, wiDevice, SampleRate, BufferCount, FramesPerBlock};
};

TEST_F(OptionsTest, TheBoxesShowTheSettings) {
  woDevice = 0;
  wiDevice = -1;
  Start();
  ShowDialog([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.lblCaption->text().toStdString(), " Options");
    // One line per device, by id.
    EXPECT_EQ(dialog.cmbWaveOut->count(), 1);
    EXPECT_EQ(Text(dialog.cmbWaveOut), "Test output");
    EXPECT_EQ(dialog.cmbWaveIn->count(), 1);
    EXPECT_EQ(dialog.cmbWaveIn->currentIndex(), -1);
    EXPECT_EQ(dialog.cmbWaveFormat->count(), 16);
    EXPECT_EQ(Text(dialog.cmbWaveFormat), "10000 Hz, 16bit, stereo");
    EXPECT_EQ(dialog.cmbWaveFormat->currentData().toInt(), 10000);
    EXPECT_EQ(Text(dialog.cmbBufferCount), "6");
    EXPECT_EQ(Text(dialog.cmbTouch), "250");
    EXPECT_EQ(Text(dialog.cmbVibrate), "Short");
    EXPECT_FALSE(dialog.cmbTouch->isEditable());
    return mrCancel;
  });
  EXPECT_EQ(Shown, (std::vector<std::string>{"frmOptions"}));

  // Touch and vibration as they show, and what OK writes back from the shown boxes.
  const struct {
    int32_t Touch;
    const char* TouchText;
    int32_t TouchAfter;
    int32_t Vibrate;
    const char* VibrateText;
    int32_t VibrateAfter;
  } cases[] = {
      {50, "50", 50, 0, "Off", 0},          {500, "500", 500, 10, "Off", 0},
      {100, "100", 100, 11, "Short", 35},   {450, "450", 450, 100, "Short", 35},
      {250, "250", 250, 101, "Long", 250},  {300, "300", 300, -5, "Long", 250},
      {200, "", 250, 35, "Short", 35},      // a touch that is none of the items: the fallback
      {600, "", 250, 250, "Long", 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Touch);
    Main->SetTouch(c.Touch);
    Main->SetVibrate(c.Vibrate);
    ShowDialog([&c](TfrmOptions& dialog) {
      EXPECT_EQ(Text(dialog.cmbTouch), c.TouchText);
      EXPECT_EQ(Text(dialog.cmbVibrate), c.VibrateText);
      return Ok(dialog);
    });
    EXPECT_EQ(Main->Touch(), c.TouchAfter);
    EXPECT_EQ(Main->Vibrate(), c.VibrateAfter);
  }
  // Every item the other way.
  for (const auto& [item, ms] : {std::pair{0, 0}, std::pair{1, 35}, std::pair{2, 250}}) {
    ShowDialog([item = item](TfrmOptions& dialog) {
      dialog.cmbVibrate->setCurrentIndex(item);
      return Ok(dialog);
    });
    EXPECT_EQ(Main->Vibrate(), ms);
  }
  // No vibration chosen keeps the length.
  Main->SetVibrate(77);
  ShowDialog([](TfrmOptions& dialog) {
    dialog.cmbVibrate->setCurrentIndex(-1);
    return Ok(dialog);
  });
  EXPECT_EQ(Main->Vibrate(), 77);
}

TEST_F(OptionsTest, OkReopensTheDevicesAndCancelLeavesThem) {
  Start();
  ASSERT_EQ(Wave.Opens(wdOutput), 1);
  ASSERT_EQ(Wave.Closes(wdOutput), 0);
  ShowDialog([](TfrmOptions& dialog) {
    dialog.cmbWaveFormat->setCurrentIndex(11);
    dialog.cmbBufferCount->setCurrentIndex(0);
    return mrCancel;
  });
  EXPECT_EQ(Wave.Opens(wdOutput), 1);
  EXPECT_EQ(Wave.Closes(wdOutput), 0);
  EXPECT_EQ(SampleRate, 10000);
  EXPECT_EQ(BufferCount, 6);

  // OK with nothing changed still closes and opens both devices once.
  ShowDialog(Ok);
  EXPECT_EQ(Wave.Closes(wdOutput), 1);
  EXPECT_EQ(Wave.Opens(wdOutput), 2);
  EXPECT_EQ(Wave.Closes(wdInput), 1);
  EXPECT_EQ(Wave.Opens(wdInput), 2);
  EXPECT_EQ(woDevice, -1);
  EXPECT_EQ(wiDevice, -1);
  EXPECT_EQ(Wave.LastOpen(wdOutput).DeviceId, -1);
  EXPECT_EQ(SampleRate, 10000);
  EXPECT_TRUE(Questions.empty());

  // " 8000 Hz", 2 buffers and the device: blocks of 80 frames from the reopened devices on.
  ShowDialog([](TfrmOptions& dialog) {
    dialog.cmbWaveOut->setCurrentIndex(0);
    dialog.cmbWaveFormat->setCurrentIndex(11);
    dialog.cmbBufferCount->setCurrentIndex(0);
    return Ok(dialog);
  });
  EXPECT_EQ(SampleRate, 8000);
  EXPECT_EQ(FramesPerBlock, 80);
  EXPECT_EQ(BufferCount, 2);
  EXPECT_EQ(woDevice, 0);
  EXPECT_EQ(Wave.Opens(wdOutput), 3);
  EXPECT_EQ(Wave.LastOpen(wdOutput).DeviceId, 0);
  EXPECT_EQ(Wave.LastOpen(wdOutput).Format.nSamplesPerSec, 8000u);
  EXPECT_EQ(Wave.LastOpen(wdInput).Format.nSamplesPerSec, 8000u);
  EXPECT_EQ(Wave.Queued(wdOutput), 2u);
  const std::vector<std::vector<uint8_t>> blocks = Wave.CompleteOutput(1);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size(), 80u * 4);
}

// Devices listed only after the dialog was first made (a sound server that answered late
// at the program's start): the next showing lists them, and OK while no device was listed
// keeps the devices chosen before.
TEST_F(OptionsTest, DevicesListedAfterTheFirstShowingShowAtTheNext) {
  woDevice = 1;
  wiDevice = 0;
  Wave.SetDevices(wdOutput, {});
  Wave.SetDevices(wdInput, {});
  Start();
  ShowDialog([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.cmbWaveOut->count(), 0);
    EXPECT_EQ(dialog.cmbWaveIn->count(), 0);
    return Ok(dialog);
  });
  EXPECT_EQ(woDevice, 1);
  EXPECT_EQ(wiDevice, 0);

  Wave.SetDevices(wdOutput, {"First output", "Second output"});
  Wave.SetDevices(wdInput, {"First input"});
  ShowDialog([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.cmbWaveOut->count(), 2);
    EXPECT_EQ(Text(dialog.cmbWaveOut), "Second output");
    EXPECT_EQ(dialog.cmbWaveIn->count(), 1);
    EXPECT_EQ(Text(dialog.cmbWaveIn), "First input");
    dialog.cmbWaveOut->setCurrentIndex(0);
    return Ok(dialog);
  });
  EXPECT_EQ(woDevice, 0);
  EXPECT_EQ(wiDevice, 0);
  EXPECT_EQ(Wave.LastOpen(wdOutput).DeviceId, 0);

  // A list read once stays as read.
  Wave.SetDevices(wdOutput, {"Other output"});
  ShowDialog([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.cmbWaveOut->count(), 2);
    EXPECT_EQ(Text(dialog.cmbWaveOut), "First output");
    return mrCancel;
  });
}

TEST_F(OptionsTest, OkWithNoRateSelectedKeepsTheRate) {
  SampleRate = 22050;
  FramesPerBlock = 220;
  Start();
  ShowDialog([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.cmbWaveFormat->currentIndex(), -1);
    dialog.cmbBufferCount->setCurrentIndex(2);
    return Ok(dialog);
  });
  EXPECT_EQ(SampleRate, 22050);
  EXPECT_EQ(FramesPerBlock, 220);
  EXPECT_EQ(BufferCount, 4);
  EXPECT_EQ(Wave.LastOpen(wdOutput).Format.nSamplesPerSec, 22050u);
  EXPECT_EQ(Wave.Opens(wdOutput), 2);
}

// The message names the rate, and the sound server where that is the cause.
TEST_F(OptionsTest, ADeviceThatCannotBeOpenedIsSaidWithItsCause) {
  Start();
  for (const auto& [cause, said] : {
           std::pair{wfDevice,
                     "Cannot open wave out/in at 48000 Hz.\nThe device refuses the rate or is\nbusy: choose another "
                     "Wave Format\nor device in Options."},
           std::pair{wfServerGone,
                     "Cannot open wave out/in at 48000 Hz.\nThe sound server is gone: start it,\nthen start the "
                     "program again."},
           std::pair{wfNoAnswer,
                     "Cannot open wave out/in at 48000 Hz.\nThe sound server does not answer:\nsee to it; the sound "
                     "then comes back."},
       }) {
    Questions.clear();
    ShowDialog([this, cause](TfrmOptions& dialog) {
      dialog.cmbWaveFormat->setCurrentIndex(0);
      // From now on the devices refuse to open: the null devices stand in for them.
      Wave.RefuseOpens(true, cause);
      return Ok(dialog);
    });
    EXPECT_EQ(Questions, (std::vector<std::string>{std::string("Options: ") + said}));
  }
  EXPECT_EQ(SampleRate, 48000);
  EXPECT_TRUE(Main->Music().DevicesOpen());
  // Accepted again, nothing is said.
  Wave.RefuseOpens(false);
  Questions.clear();
  ShowDialog(Ok);
  EXPECT_TRUE(Questions.empty());
}

TEST_F(OptionsTest, LayoutAtEachSizeAndAfterARotation) {
  Start();
  ShowDialog([](TfrmOptions& dialog) {
    const auto at = [&dialog](int32_t w, int32_t h) {
      dialog.resize(w, h + dialog.MenuHeight());
      ProcessEventsOnce();
      EXPECT_EQ(dialog.Client()->size(), QSize(w, h));
    };
    const auto design = [&dialog] {
      EXPECT_EQ(dialog.lblWaveOut->pos(), QPoint(25, 21));
      EXPECT_EQ(dialog.cmbWaveOut->geometry(), QRect(25, 40, 191, 21));
      EXPECT_EQ(dialog.cmbWaveFormat->geometry(), QRect(25, 168, 191, 21));
      EXPECT_EQ(dialog.cmbBufferCount->geometry(), QRect(24, 232, 54, 21));
      EXPECT_EQ(dialog.lblTouch->pos(), QPoint(94, 213));
      EXPECT_EQ(dialog.cmbVibrate->geometry(), QRect(162, 232, 54, 21));
    };
    at(240, 320);
    design();
    at(320, 480);
    EXPECT_EQ(dialog.cmbBufferCount->geometry(), QRect(25, 426, 64, 21));
    EXPECT_EQ(dialog.lblTouch->pos(), QPoint(128, 373));
    EXPECT_EQ(dialog.cmbWaveOut->geometry(), QRect(25, 106, 288, 21));
    EXPECT_EQ(dialog.lblCaption->geometry(), QRect(0, 0, 320, 14));
    // Turned and back to the narrow form: the design places again.
    at(480, 320);
    EXPECT_EQ(dialog.cmbBufferCount->geometry(), QRect(25, 284, 96, 21));
    at(240, 320);
    design();
    EXPECT_EQ(dialog.lblCaption->geometry(), QRect(0, 0, 240, 14));
    return mrCancel;
  });
}

}  // namespace
