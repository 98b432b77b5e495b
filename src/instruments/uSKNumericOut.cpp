/*
 * Takes a number typed into fEdit and sends it when Enter is pressed or the button is clicked.
 * Each typed character is put to Accepts; Send then tests the whole text and passes it to
 * SendValue with an "F" in front. NameChanged renews the caption and unit texts, measures the unit
 * into fUnitWidth and ends in Layout, which relies on that width to divide the row. Changes of
 * unit, visibility or font therefore go through NameChanged and not straight to Layout.
 */
#include "uSKNumericOut.h"

#include "uSKPageRows.h"
#include "uSendControls.h"

#include <QLabel>

#include <algorithm>

namespace skopra {

namespace {
// Returns the pointer in its own type, so labels and the edit can be created, named and given
// their font in one expression.
template <class W> W* Sized9(W* w, const char* name) {
    w->setObjectName(name);
    QFont f = w->font();
    f.setPointSize(9);
    w->setFont(f);
    return w;
}
} // namespace

TSKNumericOut::TSKNumericOut(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKNumericOut";
    ChannelRole = crOutput;
    SKFileLoadSet = FileSet;
    IsNumber = true;
    resize(200, 40);
    Frame->BrushColor = 0xF0F0F0;
    fUnitLabel = Sized9(new QLabel(this), "UnitLabel");
    fUnitLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fCaptionLabel = Sized9(new QLabel(this), "CaptionLabel");
    fCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fEdit = Sized9(new TSendEdit(this), "Edit");
    fEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fEdit->setText("0");
    // Enter and the button end in the same Send, so both get the same number test and the same
    // feedback.
    fEdit->OnEnter = [this] { Send(); };
    fEdit->Accept = [this](QChar c) { return Accepts(c); };
    fButton = new TSendButton(this);
    fButton->setObjectName("SendButton");
    connect(fButton, &QPushButton::clicked, this, [this] { Send(); });
    Resized();
}

// Judges one character, not the text as a whole: "1-2" gets past this filter, and whether the text
// is a number is tested in Send. With fIntOnly set, the decimal marks and the exponent letter drop
// out and digits and the minus remain.
bool TSKNumericOut::Accepts(QChar c) const {
    if ((c >= '0' && c <= '9') || c == '-')
        return true;
    return !fIntOnly && (c == ',' || c == '.' || c == 'E' || c == 'e');
}

int TSKNumericOut::Send() {
    // Typing 12,3 makes SendValue receive "F12,3"; the text is parsed just to learn whether it is
    // a number, and the parsed value is dropped.
    const std::string text = EditText();
    bool number;
    StrToFloatOk(text, number);
    // Only a send that would go out checks the number; the others report why they did not.
    if (!number && Terminal && Terminal->IsConnected() && FormulaValid) {
        ShowSendResult(3);
        return 3;
    }
    // Sent as typed: the decimal mark and the exponent are not normalised.
    return SendValue("F" + text);
}

// Resets the inherited value and leaves the typed text in the edit as it is.
void TSKNumericOut::ResetValue() {
    LastValue = 0;
    Refresh();
}

// fUnitWidth must be set before Layout runs, since Layout takes 0 to mean that there is no unit to
// make room for. An empty unit measures 0 and is treated like a hidden one.
void TSKNumericOut::NameChanged() {
    fCaptionLabel->setText(QString::fromStdString(NameSourceCaption(*this, fShowName, fShowSource)));
    if (fShowUnit) {
        const QString unit = QString::fromStdString(fUnit);
        fUnitWidth = fUnitLabel->fontMetrics().horizontalAdvance(unit);
        fUnitLabel->setText(unit);
    } else {
        fUnitWidth = 0;
        fUnitLabel->clear();
    }
    Layout();
}

// Places the button and unit from the right, the caption from the left, and gives the edit what is
// left. Example with 200 by 40, frame 2, unit 20 and caption 50 wide: the button spans 162 to 198,
// the unit 139 to 159, the caption 5 to 55 and the edit 60 to 134. Without the unit the edit would
// run on to the button at 162.
void TSKNumericOut::Layout() {
    // The frame width is stored unchecked; keep the arithmetic within int for any stored value.
    const int w = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const int W = width(), H = height();
    const int inner = std::max(0, H - 2 * w);
    // The button is a square whose side is the inner height, so a taller instrument gets a wider
    // button and a narrower edit.
    const int bw = inner;
    fButton->setGeometry(W - w - bw, w, bw, inner);
    const int unitLeft = W - w - 3 - fUnitWidth - bw;
    fUnitLabel->setGeometry(unitLeft, w + 3, fUnitWidth, std::max(0, H - 2 * w - 3));
    // A long caption stops before the unit or the button instead of running under them; the
    // whole of it is then in the tooltip.
    const int textWidth = fCaptionLabel->fontMetrics().horizontalAdvance(fCaptionLabel->text());
    const int captionRight = fUnitWidth > 0 ? unitLeft - 5 : W - w - bw;
    const int c = std::min(textWidth, std::max(0, captionRight - (w + 3)));
    fCaptionLabel->setGeometry(w + 3, w + 3, c, std::max(0, H - 2 * w - 3));
    fCaptionLabel->setToolTip(c < textWidth ? fCaptionLabel->text() : QString());
    // With no caption, or no room for one, the edit starts right at the frame, without the gaps.
    const int editLeft = c > 0 ? w + 3 + c + 5 : w;
    const int editWidth = fUnitWidth > 0 ? unitLeft - editLeft - 5 : W - w - bw - editLeft;
    // In a narrow instrument the remaining width can come out negative; the edit then gets width
    // 0.
    fEdit->setGeometry(editLeft, w, std::max(0, editWidth), inner);
}

TSKElement* TSKNumericOut::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKNumericOut::SetUnit(std::string_view unit) {
    fUnit = CutChars(unit, MaxUnitLength);
    NameChanged();
    FitEditComp();
}

void TSKNumericOut::SetShowName(bool on) {
    fShowName = on;
    NameChanged();
    FitEditComp();
}

void TSKNumericOut::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

void TSKNumericOut::SetShowUnit(bool on) {
    fShowUnit = on;
    NameChanged();
    FitEditComp();
}

// Accepts reads the flag for each character, so the change holds from the next one typed; text
// already in the edit is not rewritten.
void TSKNumericOut::SetIntOnly(bool on) {
    fIntOnly = on;
    FitEditComp();
}

std::string TSKNumericOut::EditText() const { return fEdit->text().toStdString(); }

void TSKNumericOut::SetEditText(std::string_view text) {
    // The length is passed along because a string view need not end in a zero byte.
    fEdit->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    FitEditComp();
}

TFLFont TSKNumericOut::Font() const { return FontOf(*fCaptionLabel); }

void TSKNumericOut::SetFont(const TFLFont& font) {
    // The list names QWidget* as its type because labels and edit have different classes and no
    // common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{fCaptionLabel, fUnitLabel, fEdit})
        ApplyFont(*w, font);
    // The unit's width follows its font.
    NameChanged();
    FitEditComp();
}

TSKElement* TSKNumericOut::CreateInstance() { return new TSKNumericOut(CurrentSheet); }

// One page serves all instances, so the row functions take the element as an argument. The typed
// text has no row here; it is reached through the file set.
void TSKNumericOut::BuildListing() {
    using C = TSKNumericOut;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    BeginListing(Listing);
    AddTitel(EERS(usknumericout::snumotitel));
    AddLinie();
    AddNameRow<C>();
    AddOutputRow<C>();
    AddZeichenUAuswahl(EERS(sskunit), EERS(sskshow), A::Get<std::string>([](C& c) { return c.Unit(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetUnit(v); }),
                       A::Get<bool>([](C& c) { return c.ShowUnit(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowUnit(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddAuswahlFeld(EERS(usknumericout::snumonatval), QString(), A::Get<bool>([](C& c) { return c.IntOnly(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetIntOnly(v); }));
    AddLinie();
    AddFontRow<C>();
    AddBackColorRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(usknumericout::snumodescr), 100);
    AddLinie();
    EndListing();
}

void TSKNumericOut::BuildFileSet() {
    using C = TSKNumericOut;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    b.String("unit", [](C& c) { return c.Unit(); }, [](C& c, const std::string& v) { c.SetUnit(v); });
    skentries::Position(b);
    skentries::Size(b);
    b.Bool("showName", [](C& c) { return c.ShowName(); }, [](C& c, bool v) { c.SetShowName(v); });
    skentries::ShowSource(b);
    b.Bool("showUnit", [](C& c) { return c.ShowUnit(); }, [](C& c, bool v) { c.SetShowUnit(v); });
    b.Bool("intOnly", [](C& c) { return c.IntOnly(); }, [](C& c, bool v) { c.SetIntOnly(v); });
    skentries::Font(b);
    skentries::BackColor(b);
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
    // The typed text is stored as well, so a loaded instrument shows the entry it had when it was
    // saved.
    b.String("edittext", [](C& c) { return c.EditText(); }, [](C& c, const std::string& v) { c.SetEditText(v); });
}

TEEListing* TSKNumericOut::GetListing() { return ClassListing<TSKNumericOut>(); }

void TSKNumericOut::Register() { RegisterInstrumentClass<TSKNumericOut>(); }

} // namespace skopra
