/*
 * Shows the value of an input formula as a bar of separate steps and, in the modes with output,
 * lets the mouse drag the bar to send a value. The inner widget works only with a fraction of its
 * length and paints from a cached picture; the instrument around it converts between values and
 * fractions and places the name line and limit labels. Received numbers reach the bar through
 * Refresh, while drags come back through OnDrag and leave by the attached output element.
 * LastValue serves both directions. Label sizes must be up to date before Layout runs, because it
 * divides the space by them.
 */
#include "uSKBarGraph.h"

#include "uSKPageRows.h"
#include "uTrace.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <mutex>

namespace skopra {

// ---- TBargraph ----

TBargraph::TBargraph(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TBargraph::SetPos(double f) {
    if (f == fPos)
        return;
    // With 20 steps, a move from 0.51 to 0.52 gives 10.2 and 10.4, both 10 lit steps, so no
    // repaint follows. fPos still takes the finer value, and that is what a drag sends.
    const int lit = Lit();
    fPos = ClampFraction(f);
    // Only a change of the lit steps changes the picture.
    if (Lit() != lit)
        update();
}

// Rounds to whole steps: 20 steps at 0.37 give 7.4, so 7 are lit.
int TBargraph::Lit() const { return RoundEven(StepQty * fPos); }

int TBargraph::StepSize() const {
    // There is one gap fewer than there are steps. A bar of 100 pixels with 10 steps and a
    // clearance of 2 leaves 100 - 18 = 82, so a step is 8 pixels long; Draw hands out the 2 left
    // over.
    const long free = static_cast<long>(BarEnd()) - BarStart() - static_cast<long>(StepQty - 1) * StepClear;
    return static_cast<int>(free / std::max(StepQty, 1));
}

const QImage& TBargraph::Picture() {
    // The key must hold whatever Draw depends on, or a stale picture stays on screen after a
    // change. It takes Lit() instead of the position, so positions that light the same number of
    // steps share one picture.
    const TKey key{width(), height(), Lit(),      ClearX,     ClearY,  StepClear, StepQty,
                   BarBackColor, LightColor, DarkColor, IsVert, EffectA, EffectB};
    return fPicture.Get(key, [this](QImage& image) { Draw(image); });
}

void TBargraph::Draw(QImage& image) const {
    // A widget squeezed to zero size still gets an image of one pixel, since a QImage without
    // width or height is null and could not be painted on.
    const int W = std::max(width(), 1), H = std::max(height(), 1);
    image = QImage(W, H, QImage::Format_RGB32);
    TPixelCanvas c(image);
    c.Fill(BarBackColor);
    const int steps = std::max(StepQty, 1);
    // Along the bar (b) and across it (a); a vertical bar runs down, a horizontal one right.
    const int across = IsVert ? W : H;
    // The steps cover a1 up to but not including a2; with the light effect, two more pixels on
    // either side carry the glow.
    const int a1 = IsVert ? ClearX : ClearY, a2 = across - a1;
    // Reads back what is already painted, so that a glow blends with its surroundings, including
    // the glow of a neighbouring step. This makes the drawing order matter.
    auto at = [&](int a, int b) { return IsVert ? c.At(a, b) : c.At(b, a); };
    auto rect = [&](int aa1, int bb1, int aa2, int bb2, TColor col) {
        if (IsVert)
            c.Rect(aa1, bb1, aa2, bb2, col);
        else
            c.Rect(bb1, aa1, bb2, aa2, col);
    };
    auto row = [&](int b, TColor col) { rect(a1, b, a2, b + 1, col); };
    auto pixel = [&](int a, int b, TColor col) { rect(a, b, a + 1, b + 1, col); };

    const long free = static_cast<long>(BarEnd()) - BarStart() - static_cast<long>(steps - 1) * StepClear;
    const int stepSize = static_cast<int>(free / steps);
    // The pixels that do not divide evenly lengthen the first steps drawn by one each: 82 pixels
    // for 10 steps give two of 9 and eight of 8. If the gaps need more than the whole bar, the
    // remainder is zero or negative and no step is lengthened.
    int rest = static_cast<int>(free % steps);
    // Clamped so that lit and steps - lit are both at least zero and together cover each step
    // exactly once.
    const int lit = std::clamp(RoundEven(steps * fPos), 0, steps);
    int b = BarStart();

    // Draws count steps of one colour from b onwards. Both b and rest are captured by reference,
    // so the second call goes on where the first stopped; the step edges therefore stay in place
    // however many steps are lit.
    auto group = [&](TColor g, int count, bool effect) {
        // An empty group must leave before the effect code, which would otherwise paint a glow for
        // steps that do not exist.
        if (count <= 0)
            return;
        const TColor mix50 = MixColor(g, BarBackColor, 0.5), mix20 = MixColor(g, BarBackColor, 0.2);
        if (effect) {
            // The glow ahead of the first step: factor 0.5 on the adjoining row and 0.2 on the one
            // beyond. One pixel at a1 is sampled for the entire row. Without clearance these rows
            // fall on the end of the group drawn before.
            row(b - 1, MixColor(g, at(a1, b - 1), 0.5));
            row(b - 2, MixColor(g, at(a1, b - 2), 0.2));
            const TColor corner = MixColor(g, at(a1 - 1, b - 1), 0.2);
            pixel(a1 - 1, b - 1, corner);
            pixel(a2, b - 1, corner);
        }
        for (int i = 0; i < count; ++i) {
            int length = stepSize;
            if (rest > 0) {
                ++length;
                --rest;
            }
            const int b1 = b, b2 = b + length;
            rect(a1, b1, a2, b2, g);
            if (effect) {
                // The glow along both sides, again 0.5 and then 0.2 further out. The colour is
                // sampled on the a1 side only and used for both, so the two sides match.
                TColor m = MixColor(g, at(a1 - 1, b1), 0.5);
                rect(a1 - 1, b1, a1, b2, m);
                rect(a2, b1, a2 + 1, b2, m);
                m = MixColor(g, at(a1 - 2, b1), 0.2);
                rect(a1 - 2, b1, a1 - 1, b2, m);
                rect(a2 + 1, b1, a2 + 2, b2, m);
                // Without a gap the neighbouring steps touch, and these rows would be painted over
                // the steps themselves. With a gap of 1, row b2 of one step is row b1 - 1 of the
                // next and is blended from both.
                if (StepClear > 0) {
                    row(b1 - 1, MixColor(g, at(a1, b1 - 1), 0.5));
                    row(b2, MixColor(g, at(a1, b2), 0.5));
                    m = MixColor(g, at(a1 - 1, b1 - 1), 0.2);
                    pixel(a1 - 1, b1 - 1, m);
                    pixel(a2, b1 - 1, m);
                    m = MixColor(g, at(a1 - 1, b2), 0.2);
                    pixel(a1 - 1, b2, m);
                    pixel(a2, b2, m);
                }
                // The fainter outer rows need a gap of at least 3, where b2 + 1 is the middle row
                // and both neighbours add to it. With a gap of 2, b2 + 1 would already be the
                // inner row of the next step.
                if (StepClear > 2) {
                    row(b1 - 2, MixColor(g, at(a1, b1 - 2), 0.2));
                    row(b2 + 1, MixColor(g, at(a1, b2 + 1), 0.2));
                }
            }
            // After the last step this leaves b one clearance beyond its end, which is where the
            // next group has to start.
            b = b2 + StepClear;
        }
        if (effect) {
            // Takes the last clearance back to find the true end of the group. When the clearance
            // is 0, the group drawn next starts on this same row and covers the closing glow.
            const int e = b - StepClear;
            row(e, mix50);
            row(e + 1, mix20);
            pixel(a1 - 1, e, mix20);
            pixel(a2, e, mix20);
        }
    };
    // Drawing runs from top to bottom, so a vertical bar paints its dark steps first and thus
    // fills from the bottom up. A horizontal bar starts with the lit ones and fills from the left.
    if (IsVert) {
        group(DarkColor, steps - lit, EffectB);
        group(LightColor, lit, EffectA);
    } else {
        group(LightColor, lit, EffectA);
        group(DarkColor, steps - lit, EffectB);
    }
}

void TBargraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Picture());
}

