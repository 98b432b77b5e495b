/*
 * Draws a bar of toggle keys and turns a click on one of them into a value for the output channel.
 * A key keeps its own pressed state and caption and paints itself; on a completed click it passes
 * its index to the bar, which changes the key states by its mode and sends the result. The ten
 * keys exist from construction on, and the count only decides how many are laid out and shown. The
 * settings page and the file set belong to the class, so their caption entries are matched to the
 * bar in hand before use.
 */
#include "uSKSwitchBar.h"

#include "uSKPageRows.h"
#include "uTrace.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace skopra {

namespace {
constexpr TColor SwitchBackColor = 0xEEEEEE;

QColor Grey(int g) { return QColor(g, g, g); }

// A line whose end point is not drawn, as the keys' looks are described; only horizontal and
// vertical lines occur.
void Line(QPainter& p, const QColor& c, int x0, int y0, int x1, int y1) {
    if (x0 == x1 && y0 == y1)
        return;
    // drawLine paints both end points with a pen one pixel wide, so the end is pulled back by one
    // step in the drawing direction. From W - 1 to -1, dx is -1 and the last pixel painted is
    // column 0.
    const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
    p.setPen(QPen(c, 1));
    p.drawLine(x0, y0, x1 - dx, y1 - dy);
}
} // namespace

TSwitch::TSwitch(TSKSwitch* bar, int index) : QWidget(bar), fBar(bar), fIndex(index) {
    setObjectName(QString("Key%1").arg(index));
}

void TSwitch::SetPressed(bool value) {
    if (value == fPressed)
        return;
    fPressed = value;
    fState = value ? 1 : 2;
    update();
}

void TSwitch::SetCaption(const QString& caption) {
    fCaption = caption;
    update();
}

void TSwitch::DrawText(QImage& img) const {
    QPainter p(&img);
    p.setFont(font());
    p.setBrush(Qt::NoBrush);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const int x = (img.width() - fm.horizontalAdvance(fCaption)) / 2;
    const int y = (img.height() - fm.height()) / 2;
    p.drawText(x, y + fm.ascent(), fCaption);
}

QImage TSwitch::ReleasedImage() const {
    const int W = width(), H = height();
    QImage img(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // This painter lives in its own block because DrawText opens another on the same image,
        // and Qt allows one active painter per device.
        QPainter p(&img);
        Line(p, Qt::white, 0, 0, W - 1, 0);
        Line(p, Qt::white, 0, 0, 0, H - 1);
        const QColor edge(0xA0, 0xA0, 0xA0);
        Line(p, edge, W - 1, 0, W - 1, H - 1);
        Line(p, edge, W - 1, H - 1, -1, H - 1);
        // Two gradients fill the rows between the edges, the upper taking 40 percent. At H = 50, U
        // is 19 and L is 29: rows 1 to 19 run from grey 245 to 221, rows 20 to 48 from 220 to 205.
        // The minimum of 2 keeps the divisors U - 1 and L - 1 from becoming 0.
        const int U = std::max(2, int((H - 2) * 0.4));
        const int L = std::max(2, H - 2 - U);
        for (int y = 1; y <= U; ++y)
            Line(p, Grey(245 + ((y - 1) * -24) / (U - 1)), 1, y, W - 1, y);
        for (int y = U + 1; y <= H - 2; ++y)
            Line(p, Grey(220 + ((y - U - 1) * -15) / (L - 1)), 1, y, W - 1, y);
    }
    DrawText(img);
    return img;
}

QImage TSwitch::PressedImage() const {
    const int W = width(), H = height();
    QImage img(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
    {
        QPainter p(&img);
        p.fillRect(0, 0, W, H, QColor(135, 179, 250));
        Line(p, QColor(130, 156, 176), 0, 0, W - 1, 0);
        Line(p, QColor(130, 156, 176), 0, 0, 0, H - 1);
        Line(p, QColor(226, 237, 245), W - 1, 0, W - 1, H - 1);
        Line(p, QColor(226, 237, 245), W - 1, H - 1, -1, H - 1);
        Line(p, QColor(143, 167, 184), 1, 1, W - 2, 1);
        Line(p, QColor(143, 167, 184), 1, 1, 1, H - 2);
        Line(p, QColor(199, 219, 235), W - 2, 1, W - 2, H - 2);
        Line(p, QColor(199, 219, 235), W - 2, H - 2, 0, H - 2);
    }
    DrawText(img);
    return img;
}

void TSwitch::paintEvent(QPaintEvent*) {
    SK_TRACE("TSwitch.Paint", std::to_string(fIndex));
    QPainter p(this);
    p.drawImage(0, 0, fState == 1 ? PressedImage() : ReleasedImage());
}

void TSwitch::mousePressEvent(QMouseEvent* e) {
    // Records that the press began on this key. Qt then sends the release here too, even when the
    // pointer has left the key, which is why the release checks the position.
    if (e->button() == Qt::LeftButton)
        fDown = true;
}

void TSwitch::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !fDown)
        return;
    fDown = false;
    if (rect().contains(e->position().toPoint()))
        fBar->ButtonClick(fIndex);
}

