/*
 * Shows a received number as a needle on a ruled scale and lets the user send one with a slider on
 * the same scale. TAnalogDisp paints and turns mouse events into fractions from 0 to 1;
 * TSKAnalogDisp holds it, converts between fractions and values of its range, and arranges the
 * labels around it. A value goes through Refresh to SetNeedlePos; a drag comes back through the
 * OnSlide callback, which moves the slider and sends. Label changes follow one order: NameChanged
 * writes the texts, UpdateLabels sets the heights, and Layout places the parts from them.
 */
#include "uSKAnalogDisp.h"

#include "uSKPageRows.h"
#include "uTrace.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

namespace skopra {

// ---- TAnalogDisp ----

TAnalogDisp::TAnalogDisp(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TAnalogDisp::SetNeedlePos(double f) {
    if (f == fNeedlePos)
        return;
    // The strokes at the old place have to be taken before the position changes: UpdateMoved needs
    // them to repaint what the needle uncovers.
    const auto before = NeedleStrokes();
    fNeedlePos = ClampFraction(f);
    UpdateMoved(before);
}

void TAnalogDisp::SetSliderPos(double f) {
    if (f == fSliderPos)
        return;
    const auto before = SliderStrokes();
    fSliderPos = ClampFraction(f);
    UpdateMoved(before);
}

const QImage& TAnalogDisp::ScaleImage() {
    // The key holds the settings DrawScale reads. A setting added there has to be added here too,
    // or the kept picture would go on showing its old value. The thicknesses are rounded as in
    // DrawScale, so 1.2 and 1.4 share one picture.
    const TKey key{width(), height(), Marks, SubMarks, RoundEven(Thickness), RoundEven(SubThickness),
                   ScaleBackColor, ScaleColor, IsVert};
    return fScale.Get(key, [this](QImage& image) { DrawScale(image); });
}

void TAnalogDisp::DrawScale(QImage& image) const {
    const int ws = std::max(width(), 0), hs = std::max(height(), 0);
    // A QImage without width or height is null and cannot be drawn on, so a collapsed widget still
    // gets one pixel.
    image = QImage(std::max(ws, 1), std::max(hs, 1), QImage::Format_RGB32);
    TPixelCanvas c(image);
    c.Fill(ScaleBackColor);
    const int length = IsVert ? hs : ws;
    // The scale leaves an eighth of the length free at both ends: 200 pixels give 25 to 175.
    // NeedleStrokes, SliderStrokes and TSKAnalogDisp::Layout work out the same eighths; they have
    // to change together, or needle, slider and labels would miss the marks.
    const int s0 = length / 8, s1 = length * 7 / 8;
    const long span = s1 - s0;
    const int thick = RoundEven(Thickness), subThick = RoundEven(SubThickness);
    // More marks than pixels along the scale draw nothing more.
    const int marks = std::min(Marks, std::max(length, 1));
    const int subMarks = std::min(SubMarks, std::max(length, 1));
    auto mark = [&](int at, int inset, int w) {
        if (IsVert)
            c.HLine(at, inset, ws - inset, w, ScaleColor);
        else
            c.VLine(at, inset, hs - inset, w, ScaleColor);
    };
    for (int i = 0; i < marks; ++i) {
        // Multiplied before dividing, so that cut fractions do not add up: with 7 marks on 150
        // pixels the one at i = 6 lies 128 past the start, where six steps cut to 21 would reach
        // just 126.
        const int at = s0 + static_cast<int>(span * i / marks);
        mark(at, 4, thick);
        // Starts at 1 because place 0 is the main mark. With 5 marks and 5 sub marks on 150 pixels
        // an interval is 30, and the sub marks lie 6, 12, 18 and 24 past the main one.
        for (int j = 1; j < subMarks; ++j)
            mark(at + static_cast<int>((span * j / marks) / subMarks), 6, subThick);
    }
    // The loop stops one short of the end. This mark closes the scale, and with Marks at 0 it is
    // the one mark drawn.
    mark(s1, 4, thick);
}

// The needle is a bar of hw pixels on both sides of a centre line. The centre line is solid at its
// ends and mixed with the scale's colour in between, so that a mark under the needle shows
// through. A thickness of 1 gives hw = 1 and a needle 3 pixels wide.
std::vector<TStroke> TAnalogDisp::NeedleStrokes() {
    if (ScaleMode == smOut)
        return {};
    const int ws = width(), hs = height();
    const int length = IsVert ? hs : ws;
    const int s0 = length / 8, s1 = length * 7 / 8, span = s1 - s0;
    const int hw = (std::clamp(RoundEven(Thickness), -MaxCoordinate, MaxCoordinate) + 2) / 2;
    const int across = IsVert ? ws : hs;
    // A vertical scale grows upward while y grows downward, so the fraction is taken off the far
    // end: on 25 to 175, a fraction of 0.2 lies at 145, against 55 on a horizontal scale.
    const int at = IsVert ? s1 - RoundEven(span * fNeedlePos) : s0 + RoundEven(span * fNeedlePos);
    // Rectangles in scale coordinates: a..a2 along the scale, b..b2 across it (ends exclusive).
    auto rect = [this](int a, int a2, int b, int b2) {
        // QRect counts its second corner as inside, hence one less than the exclusive ends.
        return IsVert ? QRect(QPoint(b, a), QPoint(b2 - 1, a2 - 1)) : QRect(QPoint(a, b), QPoint(a2 - 1, b2 - 1));
    };
    const QImage& scale = ScaleImage();
    TColor beneath = NeedleColor;
    const int mid = across / 2;
    // One pixel halfway across stands for the whole centre line. It is read just where the mixed
    // stretch contains it; on a scale less than 8 pixels across, beneath stays NeedleColor.
    if (mid >= 4 && mid < across - 3) {
        QImage& img = const_cast<QImage&>(scale);
        beneath = TPixelCanvas(img).At(IsVert ? mid : at, IsVert ? at : mid);
    }
    return {
        {rect(at - hw, at, 0, across), NeedleColor},
        {rect(at + 1, at + hw + 1, 0, across), NeedleColor},
        {rect(at, at + 1, 0, 4), NeedleColor},
        {rect(at, at + 1, across - 3, across), NeedleColor},
        {rect(at, at + 1, 4, across - 3), MixColor(NeedleColor, beneath, 0.4)},
    };
}

std::vector<TStroke> TAnalogDisp::SliderStrokes() const {
    if (ScaleMode == smIn)
        return {};
    const int ws = width(), hs = height();
    const int length = IsVert ? hs : ws;
    const int s0 = length / 8, s1 = length * 7 / 8, span = s1 - s0;
    const int across = IsVert ? ws : hs;
    const int at = IsVert ? s1 - RoundEven(span * fSliderPos) : s0 + RoundEven(span * fSliderPos);
    auto line = [this](int a, int b, int b2, TColor c) {
        return TStroke{IsVert ? QRect(QPoint(b, a), QPoint(b2 - 1, a)) : QRect(QPoint(a, b), QPoint(a, b2 - 1)), c};
    };
    // Nine lines from at - 4 to at + 4 shade the knob. The last three strokes draw on the centre
    // line again and have to come after it, or its plain grey would cover the dark groove.
    return {
        line(at - 4, 1, across - 1, 0xC3C3C3), line(at - 3, 1, across - 1, 0xB4B4B4),
        line(at - 2, 1, across - 1, 0xA4A4A4), line(at - 1, 1, across - 1, 0xA4A4A4),
        line(at, 1, across - 1, 0xA4A4A4),     line(at + 1, 1, across - 1, 0xA4A4A4),
        line(at + 2, 1, across - 1, 0xA4A4A4), line(at + 3, 1, across - 1, 0x8C8C8C),
        line(at + 4, 1, across - 1, 0x818181), line(at, 4, across - 4, 0x606060),
        line(at, 3, 4, 0x8C8C8C),              line(at, across - 4, across - 3, 0x8C8C8C),
    };
}

QImage TAnalogDisp::Picture() {
    // ScaleImage returns the kept picture by reference; the copy keeps needle and slider out of
    // it.
    QImage image = ScaleImage().copy();
    TPixelCanvas c(image);
    for (const auto& list : {NeedleStrokes(), SliderStrokes()})
        for (const TStroke& s : list)
            c.Rect(s.Rect.left(), s.Rect.top(), s.Rect.right() + 1, s.Rect.bottom() + 1, s.Color);
    return image;
}

// An empty list gives a null rectangle, which leaves a union unchanged, so a needle or slider that
// the mode hides adds nothing to the repaint.
QRect TAnalogDisp::Bounds(const std::vector<TStroke>& strokes) const {
    QRect r;
    for (const TStroke& s : strokes)
        r |= s.Rect;
    return r;
}

void TAnalogDisp::UpdateMoved(const std::vector<TStroke>& before) {
    const bool needle = ScaleMode != smOut;
    QRect r = Bounds(before) | Bounds(needle ? NeedleStrokes() : std::vector<TStroke>{}) | Bounds(SliderStrokes());
    // The slider is drawn over the needle: repaint both where either moved.
    if (needle)
        r |= Bounds(NeedleStrokes());
    if (!r.isEmpty())
        update(r.intersected(rect()));
}

void TAnalogDisp::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setClipRegion(e->region());
    // The constructor declares the widget opaque, so Qt does not clear it first and this picture
    // has to cover the whole area. ScaleImage makes it in the widget's size.
    p.drawImage(0, 0, ScaleImage());
    // Needle before slider, as in Picture, so the slider covers the needle. On a very narrow scale
    // some strokes end before they start and are skipped: at 5 pixels across, the slider's groove
    // would run from 4 to 0.
    for (const auto& list : {NeedleStrokes(), SliderStrokes()})
        for (const TStroke& s : list)
            if (s.Rect.isValid())
                p.fillRect(s.Rect, ToQColor(s.Color));
}

// Built afresh for the event at hand, so a layout change during a drag counts from the next mouse
// move. ScaleStart and ScaleEnd are set by TSKAnalogDisp::Layout.
TScaleDrag::TGeometry TAnalogDisp::DragGeometry() const {
    return {IsVert, ScaleStart, ScaleEnd, width(), height(), SlideSteps};
}

// The mouse handlers do not move the slider themselves: they pass the action and the fraction to
// OnSlide, and its owner sets the position. In smIn no slider is drawn, so nothing is reported.
void TAnalogDisp::mousePressEvent(QMouseEvent* e) {
    if (ScaleMode == smIn)
        return;
    double f = 0;
    const auto action = Drag.Press(*e, DragGeometry(), f);
    if (OnSlide && action != TScaleDrag::daNone)
        OnSlide(action, f);
}

void TAnalogDisp::mouseMoveEvent(QMouseEvent* e) {
    if (ScaleMode == smIn)
        return;
    double f = 0;
    const auto action = Drag.Move(*e, DragGeometry(), f);
    if (OnSlide && action != TScaleDrag::daNone)
        OnSlide(action, f);
}

void TAnalogDisp::mouseReleaseEvent(QMouseEvent* e) {
    if (ScaleMode == smIn)
        return;
    double f = 0;
    const auto action = Drag.Release(*e, DragGeometry(), f);
    if (OnSlide && action != TScaleDrag::daNone)
        OnSlide(action, f);
}

// ---- TSKAnalogDisp ----

namespace {
int TextHeight(const QLabel* l) { return l->fontMetrics().height(); }
int TextWidth(const QLabel* l, const QString& t) { return l->fontMetrics().horizontalAdvance(t); }
} // namespace

TSKAnalogDisp::TSKAnalogDisp(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKAnalogDisp";
    ChannelRole = crFormula;
    SKFileLoadSet = FileSet;
    Refreshable = true;
    resize(200, 40);
    Frame->BrushColor = 0xF0F0F0;
    // The order from here on matters: MakeMarkLabels reads the scale's Marks and copies the name
    // label's font, and UpdateLabels needs the labels as well as fOut. Until the scale exists,
    // Layout returns at once.
    fScale = new TAnalogDisp(this);
    fScale->setObjectName("Scale");
    fScale->move(0, 0);
    fScale->OnSlide = [this](TScaleDrag::TAction a, double f) { OnSlide(a, f); };
    fOut = MakeOutElement(this, "SKAnalogOut");
    fNameLabel = MakeScaleLabel(this, "NameLabel", Qt::AlignLeft);
    fOutNameLabel = MakeScaleLabel(this, "OutNameLabel", Qt::AlignLeft);
    fValueLabel = MakeScaleLabel(this, "ValueLabel", Qt::AlignRight);
    fOutValueLabel = MakeScaleLabel(this, "OutValueLabel", Qt::AlignRight);
    MakeMarkLabels();
    UpdateLabels();
    NameChanged();
    Resized();
}

TSKAnalogDisp::~TSKAnalogDisp() {
    // Its attached elements go while this instrument is whole.
    FreeAttached();
}

void TSKAnalogDisp::Refresh() {
    TSKElement::Refresh();
    if (!IsNumber)
        return;
    // The needle is moved even in smOut, where NeedleStrokes draws none, so it stands right when
    // the mode changes. A value that is not a number has left above, with needle and text as they
    // were.
    fScale->SetNeedlePos(ValueToFraction(LastValue));
    if (fShowNumeric) {
        std::string text = NumberText(LastValue, fDecimals, fFixedDecimals);
        if (fShowUnit && !fUnit.empty())
            text += fUnit;
        const QString q = QString::fromStdString(text);
        if (fValueLabel->text() != q)
            fValueLabel->setText(q);
    }
}

void TSKAnalogDisp::ResetValue() {
    ReceiveNumberInLock(0);
    Refresh();
}

// Writes the texts before the numbers. With name U, source a1 and unit V shown, the in line reads
// "U in V=a1"; with the number shown too it reads "U=a1=", and the value label that follows
// carries the unit instead.
void TSKAnalogDisp::NameChanged() {
    if (!fNameLabel)
        return; // the base constructor's setters run before the labels exist
    const bool unitInName = fShowUnit && !fUnit.empty() && !fShowNumeric;
    std::string in;
    if (fShowName)
        in = Denom();
    if (unitInName)
        in += " in " + fUnit;
    if (fShowSource)
        in += "=" + Source();
    if (fShowNumeric && (fShowName || fShowSource))
        in += "=";
    std::string out;
    if (fShowOutName)
        out = fOut->Denom();
    if (unitInName)
        out += " in " + fUnit;
    if (fShowOutSource)
        out += "->" + fOut->Source();
    if (fShowNumeric && (fShowOutName || fShowOutSource))
        out += "=";
    fNameLabel->setText(QString::fromStdString(in));
    fOutNameLabel->setText(QString::fromStdString(out));
    // UpdateLabels has to come first: Layout takes over the label heights and the fHeaderHeight it
    // sets.
    UpdateLabels();
    Layout();
}

void TSKAnalogDisp::UpdateLabels() {
    const int mode = fScale->ScaleMode;
    const int h = TextHeight(fNameLabel);
    const bool inName = mode != smOut && (fShowName || fShowUnit || fShowSource || fShowNumeric);
    // In smInOut the unit alone does not open the out line, because the in line is already shown
    // for it; in smOut there is no in line, so there it does.
    const bool outName = (mode == smOut && (fShowOutName || fShowUnit || fShowOutSource || fShowNumeric)) ||
                         (mode == smInOut && (fShowOutName || fShowOutSource || fShowNumeric));
    fNameLabel->setVisible(inName);
    fOutNameLabel->setVisible(outName);
    fValueLabel->setVisible(mode != smOut && fShowNumeric);
    fOutValueLabel->setVisible(mode != smIn && fShowNumeric);
    for (QLabel* l : {fNameLabel, fOutNameLabel, fValueLabel, fOutValueLabel})
        l->resize(l->width(), h);
    // A hidden label gets height 0 and so takes no room in fHeaderHeight: with text 15 pixels
    // high, one line makes 15 and both make 30.
    if (!inName)
        fNameLabel->resize(fNameLabel->width(), 0);
    if (!outName)
        fOutNameLabel->resize(fOutNameLabel->width(), 0);
    fHeaderHeight = fNameLabel->height() + fOutNameLabel->height();
    fMarkLabelHeight = fScaleLabeling && !fMarkLabels.empty() ? TextHeight(fMarkLabels.front()) : 0;
    // Written again here so that a new unit, number of decimals or mode shows in the out number
    // without waiting for a slide.
    if (fShowNumeric && mode != smIn)
        ShowOutValue(fOut->LastValue);
}

void TSKAnalogDisp::ShowOutValue(double value) {
    std::string text = NumberText(value, fDecimals, fFixedDecimals);
    if (fShowUnit && !fUnit.empty())
        text += fUnit;
    fOutValueLabel->setText(QString::fromStdString(text));
}

// Makes a label per mark and one more for the end, so one exists even with no marks;
// PlaceMarkLabels relies on that when it reads the front one. New labels stay hidden until
// PlaceMarkLabels shows them, so a Layout has to follow.
void TSKAnalogDisp::MakeMarkLabels() {
    for (QLabel* l : fMarkLabels)
        delete l;
    fMarkLabels.clear();
    const int count = std::max(fScale->Marks, 0) + 1;
    for (int i = 0; i < count; ++i) {
        QLabel* l = MakeScaleLabel(this, "MarkLabel", Qt::AlignLeft);
        l->setFont(fNameLabel->font());
        l->setPalette(fNameLabel->palette());
        l->hide();
        fMarkLabels.push_back(l);
    }
}

// Sets the text, the size and the coordinate along the scale; Layout then sets the coordinate
// across it. It needs the ScaleStart and ScaleEnd of the new layout and leaves the width of the
// widest label shown in fMarkLabelWidth.
void TSKAnalogDisp::PlaceMarkLabels(int scaleTop) {
    const int fw = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const bool vert = fScale->IsVert;
    const int marks = static_cast<int>(fMarkLabels.size()) - 1;
    const int span = fScale->ScaleEnd - fScale->ScaleStart;
    for (QLabel* l : fMarkLabels)
        l->hide();
    const int h = TextHeight(fMarkLabels.front());
    // Along the scale: x grows to the right; vertical scales count from the bottom.
    const int origin = vert ? scaleTop + fScale->ScaleEnd : fw + fScale->ScaleStart;
    auto posOf = [&](int i) {
        const int d = marks > 0 ? static_cast<int>(static_cast<long>(i) * span / marks) : 0;
        return vert ? origin - d : origin + d;
    };
    std::vector<int> placedAt(fMarkLabels.size(), 0);
    auto place = [&](int i, const QString& text) {
        QLabel* l = fMarkLabels[static_cast<std::size_t>(i)];
        l->setText(text);
        const int w = TextWidth(l, text);
        // The label is centred on its mark: 20 pixels wide at 85, it starts at 75.
        const int at = posOf(i);
        if (vert)
            l->setGeometry(l->x(), at - h / 2, w, h);
        else
            l->setGeometry(at - w / 2, l->y(), w, h);
        l->setVisible(fScaleLabeling);
        placedAt[static_cast<std::size_t>(i)] = at;
    };
    auto text = [this](double v) { return QString::fromStdString(NumberText(v, fDecimals, fFixedDecimals)); };
    place(0, text(fRange.Min));
    int last = 0;
    const double step = marks > 0 ? (fRange.Max - fRange.Min) / marks : 0;
    double v = fRange.Min;
    QString endText;
    for (int i = 1; i <= marks; ++i) {
        v += step;
        const QString t = text(v);
        if (i == marks)
            endText = t;
        const int at = posOf(i);
        bool crowded;
        if (vert) {
            // Positions fall from label to label on a vertical scale, so the gap is the last place
            // less this one, and it has to exceed the text height.
            crowded = h >= placedAt[static_cast<std::size_t>(last)] - at;
        } else {
            const int w = TextWidth(fMarkLabels[static_cast<std::size_t>(i)], t);
            const int lastW = fMarkLabels[static_cast<std::size_t>(last)]->width();
            // Half of both widths plus 5 pixels: two labels 20 wide need more than 25 pixels
            // between their marks.
            crowded = (w + lastW + 10) / 2 >= at - placedAt[static_cast<std::size_t>(last)];
        }
        if (crowded)
            continue;
        place(i, t);
        last = i;
    }
    // The end value wins over its neighbour.
    if (marks > 0 && last != marks && last != 0) {
        // With 5 marks and room for every second label, 0, 2 and 4 are placed and 5 is crowded
        // out; now 4 goes and 5 takes its turn, leaving 0, 2 and 5. The start label is not given
        // up: if nothing but it fitted, the end stays without one.
        fMarkLabels[static_cast<std::size_t>(last)]->hide();
        place(marks, endText);
    }
    fMarkLabelWidth = 0;
    // isHidden rather than isVisible: a label meant to show is not yet visible while its parents
    // are not on screen, but its width has to count already.
    if (fScaleLabeling)
        for (QLabel* l : fMarkLabels)
            if (l == fMarkLabels.front() || !l->isHidden())
                fMarkLabelWidth = std::max(fMarkLabelWidth, l->width());
}

void TSKAnalogDisp::Layout() {
    if (!fScale)
        return;
    const int fw = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const int W = width(), H = height();
    const int top = fw + 3;
    fNameLabel->setGeometry(fw + 5, top, TextWidth(fNameLabel, fNameLabel->text()), fNameLabel->height());
    auto valueRight = [&](QLabel* value, QLabel* name) {
        // The number fills the rest of its line up to the right margin: with W = 200, a frame of 1
        // and a name from 6 to 66, it gets 128 pixels. A name that takes the whole line leaves it
        // 0.
        const int left = name->x() + name->width();
        value->setGeometry(left, name->y(), std::max(0, W - left - fw - 5), value->height());
    };
    valueRight(fValueLabel, fNameLabel);
    fOutNameLabel->setGeometry(fw + 5, fNameLabel->y() + fNameLabel->height(),
                               TextWidth(fOutNameLabel, fOutNameLabel->text()), fOutNameLabel->height());
    valueRight(fOutValueLabel, fOutNameLabel);
    const int room = std::max(0, W - 2 * fw - 5);
    for (QLabel* l : {fNameLabel, fOutNameLabel})
        if (l->width() > room)
            l->resize(room, l->height());

    // Without a header the scale starts right at the frame; a header of 15 pixels and a frame of 1
    // put it at 21.
    const int scaleTop = fw + (fHeaderHeight != 0 ? fHeaderHeight + 5 : 0);
    if (!fScale->IsVert) {
        const int sw = std::max(0, W - 2 * fw);
        // Both ends have to be set before PlaceMarkLabels reads them. They are measured inside the
        // scale widget, not the instrument: 198 pixels give 24 and 173.
        fScale->ScaleStart = sw / 8;
        fScale->ScaleEnd = sw * 7 / 8;
        PlaceMarkLabels(scaleTop);
        const int sh = std::max(0, H - scaleTop - fw - (fMarkLabelHeight >= 1 ? fMarkLabelHeight : 0));
        fScale->setGeometry(fw, scaleTop, sw, sh);
        for (QLabel* l : fMarkLabels)
            l->move(l->x(), scaleTop + sh);
    } else {
        const int sh = std::max(0, H - scaleTop - fw);
        fScale->ScaleStart = sh / 8;
        fScale->ScaleEnd = sh * 7 / 8;
        PlaceMarkLabels(scaleTop);
        // A vertical scale's width has to wait for PlaceMarkLabels, since the room for the labels
        // is known only once their texts are chosen. The height of horizontal labels comes from
        // the font, so there UpdateLabels could set it beforehand.
        const int sw = std::max(0, fScaleLabeling ? W - 2 * fw - fMarkLabelWidth - 5 : W - 2 * fw);
        fScale->setGeometry(fw, scaleTop, sw, sh);
        for (QLabel* l : fMarkLabels)
            l->move(sw + fw + 2, l->y());
    }
}

void TSKAnalogDisp::SetBounds(int w, int h) {
    w = std::clamp(w, 0, MaxCoordinate);
    h = std::clamp(h, 0, MaxCoordinate);
    if (w == width() && h == height())
        return;
    resize(w, h);
    Resized();
    MoveMarkers();
}

// Adds what the scale lacks to the instrument's size: if a 15-pixel header with its 5-pixel gap
// pushes the scale from 39 to 19 pixels, the instrument grows by 20. The second pass is for label
// widths that change with the new size. During loading the size is left alone, as it is an entry
// of the file set itself.
void TSKAnalogDisp::KeepScaleSize(QSize kept) {
    if (ProjectLoading)
        return;
    for (int pass = 0; pass < 2 && fScale->size() != kept; ++pass)
        SetBounds(width() + kept.width() - fScale->width(), height() + kept.height() - fScale->height());
}

template <class F> void TSKAnalogDisp::KeepingScale(F change) {
    // The size has to be read before the change, because NameChanged lays the scale out anew.
    // Through this path, showing or hiding a label resizes the instrument instead of the scale.
    const QSize kept = fScale->size();
    SK_TRACE("SollGraphWidth:", std::to_string(kept.width()), " SollGraphHeight:", std::to_string(kept.height()));
    change();
    NameChanged(); // labels and layout
    KeepScaleSize(kept);
    FitEditComp();
}

TSKElement* TSKAnalogDisp::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKAnalogDisp::ShowCompileState() {
    if (Attached)
        return;
    auto colour = [](const TSKElement& e) {
        return e.FormulaEmpty || e.Source().empty() ? clCompileEmpty
               : e.FormulaValid                     ? clCompileValid
                                                    : clCompileInvalid;
    };
    const int mode = fScale->ScaleMode;
    if (mode == smIn)
        Frame->PenColor = colour(*this);
    else if (mode == smOut)
        Frame->PenColor = colour(*fOut);
    else {
        // An empty side does not count against the other: no input and a valid output give
        // clCompileValid, and both sides empty give clCompileEmpty. One filled side that is not
        // valid is enough for clCompileInvalid.
        const bool inEmpty = Source().empty(), outEmpty = fOut->Source().empty();
        if (inEmpty && outEmpty)
            Frame->PenColor = clCompileEmpty;
        else if ((inEmpty || FormulaValid) && (outEmpty || fOut->FormulaValid))
            Frame->PenColor = clCompileValid;
        else
            Frame->PenColor = clCompileInvalid;
    }
    Frame->update();
}

int TSKAnalogDisp::SendSliderValue(double f) {
    const double value = FractionToValue(f);
    // Kept before sending, whatever SendNumber returns: OnSlide goes back to this value when a
    // drag is cancelled.
    fOut->LastValue = value;
    SK_TRACE("LineOut.ResultValue:", PlainNumberText(value));
    return SendNumber(*fOut, value);
}

void TSKAnalogDisp::OnSlide(TScaleDrag::TAction action, double fraction) {
    double shown = fraction;
    // A cancelled drag returns to the last value sent: 4 on a range of 0 to 10 puts the slider at
    // 0.4. The range may have changed since the value was sent, so the fraction is clamped.
    if (action == TScaleDrag::daCancel)
        shown = ClampFraction(ValueToFraction(fOut->LastValue));
    fScale->SetSliderPos(shown);
    if (action == TScaleDrag::daSend)
        SendSliderValue(fraction);
    // After a cancel the kept value itself is shown, since one outside the range would be lost on
    // the way through the clamped fraction. Otherwise the number follows the slider's position,
    // read after SetSliderPos has clamped it.
    if (fShowNumeric)
        ShowOutValue(action == TScaleDrag::daCancel ? fOut->LastValue : FractionToValue(fScale->SliderPos()));
}

void TSKAnalogDisp::SetMinScale(double v) {
    // The limits appear in the mark labels, whose texts and widths can change, so a full Layout
    // follows and not just a repaint of the scale.
    fRange.Min = v;
    Layout();
    // The needle moves to the new place at the next refresh tick.
    ReceiveNumberInLock(LastValue);
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetMaxScale(double v) {
    fRange.Max = v;
    Layout();
    // The needle moves to the new place at the next refresh tick.
    ReceiveNumberInLock(LastValue);
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetUnit(std::string_view unit) {
    fUnit = CutChars(unit, MaxUnitLength);
    // No KeepingScale here: the header's height depends on the switches and the font, not on the
    // unit's text.
    NameChanged();
    FitEditComp();
}

void TSKAnalogDisp::SetShowName(bool on) {
    KeepingScale([&] { fShowName = on; });
}
void TSKAnalogDisp::SetShowUnit(bool on) {
    KeepingScale([&] { fShowUnit = on; });
}
void TSKAnalogDisp::SetShowSource(bool on) {
    KeepingScale([&] { fShowSource = on; });
}
void TSKAnalogDisp::SetScaleLabeling(bool on) {
    KeepingScale([&] { fScaleLabeling = on; });
}
void TSKAnalogDisp::SetShowNumeric(bool on) {
    KeepingScale([&] { fShowNumeric = on; });
    // While the number was hidden, Refresh did not write its label, so it may hold an old text.
    // Refreshing at once brings it up to date.
    if (on && IsNumber) {
        ReceiveNumberInLock(LastValue);
        Refresh();
    }
}
void TSKAnalogDisp::SetShowOutName(bool on) {
    KeepingScale([&] { fShowOutName = on; });
}
void TSKAnalogDisp::SetShowOutSource(bool on) {
    KeepingScale([&] { fShowOutSource = on; });
}

void TSKAnalogDisp::SetDecimals(int digits) {
    fDecimals = digits;
    // NameChanged rewrites the mark labels and the out number with the new decimals; the in number
    // is written by the Refresh below.
    NameChanged();
    ReceiveNumberInLock(LastValue);
    Refresh();
    FitEditComp();
}

void TSKAnalogDisp::SetFixedDecimals(bool on) {
    fFixedDecimals = on;
    NameChanged();
    ReceiveNumberInLock(LastValue);
    Refresh();
    FitEditComp();
}

int TSKAnalogDisp::Mode() const {
    BringInLine();
    return fScale->ScaleMode;
}

void TSKAnalogDisp::SetMode(int mode) {
    mode = std::clamp(mode, 0, 2);
    KeepingScale([&] { fScale->ScaleMode = mode; });
    fScale->Repaint();
    BringInLine();
}

// The rows belong to the class's page: they follow the instrument whose mode was read or set.
void TSKAnalogDisp::BringInLine() const {
    const int mode = fScale->ScaleMode;
    bool changed = false;
    auto show = [&](TEEEintrag* row, bool on) {
        // Hidden while it should show, or shown while it should not: either way isHidden equals
        // on, and the row has to change. isHidden gives the row's own state even when the page is
        // not on screen.
        if (row && row->isHidden() == on) {
            row->setVisible(on);
            changed = true;
        }
    };
    show(InNameRow, mode != smOut);
    show(InputRow, mode != smOut);
    show(OutNameRow, mode != smIn);
    show(OutputRow, mode != smIn);
    // This row is merely disabled, not hidden, so it does not count as a change that calls for new
    // row places.
    if (SlideStepsRow)
        SlideStepsRow->setEnabled(mode != smIn);
    // Rows are arranged again just when this class's page is the one on display.
    if (changed && Listing && CurrentListing == Listing)
        ArrangeRows();
}

void TSKAnalogDisp::SetVert(bool vert) {
    if (vert == fScale->IsVert)
        return;
    const int fw = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const QSize old = fScale->size();
    // Width and height change places: a scale of 198 x 39 becomes 39 x 198. It is worked out
    // before SetBounds, which already changes the scale's size.
    const QSize kept(old.height(), old.width());
    if (!ProjectLoading) {
        // A first estimate that leaves out the 5-pixel gaps at header and labels and uses label
        // sizes from the old orientation. KeepScaleSize makes up the difference once the new
        // layout stands.
        if (!vert)
            SetBounds(2 * fw + old.height(), 2 * fw + fHeaderHeight + old.width() + fMarkLabelHeight);
        else
            SetBounds(2 * fw + old.height() + fMarkLabelWidth, 2 * fw + fHeaderHeight + old.width());
    }
    fScale->IsVert = vert;
    NameChanged();
    KeepScaleSize(kept);
    fScale->Repaint();
    FitEditComp();
    // Turning also changes the instrument's width and height, so an open page has to read its
    // values again.
    if (CurrentElement.Ptr == static_cast<TSKElement*>(this))
        RefreshProperties();
}

void TSKAnalogDisp::SetMarks(int marks) {
    fScale->Marks = std::clamp(marks, 0, MaxMarks);
    // The number of labels follows the number of marks. UpdateLabels then takes the label height
    // from the new ones, and Layout places and shows them; in another order the new labels would
    // stay hidden.
    MakeMarkLabels();
    UpdateLabels();
    Layout();
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetSubMarks(int marks) {
    // Sub marks have no labels, so a repaint is enough and no layout is needed.
    fScale->SubMarks = std::clamp(marks, 0, MaxMarks);
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetThickness(double w) {
    fScale->Thickness = w;
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetSubThickness(double w) {
    fScale->SubThickness = w;
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetSlideSteps(int steps) {
    // The snapping divides by the count.
    fScale->SlideSteps = std::max(steps, 1);
    FitEditComp();
}

void TSKAnalogDisp::SetScaleBackColor(TColor c) {
    fScale->ScaleBackColor = c;
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetScaleColor(TColor c) {
    fScale->ScaleColor = c;
    fScale->Repaint();
    FitEditComp();
}

void TSKAnalogDisp::SetNeedleColor(TColor c) {
    fScale->NeedleColor = c;
    fScale->Repaint();
    FitEditComp();
}

TFLFont TSKAnalogDisp::Font() const { return FontOf(*fNameLabel); }

void TSKAnalogDisp::SetFont(const TFLFont& font) {
    // The name label carries the font for the whole instrument and Font reads it back from there.
    // It has to be set first, as the other labels and MakeMarkLabels copy from it. NameChanged
    // then takes up the new text height, and a larger font takes its room from the scale.
    ApplyFont(*fNameLabel, font);
    for (QLabel* l : {fOutNameLabel, fValueLabel, fOutValueLabel}) {
        l->setFont(fNameLabel->font());
        l->setPalette(fNameLabel->palette());
    }
    MakeMarkLabels();
    NameChanged();
    FitEditComp();
}

void TSKAnalogDisp::SetOutDenom(std::string_view text) {
    fOut->SetDenom(text);
    NameChanged();
    FitEditComp();
}

void TSKAnalogDisp::SetOutSource(std::string_view text) {
    fOut->SetSource(text);
    NameChanged();
    FitEditComp();
}

// The new instrument goes on the worksheet that is current at the time of the call; Duplicate uses
// it for its copy too.
TSKElement* TSKAnalogDisp::CreateInstance() { return new TSKAnalogDisp(CurrentSheet); }

// Builds the property page of the class, not of one instrument: the getters and setters capture
// nothing and receive the instrument as an argument. The rows kept in InNameRow, OutNameRow,
// InputRow, OutputRow and SlideStepsRow are the ones BringInLine adapts to the mode.
void TSKAnalogDisp::BuildListing() {
    using C = TSKAnalogDisp;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskanalogdisp;
    BeginListing(Listing);
    AddTitel(EERS(sanatitel));
    AddLinie();
    InNameRow = AddNameRow<C>();
    OutNameRow = AddTextShowRow<C>(
        EERS(ssknameout), [](C& c) { return c.OutDenom(); }, [](C& c, const std::string& v) { c.SetOutDenom(v); },
        [](C& c) { return c.ShowOutName(); }, [](C& c, bool v) { c.SetShowOutName(v); });
    InputRow = AddEingangUAuswahl(A::Get<std::string>([](C& c) { return c.Source(); }),
                                  A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                                  A::Get<bool>([](C& c) { return c.ShowSource(); }),
                                  A::Set<bool>([](C& c, bool v) { c.SetShowSource(v); }));
    OutputRow = AddAusgangUAuswahl(A::Get<std::string>([](C& c) { return c.OutSource(); }),
                                   A::Set<std::string>([](C& c, const std::string& v) { c.SetOutSource(v); }),
                                   A::Get<bool>([](C& c) { return c.ShowOutSource(); }),
                                   A::Set<bool>([](C& c, bool v) { c.SetShowOutSource(v); }));
    AddTextShowRow<C>(
        EERS(sskunit), [](C& c) { return c.Unit(); }, [](C& c, const std::string& v) { c.SetUnit(v); },
        [](C& c) { return c.ShowUnit(); }, [](C& c, bool v) { c.SetShowUnit(v); });
    AddLinie();
    AddModeRows<C>();
    AddLinie();
    AddAuswahlFeld(EERS(sananumval), EERS(sskshow), A::Get<bool>([](C& c) { return c.ShowNumeric(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetShowNumeric(v); }));
    AddAuswahlFeld(EERS(sanashowmarks), EERS(sskshow), A::Get<bool>([](C& c) { return c.ScaleLabeling(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetScaleLabeling(v); }));
    AddIntFeld(EERS(sanadecimal), A::Get<int>([](C& c) { return c.Decimals(); }),
               A::Set<int>([](C& c, int v) { c.SetDecimals(v); }));
    AddAuswahlFeld(EERS(sanafixeddecim), QString(), A::Get<bool>([](C& c) { return c.FixedDecimals(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetFixedDecimals(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddScaleLimitsRow<C>(EERS(sanalimits));
    AddLinie();
    AddIntDoppel(EERS(sanaspacing), EERS(sanasubspacing), A::Get<int>([](C& c) { return c.Marks(); }),
                 A::Set<int>([](C& c, int v) { c.SetMarks(v); }), A::Get<int>([](C& c) { return c.SubMarks(); }),
                 A::Set<int>([](C& c, int v) { c.SetSubMarks(v); }));
    AddRealDoppel(EERS(sanastaerke), EERS(sanafein), A::Get<double>([](C& c) { return c.Thickness(); }),
                  A::Set<double>([](C& c, double v) { c.SetThickness(v); }),
                  A::Get<double>([](C& c) { return c.SubThickness(); }),
                  A::Set<double>([](C& c, double v) { c.SetSubThickness(v); }));
    AddLinie();
    SlideStepsRow = AddIntFeld(EERS(sanaslidersteps), A::Get<int>([](C& c) { return c.SlideSteps(); }),
                               A::Set<int>([](C& c, int v) { c.SetSlideSteps(v); }));
    AddLinie();
    AddFontRow<C>();
    AddFarbe(EERS(sanazeigercol), A::Get<TColor>([](C& c) { return c.NeedleColor(); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetNeedleColor(v); }));
    AddFarbe(EERS(sanaskalencol), A::Get<TColor>([](C& c) { return c.ScaleColor(); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetScaleColor(v); }));
    AddBackColorRow<C>();
    AddFarbe(EERS(sanascalebackcol), A::Get<TColor>([](C& c) { return c.ScaleBackColor(); }),
             A::Set<TColor>([](C& c, TColor v) { c.SetScaleBackColor(v); }));
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(sanadescr), 200);
    AddLinie();
    EndListing();
}

// Pairs entry names with getters and setters for saving and loading. Loading goes through the same
// setters as the property page and so gets their limits: "spacing" ends in SetMarks, which clamps
// it. The quoted names do not follow the method names and have to stay as they are, or settings
// saved under them would not be found.
void TSKAnalogDisp::BuildFileSet() {
    using C = TSKAnalogDisp;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    b.String("outDenom", [](C& c) { return c.OutDenom(); }, [](C& c, const std::string& v) { c.SetOutDenom(v); });
    skentries::Source(b);
    b.String("outSource", [](C& c) { return c.OutSource(); },
             [](C& c, const std::string& v) { c.SetOutSource(v); });
    b.String("unit", [](C& c) { return c.Unit(); }, [](C& c, const std::string& v) { c.SetUnit(v); });
    b.Bool("showName", [](C& c) { return c.ShowName(); }, [](C& c, bool v) { c.SetShowName(v); });
    b.Bool("showOutName", [](C& c) { return c.ShowOutName(); }, [](C& c, bool v) { c.SetShowOutName(v); });
    skentries::ShowSource(b);
    b.Bool("showOutSource", [](C& c) { return c.ShowOutSource(); }, [](C& c, bool v) { c.SetShowOutSource(v); });
    b.Bool("showUnit", [](C& c) { return c.ShowUnit(); }, [](C& c, bool v) { c.SetShowUnit(v); });
    skentries::ModeAndOrientation(b);
    b.Bool("showNumeric", [](C& c) { return c.ShowNumeric(); }, [](C& c, bool v) { c.SetShowNumeric(v); });
    b.Bool("scaleLabeling", [](C& c) { return c.ScaleLabeling(); }, [](C& c, bool v) { c.SetScaleLabeling(v); });
    skentries::Position(b);
    skentries::Size(b);
    b.Integer("decimal", [](C& c) { return c.Decimals(); }, [](C& c, int v) { c.SetDecimals(v); });
    b.Bool("fixedDecimal", [](C& c) { return c.FixedDecimals(); }, [](C& c, bool v) { c.SetFixedDecimals(v); });
    skentries::ScaleLimits(b);
    b.Integer("spacing", [](C& c) { return c.Marks(); }, [](C& c, int v) { c.SetMarks(v); });
    b.Integer("subspacing", [](C& c) { return c.SubMarks(); }, [](C& c, int v) { c.SetSubMarks(v); });
    b.Real("thickness", [](C& c) { return c.Thickness(); }, [](C& c, double v) { c.SetThickness(v); });
    b.Real("subThickness", [](C& c) { return c.SubThickness(); }, [](C& c, double v) { c.SetSubThickness(v); });
    b.Integer("slideSpacing", [](C& c) { return c.SlideSteps(); }, [](C& c, int v) { c.SetSlideSteps(v); });
    b.Font("font", [](C& c) { return c.Font(); }, [](C& c, const TFLFont& v) { c.SetFont(v); });
    skentries::BackColor(b);
    b.Color("scaleBckGndColor", [](C& c) { return c.ScaleBackColor(); },
            [](C& c, TColor v) { c.SetScaleBackColor(v); });
    b.Color("needleColor", [](C& c) { return c.NeedleColor(); }, [](C& c, TColor v) { c.SetNeedleColor(v); });
    b.Color("scaleColor", [](C& c) { return c.ScaleColor(); }, [](C& c, TColor v) { c.SetScaleColor(v); });
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKAnalogDisp::GetListing() { return ClassListing<TSKAnalogDisp>(); }

void TSKAnalogDisp::Register() { RegisterInstrumentClass<TSKAnalogDisp>(); }

} // namespace skopra
