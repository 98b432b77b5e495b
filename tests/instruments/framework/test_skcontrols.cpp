// The instrument base: binding by role, delivery of numbers and texts, compile-state colours,
// setter limits, destruction, the send procedure and the decimal formatting.
#include "TestWorkspace.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

using namespace skopra;

namespace {

// A plain element that counts what reaches it.
class TProbe : public TSKElement {
public:
    TProbe(int role, const char* formula) : TSKElement(CurrentSheet) {
        TypeName = "Probe";
        ChannelRole = role;
        Refreshable = true;
        SetSource(formula);
    }
    void ReceiveNumber(double v) override {
        ++Numbers;
        TSKElement::ReceiveNumber(v);
    }
    void ReceiveText(const std::string& t) override {
        ++Texts;
        TSKElement::ReceiveText(t);
    }
    int Numbers = 0;
    int Texts = 0;
};

bool Listens(int channel, TSKElement* e) {
    const auto& l = Terminal->Kanal[channel].Listeners;
    return std::count(l.begin(), l.end(), static_cast<TChannelClient*>(e)) == 1;
}

class SKControlsTest : public ::testing::Test {
protected:
    test::TWorkspace ws;
};

struct TBindCase {
    int Role;
    const char* Formula;
    bool Valid;
    bool Empty;
    std::vector<int> Listened;
    int OutChannel;
    bool Complex;
};

const TBindCase BindCases[] = {
    {crFormula, "#5+1", true, false, {5}, 0, false},
    {crFormula, "#5*#5", true, false, {5}, 0, false},
    {crFormula, "#5+#6", true, false, {5, 6}, 0, false},
    {crFormula, "#5+", false, false, {}, 0, false},
    {crFormula, "", false, true, {}, 0, false},
    {crText, "#7", true, false, {7}, 0, false},
    {crText, "#7+1", false, false, {}, 0, false},
    {crText, "7", false, false, {}, 0, false},
    {crText, "", false, true, {}, 0, false},
    {crFormulaText, "#7", true, false, {7}, 0, false},
    {crFormulaText, "#7*2", true, false, {7}, 0, true},
    {crFormulaText, "#7*", false, false, {}, 0, false},
    {crFormulaText, "", false, true, {}, 0, false},
    {crOutput, "#12", true, false, {}, 12, false},
    {crOutput, "12", false, false, {}, 0, false},
    {crOutput, "#12+1", false, false, {}, 0, false},
    {crOutput, "", false, true, {}, 0, false},
};

TEST_F(SKControlsTest, CompileAllBindsEachRoleToItsChannels) {
    for (const TBindCase& c : BindCases) {
        auto* e = new TProbe(c.Role, c.Formula);
        CompileAll();
        SCOPED_TRACE(std::string("role ") + std::to_string(c.Role) + " formula '" + c.Formula + "'");
        EXPECT_EQ(e->FormulaValid, c.Valid);
        if (c.Empty)
            EXPECT_TRUE(e->FormulaEmpty);
        for (int ch = 1; ch < ChannelCount; ++ch) {
            const bool expected = std::find(c.Listened.begin(), c.Listened.end(), ch) != c.Listened.end();
            ASSERT_EQ(Listens(ch, e), expected) << "channel " << ch;
        }
        EXPECT_EQ(e->OutChannel, c.OutChannel);
        if (c.OutChannel) {
            EXPECT_EQ(Terminal->Kanal[c.OutChannel].Senders.size(), 1u);
            EXPECT_TRUE(e->Channels.empty());
        }
        if (c.Role == crFormulaText && c.Valid)
            EXPECT_EQ(e->FormulaComplex, c.Complex);
        delete e;
    }
}

TEST_F(SKControlsTest, NumbersAndTextsReachOnlyTheRolesThatTakeThem) {
    auto* formula = new TProbe(crFormula, "#7+1");
    auto* square = new TProbe(crFormula, "#5*#5");
    auto* text = new TProbe(crText, "#7");
    auto* single = new TProbe(crFormulaText, "#7");
    auto* complex = new TProbe(crFormulaText, "#7*2");
    auto* invalidText = new TProbe(crText, "#7+1");
    CompileAll();
    ws.Receive("#7F3;");
    ws.Receive("#7SHallo;");
    ws.Receive("#5F4;");
    EXPECT_EQ(formula->Numbers, 1);
    EXPECT_EQ(formula->Texts, 0);
    EXPECT_EQ(square->Numbers, 1); // one command, one evaluation
    EXPECT_EQ(text->Numbers, 0);
    EXPECT_EQ(text->Texts, 1);
    EXPECT_EQ(single->Numbers, 1);
    EXPECT_EQ(single->Texts, 1);
    EXPECT_EQ(complex->Numbers, 1);
    EXPECT_EQ(complex->Texts, 0);
    EXPECT_EQ(invalidText->Texts + invalidText->Numbers, 0);

    Terminal->RefreshAll();
    EXPECT_EQ(square->LastValue, 16);
    EXPECT_EQ(text->LastText, "Hallo");
    EXPECT_FALSE(text->IsNumber);
    EXPECT_EQ(complex->LastValue, 6);
    EXPECT_EQ(single->LastText, "Hallo"); // the text came last
}

// An element that keeps the plain ReceiveNumber, which the decoder then bypasses.
class TPlainElement final : public TSKElement {
public:
    explicit TPlainElement(const char* formula) : TSKElement(CurrentSheet) {
        TypeName = "Plain";
        Refreshable = true;
        KeepPlainReceiveNumber<TPlainElement>();
        SetSource(formula);
    }
};

// Instruments are calculated in runs, other listeners one by one: every listener still gets
// the value, in the order it listens, whichever kinds sit next to each other.
TEST_F(SKControlsTest, ListenersOfMixedKindsAreCalculatedInTheirOrder) {
    std::vector<std::string> log;
    struct TLogged : TProbe {
        TLogged(const char* name, std::vector<std::string>& log) : TProbe(crFormula, "#7*2"), Name(name), Log(log) {}
        void ReceiveNumber(double v) override {
            Log.push_back(Name);
            TProbe::ReceiveNumber(v);
        }
        std::string Name;
        std::vector<std::string>& Log;
    };
    struct TForeign : TChannelClient {
        std::vector<std::string>* Log = nullptr;
        void Calculate() override { Log->push_back("foreign"); }
        void DeliverText() override {}
    } foreign;
    foreign.Log = &log;
    auto* first = new TLogged("first", log);
    auto* plain = new TPlainElement("#7+1");
    auto* last = new TLogged("last", log);
    CompileAll();
    Terminal->Kanal[7].Listeners = {first, &foreign, plain, last, &foreign};
    ws.Receive("#7F3;");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "foreign", "last", "foreign"}));
    Terminal->RefreshAll();
    EXPECT_EQ(first->LastValue, 6);
    EXPECT_EQ(plain->LastValue, 4);
    EXPECT_EQ(last->LastValue, 6);
    Terminal->Kanal[7].Listeners.clear();
}