TSKSwitch::TSKSwitch(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKSwitch";
    ChannelRole = crOutput;
    SKFileLoadSet = FileSet;
    resize(120, 50);
    Frame->BrushColor = SwitchBackColor;
    // All ten keys are made at once, as children of the bar, which deletes them. The count can
    // then change without creating or losing keys, and captions and fonts survive while a key is
    // hidden.
    for (int i = 0; i < MaxKeys; ++i)
        fKeys[std::size_t(i)] = new TSwitch(this, i);
    fKeys[0]->SetCaption("Aus");
    fKeys[1]->SetCaption("Ein");
    // Has to agree with fRadioIndex, which starts at 0: in XOR mode ButtonClick releases the key
    // that index names.
    fKeys[0]->SetPressed(true);
    fNameLabel = new QLabel(this);
    fNameLabel->setObjectName("NameLabel");
    fNameLabel->hide();
    Resized();
}

// Changes the key states first and builds the value from the new ones, so what is sent describes
// the bar after the click. Returns 0 without sending for an index outside the shown keys, and in
// XOR mode for the key that is already selected.
int TSKSwitch::ButtonClick(int k) {
    SK_TRACE("TSKSwitch.ButtonClick:Anfang");
    SK_TRACE("Button:", std::to_string(k));
    if (k < 0 || k >= fQty)
        return 0;
    std::string value;
    switch (fMode) {
    case smXor:
        SK_TRACE("Modus XOR");
        if (k == fRadioIndex)
            return 0;
        fKeys[std::size_t(fRadioIndex)]->SetPressed(false);
        fRadioIndex = k;
        fKeys[std::size_t(k)]->SetPressed(true);
        value = std::to_string(k);
        break;
    case smSwitchBar: {
        SK_TRACE("Modus SwitchArray");
        TSwitch* key = fKeys[std::size_t(k)];
        key->SetPressed(!key->Pressed());
        // Index and new state are joined as digits, not added: key 3 switched on sends F31,
        // switched off F30. With at most ten keys the index is one digit, so the two parts stay
        // separable.
        value = std::to_string(k) + (key->Pressed() ? "1" : "0");
        break;
    }
    default: {
        SK_TRACE("Modus Dipswitch");
        TSwitch* key = fKeys[std::size_t(k)];
        key->SetPressed(!key->Pressed());
        // Key i stands for bit i, counted over the shown keys only. Keys 1 and 3 pressed give 2 +
        // 8 = 10, and all ten give 1023.
        int sum = 0;
        for (int i = 0; i < fQty; ++i)
            if (fKeys[std::size_t(i)]->Pressed())
                sum += 1 << i;
        value = std::to_string(sum);
        break;
    }
    }
    SK_TRACE("TSKSwitch.ButtonClick:Senden");
    return SendValue("F" + value);
}

void TSKSwitch::NameChanged() {
    std::string text;
    if (fShowDenom && fShowSource)
        text = Denom() + "=" + Source();
    else if (fShowDenom)
        text = Denom();
    else if (fShowSource)
        text = "=" + Source();
    fNameLabel->setText(QString::fromStdString(text));
    Layout();
}