TScaleDrag::TGeometry TBargraph::DragGeometry() const {
    // Filled by position, so the order has to match the members of TGeometry.
    return {IsVert, BarStart(), BarEnd(), width(), height(), StepQty};
}

// Passes on only real actions, and does nothing as long as no handler is set.
void TBargraph::Mouse(TScaleDrag::TAction action, double f) {
    if (OnDrag && action != TScaleDrag::daNone)
        OnDrag(action, f);
}

void TBargraph::mousePressEvent(QMouseEvent* e) {
    // Mode 0 is display only, so the mouse must not move the bar; the move and release handlers
    // keep the same rule.
    if (BarMode == 0)
        return;
    double f = 0;
    const auto action = Drag.Press(*e, DragGeometry(), f);
    Mouse(action, f);
}

void TBargraph::mouseMoveEvent(QMouseEvent* e) {
    if (BarMode == 0)
        return;
    double f = 0;
    const auto action = Drag.Move(*e, DragGeometry(), f);
    Mouse(action, f);
}

void TBargraph::mouseReleaseEvent(QMouseEvent* e) {
    if (BarMode == 0)
        return;
    double f = 0;
    const auto action = Drag.Release(*e, DragGeometry(), f);
    Mouse(action, f);
}

// ---- TSKBargraph ----