TEST_F(SKControlsTest, AFormulaChangedWhileConnectedTakesEffectAfterTheNextCompile) {
    auto* e = new TProbe(crFormula, "#5");
    CompileAll();
    Terminal->Connect();
    e->SetSource("#6");
    CompileAll();
    ws.Receive("#6F1;");
    EXPECT_EQ(e->Numbers, 0);
    ws.Receive("#5F1;");
    EXPECT_EQ(e->Numbers, 1);
    Terminal->Disconnect();
    CompileAll();
    ws.Receive("#6F1;");
    EXPECT_EQ(e->Numbers, 2);
}

TEST_F(SKControlsTest, FramesShowTheCompileStateUntilConnected) {
    auto* valid = new TProbe(crFormula, "#5");
    auto* invalid = new TProbe(crFormula, "#5+");
    auto* empty = new TProbe(crFormula, "");
    valid->SetFrameColor(0x112233);
    CompileAll();
    ShowCompileStateAll();
    EXPECT_EQ(valid->Frame->PenColor, clCompileValid);
    EXPECT_EQ(invalid->Frame->PenColor, clCompileInvalid);
    EXPECT_EQ(empty->Frame->PenColor, clCompileEmpty);
    invalid->SetWidth(40);
    invalid->SetHeight(30);
    const QImage shown = invalid->grab().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2), ToQColor(clCompileInvalid)); // the frame line
    EXPECT_EQ(shown.pixelColor(20, 15), ToQColor(clWhite));         // the background
    Terminal->Connect(); // hides the state through the instrument hooks
    EXPECT_EQ(valid->Frame->PenColor, 0x112233u);
    EXPECT_EQ(invalid->Frame->PenColor, clSilver);
    ShowCompileStateAll(); // refused while connected
    EXPECT_EQ(invalid->Frame->PenColor, clSilver);
    Terminal->Disconnect();

    ShowCompileStateOption = false;
    ShowCompileStateAll();
    EXPECT_EQ(invalid->Frame->PenColor, clSilver);
    ShowCompileStateOption = true;
}

