// Start-up builds only what the first page shows; everything else is built when first needed,
// with the names and wiring it would have had. Each test runs in a process of its own (ctest runs
// them isolated), on a window just started, and first checks that its part is still unbuilt.
#include "uAbout.h"
#include "uConsoleSheet.h"
#include "uInit.h"
#include "uInterfaceSheet.h"
#include "uMain.h"
#include "uPagesWiring.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"
#include "uSheetBckgnd.h"
#include "uTabBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace skopra;

namespace {

class LazyStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto* form = new TMainForm;
        InitMainWindow(form);
        form->FormAbout = new TFormAbout(form);
        form->show();
        QApplication::processEvents(); // SecondInit
    }
    static void TearDownTestSuite() { TSKPort::RemoveAll(); }
    TMainForm* f = MainForm;
};

TEST_F(LazyStartTest, StartBuildsOnlyTheEditPage) {
    ASSERT_EQ(f->TabBar->SelectedIndex(), 1);
    EXPECT_TRUE(f->PageBuilt(1));
    ASSERT_NE(f->ButtonInstAD, nullptr);
    EXPECT_EQ(f->ButtonInstAD->objectName(), "ButtonInstAD");
    EXPECT_TRUE(f->ButtonInstAD->isVisible());
    for (int page : {0, 2, 3, 4})
        EXPECT_FALSE(f->PageBuilt(page)) << page;
    EXPECT_EQ(f->ButtonConnect, nullptr);
    EXPECT_EQ(f->CheckBoxConsActive, nullptr);
    EXPECT_FALSE(InterfacePagesBuilt());
    EXPECT_EQ(InterfacePages.InterfaceSheet, nullptr);
    EXPECT_EQ(TSKNumericDisp::Listing, nullptr);
    EXPECT_EQ(TSheetBckgnd::Listing, nullptr);
    // The start-up interface exists; its box waits for the page.
    ASSERT_EQ(TSKPort::PortList.size(), 1u);
    EXPECT_EQ(TSKPort::PortList[0]->PortBox, nullptr);
}

TEST_F(LazyStartTest, ChannelZeroTextBuildsTheConsoleAndReachesIt) {
    ASSERT_FALSE(InterfacePagesBuilt());
    bool delivered = false;
    Terminal->Decode("#0SHallo;", nullptr, true, delivered);
    EXPECT_TRUE(delivered); // the console is active from the start
    ASSERT_TRUE(InterfacePagesBuilt());
    ASSERT_NE(InterfacePages.Cons, nullptr);
    TStringBuffer& buffer = InterfacePages.Cons->Buffer;
    ASSERT_TRUE(buffer.StartRead());
    std::string text;
    ASSERT_TRUE(buffer.Next(text));
    EXPECT_EQ(text, "SHallo");

    // The three pages and their ribbons, named and wired as if built at start.
    for (int page : {2, 3, 4})
        EXPECT_TRUE(f->PageBuilt(page)) << page;
    EXPECT_FALSE(f->PageBuilt(0));
    ASSERT_NE(f->CheckBoxConsActive, nullptr);
    EXPECT_EQ(f->CheckBoxConsActive->objectName(), "CheckBoxConsActive");
    EXPECT_TRUE(f->CheckBoxConsActive->isChecked());
    EXPECT_EQ(f->findChild<QWidget*>("StatusFrame1") != nullptr, true);
    // Built after the first idle moment: the help memos still get the small font.
    EXPECT_EQ(f->MemoConsHelp->font().pointSize(), 8);
    EXPECT_EQ(f->MemoIfcHelp->font().pointSize(), 8);

    // The interface that existed before the page got its box.
    TInterfaceSheet* sheet = InterfacePages.InterfaceSheet;
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(TSKPort::Page, sheet);
    ASSERT_EQ(sheet->BoxList.size(), 1u);
    EXPECT_EQ(sheet->BoxList[0]->Port, TSKPort::PortList[0]);
    EXPECT_EQ(TSKPort::PortList[0]->PortBox, sheet->BoxList[0]);
    EXPECT_EQ(sheet->BoxList[0]->objectName(), "PBUDP");
}

TEST_F(LazyStartTest, SelectingARibbonPageBuildsItOnceAndShowsIt) {
    ASSERT_FALSE(f->PageBuilt(0));
    f->TabBar->Select(0);
    ASSERT_TRUE(f->PageBuilt(0));
    ASSERT_NE(f->ButtonConnect, nullptr);
    EXPECT_EQ(f->ButtonConnect->objectName(), "ButtonConnect");
    EXPECT_TRUE(f->ButtonConnect->isVisible());
    EXPECT_TRUE(f->CheckBoxCompileState->isChecked());
    TRibbonButton* first = f->ButtonConnect;
    f->TabBar->Select(1);
    f->TabBar->Select(0);
    EXPECT_EQ(f->ButtonConnect, first);
    EXPECT_FALSE(f->BuildPage(0));
    f->TabBar->Select(1);
}

TEST_F(LazyStartTest, PropertyPageIsBuiltWhenFirstShownAndLeavesTheShownPageCurrent) {
    ASSERT_EQ(TSheetBckgnd::Listing, nullptr);
    ASSERT_EQ(TSKNumericDisp::Listing, nullptr);
    f->ButtonHintergrundClick();
    ASSERT_NE(TSheetBckgnd::Listing, nullptr);
    EXPECT_EQ(CurrentListing, TSheetBckgnd::Listing);
    EXPECT_TRUE(TSheetBckgnd::Listing->Host->isVisible());

    // Building another class's page meanwhile does not take over the panel.
    TEEListing* page = EnsureListing(TSKNumericDisp::Listing, &TSKNumericDisp::BuildListing);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->Entries.empty());
    EXPECT_EQ(CurrentListing, TSheetBckgnd::Listing);
    EXPECT_TRUE(TSheetBckgnd::Listing->Host->isVisible());
    EXPECT_FALSE(page->Host->isVisible());
    EXPECT_EQ(EnsureListing(TSKNumericDisp::Listing, &TSKNumericDisp::BuildListing), page);
    HideProperties();
}

TEST_F(LazyStartTest, BuildPendingPartsBuildsEverythingLeft) {
    ASSERT_EQ(TSKInOut::Listing, nullptr);
    ASSERT_EQ(TSKFileRec::Listing, nullptr);
    BuildPendingParts();
    for (int page = 0; page < 5; ++page)
        EXPECT_TRUE(f->PageBuilt(page)) << page;
    EXPECT_NE(TSKInOut::Listing, nullptr);
    EXPECT_NE(TSKFileRec::Listing, nullptr);
    // Built and filled: the version line, then the date line.
    const QString about = f->FormAbout->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    EXPECT_TRUE(about.startsWith("Version: ") && about.contains("\nDatum: ")) << about.toStdString();
    // Nothing is built twice.
    const auto widgets = f->findChildren<QWidget*>().size();
    BuildPendingParts();
    EXPECT_EQ(f->findChildren<QWidget*>().size(), widgets);
}

} // namespace