TSKBargraph::TSKBargraph(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKBarGraph";
    ChannelRole = crFormula;
    SKFileLoadSet = FileSet;
    Refreshable = true;
    resize(50, 100);
    Frame->BrushColor = 0xA6A6A6;
    fBar = new TBargraph(this);
    fBar->setObjectName("Bar");
    // The handler captures this, which holds because the bar is a child widget and goes with the
    // instrument.
    fBar->OnDrag = [this](TScaleDrag::TAction a, double f) { OnDrag(a, f); };
    fOut = MakeOutElement(this, "SKBarGraphOut");
    fNameLabel = MakeScaleLabel(this, "NameLabel", Qt::AlignLeft);
    fMinLabel = MakeScaleLabel(this, "MinLabel", Qt::AlignLeft);
    fMaxLabel = MakeScaleLabel(this, "MaxLabel", Qt::AlignRight);
    // Texts and label sizes come first, since Layout places the bar by the header height and the
    // mark sizes worked out here.
    UpdateNameLine();
    UpdateScaleLabels();
    Resized();
}

TSKBargraph::~TSKBargraph() {
    // Its attached elements go while this instrument is whole.
    FreeAttached();
}

// In mode 1 the bar belongs to the user: an incoming number would replace LastValue, to which a
// cancelled drag returns. Mode 2 takes numbers and drags alike.
void TSKBargraph::ReceiveNumber(double value) {
    if (fBar->BarMode != 1)
        TSKElement::ReceiveNumber(value);
}

void TSKBargraph::Refresh() {
    TSKElement::Refresh();
    // Without a valid number the bar stays where it is.
    if (IsNumber)
        fBar->SetPos(ValueToFraction(LastValue));
}

void TSKBargraph::ResetValue() {
    {
        // Also in mode out, where received numbers are ignored.
        std::unique_lock<std::recursive_mutex> guard;
        // Without a terminal the guard stays empty and nothing is locked.
        if (Terminal)
            guard = std::unique_lock(Terminal->Lock);
        // Calls the base version by name, because the override here drops numbers in mode 1. The
        // lock is released before Refresh.
        TSKElement::ReceiveNumber(0);
    }
    Refresh();
}

void TSKBargraph::NameChanged() {
    // A call that comes before the constructor has made the label has nothing to update.
    if (!fNameLabel)
        return;
    UpdateNameLine();
    Layout();
}

// Builds the header text and sets fHeaderHeight, which is 0 when neither part is shown. Name
// "Temp" and source "#5" give "Temp =#5". Only the height is set here; the width comes from
// Layout.
void TSKBargraph::UpdateNameLine() {
    std::string text;
    if (fShowName)
        text = Denom();
    if (fShowSource)
        text += " =" + Source();
    if (fShowName || fShowSource) {
        fNameLabel->setText(QString::fromStdString(text));
        fNameLabel->resize(fNameLabel->width(), fNameLabel->fontMetrics().height());
        fNameLabel->show();
        fHeaderHeight = fNameLabel->height();
    } else {
        fHeaderHeight = 0;
        fNameLabel->hide();
    }
}

