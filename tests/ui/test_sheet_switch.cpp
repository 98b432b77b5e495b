// The formula function "sheet" asks from a reader thread; the worksheet changes on the
// user-interface thread once it processes its events.
#include "UInterpreter.h"
#include "uSheet.h"
#include "uSheetSwitch.h"
#include "uTabLeiste.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace skopra;

namespace {
int SwitchFromReaderThread(int index) {
    int result = -1;
    std::thread reader([&] { result = SheetSwitch->SwitchSheet(index); });
    reader.join();
    return result;
}
} // namespace

TEST(SheetSwitch, QueuesTheSelectionAndAnswersWithTheSheetToBeShown) {
    auto container = std::make_unique<QWidget>();
    container->resize(600, 300);
    SheetContainer = container.get();
    TSheet::CreateFirstSheet();
    TabLeiste = new TTabLeiste(container.get());
    TabLeiste->OnChange = [] { TSheet::SheetChange(); };
    TabLeiste->OnNew = [] { TSheet::NewSheet(); };
    TabLeiste->OnDelete = [](int i) { TSheet::DeleteSheet(i); };
    TabLeiste->OnMove = [](int a, int b) { TSheet::MoveSheet(a, b); };
    InstallSheetSwitch(TabLeiste);
    TabLeiste->AddTab();
    TabLeiste->AddTab();
    TabLeiste->Select(0);
    ASSERT_EQ(TabLeiste->Count(), 3);

    EXPECT_EQ(SwitchFromReaderThread(1), 2);
    EXPECT_EQ(TabLeiste->SelectedIndex(), 0); // nothing touched on the reader thread
    QApplication::processEvents();
    EXPECT_EQ(TabLeiste->SelectedIndex(), 1);
    EXPECT_EQ(CurrentSheet, SheetList[1]);

    EXPECT_EQ(SwitchFromReaderThread(6), 2); // no such worksheet: the shown one
    EXPECT_EQ(SwitchFromReaderThread(-1), 2);
    EXPECT_EQ(SwitchFromReaderThread(1), 2); // already shown: nothing queued

    TabLeiste->Select(2); // the user's own choice is followed
    EXPECT_EQ(SwitchFromReaderThread(-1), 3);

    // A new project leaves one worksheet: the switch knows at once.
    TSheet::EmptyWorkspace();
    EXPECT_EQ(SwitchFromReaderThread(-1), 1);
    EXPECT_EQ(SwitchFromReaderThread(2), 1); // no second worksheet any more
    QApplication::processEvents();
    EXPECT_EQ(TabLeiste->SelectedIndex(), 0);

    container.reset();
    SheetSwitch = nullptr;
    TabLeiste = nullptr;
    SheetContainer = nullptr;
}
