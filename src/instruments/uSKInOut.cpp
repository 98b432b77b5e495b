/*
 * Passes received values on: each number or text that arrives for the input formula goes to the
 * base class and is then sent at once on the channel of a second, hidden element, fOutput. The
 * sending happens within the receive call, so the element needs no refresh tick of its own.
 * fOutput holds only the output side; the labels, the compile state, the property page and the
 * file set present both elements as one instrument.
 */
#include "uSKInOut.h"

#include "uSKPageRows.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace skopra {

namespace {
constexpr int LabelHeight = 20;
// Three label lines with the name shown, two without it; both heights have to follow LabelHeight.
constexpr int TallHeight = 60;
constexpr int ShortHeight = 40;
} // namespace

TForwardPicture::TForwardPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void TForwardPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // A shaft and a head, pointing right, filling the picture's box.
    QPainterPath arrow;
    // The points are fractions of the box, mirrored about half its height, so the arrow scales
    // with the widget. In the 20 by 28 box of the constructor the tip lies at (19, 14).
    arrow.moveTo(0.05 * w, 0.38 * h);
    arrow.lineTo(0.5 * w, 0.38 * h);
    arrow.lineTo(0.5 * w, 0.18 * h);
    arrow.lineTo(0.95 * w, 0.5 * h);
    arrow.lineTo(0.5 * w, 0.82 * h);
    arrow.lineTo(0.5 * w, 0.62 * h);
    arrow.lineTo(0.05 * w, 0.62 * h);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x34, 0x49, 0x5E), 1.2));
    p.setBrush(QColor(0x2F, 0x6D, 0xB5));
    p.drawPath(arrow);
}

TSKInOut::TSKInOut(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKInOut";
    ChannelRole = crFormulaText;
    SKFileLoadSet = FileSet;
    resize(120, TallHeight);
    fNameLabel = NewLineLabel(this, "NameLabel", 3, 0);
    fInputLabel = NewLineLabel(this, "InputLabel", 28, 20);
    fOutputLabel = NewLineLabel(this, "OutputLabel", 28, 40);
    fPicture = new TForwardPicture(this);
    fPicture->setObjectName("Picture");
    fPicture->setGeometry(6, 27, 20, 28);

    // The output is an element of its own because it needs its own formula and channel. It is
    // attached and hidden, so that only this instrument shows on the sheet.
    fOutput = new TSKElement(this);
    fOutput->Attached = true;
    fOutput->Refreshable = false;
    fOutput->ChannelRole = crOutput;
    fOutput->TypeName = "SKInOutLineOut";
    fOutput->hide();

    SetFrameWidth(4);
    Frame->BrushColor = clSilver;
    Refreshable = false;
    HiddenInRun = true;
    NotifyConnection = true;
    SetDenom(EERS(uskinout::siodenom).toStdString());
    Resized();
}

TSKInOut::~TSKInOut() {
    FreeAttached();
}

// The kind is 'F' for a number and 'S' for a text; BuildCommand puts it together with the channel
// and the value.
void TSKInOut::Forward(char kind, std::string_view value) {
    // There is no queue: a value that arrives without a connection or with an invalid input
    // formula is not sent later either.
    if (!Terminal || !Terminal->IsConnected() || !FormulaValid)
        return;
    const int channel = fOutput->OutChannel;
    bool sent;
    Terminal->SendInLock(channel, BuildCommand(channel, kind, value), sent);
}

void TSKInOut::ReceiveNumber(double value) {
    TSKElement::ReceiveNumber(value);
    char buf[40];
    // The text is taken by its returned length, not up to a terminating zero. With a comma as
    // separator 2.5 is sent as "2,5".
    const int n = FloatToChars(value, buf, FormatSettings.DecimalSeparator);
    Forward('F', std::string_view(buf, std::size_t(n)));
}

void TSKInOut::ReceiveText(const std::string& text) {
    TSKElement::ReceiveText(text);
    Forward('S', text);
}

void TSKInOut::NameChanged() {
    fNameLabel->setText(fShowName ? QString::fromStdString(Denom()) : QStringLiteral(" "));
    fInputLabel->setText(QString::fromStdString(Source()));
    // The null test covers a call made before the constructor has created fOutput.
    fOutputLabel->setText(QString::fromStdString(fOutput ? fOutput->Source() : std::string()));
}