TEST_F(SKControlsTest, HiddenInRunElementsShowOnlyWithTheCompileState) {
    auto* hidden = new TProbe(crFormula, "#5");
    hidden->HiddenInRun = true;
    CurrentSheet->show();
    SetRunHiddenVisible(false);
    EXPECT_FALSE(hidden->isVisible());
    ShowCompileStateAll();
    EXPECT_TRUE(hidden->isVisible());
    HideCompileStateAll();
    EXPECT_FALSE(hidden->isVisible());
}

TEST_F(SKControlsTest, SettersApplyTheirLimits) {
    auto* e = new TProbe(crFormula, "");
    e->SetWidth(100);
    // Too small to be seen or clicked: the least size instead.
    e->SetWidth(-5);
    EXPECT_EQ(e->Width(), MinExtent);
    e->SetWidth(9001);
    EXPECT_EQ(e->Width(), MinExtent);
    e->SetWidth(9000);
    EXPECT_EQ(e->Width(), 9000);
    e->SetHeight(-1);
    EXPECT_EQ(e->Height(), MinExtent);
    e->SetLeft(-20);
    EXPECT_EQ(e->Left(), -20);
    e->SetLeft(9001);
    EXPECT_EQ(e->Left(), -20);
    e->SetTop(9000);
    EXPECT_EQ(e->Top(), 9000);
    EXPECT_EQ(e->Frame->geometry(), QRect(0, 0, 9000, MinExtent));

    // Limits count characters; a character is never cut in two.
    e->SetDenom(std::string(31, 'a') + "äö");
    EXPECT_EQ(e->Denom(), std::string(31, 'a') + "ä");
    e->SetSource(std::string(300, '1'));
    EXPECT_EQ(e->Source().size(), 255u);
    e->SetFrameWidth(3);
    EXPECT_EQ(e->Frame->PenWidth, 3);
}

