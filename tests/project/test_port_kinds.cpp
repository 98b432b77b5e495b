// Every interface kind is one record: its ribbon button adds an interface of that kind, whose
// box and settings page are the kind's own, and whose set the loader writes and reads back. A
// kind nobody registered is refused everywhere rather than taken for another.
#include "TestProject.h"
#include "uInterfaceSheet.h"
#include "uPagesWiring.h"
#include "uPageText.h"
#include "uPortKinds.h"
#include "uRibbonButton.h"
#include "uTabBar.h"
#include "uUDPPort.h"

#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace skopra;
using test::TProjectWorkspace;

namespace {

std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll().toStdString();
}

class PortKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ProjectPath = dir.filePath("kinds.skop").toStdString();
        ProjectDir = dir.path().toStdString() + "/";
        BuildInterfacePages();
        ShowInterfacePage();
    }
    // Emptying the workspace goes back to the edit page.
    static void ShowInterfacePage() {
        MainForm->TabBar->Select(4);
        QApplication::processEvents();
    }
    static TInterfaceSheet* Page() { return InterfacePages.InterfaceSheet; }
    static TPortBox* Box(TSKPort* port) { return dynamic_cast<TPortBox*>(port->PortBox); }
    std::string Save() {
        bool ok = false;
        TFileLoad::SaveProject(ok);
        EXPECT_TRUE(ok);
        return ReadFile(dir.filePath("kinds.skop"));
    }
    void Load() {
        ws.Empty();
        bool ok = false;
        TFileLoad::LoadProject(ok);
        ASSERT_TRUE(ok);
    }
    // The box, title and settings page an interface of the kind shows.
    static void ExpectShownAs(TSKPort* port, const TPortKind& kind) {
        ShowInterfacePage();
        EXPECT_EQ(KindOf(*port), &kind);
        TPortBox* box = Box(port);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(&box->Kind, &kind);
        EXPECT_EQ(box->objectName().toStdString(), kind.BoxName);
        EXPECT_EQ(box->Title->text(), PageText(*kind.Title));
        EXPECT_NE(std::find(Page()->BoxList.begin(), Page()->BoxList.end(), box), Page()->BoxList.end());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, 40));
        EXPECT_TRUE(Page()->Notebook1->isVisible());
        EXPECT_EQ(Page()->Notebook1->currentWidget(), Page()->SettingsOf(kind));
        Page()->BackgroundClick();
    }

    QTemporaryDir dir;
    TProjectWorkspace ws;
};

TEST_F(PortKindsTest, EachKindComesFromItsButtonAndGoesThroughTheFileAsItself) {
    for (const char* set : {"SKCOMPORT", "SKUDPPORT", "SKMQTTPORT"})
        EXPECT_NE(FindPortKind(set), nullptr) << set;
    int n = 0;
    for (const TPortKind& kind : PortKinds()) {
        SCOPED_TRACE(kind.SetName);
        ws.Empty();
        ShowInterfacePage();
        auto* button = MainForm->findChild<TRibbonButton*>(QString::fromStdString(kind.Ribbon.Name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Caption(), PageText(*kind.Ribbon.Caption));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(TSKPort::PortList.size(), 1u);
        TSKPort* port = TSKPort::PortList[0];
        EXPECT_EQ(port->FileSetName(), kind.SetName);
        ExpectShownAs(port, kind);

        // The filter is what every kind stores; distinct bounds per kind show whose came back.
        port->SetFilterActive(true);
        port->SetFilterBounds(100 + n, 200 + n);
        const std::string saved = Save();
        EXPECT_NE(saved.find("\n" + kind.SetName + "\n"), std::string::npos) << saved;
        Load();
        ASSERT_EQ(TSKPort::PortList.size(), 1u);
        port = TSKPort::PortList[0];
        EXPECT_EQ(port->FileSetName(), kind.SetName);
        EXPECT_TRUE(port->FilterActive());
        EXPECT_EQ(port->FilterLow(), 100 + n);
        EXPECT_EQ(port->FilterHigh(), 200 + n);
        ExpectShownAs(port, kind);
        EXPECT_EQ(Save(), saved);
        ++n;
    }

    // All kinds in one project keep their order.
    ws.Empty();
    ShowInterfacePage();
    for (const auto& [button, kind] : MainForm->AddInterfaceButtons)
        QTest::mouseClick(button, Qt::LeftButton);
    const std::string saved = Save();
    Load();
    ASSERT_EQ(TSKPort::PortList.size(), PortKinds().size());
    for (std::size_t i = 0; i < PortKinds().size(); ++i)
        EXPECT_EQ(KindOf(*TSKPort::PortList[i]), &PortKinds()[i]);
    EXPECT_EQ(Save(), saved);
}

// An interface class that never registered its kind.
struct TStrayPort final : TSKPort {
    TStrayPort() { CreateBox(); }
    void Disconnect() override {}
    void StartReceiving() override {}
    void Send(std::string_view) override {}
    const char* FileSetName() const override { return "SKSTRAYPORT"; }

protected:
    bool Reopen() override { return false; }
};

TEST_F(PortKindsTest, AnUnknownKindIsRefusedNotTakenForAnother) {
    ws.Empty();
    // A set of a kind this program does not know (a later one's), then a UDP set: the first is
    // dropped with its entries, none of which reaches the UDP interface.
    const TLoadResult result = TFileLoad::LoadProjectText("SKGENERAL\n"
                                                          "SKNEWPORT\n"
                                                          "ip \"127.0.0.9\"\n"
                                                          "port \"4711\"\n"
                                                          "SKUDPPORT\n"
                                                          "clientPort \"4712\"\n");
    ASSERT_EQ(result.Issues.size(), 1u);
    EXPECT_EQ(result.Issues[0].Kind, TLoadIssue::UnknownSet);
    EXPECT_EQ(result.Issues[0].Name, "SKNEWPORT");
    ASSERT_EQ(TSKPort::PortList.size(), 1u);
    auto* udp = dynamic_cast<TUDPPort*>(TSKPort::PortList[0]);
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(udp->PeerPort(), "4712");
    EXPECT_NE(udp->LocalPort(), "4711");
    EXPECT_NE(udp->LocalIP(), "127.0.0.9");
    EXPECT_EQ(Page()->BoxList.size(), 1u);

    // An interface of an unregistered class gets no box at all, and no file set.
    auto* stray = new TStrayPort;
    EXPECT_EQ(KindOf(*stray), nullptr);
    EXPECT_EQ(stray->PortBox, nullptr);
    EXPECT_EQ(Page()->BoxList.size(), 1u);
    EXPECT_EQ(Save().find("SKSTRAYPORT"), std::string::npos);
    delete stray;
    EXPECT_EQ(TSKPort::PortList.size(), 1u);
}

} // namespace
