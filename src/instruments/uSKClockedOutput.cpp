/*
 * Implements an instrument that computes a formula at a fixed interval while its terminal is
 * connected and sends the result as a command. ConnectNotify starts the timer and sends the first
 * value, Tick counts timer periods, and SendStep computes, formats and sends. Two formulas take
 * part: the clock's own Source is the output, and the attached element fFormula holds the value
 * formula and its last result. The display setters store a flag, then ArrangeLines places the
 * label lines and Layout fills them.
 */
#include "uSKClockedOutput.h"

#include "uSKPageRows.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace skopra {

namespace {
constexpr int LineHeight = 20;
constexpr int TallHeight = 60;
constexpr int ShortHeight = 40;
// The longest period a timer of the toolkit takes is a little over 24 days.
constexpr double MaxPeriodMs = 1e9;
} // namespace

// The translucent background leaves what lies behind the widget visible around the face and the
// arrow.
TClockPicture::TClockPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void TClockPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // A clock face on the left, its hands at ten past, and a send arrow leaving it to the right.
    const double r = std::min(0.33 * w, 0.45 * h);
    // All measures follow from the widget's size. At 24 by 20, r is min(7.92, 9) = 7.92 and the
    // centre lies at (8.92, 10); the extra pixel keeps the outline off the left edge.
    const QPointF centre(r + 1, h / 2);
    p.setPen(QPen(QColor(0x34, 0x49, 0x5E), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(centre, r, r);
    p.drawLine(centre, centre + QPointF(0, -0.75 * r));
    p.drawLine(centre, centre + QPointF(0.6 * r, 0.15 * r));
    // The arrow takes the room that the face leaves. At 24 by 20 it runs from 17.84 to 23, and its
    // head is 0.45 * 5.16 + 1, about 3.3 long.
    const double x0 = centre.x() + r + 1, x1 = w - 1, mid = h / 2, head = 0.45 * (x1 - x0) + 1;
    QPainterPath arrow;
    arrow.moveTo(x0, mid - 0.08 * h);
    arrow.lineTo(x1 - head, mid - 0.08 * h);
    arrow.lineTo(x1 - head, mid - 0.25 * h);
    arrow.lineTo(x1, mid);
    arrow.lineTo(x1 - head, mid + 0.25 * h);
    arrow.lineTo(x1 - head, mid + 0.08 * h);
    arrow.lineTo(x0, mid + 0.08 * h);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x34, 0x49, 0x5E), 0.8));
    p.setBrush(QColor(0x2F, 0x6D, 0xB5));
    p.drawPath(arrow);
}

TSKClock::TSKClock(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKClock";
    ChannelRole = crOutput;
    SKFileLoadSet = FileSet;
    resize(120, TallHeight);
    fNameLabel = NewLineLabel(this, "NameLabel", 28, 0);
    fValueSourceLabel = NewLineLabel(this, "ValueSourceLabel", 3, LineHeight);
    fValueLabel = NewLineLabel(this, "ValueLabel", 3, LineHeight);
    fOutSourceLabel = NewLineLabel(this, "OutSourceLabel", 3, 2 * LineHeight);
    fPicture = new TClockPicture(this);
    fPicture->setObjectName("Picture");
    fPicture->setGeometry(1, 0, 24, 20);

    // The value formula lives in a hidden child element of its own, because the clock's Source is
    // already taken by the output formula.
    fFormula = new TSKElement(this);
    fFormula->Attached = true;
    fFormula->RegisterChannels = false;
    fFormula->Refreshable = false;
    fFormula->ChannelRole = crFormula;
    fFormula->TypeName = "SKClockFormelCh";
    fFormula->hide();

    fTimer = new QTimer(this);
    // Commands one interval apart, not one interval plus however late the last tick was.
    fTimer->setTimerType(Qt::PreciseTimer);
    connect(fTimer, &QTimer::timeout, this, [this] { Tick(); });
    ApplyTimerInterval();

    SetFrameWidth(4);
    Frame->BrushColor = clSilver;
    Refreshable = false;
    HiddenInRun = false;
    NotifyConnection = true;
    SetDenom(EERS(uskclock::sclkdenom).toStdString());
    Resized();
}

