/*
 * Shows a number as text in two labels side by side, the caption on the left and the value on the
 * right. Refresh turns LastValue into fValueText, and ShowValueText puts as much of it into the
 * label as fits. Layout divides the width between the labels and then calls ShowValueText again,
 * because the room for the value has changed. Setters that touch the value text end in Refresh,
 * those that touch the caption in NameChanged. The property page and the file set go through the
 * same setters, so edited and loaded values meet the same limits.
 */
#include "uSKNumericDisp.h"

#include "uSKPageRows.h"

#include <QLabel>

#include <algorithm>

namespace skopra {

namespace {
// Callers pass the horizontal alignment alone; vertical centring is added here for both labels.
QLabel* MakeLabel(QWidget* parent, Qt::Alignment align, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(align | Qt::AlignVCenter);
    QFont f = l->font();
    f.setPointSize(16);
    l->setFont(f);
    return l;
}
} // namespace

TSKNumericDisp::TSKNumericDisp(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKNumericDisp";
    ChannelRole = crFormula;
    KeepPlainReceiveNumber<TSKNumericDisp>();
    SKFileLoadSet = FileSet;
    resize(200, 50);
    fValueLabel = MakeLabel(this, Qt::AlignRight, "ValueLabel");
    // The start text carries the decimal mark of FormatSettings and two zeros, in line with the
    // default of two decimals: "0,00" where the mark is a comma.
    fValueText = QString("0") + QChar(FormatSettings.DecimalSeparator) + "00";
    fValueLabel->setText(fValueText);
    fCaptionLabel = MakeLabel(this, Qt::AlignLeft, "CaptionLabel");
    LastValue = 0;
    IsNumber = true;
    Refreshable = true;
    // Both labels have to exist before anything that leads to Layout, which uses them without a
    // null test.
    Resized();
}

// NotLive is tested first, so dashes replace the value whatever LastValue holds. When the value is
// not a number or cannot be converted, the method returns early and the former text stays.
void TSKNumericDisp::Refresh() {
    TSKElement::Refresh();
    if (NotLive) {
        fValueText = QStringLiteral("---");
        ShowValueText();
        return;
    }
    if (!IsNumber)
        return;
    std::string text;
    bool ok;
    FloatToStrOk(LastValue, text, ok);
    if (!ok)
        return;
    text = FormatDecimals(text, fDecimals, fFixedDecimals);
    // The unit follows the digits without a space: "12,3" with unit "V" reads "12,3V". A gap has
    // to be part of the unit itself.
    if (fShowUnit)
        text += fUnit;
    fValueText = QString::fromStdString(text);
    ShowValueText();
}

// Works from fValueText and not from the label's own text, so a label that grows wider gets the
// full number back.
void TSKNumericDisp::ShowValueText() {
    // Right-aligned text wider than its label would lose its leading digits unseen and read as
    // another number; cut at the end with a mark instead.
    const QString shown =
        fValueLabel->fontMetrics().elidedText(fValueText, Qt::ElideRight, std::max(0, fValueLabel->width()));
    fValueLabel->setText(shown);
    // The tooltip carries the whole text while the label shows it shortened, and is emptied as
    // soon as it fits again.
    fValueLabel->setToolTip(shown == fValueText ? QString() : fValueText);
}

// Passes in the number already held, not a new one; Refresh then chooses between dashes and number
// by NotLive.
void TSKNumericDisp::ShowNotLive(bool on) {
    TSKElement::ShowNotLive(on);
    ReceiveNumberInLock(LastValue);
    Refresh();
}

// Zero takes the same way in as a received number, and Refresh shows it at once.
void TSKNumericDisp::ResetValue() {
    ReceiveNumberInLock(0);
    Refresh();
}

// A new caption text has another width, which moves the left edge of the value label, so Layout
// has to follow.
void TSKNumericDisp::NameChanged() {
    fCaptionLabel->setText(QString::fromStdString(NameSourceCaption(*this, fShowName, fShowSource)));
    Layout();
}

// Example with width 200, inset 2 and a caption 60 pixels wide: inner is 190, the caption runs
// from 5 to 65, and the value from 65 to 195, three pixels short of the inset on the right.
void TSKNumericDisp::Layout() {
    const int w = FrameInset();
    const int h = std::max(0, height() - 2 * w);
    // 3 pixels of air at both sides of the inner area. The caption gets the width of its text
    // (the inner width at most); the value starts where the caption ends, so a wide value
    // never runs over it.
    const int inner = std::max(0, width() - 2 * w - 6);
    const QString caption = fCaptionLabel->text();
    // A caption as wide as the inner area or wider leaves the value label a width of 0, never a
    // negative one.
    const int captionWidth = caption.isEmpty() ? 0 : std::min(fCaptionLabel->fontMetrics().horizontalAdvance(caption), inner);
    fCaptionLabel->setGeometry(w + 3, w, captionWidth, h);
    fValueLabel->setGeometry(w + 3 + captionWidth, w, inner - captionWidth, h);
    ShowValueText();
}

TSKElement* TSKNumericDisp::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKNumericDisp::SetDecimals(int decimals) {
    // A negative count would cut into the integer digits and show a wrong number.
    fDecimals = std::max(decimals, 0);
    ReceiveNumberInLock(LastValue);
    Refresh();
    FitEditComp();
}

void TSKNumericDisp::SetFixedDecimals(bool on) {
    fFixedDecimals = on;
    Refresh();
    FitEditComp();
}

// A unit longer than MaxUnitLength is cut, not refused, so Unit() can return less than was passed
// in.
void TSKNumericDisp::SetUnit(std::string_view unit) {
    fUnit = CutChars(unit, MaxUnitLength);
    Refresh();
    FitEditComp();
}

void TSKNumericDisp::SetShowName(bool on) {
    fShowName = on;
    NameChanged();
    FitEditComp();
}

void TSKNumericDisp::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

void TSKNumericDisp::SetShowUnit(bool on) {
    fShowUnit = on;
    Refresh();
    FitEditComp();
}

// Reads the value label alone. SetFont gives both labels the same font, so one can stand for the
// pair.
TFLFont TSKNumericDisp::Font() const { return FontOf(*fValueLabel); }

void TSKNumericDisp::SetFont(const TFLFont& font) {
    ApplyFont(*fValueLabel, font);
    ApplyFont(*fCaptionLabel, font);
    // The caption's width is measured in its font, so the labels are placed anew after a change of
    // font.
    Layout();
    FitEditComp();
}

// The owner is whatever CurrentSheet points to at the time of the call. Duplicate uses this too,
// so a copy is created on the current sheet and not necessarily on that of its source.
TSKElement* TSKNumericDisp::CreateInstance() { return new TSKNumericDisp(CurrentSheet); }

// Listing is static, one page for the whole class. The row functions therefore capture nothing and
// get the element to read or write as their argument. The calls run in the order in which the rows
// are added.
void TSKNumericDisp::BuildListing() {
    using C = TSKNumericDisp;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    BeginListing(Listing);
    AddTitel(EERS(usknumericdisp::snumititel));
    AddLinie();
    AddNameRow<C>();
    AddEingangUAuswahl(A::Get<std::string>([](C& c) { return c.Source(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                       A::Get<bool>([](C& c) { return c.ShowSource(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowSource(v); }));
    AddZeichenUAuswahl(EERS(sskunit), EERS(sskshow), A::Get<std::string>([](C& c) { return c.Unit(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetUnit(v); }),
                       A::Get<bool>([](C& c) { return c.ShowUnit(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowUnit(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddIntFeld(EERS(usknumericdisp::snumidecimal), A::Get<int>([](C& c) { return c.Decimals(); }),
               A::Set<int>([](C& c, int v) { c.SetDecimals(v); }));
    AddAuswahlFeld(EERS(usknumericdisp::snumifixeddecim), QString(),
                   A::Get<bool>([](C& c) { return c.FixedDecimals(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetFixedDecimals(v); }));
    AddLinie();
    AddFontRow<C>();
    AddBackColorRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(usknumericdisp::snumidescr), 140);
    AddLinie();
    EndListing();
}

// The quoted keys name the entries in a stored file, so renaming one cuts the link to files that
// already use it. Loading runs through the setters: a stored "decimal" of -1 ends up as 0.
void TSKNumericDisp::BuildFileSet() {
    using C = TSKNumericDisp;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    b.String("unit", [](C& c) { return c.Unit(); }, [](C& c, const std::string& v) { c.SetUnit(v); });
    skentries::Position(b);
    skentries::Size(b);
    b.Bool("showName", [](C& c) { return c.ShowName(); }, [](C& c, bool v) { c.SetShowName(v); });
    skentries::ShowSource(b);
    b.Bool("showUnit", [](C& c) { return c.ShowUnit(); }, [](C& c, bool v) { c.SetShowUnit(v); });
    b.Integer("decimal", [](C& c) { return c.Decimals(); }, [](C& c, int v) { c.SetDecimals(v); });
    b.Bool("fixedDecimal", [](C& c) { return c.FixedDecimals(); }, [](C& c, bool v) { c.SetFixedDecimals(v); });
    b.Font("font", [](C& c) { return c.Font(); }, [](C& c, const TFLFont& v) { c.SetFont(v); });
    skentries::BackColor(b);
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKNumericDisp::GetListing() { return ClassListing<TSKNumericDisp>(); }

void TSKNumericDisp::Register() { RegisterInstrumentClass<TSKNumericDisp>(); }

} // namespace skopra
