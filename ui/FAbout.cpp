/*
 * Builds the About dialog: a white client holding a stretched picture and a hidden read-only text
 * view over the same margin-inset area. The More items load one text file into the view and raise
 * it over the picture, About hides it again, and Ok closes with mrOK. Which items are visible is
 * settled once, from the files that exist at construction. One instance is kept in a guarded
 * pointer and made on the first ShowAbout.
 */
#include "ui/FAbout.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>

#include "platform/ErrorBox.h"
#include "platform/Files.h"
#include "ui/DataFiles.h"
#include "ui/FMain.h"

namespace {

// QPointer becomes null if the dialog is destroyed along with its owner, and ShowAbout then makes
// a new one.
QPointer<TfrmAbout> frmAbout;

constexpr int32_t Margin = 3;

}  // namespace

TfrmAbout::TfrmAbout(QWidget* Owner) : TDialogForm(Owner, "frmAbout", 240, 320) {
  Client()->setAutoFillBackground(true);
  QPalette palette = Client()->palette();
  palette.setColor(QPalette::Window, Qt::white);
  Client()->setPalette(palette);

  MenuItem1 = MainMenu->addAction(QStringLiteral("Ok"));
  connect(MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(MenuItem1); });
  mniMore = MainMenu->addMenu(QStringLiteral("More"));
  mniMore->setObjectName(QStringLiteral("mniMore"));
  mniSpecialThanks = mniMore->addAction(QStringLiteral("Special Thanks"));
  mniMore->addSeparator();
  mniReadme = mniMore->addAction(QStringLiteral("Read me"));
  mniUserGuide = mniMore->addAction(QStringLiteral("User Guide"));
  mniMore->addSeparator();
  MenuItem6 = mniMore->addAction(QStringLiteral("About"));
  connect(mniSpecialThanks, &QAction::triggered, this, [this] { mniSpecialThanksClick(mniSpecialThanks); });
  connect(mniReadme, &QAction::triggered, this, [this] { mniReadmeClick(mniReadme); });
  connect(mniUserGuide, &QAction::triggered, this, [this] { mniUserGuideClick(mniUserGuide); });
  connect(MenuItem6, &QAction::triggered, this, [this] { MenuItem6Click(MenuItem6); });

  imgAbout = new TImage(Client());
  imgAbout->setObjectName(QStringLiteral("imgAbout"));
  imgAbout->Stretch = true;
  mmoMore = new QPlainTextEdit(Client());
  mmoMore->setObjectName(QStringLiteral("mmoMore"));
  mmoMore->setFrameShape(QFrame::NoFrame);
  mmoMore->setReadOnly(true);
  mmoMore->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoMore->hide();

  // A damaged or unreadable picture counts as missing: the window shows without it.
  const std::string picture = AppPath(AboutPictureFile);
  if (FileExists(picture)) {
    try {
      imgAbout->SetPicture(LoadImageFile(picture));
    } catch (...) {
      imgAbout->ClearPicture();
    }
  }
  const bool thanks = FileExists(AppPath(SpecialThanksFile));
  const bool readme = FileExists(AppPath(ReadmeFile));
  const bool guide = FileExists(AppPath(UserGuideFile));
  mniSpecialThanks->setVisible(thanks);
  mniReadme->setVisible(readme);
  mniUserGuide->setVisible(guide);
  // The thanks alone do not open the menu.
  mniMore->menuAction()->setVisible(readme || guide);
  // The base constructor has already sized the client, so the controls are placed now rather than
  // on a later resize.
  FormResize();
}

void TfrmAbout::FormResize() {
  // For example, a 240 x 320 client gives both controls the area from (3, 3) to (237, 317), which
  // is 234 x 314.
  const TRect area{Margin, Margin, Client()->width() - Margin, Client()->height() - Margin};
  PlaceControl(imgAbout, area);
  PlaceControl(mmoMore, area);
}

void TfrmAbout::ShowText(const char* fileName) {
  // RunShowingErrors reports a failed read. Because setPlainText and show come after the read, the
  // view then keeps its old text and visibility.
  RunShowingErrors([&] {
    const std::vector<uint8_t> bytes = ReadWholeFile(AppPath(fileName));
    // Bytes are taken as Latin-1, one character per byte, whatever encoding the file was written
    // in.
    mmoMore->setPlainText(Latin1Text(std::string(bytes.begin(), bytes.end())));
    mmoMore->show();
  });
}

void TfrmAbout::MenuItem1Click(QObject* /*Sender*/) { SetModalResult(mrOK); }

void TfrmAbout::mniSpecialThanksClick(QObject* /*Sender*/) { ShowText(SpecialThanksFile); }

void TfrmAbout::mniReadmeClick(QObject* /*Sender*/) { ShowText(ReadmeFile); }

void TfrmAbout::mniUserGuideClick(QObject* /*Sender*/) { ShowText(UserGuideFile); }

void TfrmAbout::MenuItem6Click(QObject* /*Sender*/) { mmoMore->hide(); }

void ShowAbout() {
  // The main window owns the dialog, so it lives until that window goes.
  if (!frmAbout) frmAbout = new TfrmAbout(frmMain);
  frmAbout->Execute();
}

TfrmAbout* AboutDialog() { return frmAbout; }