TSKClock::~TSKClock() {
    // Stopped first, so that no tick can reach fFormula once the attached elements are gone.
    fTimer->stop();
    // Its attached elements go while this instrument is whole.
    FreeAttached();
}

// Splits an interval too long for one timer run into equal periods and restarts the count. 0.25 s
// gives one period of 250 ms; 2,500,000 s would give 2.5e9 ms, so 3 periods of 833,333,333 ms. The
// lower bound of 1 keeps the division below from dividing by zero.
void TSKClock::ApplyTimerInterval() {
    const double ms = std::nearbyint(1000 * fInterval);
    fPeriods = std::max(1, int(std::ceil(ms / MaxPeriodMs)));
    fPeriodsLeft = fPeriods;
    fTimer->setInterval(int(std::nearbyint(ms / fPeriods)));
}

void TSKClock::ConnectNotify() {
    // Both formulas have to be valid, or the timer is not started and nothing is sent here.
    if (!FormulaValid || !fFormula->FormulaValid)
        return;
    // Takes up an interval that was changed while the timer ran and restarts the period count. The
    // first value goes out at once, the next one a full interval later.
    ApplyTimerInterval();
    fTimer->start();
    SendStep();
}

void TSKClock::DisconnectNotify() { fTimer->stop(); }

void TSKClock::Tick() {
    // With fPeriods = 3 the count goes 2, 1, 0 and only the third timeout sends; with 1 each
    // timeout does.
    if (--fPeriodsLeft > 0)
        return;
    fPeriodsLeft = fPeriods;
    SendStep();
}

void TSKClock::SendStep() {
    // A step without a connected terminal is dropped, not made up for later.
    if (!Terminal || !Terminal->IsConnected())
        return;
    // The order matters: compute, then take the result over with Refresh, and only then read
    // LastValue for the command.
    Terminal->CalculateInLock(fFormula);
    // The value just computed, taken over as every received value is.
    fFormula->Refresh();
    // The command is the letter F followed by the number, so the number is written from text + 1
    // and the length is n + 1. A number of three characters such as 2.5 gives the four characters
    // F2.5. The view carries its length, so no end mark is needed.
    char text[48];
    text[0] = 'F';
    const int n = FloatToChars(fFormula->LastValue, text + 1, FormatSettings.DecimalSeparator);
    const int kind = SendValue(std::string_view(text, std::size_t(n) + 1), false);
    if (fShowValue)
        Layout();
    // A result of 1 is shown as 1 and any other result as 3; a clock hidden during the run shows
    // nothing.
    if (fShowAnim && !HiddenInRun)
        ShowSendResult(kind == 1 ? 1 : 3);
}

void TSKClock::NameChanged() {
    fNameLabel->setText(fShowName ? QString::fromStdString(Denom()) : QStringLiteral(" "));
    Layout();
}

void TSKClock::Layout() {
    // The lines below need the formula element, so a call before the constructor has created it
    // does nothing.
    if (!fFormula)
        return;
    const std::string& value = fFormula->Source();
    fOutSourceLabel->setText(fShowOutSource ? QString::fromStdString("=> " + Source()) : QString());
    QString valueSource;
    if (fShowValueSource)
        valueSource = QString::fromStdString(fShowValue ? value + "=" : value);
    fValueSourceLabel->setText(valueSource);
    QString shown;
    if (fShowValue) {
        std::string number;
        bool ok;
        // If the last value cannot be turned into text, the value label stays empty.
        FloatToStrOk(fFormula->LastValue, number, ok);
        if (ok)
            shown = QString::fromStdString(FormatDecimals(number, fDecimals, fFixedDecimals));
    }
    fValueLabel->setText(shown);
    const int w = width();
    const int sourceWidth = valueSource.isEmpty() ? 0 : fValueSourceLabel->fontMetrics().horizontalAdvance(valueSource);
    // The widths leave 3 pixels free at the right edge. At a width of 120 with a formula text of
    // 40, the value label starts at 45 and is 72 wide, ending at 117. The max calls keep a narrow
    // clock from getting negative widths.
    fNameLabel->resize(std::max(0, w - 31), LineHeight);
    fValueSourceLabel->resize(sourceWidth, LineHeight);
    fValueLabel->setGeometry(sourceWidth + 5, fValueSourceLabel->y(), std::max(0, w - sourceWidth - 8), LineHeight);
    fOutSourceLabel->resize(std::max(0, w - 6), LineHeight);
}