void TSKInOut::Layout() {
    const int w = std::max(0, width() - 3);
    for (QLabel* l : {fNameLabel, fInputLabel, fOutputLabel})
        l->resize(w, LabelHeight);
}

TSKElement* TSKInOut::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKInOut::ShowCompileState() {
    // An attached element leaves the display to the one it belongs to.
    if (Attached)
        return;
    const bool outEmpty = fOutput->Source().empty();
    // Two empty formulas get a colour of their own. An empty output next to a valid input still
    // counts as valid, whereas an output formula that fails to compile does not.
    if (Source().empty() && outEmpty)
        Frame->PenColor = clCompileEmpty;
    else if (FormulaValid && (fOutput->FormulaValid || outEmpty))
        Frame->PenColor = clCompileValid;
    else
        Frame->PenColor = clCompileInvalid;
    Frame->update();
    ShowFormulaErrors({this, fOutput});
}

const std::string& TSKInOut::OutSource() const { return fOutput->Source(); }

// The formula belongs to fOutput, a plain element that knows nothing of the labels here. This
// element's own SourceChanged is therefore called, so that it can react as it does to a new input
// formula.
void TSKInOut::SetOutSource(std::string_view text) {
    fOutput->SetSource(text);
    SourceChanged();
    FitEditComp();
}

void TSKInOut::SetShowName(bool on) {
    // Positions and height change only on a real switch; setting the same value again would
    // otherwise reset a height chosen by the user.
    if (on != fShowName) {
        fShowName = on;
        // Without the name the input line moves to 0, the output line to 20 and the picture to 7,
        // in a height of 40. With it they return to 20, 40 and 27 in a height of 60, as the
        // constructor placed them.
        const int top = on ? LabelHeight : 0;
        fNameLabel->setVisible(on);
        fInputLabel->move(fInputLabel->x(), top);
        fOutputLabel->move(fOutputLabel->x(), top + LabelHeight);
        fPicture->move(fPicture->x(), on ? 27 : 7);
        SetHeight(on ? TallHeight : ShortHeight);
        // The open page shows the new height.
        if (CurrentElement.Ptr == static_cast<TSKElement*>(this))
            RefreshProperties();
    }
    NameChanged();
    FitEditComp();
}

TSKElement* TSKInOut::CreateInstance() { return new TSKInOut(CurrentSheet); }

void TSKInOut::BuildListing() {
    using C = TSKInOut;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    BeginListing(Listing);
    AddTitel(EERS(uskinout::siotitel));
    AddLinie();
    AddNameRow<C>();
    AddEingang(A::Get<std::string>([](C& c) { return c.Source(); }),
               A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }));
    AddAusgang(A::Get<std::string>([](C& c) { return c.OutSource(); }),
               A::Set<std::string>([](C& c, const std::string& v) { c.SetOutSource(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddAuswahlFeld(EERS(uskinout::sioonrun), EERS(uskinout::siohide),
                   A::Get<bool>([](C& c) { return c.HideInRun(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetHideInRun(v); }));
    AddLinie();
    AddBeschreibung(EERS(uskinout::siodescr), 160);
    AddLinie();
    EndListing();
}

void TSKInOut::BuildFileSet() {
    using C = TSKInOut;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    // Two formulas need two keys, so the input gets its own entry in place of the common source
    // entry that other instruments use.
    b.String("inSource", [](C& c) { return c.Source(); }, [](C& c, const std::string& v) { c.SetSource(v); });
    b.String("outSource", [](C& c) { return c.OutSource(); },
             [](C& c, const std::string& v) { c.SetOutSource(v); });
    // Comes before the size, because SetShowName sets the height to 60 or 40 when it switches and
    // would overwrite a size applied earlier.
    skentries::ShowDenom(b);
    skentries::Position(b);
    skentries::Size(b);
    b.Bool("hideInRun", [](C& c) { return c.HideInRun(); }, [](C& c, bool v) { c.SetHideInRun(v); });
}

TEEListing* TSKInOut::GetListing() { return ClassListing<TSKInOut>(); }

void TSKInOut::Register() { RegisterInstrumentClass<TSKInOut>(); }

} // namespace skopra
