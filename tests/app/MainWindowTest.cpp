#include "app/WinMain.h"
#include "output/Form1.h"
#include "output/TForm10.h"

#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"

#include <QWebEngineProfile>

#include <filesystem>
#include <fstream>

namespace {

class MainWindowTest : public WindowTest {};

TEST_F(MainWindowTest, IsTheRegisteredMainWindowAndHoldsANewPortfolio)
{
    MakeForms();
    EXPECT_EQ(Form1, form1_.get());
    EXPECT_EQ(Form1Window(), form1_.get());
    Portfolio* first = Form1->GetPortfolio();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsModified());
    EXPECT_EQ(first->GetTemplate(), Library()->GetDefaultTemplate());
    EXPECT_EQ(form1_->windowTitle(), "Velmora Voravev 2.0");

    first->SetName("Ada");
    ModalDriver driver;
    driver.Press(QMessageBox::No);
    Form1->NewPortfolio();
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    ASSERT_NE(Form1->GetPortfolio(), nullptr);
    EXPECT_EQ(Form1->GetPortfolio()->GetName(true), "");
    EXPECT_FALSE(Form1->GetPortfolio()->IsModified());

    form6_.reset();
    Form6 = nullptr;
    form1_.reset();
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form1Window(), nullptr);
}

// The preview's web engine holds the main thread while it starts: a start
// of the program, its window painted and the event loop idle, leaves it
// down for the first preview to bring up (the preview tests show that).
TEST_F(MainWindowTest, LeavesThePreviewsWebEngineToTheFirstPreview)
{
    const auto engineStarted = [] { return Form10 && Form10->findChild<QWebEngineProfile*>() != nullptr; };
    Options::Instance()->SetShowWelcome(false);
    Options::Instance()->SetCheckForUpdates(false);
    CreateForms({});
    ASSERT_NE(Form10, nullptr);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    QTest::qWait(1000);
    EXPECT_FALSE(engineStarted());
    EXPECT_FALSE(Form10->BrowserStarted());
    DestroyForms();
}

// A template of the user's own past its bounds (the file written by hand)
// is set aside at start: before the window shows, the user reads which
// template, why, and where the file as it was is kept. The file is then
// written without it, and the next start says nothing.
TEST_F(MainWindowTest, AUserTemplateSetAsideAtStartIsNamedWithWhereItsFileWasKept)
{
    std::string selector;
    for (int i = 0; i < 100000; ++i)
        selector += ":not(";
    const std::string user = UserTemplateFolder() + "templates.vtp";
    const std::string original =
        "<?xml version=\"1.0\"?><Templates><Template><Name>Mine</Name><Layout>Default</Layout><Styles><Style>"
        "<Name>.background</Name><BackgroundColor>0x00102030</BackgroundColor></Style></Styles></Template>"
        "<Template><Name>Deep</Name><Layout>Default</Layout><Styles><Style><Name>" + selector +
        "</Name><FontSize>12</FontSize></Style></Styles></Template></Templates>";
    std::filesystem::create_directories(UserTemplateFolder());
    std::ofstream(user, std::ios::binary) << original;

    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    MakeForms();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(driver.Seen()[0].title, "Templates");
    EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(driver.Seen()[0].text,
              "Not all of your own templates can be used:\n\nThe style \"" + selector.substr(0, 60) +
                  "...\" of the template \"Deep\" is not accepted: its field Name holds more than the 32 KiB "
                  "accepted.\n\nYour template file as it was is kept as '" + user + ".bad'.");
    EXPECT_EQ(ReadFileBytes(user + ".bad"), original);
    EXPECT_NE(Library()->FindTemplate("Mine"), nullptr);

    form6_.reset();
    Form6 = nullptr;
    form1_.reset();
    TemplateLibrary::FreeInstance();
    ModalDriver quiet;
    MakeForms();
    EXPECT_TRUE(quiet.AllDone()) << quiet.Report();
    EXPECT_TRUE(quiet.Seen().empty());
    EXPECT_NE(Library()->FindTemplate("Mine"), nullptr);
    EXPECT_EQ(ReadFileBytes(user + ".bad"), original);
}

} // namespace