// The lines follow one another from the top: the name (beside the picture), the value formula
// with the value, the output formula.
void TSKClock::ArrangeLines() {
    // With everything shown, the output line lies at 40 and the height is 60. With the name alone
    // outTop is 20, and the height stays at the minimum of 40.
    const int top = fShowName ? LineHeight : 0;
    const bool valueLine = fShowValueSource || fShowValue;
    fValueSourceLabel->move(fValueSourceLabel->x(), top);
    fValueLabel->move(fValueLabel->x(), top);
    const int outTop = valueLine ? top + LineHeight : top;
    fOutSourceLabel->move(fOutSourceLabel->x(), outTop);
    SetHeight(std::max(ShortHeight, outTop + (fShowOutSource ? LineHeight : 0)));
    // The open page shows the new height.
    if (CurrentElement.Ptr == static_cast<TSKElement*>(this))
        RefreshProperties();
}

TSKElement* TSKClock::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKClock::ShowCompileState() {
    if (Attached)
        return;
    // Empty is tested before validity, so two empty formulas get the empty colour whatever their
    // valid flags say. With one formula filled in, both have to be valid.
    if (Source().empty() && fFormula->Source().empty())
        Frame->PenColor = clCompileEmpty;
    else if (FormulaValid && fFormula->FormulaValid)
        Frame->PenColor = clCompileValid;
    else
        Frame->PenColor = clCompileInvalid;
    Frame->update();
}

const std::string& TSKClock::ValueSource() const { return fFormula->Source(); }

void TSKClock::SetValueSource(std::string_view text) {
    // The text goes to the attached element, so the clock has to be told through SourceChanged
    // that one of its formulas is new.
    fFormula->SetSource(text);
    SourceChanged();
    FitEditComp();
}

void TSKClock::SetInterval(double seconds) {
    // NaN has to be turned away first: it passes through clamp unchanged and equals nothing, so it
    // would be stored as the interval.
    if (std::isnan(seconds))
        return;
    seconds = std::clamp(seconds, MinInterval, MaxInterval);
    if (seconds == fInterval)
        return;
    fInterval = seconds;
    // A running timer keeps its interval until the connection ends.
    if (!fTimer->isActive())
        ApplyTimerInterval();
}

void TSKClock::SetShowName(bool on) {
    // The lines are rearranged only on a real change, but the name text and the edit frame are
    // brought up to date on each call.
    if (on != fShowName) {
        fShowName = on;
        fNameLabel->setVisible(on);
        // The picture belongs to the name line; without it, it would cover the formula's text.
        fPicture->setVisible(on);
        ArrangeLines();
    }
    NameChanged();
    FitEditComp();
}

void TSKClock::SetShowValueSource(bool on) {
    fShowValueSource = on;
    ArrangeLines();
    Layout();
    FitEditComp();
}

void TSKClock::SetShowOutSource(bool on) {
    fShowOutSource = on;
    ArrangeLines();
    Layout();
    FitEditComp();
}

bool TSKClock::ShowValue() {
    // Reading the property also brings the decimal rows into line with this clock, which matters
    // when the page turns from one clock to another.
    ShowValueRows();
    return fShowValue;
}

void TSKClock::SetShowValue(bool on) {
    fShowValue = on;
    ShowValueRows();
    ArrangeLines();
    Layout();
    FitEditComp();
}

// The decimal rows of the class's page belong to whichever clock it shows.
void TSKClock::ShowValueRows() {
    bool changed = false;
    // A row whose hidden state equals fShowValue is in the wrong state: hidden while the value is
    // on, or shown while it is off. Only such rows are switched, and the page is rearranged only
    // if one was.
    for (TEEEintrag* row : ValueRows)
        if (row && row->isHidden() == fShowValue) {
            row->setVisible(fShowValue);
            changed = true;
        }
    if (changed && Listing && CurrentListing == Listing)
        ArrangeRows();
}

void TSKClock::SetDecimals(int decimals) {
    fDecimals = std::clamp(decimals, 0, MaxDecimals);
    Layout();
    FitEditComp();
}