void TSKBargraph::UpdateScaleLabels() {
    const std::string unit = fShowUnit ? fUnit : std::string();
    const int h = fMinLabel->fontMetrics().height();
    for (auto [label, value] : {std::pair{fMinLabel, fRange.Min}, std::pair{fMaxLabel, fRange.Max}}) {
        const QString text = QString::fromStdString(PlainNumberText(value) + unit);
        label->setText(text);
        label->resize(label->fontMetrics().horizontalAdvance(text), h);
    }
    // The needed sizes are worked out even while the marks are hidden, because SetShowMarks has to
    // know how much to grow or shrink. fMarkWidth and fMarkHeight are what Layout really sets
    // aside, and are 0 when hidden. Labels 10 and 24 pixels wide need 24 + 6 = 30.
    fMarkWidthNeeded = std::max(fMinLabel->width(), fMaxLabel->width()) + 6;
    fMarkHeightNeeded = h;
    fMarkWidth = fShowMarks ? fMarkWidthNeeded : 0;
    fMarkHeight = fShowMarks ? fMarkHeightNeeded : 0;
}

void TSKBargraph::PlaceScaleLabels() {
    if (!fShowMarks) {
        fMinLabel->hide();
        fMaxLabel->hide();
        return;
    }
    // Limiting the frame width keeps the sums below within the range of int, even if a file holds
    // an extreme value.
    const int fw = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const int W = width(), H = height();
    const QRect bar = fBar->geometry();
    bool showMax;
    if (fBar->IsVert) {
        const int left = bar.width() + fw + 2;
        fMinLabel->move(left, H - fw - fBar->ClearY - fMaxLabel->height() + 4);
        fMaxLabel->move(left, bar.y() + fBar->ClearY - 4);
        // The upper label gives way when both do not fit. With ClearY 5 and labels 14 high, a bar
        // of 40 pixels gives 40 - 10 - 28 - 2 = 0 and still shows both; at 39 only the lower limit
        // remains.
        showMax = bar.height() - 2 * fBar->ClearY - 2 * fMinLabel->height() - 2 >= 0;
    } else {
        fMinLabel->move(fBar->ClearX + fw, bar.y() + bar.height());
        fMaxLabel->move(W - fw - fBar->ClearX - fMaxLabel->width(), bar.y() + bar.height());
        showMax = W - 2 * fBar->ClearX - 2 * fw - fMinLabel->width() - fMaxLabel->width() - 4 >= 0;
    }
    fMinLabel->show();
    fMaxLabel->setVisible(showMax);
}

// Splits the inside of the frame into header, bar and marks. A vertical bar gives up width for its
// labels, a horizontal one height. With width 50, frame 2 and marks 30, a vertical bar gets 50 - 4
// - 30 = 16; when too little is left, the size stops at 0.
void TSKBargraph::Layout() {
    if (!fBar)
        return;
    const int fw = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const int W = width(), H = height();
    const int top = fw + (fHeaderHeight != 0 ? fHeaderHeight + 5 : 0);
    fNameLabel->setGeometry(fw + 6, fw + 3, std::max(0, W - 2 * fw - 6), fNameLabel->height());
    if (fBar->IsVert)
        fBar->setGeometry(fw, top, std::max(0, W - 2 * fw - fMarkWidth), std::max(0, H - top - fw));
    else
        fBar->setGeometry(fw, top, std::max(0, W - 2 * fw), std::max(0, H - top - fw - fMarkHeight));
    SK_TRACE("MarkWidth:", std::to_string(fMarkWidth), " Graph.Width:", std::to_string(fBar->width()));
    // Has to come last, as it reads the bar geometry just set.
    PlaceScaleLabels();
}

void TSKBargraph::SetBounds(int w, int h) {
    w = std::clamp(w, 0, MaxCoordinate);
    h = std::clamp(h, 0, MaxCoordinate);
    // An unchanged size ends here without any layout, so callers that also changed texts or
    // orientation still need Settle.
    if (w == width() && h == height())
        return;
    resize(w, h);
    Resized();
    MoveMarkers();
    // Keeps the displayed properties in step when this instrument is the current one.
    if (CurrentElement.Ptr == static_cast<TSKElement*>(this))
        RefreshProperties();
}

