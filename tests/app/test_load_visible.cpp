// Instruments read from a project file onto a worksheet that is already shown appear on it,
// as those added from the ribbon do (a child made after its parent was shown stays hidden).
#include "TestProject.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"

#include <gtest/gtest.h>

using namespace skopra;

TEST(LoadVisible, LoadedInstrumentsShowOnTheShownWorksheet) {
    test::TProjectWorkspace ws;
    ASSERT_TRUE(ws.Sheet(0)->isVisible());
    TFileLoad::LoadProjectText("SKSHEET\nname \"A\"\nSKINOUT\ninSource \"#5\"\noutSource \"#7\"\n"
                               "SKFILEREC\nchannelQty 3\nsource \"#5\"\n");
    const auto& list = ws.Sheet(0)->ElementList;
    ASSERT_EQ(list.size(), 2u + 1u + 9u); // the in/out, its output, the recorder, its columns
    int shown = 0;
    for (TSKElement* e : list) {
        EXPECT_EQ(e->isVisible(), !e->Attached) << e->TypeName;
        shown += e->isVisible();
    }
    EXPECT_EQ(shown, 2);
    auto* io = dynamic_cast<TSKInOut*>(list[0]);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->OutSource(), "#7");
}