// Places the label, then divides what is left inside the frame among the shown keys. It can run
// inside itself through SetHeight; fLabelArea already matches there, so the inner run passes that
// step and the outer one then places the keys again.
void TSKSwitch::Layout() {
    SK_TRACE("TSKSwitch.PanelResize");
    const int fw = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    int needed = 0;
    const bool named = fShowDenom || fShowSource;
    if (named) {
        const int textHeight = fNameLabel->fontMetrics().height();
        fNameLabel->setGeometry(fw + 4, fw + 2, std::max(0, width() - 2 * fw - 8), textHeight);
        needed = textHeight + 4;
    }
    fNameLabel->setVisible(named);
    if (needed != fLabelArea) {
        // The keys keep their height: the bar grows or shrinks by the label's line. The area is
        // taken first, so that the layout the size change runs sees it.
        const int diff = needed - fLabelArea;
        fLabelArea = needed;
        SetHeight(height() + diff);
    }
    const int n = fQty;
    const int W = width() - 2 * fw;
    const int H = height() - fLabelArea - 2 * fw;
    const int top = fw + fLabelArea;
    const int total = fIsVert ? H : W;
    const int each = total / n;
    // The pixels left by the division go one each to the first keys, so the keys fill the bar
    // without a gap: 118 pixels for 4 keys give 29 each with 2 over, shared as 30, 30, 29, 29. n
    // is never 0, as SetSwitchQty keeps the count at 1 or more.
    int rest = total % n;
    SK_TRACE(fIsVert ? "AvgHeight:" : "AvgWidth:", std::to_string(each), "Rest", std::to_string(rest));
    int pos = fIsVert ? top : fw;
    for (int i = 0; i < n; ++i) {
        int share = each;
        if (rest > 0) {
            ++share;
            --rest;
        }
        TSwitch* key = fKeys[std::size_t(i)];
        if (fIsVert)
            key->setGeometry(fw, pos, std::max(0, W), std::max(0, share));
        else
            key->setGeometry(pos, top, std::max(0, share), std::max(0, H));
        pos += share;
        key->show();
    }
    for (int i = n; i < MaxKeys; ++i)
        fKeys[std::size_t(i)]->hide();
}

TSKElement* TSKSwitch::Duplicate() { return DuplicateInto(CreateInstance()); }

void TSKSwitch::SetShowName(bool on) {
    fShowDenom = on;
    NameChanged();
    FitEditComp();
}

void TSKSwitch::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

void TSKSwitch::SetOrientation(int vert) {
    SK_TRACE("TSKSwitch.SetIsVert");
    const bool v = vert != 0;
    if (v == fIsVert)
        return;
    // The key size is read before anything changes, because each SetWidth or SetHeight below can
    // lay the keys out anew and alter it. With a frame of 1 and no label, two keys of 59 by 48
    // turn into a bar 59 + 2 = 61 wide and 2 * 48 + 2 = 98 high.
    const int fw = FrameWidth();
    const int kw = fKeys[0]->width(), kh = fKeys[0]->height();
    fIsVert = v;
    // The keys keep their size; the bar turns.
    if (v) {
        SetWidth(kw + 2 * fw);
        SetHeight(fQty * kh + 2 * fw + fLabelArea);
    } else {
        SetWidth(fQty * kw + 2 * fw);
        SetHeight(kh + 2 * fw + fLabelArea);
    }
    Layout();
    FitEditComp();
    if (CurrentElement.Ptr == static_cast<TSKElement*>(this))
        RefreshProperties();
}

void TSKSwitch::SetMode(int mode) { fMode = std::clamp(mode, int(smXor), int(smDip)); }

// Reading the count also adjusts the class's rows and keys to this bar, so the count has to be
// read ahead of the captions.
int TSKSwitch::SwitchQty() {
    BringInLine();
    return fQty;
}

void TSKSwitch::SetSwitchQty(int count) {
    count = std::clamp(count, 1, MaxKeys);
    if (count == fQty)
        return;
    fQty = count;
    Layout();
    FitEditComp();
    BringInLine();
}

// The page shows, and the file holds, the captions of this bar's keys only. The rows and keys
// belong to the class: the count is read, and they are set, just before they are used.
void TSKSwitch::BringInLine() {
    bool changed = false;
    for (int i = 0; i < MaxKeys; ++i) {
        const bool used = i < fQty;
        if (TFLEintrag* key = CaptionKeys[std::size_t(i)])
            key->SaveFlag = used;
        // A row that is hidden though used, or shown though unused, is the wrong way round. Only
        // such a row is switched, so a page already in line is not rearranged.
        if (TEEEintrag* row = CaptionRows[std::size_t(i)]; row && row->isHidden() == used) {
            row->setVisible(used);
            changed = true;
        }
    }
    if (changed && Listing && CurrentListing == Listing)
        ArrangeRows();
}

