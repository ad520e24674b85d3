/*
 * Checks the about form two ways. The first test keeps the three text files and the picture in
 * memory, then builds the form for every mix of picture state and text files and checks which menu
 * items and whether the picture show. The second opens the form through the main window's About
 * command and acts inside it while it is shown modally.
 */
#include <sys/stat.h>

#include <filesystem>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

#include "tests/ui/MainWindowFixture.h"
#include "ui/DataFiles.h"
#include "ui/FAbout.h"

namespace {

using AboutTest = MainWindowTest;

// psUnreadable puts a named pipe where the picture was, so a file of that name exists but is not a
// regular file.
enum TPictureState { psPresent, psMissing, psDamaged, psUnreadable };

TEST_F(AboutTest, TheMenuFollowsTheTextFilesAndABadPictureCountsAsMissing) {
  // Read once before the loops, since every pass deletes these files and writes them back from
  // these copies.
  const std::string thanks = Folder.ReadText(SpecialThanksFile);
  const std::string readme = Folder.ReadText(ReadmeFile);
  const std::string guide = Folder.ReadText(UserGuideFile);
  const std::vector<uint8_t> picture = Folder.Read(AboutPictureFile);
  for (const TPictureState state : {psPresent, psMissing, psDamaged, psUnreadable}) {
    // Removed in every state, so each state starts from no file; mkfifo also fails when the path
    // already exists.
    std::filesystem::remove(Folder.File(AboutPictureFile));
    if (state == psPresent) Folder.Write(AboutPictureFile, picture);
    // A JPEG's first marker, then nothing a decoder can read.
    if (state == psDamaged) Folder.Write(AboutPictureFile, std::string("\xFF\xD8\xFF\xE0 no picture follows"));
    if (state == psUnreadable) {
      ASSERT_EQ(::mkfifo(Folder.File(AboutPictureFile).c_str(), 0600), 0);
    }
    // Bit 0 is the thanks, bit 1 the readme and bit 2 the guide; files 5, for example, writes the
    // thanks and the guide but no readme.
    for (int32_t files = 0; files < 8; ++files) {
      SCOPED_TRACE(testing::Message() << "picture " << state << ", files " << files);
      const bool hasThanks = files & 1, hasReadme = files & 2, hasGuide = files & 4;
      for (const auto& [name, text, present] : {std::tuple{SpecialThanksFile, &thanks, hasThanks},
                                                std::tuple{ReadmeFile, &readme, hasReadme},
                                                std::tuple{UserGuideFile, &guide, hasGuide}}) {
        std::filesystem::remove(Folder.File(name));
        if (present) Folder.Write(name, *text);
      }
      TfrmAbout about(nullptr);
      EXPECT_EQ(about.mniSpecialThanks->isVisible(), hasThanks);
      EXPECT_EQ(about.mniReadme->isVisible(), hasReadme);
      EXPECT_EQ(about.mniUserGuide->isVisible(), hasGuide);
      // The thanks alone do not show "More".
      EXPECT_EQ(about.mniMore->menuAction()->isVisible(), hasReadme || hasGuide);
      EXPECT_TRUE(about.MenuItem6->isVisible());
      EXPECT_EQ(about.imgAbout->Picture().isNull(), state != psPresent);
      // The form is never shown, so the text box is checked against the form with isVisibleTo
      // rather than with isVisible.
      EXPECT_FALSE(about.mmoMore->isVisibleTo(&about));
    }
  }
  // None of the 32 forms reported an error, the damaged and unreadable pictures included.
  EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(AboutTest, ATextShowsOverThePictureUntilAbout) {
  Start();
  // Installs a hook that runs act inside the modal About form and answers with its modal result,
  // triggers About, then clears the hook; any other form gets mrCancel.
  const auto show = [this](const std::function<void(TfrmAbout&)>& act) {
    OnShowModal = [act](TForm* form) {
      auto* about = dynamic_cast<TfrmAbout*>(form);
      if (!about) return mrCancel;
      act(*about);
      return about->ModalResult();
    };
    Main->actAbout->trigger();
    OnShowModal = nullptr;
  };
  show([this](TfrmAbout& about) {
    EXPECT_FALSE(about.imgAbout->Picture().isNull());
    // The picture fills the client area less a 3-pixel margin on each side.
    EXPECT_EQ(about.imgAbout->geometry(), about.Client()->rect().adjusted(3, 3, -3, -3));
    about.mniReadmeClick(nullptr);
    EXPECT_TRUE(about.mmoMore->isVisible());
    EXPECT_EQ(about.mmoMore->toPlainText().toStdString(), Folder.ReadText(ReadmeFile));
    about.mniUserGuideClick(nullptr);
    EXPECT_EQ(about.mmoMore->toPlainText().toStdString(), Folder.ReadText(UserGuideFile));
    about.MenuItem1Click(nullptr);
  });
  EXPECT_EQ(Shown, (std::vector<std::string>{"frmAbout"}));
  // The next show opens on that text; a file gone since is said and changes nothing;
  // About shows the picture again.
  std::filesystem::remove(Folder.File(SpecialThanksFile));
  show([this](TfrmAbout& about) {
    EXPECT_TRUE(about.mmoMore->isVisible());
    EXPECT_TRUE(about.mniSpecialThanks->isVisible());
    about.mniSpecialThanksClick(nullptr);
    EXPECT_EQ(Errors.Texts.size(), 1u);
    EXPECT_EQ(about.mmoMore->toPlainText().toStdString(), Folder.ReadText(UserGuideFile));
    about.MenuItem6Click(nullptr);
    EXPECT_FALSE(about.mmoMore->isVisible());
    about.MenuItem1Click(nullptr);
    EXPECT_EQ(about.ModalResult(), mrOK);
  });
}

}  // namespace