TEST_F(SKControlsTest, AnInstrumentKeepsAPartOnItsWorksheet) {
    // Off the left or top edge a worksheet does not scroll: at least MinOnSheet pixels stay.
    struct Case {
        const char* What;
        QRect Start;
        std::function<void(TSKElement&)> Set;
        QRect End;
    };
    const Case cases[] = {
        {"left far out", {50, 50, 100, 40}, [](TSKElement& e) { e.SetLeft(-500); }, {-90, 50, 100, 40}},
        {"top far out", {50, 50, 100, 40}, [](TSKElement& e) { e.SetTop(-500); }, {50, -30, 100, 40}},
        {"left at the limit", {50, 50, 100, 40}, [](TSKElement& e) { e.SetLeft(-90); }, {-90, 50, 100, 40}},
        {"narrower while out", {-80, 50, 100, 40}, [](TSKElement& e) { e.SetWidth(20); }, {-10, 50, 20, 40}},
        {"lower while out", {50, -25, 100, 40}, [](TSKElement& e) { e.SetHeight(0); }, {50, 0, 100, 10}},
        {"size kept", {-80, 50, 100, 40}, [](TSKElement& e) { e.SetWidth(100); }, {-80, 50, 100, 40}},
    };
    for (const Case& c : cases) {
        auto* e = new TProbe(crFormula, "");
        e->setGeometry(c.Start);
        c.Set(*e);
        EXPECT_EQ(e->geometry(), c.End) << c.What;
        delete e;
    }
}

TEST_F(SKControlsTest, AProjectFileSetsThePlaceBeforeTheSizeThatAllowsIt) {
    auto* e = new TProbe(crFormula, "");
    e->setGeometry(0, 0, 100, 40);
    ProjectLoading = true;
    e->SetLeft(-150);
    e->SetWidth(200);
    ProjectLoading = false;
    EXPECT_EQ(e->geometry(), QRect(-150, 0, 200, 40));
    // A file whose size leaves nothing on the worksheet is put right by its size.
    ProjectLoading = true;
    e->SetLeft(-500);
    e->SetWidth(200);
    ProjectLoading = false;
    EXPECT_EQ(e->Left(), MinOnSheet - 200);
    delete e;
}

TEST_F(SKControlsTest, DeletingAnInstrumentRemovesItAndItsAttachedElementEverywhere) {
    auto* owner = new TProbe(crFormula, "#5");
    auto* out = new TSKElement(nullptr);
    out->setParent(owner);
    out->Attached = true;
    out->ChannelRole = crOutput;
    out->SetSource("#9");
    auto* other = new TProbe(crFormula, "#5");
    CompileAll();
    ASSERT_EQ(CurrentSheet->ElementList.size(), 3u);
    ASSERT_EQ(Terminal->RefreshList.size(), 2u);
    delete owner;
    EXPECT_EQ(CurrentSheet->ElementList, std::vector<TSKElement*>{other});
    EXPECT_EQ(Terminal->RefreshList.size(), 1u);
    EXPECT_TRUE(Terminal->Kanal[9].Senders.empty());
    EXPECT_EQ(Terminal->Kanal[5].Listeners.size(), 1u);
    ws.Receive("#5F1;"); // reaches only the remaining instrument
    EXPECT_EQ(other->Numbers, 1);
}

class TFakePorts : public TPortHooks {
public:
    bool ConnectAll() override { return true; }
    void DisconnectAll() override {}
    void StartAll() override {}
    bool AnyLost() override { return false; }
    void HideLamps() override {}
    void SendAll(int channel, std::string_view text, bool& sent) override {
        Sent.emplace_back(std::to_string(channel) + ":" + std::string(text));
        sent = Accept;
    }
    std::vector<std::string> Sent;
    bool Accept = true;
};

TEST_F(SKControlsTest, SendingReportsSentNotSentOrInvalid) {
    TFakePorts ports;
    Terminal->Ports = &ports;
    int lastAnim = 0;
    const auto played = StartSendAnim;
    StartSendAnim = [&](TSKElement&, int kind) { lastAnim = kind; };
    auto* out = new TProbe(crOutput, "#12");
    auto* bad = new TProbe(crOutput, "#12+1");
    CompileAll();
    EXPECT_EQ(out->SendValue("F1"), 2); // not connected
    EXPECT_EQ(lastAnim, 2);
    Terminal->Connect();
    EXPECT_EQ(out->SendValue("F1"), 1);
    EXPECT_EQ(bad->SendValue("F1"), 3);
    EXPECT_EQ(lastAnim, 3);
    ports.Accept = false;
    EXPECT_EQ(out->SendValue("SHi"), 2);
    EXPECT_EQ(ports.Sent, (std::vector<std::string>{"12:#12F1;", "12:#12SHi;"}));
    Terminal->Disconnect();
    Terminal->Ports = nullptr;
    StartSendAnim = played;
}