// For changes that affect texts or margins. The order matters: the two updates produce the sizes
// that Layout uses. Changes to the bar picture alone need only Redraw.
void TSKBargraph::Settle() {
    UpdateNameLine();
    UpdateScaleLabels();
    Layout();
    FitEditComp();
}

void TSKBargraph::Redraw() {
    fBar->Repaint();
    FitEditComp();
}

TSKElement* TSKBargraph::Duplicate() { return DuplicateInto(CreateInstance()); }

int TSKBargraph::SendBarValue(double f) {
    // Remembered before sending, so that a later cancelled drag returns to the value last sent.
    LastValue = FractionToValue(f);
    SK_TRACE("InVal:", PlainNumberText(f), " OutVal:", PlainNumberText(LastValue));
    return SendNumber(*fOut, LastValue);
}

void TSKBargraph::OnDrag(TScaleDrag::TAction action, double fraction) {
    // A cancelled drag puts the bar back to LastValue and sends nothing.
    if (action == TScaleDrag::daCancel) {
        fBar->SetPos(ValueToFraction(LastValue));
        return;
    }
    // The bar follows the mouse on each remaining action, but a value goes out only on daSend.
    // What is sent is the position the bar has taken on, not the raw fraction.
    fBar->SetPos(fraction);
    if (action == TScaleDrag::daSend) {
        SK_TRACE("ShowValue:", PlainNumberText(fBar->Pos()));
        SendBarValue(fBar->Pos());
    }
}

void TSKBargraph::SetMinScale(double v) {
    fRange.Min = v;
    Settle();
    fBar->Repaint();
}

void TSKBargraph::SetMaxScale(double v) {
    fRange.Max = v;
    Settle();
    fBar->Repaint();
}

void TSKBargraph::SetUnit(std::string_view unit) {
    // Cut before it is stored, so the labels and the getter see the same shortened text.
    fUnit = CutChars(unit, MaxUnitLength);
    Settle();
}

void TSKBargraph::SetShowName(bool on) {
    const bool was = fShowName || fShowSource;
    fShowName = on;
    const bool now = fShowName || fShowSource;
    // The height changes only when the header line appears or disappears. Turning the name on
    // while the source is already shown just lengthens the text.
    if (was != now) {
        const int h = fNameLabel->fontMetrics().height();
        // Must run before SetBounds, whose layout would otherwise still use the old header height.
        UpdateNameLine();
        SetBounds(width(), height() + (now ? h : -h));
    }
    Settle();
}

void TSKBargraph::SetShowSource(bool on) {
    const bool was = fShowName || fShowSource;
    fShowSource = on;
    const bool now = fShowName || fShowSource;
    if (was != now) {
        const int h = fNameLabel->fontMetrics().height();
        UpdateNameLine();
        SetBounds(width(), height() + (now ? h : -h));
    }
    Settle();
}

void TSKBargraph::SetShowUnit(bool on) {
    fShowUnit = on;
    Settle();
}

void TSKBargraph::SetShowMarks(bool on) {
    if (on != fShowMarks) {
        fShowMarks = on;
        UpdateScaleLabels();
        const int sign = on ? 1 : -1;
        // The instrument grows or shrinks by the room the marks take, so the bar keeps its size.
        // The needed sizes are used because fMarkWidth and fMarkHeight are already 0 when the
        // marks have just been turned off.
        if (fBar->IsVert)
            SetBounds(width() + sign * fMarkWidthNeeded, height());
        else
            SetBounds(width(), height() + sign * fMarkHeightNeeded);
    }
    Settle();
}

void TSKBargraph::SetMode(int mode) {
    // 0 shows input, 1 sends only, 2 does both; other values are brought to the nearest of these.
    fBar->BarMode = std::clamp(mode, 0, 2);
    FitEditComp();
}

