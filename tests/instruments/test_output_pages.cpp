// The property pages of the sending instruments: their rows in order, and the rows a mode or a
// count shows, as a user edits them.
#include "EditFixture.h"
#include "uSKButton.h"
#include "uSKNumericOut.h"
#include "uSKStringSend.h"
#include "uSKSwitchBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace skopra;
using namespace skopra::test;

namespace {

// A row as "kind:label".
std::string Describe(TEEEintrag* e) {
    // The casts run from top to bottom and the first match names the row, so a row class derived
    // from another one has to be tested before its base.
    auto text = [](QLabel* l) { return l->text().toStdString(); };
    if (auto* r = dynamic_cast<TEEETitel*>(e))
        return "Titel:" + r->Title.toStdString();
    if (dynamic_cast<TEEELinie*>(e))
        return "Linie";
    if (auto* r = dynamic_cast<TEEEAusgangUAuswahl*>(e))
        return "AusgangUAuswahl:" + text(r->Label);
    if (auto* r = dynamic_cast<TEEEZeichenUAuswahl*>(e))
        return "ZeichenUAuswahl:" + text(r->Label);
    if (auto* r = dynamic_cast<TEEEIntPaar*>(e))
        return "IntPaar:" + text(r->Title);
    if (auto* r = dynamic_cast<TEEEIntFeld*>(e))
        return "IntFeld:" + text(r->Label);
    if (auto* r = dynamic_cast<TEEERealFeld*>(e))
        return "RealFeld:" + text(r->Label);
    if (auto* r = dynamic_cast<TEEEZeichenfeld*>(e))
        return "Zeichenfeld:" + text(r->Label);
    if (auto* r = dynamic_cast<TEEEAuswahlFeld*>(e))
        return "AuswahlFeld:" + text(r->Label);
    if (auto* r = dynamic_cast<TEEEAuswahlbox*>(e)) {
        // The item texts are appended in list order, each after a "|", so one string checks the
        // label, the number of choices and their order.
        std::string s = "Auswahlbox:" + text(r->Label);
        for (int i = 0; i < r->Box->count(); ++i)
            s += "|" + r->Box->itemText(i).toStdString();
        return s;
    }
    if (auto* r = dynamic_cast<TEEEFont*>(e))
        return "Font:" + text(r->Label);
    if (auto* r = dynamic_cast<TEEEFarbe*>(e))
        return "Farbe:" + text(r->Label);
    // A description row is told by its height in pixels instead of its text, as in
    // "Beschreibung:100".
    if (auto* r = dynamic_cast<TEEEBeschreibung*>(e))
        return "Beschreibung:" + std::to_string(r->height());
    // A row of a kind not tested above still yields an entry, so it appears in the list comparison
    // as "?" and does not shift the rows after it.
    return "?";
}

// Takes hidden rows too. The button page therefore lists both free value rows, whatever the mode,
// and the expected lists do not depend on the state of the instrument.
std::vector<std::string> Rows(TEEListing* page) {
    std::vector<std::string> rows;
    for (TEEEintrag* e : page->Entries)
        rows.push_back(Describe(e));
    return rows;
}

// Searching backwards from position 0 can match at the start alone, so this is a "begins with"
// test. isHidden() tells whether the row itself was hidden, which does not require the page to be
// visible on the screen.
std::vector<std::string> Shown(TEEListing* page, const std::string& prefix) {
    std::vector<std::string> rows;
    for (TEEEintrag* e : page->Entries)
        if (!e->isHidden() && Describe(e).rfind(prefix, 0) == 0)
            rows.push_back(Describe(e));
    return rows;
}

using Lines = std::vector<std::string>;
const std::string Place[] = {"IntPaar:Position", "IntPaar:Abmaße"};

class OutputPagesTest : public EditFixture {
protected:
    // This static method hides the one of the base class, and the test framework calls just this
    // one, so the base version has to be called by hand first.
    static void SetUpTestSuite() {
        EditFixture::SetUpTestSuite();
        for (auto build : {&TSKNumericOut::BuildFileSet, &TSKStringSend::BuildFileSet, &TSKButton::BuildFileSet,
                           &TSKSwitch::BuildFileSet})
            build();
    }
    // The tests read the page through the static Listing of the class. Opening a second instrument
    // of the same class shows its values in the same row objects.
    template <class C> C* Open() {
        auto* e = new C(Sheet);
        e->show();
        ShowProperties(e);
        return e;
    }
};

TEST_F(OutputPagesTest, RowsInPageOrder) {
    Open<TSKNumericOut>();
    EXPECT_EQ(Rows(TSKNumericOut::Listing),
              (Lines{"Titel:Numerische Ausgabe", "Linie", "ZeichenUAuswahl:Name", "AusgangUAuswahl:Ausgang",
                     "ZeichenUAuswahl:Einheit", "Linie", Place[0], Place[1], "Linie", "AuswahlFeld:Nur Ganzzahlen",
                     "Linie", "Font:Schriftart", "Farbe:Hintergrundfarbe", "Farbe:Rahmenfarbe",
                     "IntFeld:Rahmenbreite", "Linie", "Beschreibung:100", "Linie"}));
    Open<TSKStringSend>();
    EXPECT_EQ(Rows(TSKStringSend::Listing),
              (Lines{"Titel:Zeichenausgabe", "Linie", "ZeichenUAuswahl:Name", "AusgangUAuswahl:Ausgang", "Linie",
                     Place[0], Place[1], "Linie", "Font:Schriftart", "Farbe:Hintergrundfarbe",
                     "Farbe:Farbe Schriftfeld", "Farbe:Rahmenfarbe", "IntFeld:Rahmenbreite", "Linie",
                     "Beschreibung:120", "Linie"}));
    Open<TSKButton>();
    EXPECT_EQ(Rows(TSKButton::Listing),
              (Lines{"Titel:Taster", "Linie", "ZeichenUAuswahl:Name", "AusgangUAuswahl:Ausgang", "Linie", Place[0],
                     Place[1], "Linie",
                     "Auswahlbox:Modus|Standard (F1)|Ein-Aus-Signal (F1+F0)|Freitext Zeichen (S)|Freitext Zahl (F)",
                     "Zeichenfeld:Ausgabetext (S):", "RealFeld:Ausgabewert (F):", "Linie", "Font:Schriftart",
                     "Farbe:Rahmenfarbe", "IntFeld:Rahmenbreite", "Linie", "Beschreibung:140", "Linie"}));
    Open<TSKSwitch>();
    // These eleven entries fill the indices 0 to 10. The test of the switch count relies on that
    // order when it reaches for entries 4, 8 and 10.
    Lines sw{"Titel:Schalterleiste", "ZeichenUAuswahl:Name", "AusgangUAuswahl:Ausgang", "Linie",
             "Auswahlbox:Ausrichtung|Horizontal|Vertikal",
             "Auswahlbox:Modus|XOR - Radioleiste|Schalterleiste|DIP-Schalter", "Linie", Place[0], Place[1],
             "Linie", "IntFeld:Schaltflächen"};
    // All ten caption rows belong to the page whatever the number of keys; they take the indices
    // 11 to 20 and are labelled from 0.
    for (int i = 0; i < 10; ++i)
        sw.push_back("Zeichenfeld:Beschriftung (=" + std::to_string(i) + ")");
    for (const char* r : {"Linie", "Font:Schriftart", "Farbe:Hintergrundfarbe", "Farbe:Rahmenfarbe",
                          "IntFeld:Rahmenbreite", "Linie", "Beschreibung:450", "Linie"})
        sw.push_back(r);
    EXPECT_EQ(Rows(TSKSwitch::Listing), sw);
}

TEST_F(OutputPagesTest, ButtonModeShowsItsFreeValueRow) {
    // The separator is global state and decides how numbers appear in the edits; the "2,5"
    // expected at the end of this test depends on it.
    FormatSettings.DecimalSeparator = ',';
    auto* b = Open<TSKButton>();
    // A new button starts in a mode that uses neither free value, so both rows are hidden.
    EXPECT_EQ(Shown(TSKButton::Listing, "Zeichenfeld"), Lines{});
    EXPECT_EQ(Shown(TSKButton::Listing, "RealFeld"), Lines{});
    TEEEAuswahlbox* mode = nullptr;
    // The loop would keep the last match, but the button page has a single choice box, the one at
    // index 8.
    for (TEEEintrag* e : TSKButton::Listing->Entries)
        if (auto* r = dynamic_cast<TEEEAuswahlbox*>(e))
            mode = r;
    ASSERT_NE(mode, nullptr);
    // The user picks "Freitext Zeichen (S)" from the list.
    mode->Box->setCurrentIndex(TSKButton::bmFreeText);
    // Qt sends activated when a user picks an item, not when the index is set by code. The test
    // has to emit it, or the page would not hear of the choice.
    emit mode->Box->activated(TSKButton::bmFreeText);
    EXPECT_EQ(b->ButtonMode(), TSKButton::bmFreeText);
    EXPECT_EQ(Shown(TSKButton::Listing, "Zeichenfeld"), Lines{"Zeichenfeld:Ausgabetext (S):"});
    EXPECT_EQ(Shown(TSKButton::Listing, "RealFeld"), Lines{});
    // The flags sit in the static set of the class, not in the button. They follow the mode so
    // that the stored text gets the line of the free value in use.
    EXPECT_TRUE(TSKButton::FileSet->Find("freeText")->SaveFlag);
    EXPECT_FALSE(TSKButton::FileSet->Find("freeNumber")->SaveFlag);
    // The rows below close up.
    auto* text = dynamic_cast<TEEEZeichenfeld*>(TSKButton::Listing->Entries[9]);
    // Entry 9 is the text row, 10 the hidden number row and 11 the line below. The line must start
    // right at the bottom edge of entry 9, so the hidden row takes no height.
    EXPECT_EQ(TSKButton::Listing->Entries[11]->y(), text->y() + text->height());

    text->Edit->setText("Licht an");
    // Setting the text by code does not count as the user finishing the input, so WriteValue is
    // called directly to carry it into the button.
    text->WriteValue(text->Edit);
    EXPECT_EQ(b->FreeText(), "Licht an");

    // Another button in mode 3 opened next shows its number row.
    auto* other = new TSKButton(Sheet);
    // Mode and number are set before the page is opened, so this checks that opening reads them
    // from the instrument. The text row left visible by the first button has to disappear.
    other->SetButtonMode(TSKButton::bmFreeNumber);
    other->SetFreeNumber(2.5);
    other->show();
    ShowProperties(other);
    EXPECT_EQ(Shown(TSKButton::Listing, "Zeichenfeld"), Lines{});
    EXPECT_EQ(Shown(TSKButton::Listing, "RealFeld"), Lines{"RealFeld:Ausgabewert (F):"});
    auto* number = dynamic_cast<TEEERealFeld*>(TSKButton::Listing->Entries[10]);
    EXPECT_EQ(number->Edit->text(), "2,5");
}

TEST_F(OutputPagesTest, SwitchCountShowsThatManyCaptionRows) {
    auto* s = Open<TSKSwitch>();
    // A new bar has two keys, hence two visible captions.
    EXPECT_EQ(Shown(TSKSwitch::Listing, "Zeichenfeld").size(), 2u);
    auto* count = dynamic_cast<TEEEIntFeld*>(TSKSwitch::Listing->Entries[10]);
    ASSERT_NE(count, nullptr);
    count->Edit->setText("4");
    count->WriteValue(count->Edit);
    EXPECT_EQ(s->SwitchQty(), 4);
    EXPECT_EQ(Shown(TSKSwitch::Listing, "Zeichenfeld").size(), 4u);
    // The captions begin at index 11, so entry 13 is the row "(=2)" and belongs to Key(2), the
    // third key.
    auto* third = dynamic_cast<TEEEZeichenfeld*>(TSKSwitch::Listing->Entries[13]);
    ASSERT_NE(third, nullptr);
    third->Edit->setText("Auto");
    third->WriteValue(third->Edit);
    EXPECT_EQ(s->Key(2)->Caption(), "Auto");

    // Turning the bar shows its new size on the page.
    auto* orient = dynamic_cast<TEEEAuswahlbox*>(TSKSwitch::Listing->Entries[4]);
    orient->Box->setCurrentIndex(1);
    emit orient->Box->activated(1);
    auto* size = dynamic_cast<TEEEIntPaar*>(TSKSwitch::Listing->Entries[8]);
    // The size row was not reopened, so equal numbers mean that the turn itself refreshed it. The
    // last check makes sure that the bar really became upright.
    EXPECT_EQ(size->Edit1->text().toInt(), s->Width());
    EXPECT_EQ(size->Edit2->text().toInt(), s->Height());
    EXPECT_GT(s->Height(), s->Width());
}

} // namespace