TEST_F(SKControlsTest, OnlyElementsThatAskForItHearOfConnections) {
    struct TListener : TSKElement {
        TListener() : TSKElement(CurrentSheet) {}
        void ConnectNotify() override { Log += "connect;"; }
        void DisconnectNotify() override { Log += "disconnect;"; }
        std::string Log;
    };
    auto* asking = new TListener;
    asking->NotifyConnection = true;
    auto* silent = new TListener;
    Terminal->Connect();
    Terminal->Disconnect();
    EXPECT_EQ(asking->Log, "connect;disconnect;");
    EXPECT_EQ(silent->Log, "");
}

TEST_F(SKControlsTest, ResetAllValuesAppliesTheInitialValues) {
    auto* e = new TProbe(crFormula, "#5");
    e->SetInitValue(4.5);
    CompileAll();
    ws.Receive("#5F1;");
    Terminal->RefreshAll();
    EXPECT_EQ(e->LastValue, 1);
    ResetAllValues();
    EXPECT_EQ(e->LastValue, 4.5);
    EXPECT_FALSE(e->Pending());
}

struct TDecimalsCase {
    const char* Text;
    int Digits;
    bool Fixed;
    const char* Result;
};

TEST(FormatDecimals, RoundsAndPadsWhenFixed) {
    FormatSettings.DecimalSeparator = ',';
    const TDecimalsCase cases[] = {
        // Rounded half away from zero on the digits the text shows (2.675 is 2.67499... in binary).
        {"12.349", 2, false, "12.35"}, {"12,344", 2, false, "12,34"}, {"2.675", 2, false, "2.68"},
        {"-0.125", 2, false, "-0.13"}, {"12.7", 0, false, "13"},      {"12.7", 0, true, "13"},
        // A carry runs through the nines; without fixed decimals the zeros it leaves go.
        {"0.99999", 2, false, "1"},    {"0.99999", 2, true, "1.00"},  {"-9.996", 2, true, "-10.00"},
        {"99.5", 0, false, "100"},     {"12.30", 2, false, "12.3"},
        {"12.3", 2, true, "12.30"},    {"12.3", 2, false, "12.3"},    {"12", 2, true, "12,00"},
        {"12", 2, false, "12"},        {"12", 0, true, "12"},
        // A value that rounds to zero has no sign.
        {"-0.004", 2, true, "0.00"},   {"-0.004", 2, false, "0"},
        // Fixed decimals show a small value at their precision, not in exponent form.
        {"-2.205E-15", 3, true, "0.000"}, {"1.5E-5", 5, true, "0.00002"}, {"9.6E-7", 6, true, "0.000001"},
        {"1.5E-5", 2, false, "1.5E-5"},   {"1.25E-7", 1, false, "1.3E-7"}, {"9.96E-7", 1, false, "1E-6"},
        // Large values keep their exponent; the mantissa is rounded and carried into it.
        {"1E20", 2, true, "1,00E20"}, {"9.999E20", 2, true, "1.00E21"}, {"1.23456E15", 2, false, "1.23E15"},
        // Not numbers: one form whatever the count.
        {"Nan", 3, true, "Nan"}, {"+Inf", 3, true, "+Inf"}, {"-Inf", 0, false, "-Inf"}, {"", 2, true, ""},
        // A negative count counts as none.
        {"123.45", -1, false, "123"}, {"1.5", -5, true, "2"},
    };
    for (const TDecimalsCase& c : cases)
        EXPECT_EQ(FormatDecimals(c.Text, c.Digits, c.Fixed), c.Result) << c.Text << " " << c.Digits << " " << c.Fixed;
}

} // namespace