void TSKClock::SetFixedDecimals(bool on) {
    fFixedDecimals = on;
    Layout();
    FitEditComp();
}

TSKElement* TSKClock::CreateInstance() { return new TSKClock(CurrentSheet); }

void TSKClock::BuildListing() {
    using C = TSKClock;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskclock;
    // Has to be read before BeginListing is handed Listing; afterwards a first build could not be
    // told from a later one.
    const bool fresh = !Listing;
    BeginListing(Listing);
    AddTitel(EERS(sclktitel));
    AddLinie();
    AddNameRow<C>();
    if (auto* value = AddEingangUAuswahl(A::Get<std::string>([](C& c) { return c.ValueSource(); }),
                                         A::Set<std::string>([](C& c, const std::string& v) { c.SetValueSource(v); }),
                                         A::Get<bool>([](C& c) { return c.ShowValueSource(); }),
                                         A::Set<bool>([](C& c, bool v) { c.SetShowValueSource(v); })))
        value->Label->setText(EERS(sclkvalue));
    AddAusgangUAuswahl(A::Get<std::string>([](C& c) { return c.Source(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                       A::Get<bool>([](C& c) { return c.ShowOutSource(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowOutSource(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddRealFeld(EERS(sclkcycle), A::Get<double>([](C& c) { return c.Interval(); }),
                A::Set<double>([](C& c, double v) { c.SetInterval(v); }));
    AddLinie();
    AddAuswahlFeld(EERS(sclkoutvalue), EERS(sskshow), A::Get<bool>([](C& c) { return c.ShowValue(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetShowValue(v); }));
    ValueRows[0] = AddIntFeld(EERS(sclkdecimal), A::Get<int>([](C& c) { return c.Decimals(); }),
                              A::Set<int>([](C& c, int v) { c.SetDecimals(v); }));
    ValueRows[1] = AddAuswahlFeld(EERS(sclkfixeddecim), QString(),
                                  A::Get<bool>([](C& c) { return c.FixedDecimals(); }),
                                  A::Set<bool>([](C& c, bool v) { c.SetFixedDecimals(v); }));
    // The decimal rows start hidden on a first build, and ShowValueRows brings them out for a
    // clock that shows its value. Later builds leave their state alone.
    if (fresh)
        for (TEEEintrag* row : ValueRows)
            if (row)
                row->hide();
    AddLinie();
    AddAuswahlFeld(EERS(sclkonrun), EERS(sclkhide), A::Get<bool>([](C& c) { return c.HideInRun(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetHideInRun(v); }));
    AddAuswahlFeld(EERS(sclkanimation), EERS(sskshow), A::Get<bool>([](C& c) { return c.ShowAnim(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetShowAnim(v); }));
    AddLinie();
    AddBeschreibung(EERS(sclkdescr), 180);
    AddLinie();
    EndListing();
}

void TSKClock::BuildFileSet() {
    using C = TSKClock;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    // The entry inSource is the formula in the attached element, while outSource is the clock's
    // own Source.
    b.String("inSource", [](C& c) { return c.ValueSource(); },
             [](C& c, const std::string& v) { c.SetValueSource(v); });
    b.String("outSource", [](C& c) { return c.Source(); }, [](C& c, const std::string& v) { c.SetSource(v); });
    skentries::ShowDenom(b);
    b.Bool("showInSource", [](C& c) { return c.ShowValueSource(); }, [](C& c, bool v) { c.SetShowValueSource(v); });
    b.Bool("showOutSource", [](C& c) { return c.ShowOutSource(); }, [](C& c, bool v) { c.SetShowOutSource(v); });
    skentries::Position(b);
    skentries::Size(b);
    b.Real("interval", [](C& c) { return c.Interval(); }, [](C& c, double v) { c.SetInterval(v); });
    b.Bool("hideInRun", [](C& c) { return c.HideInRun(); }, [](C& c, bool v) { c.SetHideInRun(v); });
    b.Bool("showAnim", [](C& c) { return c.ShowAnim(); }, [](C& c, bool v) { c.SetShowAnim(v); });
}

TEEListing* TSKClock::GetListing() { return ClassListing<TSKClock>(); }

void TSKClock::Register() { RegisterInstrumentClass<TSKClock>(); }

} // namespace skopra