void TSKBargraph::SetVert(bool vert) {
    if (vert == fBar->IsVert)
        return;
    const int fw = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    // Taken before the orientation changes, because the new bounds swap this width and height. A
    // vertical bar of 40 by 100 with frame 2, no header and labels 14 high becomes an instrument 4
    // + 100 = 104 wide and 4 + 40 + 14 = 58 high.
    const QSize old = fBar->size();
    fBar->IsVert = vert;
    UpdateNameLine();
    UpdateScaleLabels();
    if (!vert)
        SetBounds(2 * fw + old.height(), 2 * fw + fHeaderHeight + old.width() + fMarkHeight);
    else
        SetBounds(2 * fw + old.height() + fMarkWidth, 2 * fw + fHeaderHeight + old.width());
    // Lays out again even if the swapped size equals the old one and SetBounds returned early.
    Settle();
    fBar->Repaint();
}

void TSKBargraph::SetStepQty(int n) {
    // Steps are counted and divided by; a damaged file must not ask for millions of them.
    fBar->StepQty = std::clamp(n, 1, MaxSteps);
    Redraw();
}

void TSKBargraph::SetStepClear(int n) {
    // Negative values are allowed and make the steps overlap: with -1, each step starts one pixel
    // before the end of the previous one.
    fBar->StepClear = std::clamp(n, -MaxCoordinate, MaxCoordinate);
    Redraw();
}

void TSKBargraph::SetClearX(int n) {
    fBar->ClearX = std::clamp(n, -MaxCoordinate, MaxCoordinate);
    // The limit labels are aligned to the clearances too, so a repaint alone would leave them in
    // the old place.
    Settle();
    Redraw();
}

void TSKBargraph::SetClearY(int n) {
    fBar->ClearY = std::clamp(n, -MaxCoordinate, MaxCoordinate);
    Settle();
    Redraw();
}

void TSKBargraph::SetEffectA(bool on) {
    fBar->EffectA = on;
    Redraw();
}

void TSKBargraph::SetEffectB(bool on) {
    fBar->EffectB = on;
    Redraw();
}

void TSKBargraph::SetLightColor(TColor c) {
    // The colours are part of the picture key, so a new one leads to a fresh drawing at the next
    // paint; no layout is needed.
    fBar->LightColor = c;
    Redraw();
}

void TSKBargraph::SetDarkColor(TColor c) {
    fBar->DarkColor = c;
    Redraw();
}

void TSKBargraph::SetBarBackColor(TColor c) {
    fBar->BarBackColor = c;
    Redraw();
}

void TSKBargraph::SetOutSource(std::string_view text) {
    fOut->SetSource(text);
    FitEditComp();
}

TSKElement* TSKBargraph::CreateInstance() { return new TSKBargraph(CurrentSheet); }

