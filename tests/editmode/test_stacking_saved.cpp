// "Nach Hinten" and "Nach Vorne" change the save order, so the stacking of instruments
// survives saving and loading the project.
#include "../support/EditPictures.h"
#include "TestProject.h"
#include "uEditMode.h"
#include "uFileLoader.h"
#include "uSKNumericDisp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace skopra;
using namespace skopra::test;

namespace {

std::vector<std::string> Names(const TSheetBase* s) {
    std::vector<std::string> n;
    for (TSKElement* e : s->ElementList)
        n.push_back(e->Denom());
    return n;
}

// The instruments' names from the bottom of the stack to the top.
std::vector<std::string> Stack(const TSheetBase* s) {
    std::vector<std::string> n;
    for (QObject* o : s->children())
        if (auto* e = dynamic_cast<TSKElement*>(o))
            n.push_back(e->Denom());
    return n;
}

void RightClick(TSKElement* e) {
    PressPicture(e->EditComp, Qt::RightButton);
    ReleasePicture(e->EditComp, Qt::RightButton);
}

TEST(StackingSaved, SendToBackSurvivesSaveAndLoad) {
    QTemporaryDir dir;
    ProjectPath = dir.filePath("stack.skop").toStdString();
    ProjectDir = dir.path().toStdString() + "/";
    TProjectWorkspace ws;
    InstallEditMode();
    SetEditMode(true);
    // Overlapping, each with its left edge in sight, where the mouse reaches it.
    int left = 10;
    for (const char* name : {"unten", "mitte", "oben"}) {
        TSKElement* e = TSKNumericDisp::CreateInstance();
        e->SetDenom(name);
        e->SetLeft(left);
        e->SetTop(10);
        left += 20;
    }
    TSheetBase* sheet = ws.Sheet(0);
    RightClick(sheet->ElementList[2]);
    EXPECT_EQ(RightClicked(), sheet->ElementList[2]->EditComp);
    ToBack();
    RightClick(sheet->ElementList[1]); // "unten", now in the middle
    ToFront();
    const std::vector<std::string> order{"oben", "mitte", "unten"};
    EXPECT_EQ(Names(sheet), order);
    EXPECT_EQ(Stack(sheet), order);

    bool ok = false;
    TFileLoad::SaveProject(ok);
    ASSERT_TRUE(ok);
    ws.Empty();
    TFileLoad::LoadProject(ok);
    ASSERT_TRUE(ok);
    sheet = ws.Sheet(0);
    EXPECT_EQ(Names(sheet), order);
    EXPECT_EQ(Stack(sheet), order);
    // Every loaded instrument has its picture on the overlay, in the same order.
    TEditPanel* panel = EditPanelOf(sheet);
    ASSERT_EQ(panel->EditComponents.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(panel->EditComponents[i]->Element, sheet->ElementList[i]);
    SetEditMode(false);
}

} // namespace
