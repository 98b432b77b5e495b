/*
 * Shows a number as a colour filling the frame, with an optional caption made of name and source.
 * Refresh turns the last value into a colour and repaints only if it differs from the one shown;
 * the setters for colours and count run the same path so that a change is seen at once. The page
 * rows and file keys of the colours belong to the class, not to one instrument. They are therefore
 * matched to an instrument's colour count each time that count is read or changed.
 */
#include "uSKled.h"

#include "uSKPageRows.h"
#include "uTrace.h"

#include <QLabel>

#include <algorithm>

namespace skopra {

TSKled::TSKled(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKLed";
    ChannelRole = crFormula;
    SKFileLoadSet = FileSet;
    Refreshable = true;
    resize(50, 50);
    fCaption = new QLabel(this);
    fCaption->setObjectName("Caption");
    fCaption->setAlignment(Qt::AlignCenter);
    // Names and formulas may contain characters such as <, which must appear as typed and not be
    // taken for markup.
    fCaption->setTextFormat(Qt::PlainText);
    QPalette p = fCaption->palette();
    p.setColor(QPalette::WindowText, ToQColor(0x808080));
    fCaption->setPalette(p);
    // Starts in the colour that ColorFor gives for 0.
    Frame->BrushColor = fColors[0];
    Resized();
}

// Rounds up to the next whole number, with a small tolerance for values just above one. With three
// colours 0 gives entry 0, 0.5 and 1 give entry 1, 1.2 gives entry 2, and 7 gives entry 3, the
// last in use. Negative values give entry 0. NaN fails every comparison and ends at the last entry
// too.
TColor TSKled::ColorFor(double value) const {
    const double v = value - 0.000001;
    for (int i = 0; i < fColorQty; ++i)
        if (v < i)
            return fColors[i];
    return fColors[fColorQty];
}

void TSKled::Refresh() {
    TSKElement::Refresh();
    const TColor c = ColorFor(LastValue);
    // The frame's own colour serves as the memory of what is shown, so a changed palette entry is
    // noticed here just like a changed value.
    if (c == Frame->BrushColor)
        return;
    Frame->BrushColor = c;
    Frame->update();
}

// A name "Pumpe" with source "#3" gives "Pumpe=#3", the source alone "=#3"; with both switched off
// the caption is empty.
void TSKled::NameChanged() {
    std::string text;
    if (fShowName && fShowSource)
        text = Denom() + "=" + Source();
    else if (fShowName)
        text = Denom();
    else if (fShowSource)
        text = "=" + Source();
    fCaption->setText(QString::fromStdString(text));
}

void TSKled::Layout() {
    const int w = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    // The caption lies inside the frame line: 50 x 50 with a frame of 3 leaves 44 x 44. A frame of
    // 30 would give -10, which becomes 0.
    fCaption->setGeometry(w, w, std::max(0, width() - 2 * w), std::max(0, height() - 2 * w));
}

TSKElement* TSKled::Duplicate() { return DuplicateInto(CreateInstance()); }

// Reading outside the range gives the nearest entry, whereas SetLedColor ignores such an index.
TColor TSKled::LedColor(int index) const { return fColors[std::clamp(index, 0, MaxColors)]; }

void TSKled::SetLedColor(int index, TColor color) {
    if (index < 0 || index > MaxColors)
        return;
    fColors[index] = color;
    // Shown at once, also while not connected, where no refresh tick would show it.
    ReceiveNumberInLock(LastValue);
    Refresh();
    FitEditComp();
}

int TSKled::ColorQty() const {
    // Reading the count has this side effect on rows and keys, so code in this class that needs
    // just the number uses fColorQty.
    BringInLine();
    return fColorQty;
}

void TSKled::SetColorQty(int count) {
    SK_TRACE("SetColorQty:", std::to_string(count));
    // At least one colour besides the off colour remains. Colours above the count stay stored and
    // return when it is raised.
    count = std::clamp(count, 1, MaxColors);
    if (count == fColorQty)
        return;
    fColorQty = count;
    BringInLine();
    // The same value may now mean another colour: with value 4, going from four colours to two
    // changes entry 4 to entry 2.
    ReceiveNumberInLock(LastValue);
    Refresh();
    FitEditComp();
}

// The flags belong to the class's page and set: the count is read, and they are set, just
// before the rows are shown or the keys written.
void TSKled::BringInLine() const {
    bool changed = false;
    // Starts at 2 because the count is at least 1, so the first colour is always in use. Rows and
    // keys are tested for null, as either may not have been built yet.
    for (int i = 2; i <= MaxColors; ++i) {
        const bool used = i <= fColorQty;
        if (ColorKeys[i])
            ColorKeys[i]->SaveFlag = used;
        // True only if the row's state is wrong: hidden though used, or shown though unused.
        // isHidden is asked because isVisible is also false while the page around the row is not
        // shown.
        if (TEEEFarbe* row = ColorRows[i]; row && row->isHidden() == used) {
            row->setVisible(used);
            changed = true;
        }
    }
    // The rows are arranged anew only if one changed and this class's page is the current one.
    if (changed && Listing && CurrentListing == Listing)
        ArrangeRows();
}

void TSKled::SetShowName(bool on) {
    fShowName = on;
    NameChanged();
    FitEditComp();
}

void TSKled::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

TFLFont TSKled::Font() const { return FontOf(*fCaption); }

void TSKled::SetFont(const TFLFont& font) {
    ApplyFont(*fCaption, font);
    FitEditComp();
}

TSKElement* TSKled::CreateInstance() { return new TSKled(CurrentSheet); }

void TSKled::BuildListing() {
    using C = TSKled;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskled;
    BeginListing(Listing);
    AddTitel(EERS(sledtitel));
    AddLinie();
    AddNameRow<C>();
    AddEingangUAuswahl(A::Get<std::string>([](C& c) { return c.Source(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                       A::Get<bool>([](C& c) { return c.ShowSource(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowSource(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddIntFeld(EERS(sledcolqty), A::Get<int>([](C& c) { return c.ColorQty(); }),
               A::Set<int>([](C& c, int v) { c.SetColorQty(v); }));
    AddFarbe(EERS(slednachtcol) + " (=0)", A::Get<TColor>([](C& c) { return c.LedColor(0); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetLedColor(0, v); }));
    for (int i = 1; i <= MaxColors; ++i) {
        TEEEFarbe* row = AddFarbe(EERS(sledleuchtcol) + " (=" + QString::number(i) + ")",
                                  A::Get<TColor>([](C& c) { return c.LedColor(CurrentIndex); }),
                                  A::Set<TColor>([](C& c, TColor v) { c.SetLedColor(CurrentIndex, v); }));
        if (!row)
            continue;
        // The accessors above do not capture i; they work on CurrentIndex, so the row has to carry
        // its number.
        row->Indexed = true;
        row->Index = i;
        ColorRows[i] = row;
        // Rows from the second on start hidden until BringInLine shows those in use. During a
        // refill their state is left as it is.
        if (i >= 2 && !EERefilling())
            row->hide();
    }
    AddLinie();
    AddFontRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(sleddescr), 160);
    AddLinie();
    EndListing();
}

void TSKled::BuildFileSet() {
    using C = TSKled;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    skentries::ShowDenom(b);
    skentries::ShowSource(b);
    skentries::Position(b);
    skentries::Size(b);
    // Must stay ahead of the colour keys: getting the count runs BringInLine, which sets the
    // SaveFlag of the keys that follow.
    b.Integer("colorQty", [](C& c) { return c.ColorQty(); }, [](C& c, int v) { c.SetColorQty(v); });
    b.Color("ledOff", [](C& c) { return c.LedColor(0); }, [](C& c, TColor v) { c.SetLedColor(0, v); });
    for (int i = 1; i <= MaxColors; ++i) {
        TFLEColor& e = b.Color(
            "ledColor" + std::to_string(i), [](C& c) { return c.LedColor(CurrentIndex); },
            [](C& c, TColor v) { c.SetLedColor(CurrentIndex, v); }, i);
        if (i >= 2)
            e.SaveFlag = false;
        // The address is kept for BringInLine, so the entry has to stay where it is for as long as
        // the set is used.
        ColorKeys[i] = &e;
    }
    b.Font("font", [](C& c) { return c.Font(); }, [](C& c, const TFLFont& v) { c.SetFont(v); });
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKled::GetListing() { return ClassListing<TSKled>(); }

void TSKled::Register() { RegisterInstrumentClass<TSKled>(); }

} // namespace skopra
