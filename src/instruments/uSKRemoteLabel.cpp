/*
 * Shows the text last received on a channel in a single centred label, with a translated
 * placeholder while there is none. Refresh puts a newly arrived text on screen; the constructor
 * and ResetValue go back to the placeholder. These paths share fPlaceholder, which tells
 * UpdateLanguage whether the words on display are the instrument's own and need translating again.
 */
#include "uSKRemoteLabel.h"

#include "uSKPageRows.h"

#include <QLabel>

namespace skopra {

TSKRemoteLabel::TSKRemoteLabel(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKRemoteLabel";
    ChannelRole = crText;
    SKFileLoadSet = FileSet;
    Refreshable = true;
    LastText = EmptyText;
    resize(200, 50);
    // Placed once for the size at creation; resizing the instrument leaves it there.
    fLabel = new QLabel(this);
    fLabel->setObjectName("Label");
    // Leaves a margin of 8 on each side of the 200 x 50 set above: 8 + 184 + 8 and 8 + 34 + 8.
    fLabel->setGeometry(8, 8, 184, 34);
    fLabel->setAlignment(Qt::AlignCenter);
    fLabel->setWordWrap(true);
    // Whatever the device sends is shown as it stands, never read as markup.
    fLabel->setTextFormat(Qt::PlainText);
    QFont f = fLabel->font();
    f.setPointSize(12);
    fLabel->setFont(f);
    ShowPlaceholder();
    Resized();
}

void TSKRemoteLabel::Refresh() {
    // Asked before the base class refreshes, so the answer concerns what was waiting when the call
    // began. Without an arrival, or when the value is a number, the label and fPlaceholder stay as
    // they are.
    const bool arrived = Pending();
    TSKElement::Refresh();
    if (arrived && !IsNumber) {
        fPlaceholder = false;
        fLabel->setText(QString::fromStdString(LastText));
    }
}

void TSKRemoteLabel::ResetValue() {
    ReceiveTextInLock(EmptyText);
    Refresh();
    // Has to come last: the Refresh before it may put the untranslated EmptyText on the label and
    // clear fPlaceholder.
    ShowPlaceholder();
}

void TSKRemoteLabel::UpdateLanguage() {
    TSKElement::UpdateLanguage();
    // A received text is left alone, even one that happens to read the same as the placeholder.
    if (fPlaceholder)
        ShowPlaceholder();
}

void TSKRemoteLabel::ShowPlaceholder() {
    fPlaceholder = true;
    fLabel->setText(EERS(uskremotelabel::srlblempty));
}

TSKElement* TSKRemoteLabel::Duplicate() { return DuplicateInto(CreateInstance()); }

TFLFont TSKRemoteLabel::Font() const { return FontOf(*fLabel); }

void TSKRemoteLabel::SetFont(const TFLFont& font) {
    ApplyFont(*fLabel, font);
    FitEditComp();
}

TSKElement* TSKRemoteLabel::CreateInstance() { return new TSKRemoteLabel(CurrentSheet); }

void TSKRemoteLabel::BuildListing() {
    using C = TSKRemoteLabel;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    BeginListing(Listing);
    AddTitel(EERS(uskremotelabel::srlbltitel));
    AddLinie();
    AddZeichenfeld(EERS(sskname), A::Get<std::string>([](C& c) { return c.Denom(); }),
                   A::Set<std::string>([](C& c, const std::string& v) { c.SetDenom(v); }));
    AddEingang(A::Get<std::string>([](C& c) { return c.Source(); }),
               A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddFontRow<C>();
    AddBackColorRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(uskremotelabel::srlbldescr), 100);
    AddLinie();
    EndListing();
}

void TSKRemoteLabel::BuildFileSet() {
    using C = TSKRemoteLabel;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    skentries::Position(b);
    skentries::Size(b);
    b.Font("font", [](C& c) { return c.Font(); }, [](C& c, const TFLFont& v) { c.SetFont(v); });
    skentries::BackColor(b);
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKRemoteLabel::GetListing() { return ClassListing<TSKRemoteLabel>(); }

void TSKRemoteLabel::Register() { RegisterInstrumentClass<TSKRemoteLabel>(); }

} // namespace skopra