void TSKBargraph::BuildListing() {
    using C = TSKBargraph;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskbargraph;
    // The Add calls name no listing of their own, so they must stay between BeginListing and
    // EndListing. The accessors receive the instrument as an argument instead of capturing one,
    // which lets a single static listing serve all instances.
    BeginListing(Listing);
    AddTitel(EERS(sbartitel));
    AddLinie();
    AddNameRow<C>();
    AddEingangUAuswahl(A::Get<std::string>([](C& c) { return c.Source(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                       A::Get<bool>([](C& c) { return c.ShowSource(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowSource(v); }));
    AddAusgang(A::Get<std::string>([](C& c) { return c.OutSource(); }),
               A::Set<std::string>([](C& c, const std::string& v) { c.SetOutSource(v); }));
    AddTextShowRow<C>(
        EERS(sskunit), [](C& c) { return c.Unit(); }, [](C& c, const std::string& v) { c.SetUnit(v); },
        [](C& c) { return c.ShowUnit(); }, [](C& c, bool v) { c.SetShowUnit(v); });
    AddLinie();
    AddModeRows<C>();
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddAuswahlFeld(EERS(sbarscalemarks), EERS(sskshow), A::Get<bool>([](C& c) { return c.ShowMarks(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetShowMarks(v); }));
    AddLinie();
    AddScaleLimitsRow<C>(EERS(sbarscalelimits));
    AddLinie();
    AddIntFeld(EERS(sbarsteps), A::Get<int>([](C& c) { return c.StepQty(); }),
               A::Set<int>([](C& c, int v) { c.SetStepQty(v); }));
    AddIntFeld(EERS(sbarstepclear), A::Get<int>([](C& c) { return c.StepClear(); }),
               A::Set<int>([](C& c, int v) { c.SetStepClear(v); }));
    AddIntPaar(EERS(sbarframeclear), "X=", "Y=", A::Get<int>([](C& c) { return c.ClearX(); }),
               A::Set<int>([](C& c, int v) { c.SetClearX(v); }), A::Get<int>([](C& c) { return c.ClearY(); }),
               A::Set<int>([](C& c, int v) { c.SetClearY(v); }));
    AddLinie();
    AddAuswahlFeld(EERS(sbarlighteffect), EERS(sbarlightcol), A::Get<bool>([](C& c) { return c.EffectA(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetEffectA(v); }));
    AddAuswahlFeld(EERS(sbarlighteffect), EERS(sbardarkcol), A::Get<bool>([](C& c) { return c.EffectB(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetEffectB(v); }));
    AddLinie();
    AddFarbe(EERS(sbarlightcol), A::Get<TColor>([](C& c) { return c.LightColor(); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetLightColor(v); }));
    AddFarbe(EERS(sbardarkcol), A::Get<TColor>([](C& c) { return c.DarkColor(); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetDarkColor(v); }));
    AddFarbe(EERS(sbarbackgnd), A::Get<TColor>([](C& c) { return c.BarBackColor(); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetBarBackColor(v); }));
    AddBackColorRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(sbardescr), 140);
    AddLinie();
    EndListing();
}

void TSKBargraph::BuildFileSet() {
    using C = TSKBargraph;
    // Values pass through the same setters as edits on the page, so the limits on steps,
    // clearances and unit length hold for files as well.
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    b.String("inSource", [](C& c) { return c.Source(); }, [](C& c, const std::string& v) { c.SetSource(v); });
    b.String("outSource", [](C& c) { return c.OutSource(); },
             [](C& c, const std::string& v) { c.SetOutSource(v); });
    b.String("unit", [](C& c) { return c.Unit(); }, [](C& c, const std::string& v) { c.SetUnit(v); });
    b.Bool("showName", [](C& c) { return c.ShowName(); }, [](C& c, bool v) { c.SetShowName(v); });
    skentries::ShowSource(b);
    b.Bool("showUnit", [](C& c) { return c.ShowUnit(); }, [](C& c, bool v) { c.SetShowUnit(v); });
    skentries::ModeAndOrientation(b);
    b.Bool("showMarks", [](C& c) { return c.ShowMarks(); }, [](C& c, bool v) { c.SetShowMarks(v); });
    skentries::Position(b);
    // The setters behind showName and showMarks change the bounds themselves. Size stands after
    // them, so that in list order the stored size has the last word.
    skentries::Size(b);
    skentries::ScaleLimits(b);
    b.Integer("stepQty", [](C& c) { return c.StepQty(); }, [](C& c, int v) { c.SetStepQty(v); });
    b.Integer("stepClearance", [](C& c) { return c.StepClear(); }, [](C& c, int v) { c.SetStepClear(v); });
    b.IntXY("clearance", [](C& c) { return c.ClearX(); }, [](C& c, int v) { c.SetClearX(v); },
            [](C& c) { return c.ClearY(); }, [](C& c, int v) { c.SetClearY(v); });
    b.Bool("effectA", [](C& c) { return c.EffectA(); }, [](C& c, bool v) { c.SetEffectA(v); });
    b.Bool("effectB", [](C& c) { return c.EffectB(); }, [](C& c, bool v) { c.SetEffectB(v); });
    skentries::BackColor(b);
    b.Color("scaleBckGndColor", [](C& c) { return c.BarBackColor(); }, [](C& c, TColor v) { c.SetBarBackColor(v); });
    b.Color("lightColor", [](C& c) { return c.LightColor(); }, [](C& c, TColor v) { c.SetLightColor(v); });
    b.Color("darkColor", [](C& c) { return c.DarkColor(); }, [](C& c, TColor v) { c.SetDarkColor(v); });
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKBargraph::GetListing() { return ClassListing<TSKBargraph>(); }

void TSKBargraph::Register() { RegisterInstrumentClass<TSKBargraph>(); }

} // namespace skopra
