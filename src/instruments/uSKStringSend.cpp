/*
 * Sends the text of an edit field as a command, prefixed with "S", when Enter is pressed or the
 * button is clicked. Above the edit an optional caption can show the name and the source. The
 * caption's text and height are worked out in NameChanged, which stores the height in
 * fCaptionHeight and then runs Layout to divide the remaining space between box, edit and button.
 * Changing either show flag goes through the same path, so the caption and the geometry stay in
 * step.
 */
#include "uSKStringSend.h"

#include "uSKPageRows.h"
#include "uSendControls.h"

#include <QLabel>

#include <algorithm>

namespace skopra {

namespace {
constexpr TColor BoxColor = 0x707070;
} // namespace

TSKStringSend::TSKStringSend(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKStringSend";
    ChannelRole = crOutput;
    SKFileLoadSet = FileSet;
    resize(200, 50);
    fBox = new TFrameShape(this);
    fBox->setObjectName("EditBox");
    // Fill and outline share one colour, so the box appears as a plain rectangle, visible as a
    // thin border where the edit leaves it uncovered.
    fBox->BrushColor = BoxColor;
    fBox->PenColor = BoxColor;
    fBox->PenWidth = 1;
    fEdit = new TSendEdit(this);
    fEdit->setObjectName("Edit");
    fEdit->setFrame(false);
    fEdit->setAutoFillBackground(true);
    fEdit->OnEnter = [this] { Send(); };
    SetEditColor(clWhite);
    fButton = new TSendButton(this);
    fButton->setObjectName("SendButton");
    connect(fButton, &QPushButton::clicked, this, [this] { Send(); });
    fCaptionLabel = new QLabel(this);
    fCaptionLabel->setObjectName("CaptionLabel");
    fCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fCaptionLabel->hide();
    Resized();
}

// Sent exactly as typed, also empty or holding ";" or "#": nothing is escaped.
int TSKStringSend::Send() { return SendValue("S" + EditText()); }

void TSKStringSend::NameChanged() {
    // With both flags set, a name "Pump" and a source "#5" give "Pump => #5"; an empty part is
    // left out together with its separator.
    std::string text;
    if (fShowName && !Denom().empty())
        text = Denom() + " ";
    if (fShowSource && !Source().empty())
        text += "=> " + Source();
    fCaptionLabel->setText(QString::fromStdString(text));
    // The line keeps its height while a show flag is set, even when its text is empty.
    const bool shown = fShowName || fShowSource;
    // Measured on a fixed sample with a capital and a descender, so the height depends on the
    // caption's font and not on its text. It must be set before Layout, which reads it.
    fCaptionHeight = shown ? fCaptionLabel->fontMetrics().size(0, "Qg").height() : 0;
    fCaptionLabel->setVisible(shown);
    Layout();
}

void TSKStringSend::Layout() {
    // Bounded before any arithmetic, since the width is doubled and added to below.
    const int w = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const int W = width(), H = height(), c = fCaptionHeight;
    const int boxTop = c > 0 ? w + c + 5 : w;
    // For 200 x 50 with w = 2 and no caption, the box starts at 2 and is 46 high and 196 wide. A
    // caption 15 high moves the top to 22 and leaves a height of 26. Sizes that would turn
    // negative become 0.
    const int boxHeight = std::max(0, c > 0 ? H - boxTop - w : H - 2 * w);
    const int boxWidth = std::max(0, W - 2 * w);
    fBox->setGeometry(w, boxTop, boxWidth, boxHeight);
    fCaptionLabel->setGeometry(w + 6, w + 3, std::max(0, W - 2 * w - 6), c);
    // Reserves a square as wide as the box is high at the right end for the button: 196 - 46 - 1 =
    // 149 in the example without a caption.
    const int editWidth = std::max(0, boxWidth - boxHeight - 1);
    fEdit->setGeometry(w + 1, boxTop + 1, editWidth, std::max(0, boxHeight - 2));
    // One pixel larger than the box above and below. In the same example it sits at 151, 1 and
    // measures 48 x 48, covering the last column of the edit, which ends at 151.
    fButton->setGeometry(editWidth + w, boxTop - 1, boxHeight + 2, boxHeight + 2);
}

TSKElement* TSKStringSend::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKStringSend::SetShowName(bool on) {
    fShowName = on;
    NameChanged();
    FitEditComp();
}

void TSKStringSend::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

TColor TSKStringSend::EditColor() const { return FromQColor(fEdit->palette().color(QPalette::Base)); }

// Both roles get the colour so that the automatically filled background matches the text field
// itself. EditColor reads back Base alone, so the two must be changed together.
void TSKStringSend::SetEditColor(TColor color) {
    QPalette p = fEdit->palette();
    p.setColor(QPalette::Base, ToQColor(color));
    p.setColor(QPalette::Window, ToQColor(color));
    fEdit->setPalette(p);
    FitEditComp();
}

std::string TSKStringSend::EditText() const { return fEdit->text().toStdString(); }

void TSKStringSend::SetEditText(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    fEdit->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    FitEditComp();
}

TFLFont TSKStringSend::Font() const {
    // The edit's text colour is its Text role; FontOf reads WindowText.
    TFLFont f = FontOf(*fEdit);
    f.Color = FromQColor(fEdit->palette().color(QPalette::Text));
    return f;
}

void TSKStringSend::SetFont(const TFLFont& font) {
    // Kept across ApplyFont and written back below, so that choosing a font cannot change the
    // edit's background colour.
    const QColor base = fEdit->palette().color(QPalette::Base);
    ApplyFont(*fEdit, font);
    QPalette p = fEdit->palette();
    // Copies the font's colour to the role that Font reads, so a colour set here is the one
    // reported back.
    p.setColor(QPalette::Text, p.color(QPalette::WindowText));
    p.setColor(QPalette::Base, base);
    fEdit->setPalette(p);
    FitEditComp();
}

TSKElement* TSKStringSend::CreateInstance() { return new TSKStringSend(CurrentSheet); }

void TSKStringSend::BuildListing() {
    using C = TSKStringSend;
    using A = TEEAccess<C, TSKElement>;
    BeginListing(Listing);
    AddTitel(EERS(uskstringsend::sstrotitel));
    AddLinie();
    AddNameRow<C>();
    AddOutputRow<C>();
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddFontRow<C>();
    AddBackColorRow<C>();
    AddFarbe(EERS(uskstringsend::sstrocoltextback), A::Get<TColor>([](C& c) { return c.EditColor(); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetEditColor(v); }));
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(uskstringsend::sstrodescr), 120);
    AddLinie();
    EndListing();
}

void TSKStringSend::BuildFileSet() {
    using C = TSKStringSend;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    b.Bool("showName", [](C& c) { return c.ShowName(); }, [](C& c, bool v) { c.SetShowName(v); });
    skentries::ShowSource(b);
    skentries::Position(b);
    skentries::Size(b);
    skentries::Font(b);
    skentries::BackColor(b);
    b.Color("editBackColor", [](C& c) { return c.EditColor(); }, [](C& c, TColor v) { c.SetEditColor(v); });
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
    // Text left in the edit is kept with the instrument; setting it again only fills the field,
    // since sending takes Enter or the button.
    b.String("edittext", [](C& c) { return c.EditText(); }, [](C& c, const std::string& v) { c.SetEditText(v); });
}

TEEListing* TSKStringSend::GetListing() { return ClassListing<TSKStringSend>(); }

void TSKStringSend::Register() { RegisterInstrumentClass<TSKStringSend>(); }

} // namespace skopra
