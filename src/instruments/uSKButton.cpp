/*
 * Turns the operation of a push button into messages on the output channel. The inner button
 * reports press, release and click separately, and the mode decides which of these reach SendText,
 * so that a gesture sends one message, or two in bmDoubleNotify. The page rows and file keys for
 * text and number are shared by the whole class; BuildListing and BuildFileSet fill in the
 * pointers, and ModeUpdate sets them to suit one instrument whenever its mode is read or written.
 */
#include "uSKButton.h"

#include "uSKPageRows.h"
#include "uTrace.h"

#include <QMouseEvent>

#include <algorithm>

namespace skopra {

namespace {
constexpr TColor ButtonBackColor = 0x707070;
} // namespace

// The callback runs before the base handler, so the message for a press goes out before the button
// changes to its pressed state. Other mouse buttons still reach the base but are not reported.
void TSKPushButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && OnMouseDown)
        OnMouseDown();
    QPushButton::mousePressEvent(e);
}

void TSKPushButton::mouseReleaseEvent(QMouseEvent* e) {
    // The click (if any) comes first, as the base reports it from here.
    QPushButton::mouseReleaseEvent(e);
    // Qt delivers the release to the widget that got the press, even if the pointer has left it.
    // The release is therefore reported where no click follows, and a sent F1 still gets its F0.
    if (e->button() == Qt::LeftButton && OnMouseUp)
        OnMouseUp();
}

TSKButton::TSKButton(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKButton";
    ChannelRole = crOutput;
    SKFileLoadSet = FileSet;
    resize(100, 50);
    Frame->BrushColor = ButtonBackColor;
    fButton = new TSKPushButton("Start", this);
    fButton->setObjectName("PushButton");
    fButton->OnMouseDown = [this] { MouseDown(); };
    fButton->OnMouseUp = [this] { MouseUp(); };
    connect(fButton, &QPushButton::clicked, this, [this] { Click(); });
    // Kept last: Layout and NameChanged dereference fButton, which holds no valid pointer until it
    // is assigned above.
    Resized();
}

void TSKButton::Click() {
    SK_TRACE("B1MouseClick");
    switch (fMode) {
    case bmStandard:
        SendText("F1");
        break;
    case bmFreeText:
        SendText("S" + fFreeText);
        break;
    case bmFreeNumber: {
        std::string text;
        bool ok;
        FloatToStrOk(fFreeNumber, text, ok);
        SendText("F" + text);
        break;
    }
    // bmDoubleNotify ends up here on purpose of the split: MouseDown and MouseUp have sent F1 and
    // F0 already, and a message from the click would be a third one.
    default:
        break;
    }
}

void TSKButton::MouseDown() {
    SK_TRACE("B1MouseDown");
    if (fMode == bmDoubleNotify)
        SendText("F1");
}

void TSKButton::MouseUp() {
    SK_TRACE("B1MouseUp");
    if (fMode == bmDoubleNotify)
        SendText("F0");
}

// The text carries its type letter already, F for a number and S for characters: the free text abc
// arrives as Sabc.
void TSKButton::SendText(const std::string& valueText) {
    SK_TRACE("TSKButton.Send:'" + valueText + "'");
    SendValue(valueText);
}

// With the name Pump and the source #5 the caption is "Pump =>#5", with the source alone "=>#5",
// and with both switched off it is empty.
void TSKButton::NameChanged() {
    std::string caption;
    if (fShowName && fShowSource)
        caption = Denom() + " =>" + Source();
    else if (fShowName)
        caption = Denom();
    else if (fShowSource)
        caption = "=>" + Source();
    fButton->setText(QString::fromStdString(caption));
}

void TSKButton::Layout() {
    // Covers the frame line by one pixel on each side.
    const int w = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    // At 100 x 50 with a frame of 2 the button sits at 1,1 and measures 98 x 48. A frame wider
    // than the instrument gives size 0 instead of a negative one.
    fButton->setGeometry(w - 1, w - 1, std::max(0, width() - 2 * w + 2), std::max(0, height() - 2 * w + 2));
}

TSKElement* TSKButton::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKButton::SetShowName(bool on) {
    fShowName = on;
    NameChanged();
    FitEditComp();
}

void TSKButton::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

// Not a plain getter: reading the mode also adjusts the shared rows and keys, which may still
// reflect another button.
int TSKButton::ButtonMode() {
    ModeUpdate();
    return fMode;
}