std::string TSKSwitch::Caption(int index) const {
    if (index < 0 || index >= MaxKeys)
        return {};
    return fKeys[std::size_t(index)]->Caption().toStdString();
}

void TSKSwitch::SetCaption(int index, std::string_view text) {
    if (index < 0 || index >= fQty) {
        SK_TRACE("FEHLER,TSKSwitch.SetCaption: Falscher Index");
        return;
    }
    const QString caption = QString::fromUtf8(text.data(), qsizetype(text.size()));
    TSwitch* key = fKeys[std::size_t(index)];
    if (caption == key->Caption())
        return;
    SK_TRACE("TSKSwitch.SetCaption1");
    key->SetCaption(caption);
    FitEditComp();
}

TFLFont TSKSwitch::Font() const { return FontOf(*fKeys[0]); }

void TSKSwitch::SetFont(const TFLFont& font) {
    for (TSwitch* key : fKeys) {
        ApplyFont(*key, font);
        key->update();
    }
    FitEditComp();
}

TSKElement* TSKSwitch::CreateInstance() { return new TSKSwitch(CurrentSheet); }

void TSKSwitch::BuildListing() {
    using C = TSKSwitch;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskswitch;
    BeginListing(Listing);
    AddTitel(EERS(sswititel));
    AddNameRow<C>();
    AddOutputRow<C>();
    AddLinie();
    AddAuswahlbox(EERS(sskorient), {EERS(sskhorz), EERS(sskvert)},
                  A::Get<int>([](C& c) { return c.Orientation(); }),
                  A::Set<int>([](C& c, int v) { c.SetOrientation(v); }));
    AddAuswahlbox(EERS(sskmodus), {EERS(sswixor), EERS(sswiswibar), EERS(sswidip)},
                  A::Get<int>([](C& c) { return c.Mode(); }), A::Set<int>([](C& c, int v) { c.SetMode(v); }));
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddIntFeld(EERS(sswiquanty), A::Get<int>([](C& c) { return c.SwitchQty(); }),
               A::Set<int>([](C& c, int v) { c.SetSwitchQty(v); }));
    for (int i = 0; i < MaxKeys; ++i) {
        TEEEZeichenfeld* row = AddZeichenfeld(
            EERS(sswibeschr) + " (=" + QString::number(i) + ")",
            A::Get<std::string>([](C& c) { return c.Caption(CurrentIndex); }),
            A::Set<std::string>([](C& c, const std::string& v) { c.SetCaption(CurrentIndex, v); }));
        CaptionRows[std::size_t(i)] = row;
        if (!row)
            continue;
        row->Indexed = true;
        row->Index = i;
        row->setVisible(i < 2);
    }
    AddLinie();
    AddFontRow<C>();
    AddBackColorRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(sswidescr), 450);
    AddLinie();
    EndListing();
}

void TSKSwitch::BuildFileSet() {
    using C = TSKSwitch;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    skentries::ShowDenom(b);
    skentries::ShowSource(b);
    // Setting the orientation resizes the bar, so it stands ahead of the size; applied afterwards
    // it would change a size already set.
    b.Enum("orientation", {"horz", "vert"}, [](C& c) { return c.Orientation(); },
           [](C& c, int v) { c.SetOrientation(v); });
    b.Enum("mode", {"xor", "switchbar", "dipSwitch"}, [](C& c) { return c.Mode(); },
           [](C& c, int v) { c.SetMode(v); });
    skentries::Position(b);
    skentries::Size(b);
    // Comes before the captions because SetCaption refuses an index at or above the count: with
    // the count still 2, a text for caption4 would be dropped.
    b.Integer("switchQty", [](C& c) { return c.SwitchQty(); }, [](C& c, int v) { c.SetSwitchQty(v); });
    for (int i = 0; i < MaxKeys; ++i) {
        TFLEString& e = b.String(
            "caption" + std::to_string(i), [](C& c) { return c.Caption(CurrentIndex); },
            [](C& c, const std::string& v) { c.SetCaption(CurrentIndex, v); }, i);
        e.SaveFlag = i < 2;
        CaptionKeys[std::size_t(i)] = &e;
    }
    skentries::Font(b);
    skentries::BackColor(b);
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKSwitch::GetListing() { return ClassListing<TSKSwitch>(); }

void TSKSwitch::Register() { RegisterInstrumentClass<TSKSwitch>(); }

} // namespace skopra