void TSKButton::SetButtonMode(int mode) {
    // A number outside the list is brought to the nearest mode, so 7 becomes bmFreeNumber.
    fMode = std::clamp(mode, int(bmStandard), int(bmFreeNumber));
    ModeUpdate();
}

// The rows and keys belong to the class: the mode of the instrument being shown or saved sets
// them just before they are used.
void TSKButton::ModeUpdate() {
    const bool text = fMode == bmFreeText, number = fMode == bmFreeNumber;
    if (TextKey)
        TextKey->SaveFlag = text;
    if (NumberKey)
        NumberKey->SaveFlag = number;
    // The save flags are set before this return, so saving works even if the page has never been
    // built.
    if (!TextRow || !NumberRow)
        return;
    // A row is wrong when it is hidden though needed or shown though not needed, which is exactly
    // when isHidden() equals the wish. isVisible() would not do, as it is also false while the
    // parent is hidden.
    if (TextRow->isHidden() == text || NumberRow->isHidden() == number) {
        TextRow->setVisible(text);
        NumberRow->setVisible(number);
        if (CurrentListing == Listing)
            ArrangeRows();
    }
}

TFLFont TSKButton::Font() const { return FontOf(*fButton); }

void TSKButton::SetFont(const TFLFont& font) {
    ApplyFont(*fButton, font);
    QPalette p = fButton->palette();
    // A push button paints its caption in the ButtonText colour, so the font colour is copied
    // there from WindowText.
    p.setColor(QPalette::ButtonText, p.color(QPalette::WindowText));
    fButton->setPalette(p);
    FitEditComp();
}

TSKElement* TSKButton::CreateInstance() { return new TSKButton(CurrentSheet); }

void TSKButton::BuildListing() {
    using C = TSKButton;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskbutton;
    BeginListing(Listing);
    AddTitel(EERS(sbuttitel));
    AddLinie();
    AddNameRow<C>();
    AddOutputRow<C>();
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddAuswahlbox(EERS(uskcontrols::sskmodus),
                  {EERS(sbutstandard), EERS(sbutonoff), EERS(sbutfreitext), EERS(sbutfreizahl)},
                  A::Get<int>([](C& c) { return c.ButtonMode(); }),
                  A::Set<int>([](C& c, int v) { c.SetButtonMode(v); }));
    TEEEintrag* text = AddZeichenfeld(EERS(sbutausgabetext), A::Get<std::string>([](C& c) { return c.FreeText(); }),
                                      A::Set<std::string>([](C& c, const std::string& v) { c.SetFreeText(v); }));
    TEEEintrag* number = AddRealFeld(EERS(sbutausgabewert), A::Get<double>([](C& c) { return c.FreeNumber(); }),
                                     A::Set<double>([](C& c, double v) { c.SetFreeNumber(v); }));
    // Shown by the mode of the instrument the page is opened for.
    for (TEEEintrag* row : {text, number})
        if (row)
            row->hide();
    TextRow = text;
    NumberRow = number;
    AddLinie();
    AddFontRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(sbutdescr), 140);
    AddLinie();
    EndListing();
}

void TSKButton::BuildFileSet() {
    using C = TSKButton;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    skentries::ShowDenom(b);
    skentries::ShowSource(b);
    skentries::Position(b);
    skentries::Size(b);
    // Placed before the text and number entries: reading the mode sets their SaveFlag, so entries
    // handled in order find the flags of this instrument and not those of the one before.
    b.Enum("mode", {"standard", "doubleNotify", "freeText", "freeNumber"}, [](C& c) { return c.ButtonMode(); },
           [](C& c, int v) { c.SetButtonMode(v); });
    // The address of the entry is kept beyond the life of the builder, so entries must not move
    // when others are added.
    TextKey = &b.String("freeText", [](C& c) { return c.FreeText(); },
                        [](C& c, const std::string& v) { c.SetFreeText(v); });
    NumberKey = &b.Real("freeNumber", [](C& c) { return c.FreeNumber(); }, [](C& c, double v) { c.SetFreeNumber(v); });
    TextKey->SaveFlag = false;
    NumberKey->SaveFlag = false;
    skentries::Font(b);
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKButton::GetListing() { return ClassListing<TSKButton>(); }

void TSKButton::Register() { RegisterInstrumentClass<TSKButton>(); }

} // namespace skopra
