/*
 * Draws a stream of bytes as a grid of fixed-size cells with hex codes, and places decoded UTF-8
 * characters over the cells of their bytes. AddChars appends and decodes byte by byte, then
 * adjusts the scroll bar and starts a timer, so a burst of input shares one repaint. The bytes lie
 * in one flat sequence without stored line breaks; PaintArea works out the lines from the width
 * and scroll position. fLineCount and fNextPosX mirror that layout, so a change of width needs
 * Recount.
 */
#include "uTermBox.h"

#include "uTrace.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace skopra {

TTermArea::TTermArea(TTermBox* box, QWidget* parent) : QWidget(parent), fBox(box) {
    setObjectName("TermArea");
    // Qt does not erase the background with this attribute, so PaintArea has to fill the whole
    // dirty rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTermArea::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    fBox->PaintArea(p, e->rect());
}

void TTermArea::resizeEvent(QResizeEvent*) { fBox->Recount(); }

TTermBox::TTermBox(QWidget* parent) : QWidget(parent) {
    setObjectName("TermBox");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fArea = new TTermArea(this, this);
    fScrollBar = new QScrollBar(Qt::Vertical, this);
    fScrollBar->setObjectName("TermScrollBar");
    fScrollBar->setEnabled(false);
    layout->addWidget(fArea, 1);
    layout->addWidget(fScrollBar);
    connect(fScrollBar, &QScrollBar::valueChanged, fArea, qOverload<>(&QWidget::update));
    fGlyphFont = QFont("Lucida Console");
    fGlyphFont.setPointSize(11);
    fRepaint = new QTimer(this);
    fRepaint->setSingleShot(true);
    fRepaint->setInterval(RepaintIntervalMs);
    connect(fRepaint, &QTimer::timeout, fArea, qOverload<>(&QWidget::update));
}

// Control codes take their picture from U+2400 plus the code, so 0x0D becomes U+240D; 127 lies
// outside that run and has its own, U+2421.
TTermChar TTermBox::MakeChar(std::uint8_t code) {
    TTermChar c;
    c.Code = code;
    c.IsSpecial = code < 32 || code == 127;
    if (c.IsSpecial)
        c.Picture = code == 127 ? char16_t(0x2421) : char16_t(0x2400 + code);
    return c;
}

// The minimum of 1 keeps the divisions in Recount from dividing by zero when the area is narrower
// than a cell.
int TTermBox::CharsPerLine() const { return std::max(1, fArea->width() / CellWidth); }

int TTermBox::VisibleLines() const { return fArea->height() / LineHeight; }

// fNextPosX is the right edge of the newest cell. With room for 10 cells, the tenth still fits
// exactly and the eleventh opens a new line at CellWidth.
void TTermBox::Append(std::uint8_t code) {
    const bool wasEmpty = fChars.empty();
    fChars.push_back(MakeChar(code));
    // The byte must already be in fChars, because TakeUtf8 counts back from the end to find the
    // first byte of a sequence.
    TakeUtf8(code);
    if (wasEmpty) {
        fNextPosX = CellWidth;
        return;
    }
    fNextPosX += CellWidth;
    if (fNextPosX <= fArea->width())
        return;
    ++fLineCount;
    fNextPosX = CellWidth;
    // Both limits are tested just after a wrap, so the count may pass MaxChars until the current
    // line is full.
    if (fLineCount > MaxLines)
        RemoveFirstLine();
    if (CharCount() > MaxChars)
        RemoveFirstLine();
}

// Decodes across calls, one byte at a time. For E2 82 AC the lead byte sets two wanted bytes and
// the value 0x02, then come 0x82 and 0x20AC; the first cell gets the glyph with Span 3, the other
// two get Follows.
void TTermBox::TakeUtf8(std::uint8_t code) {
    if (fUtf8Wanted > 0 && (code & 0xC0) == 0x80) {
        fUtf8Point = (fUtf8Point << 6) | (code & 0x3F);
        ++fUtf8Taken;
        if (--fUtf8Wanted > 0)
            return;
        const int n = fUtf8Taken;
        fUtf8Taken = 0;
        // The smallest code point that needs a sequence of the indexed length: E0 80 AF yields
        // 0x2F, below Least[3], and is turned down as overlong.
        static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        const char32_t cp = fUtf8Point;
        // Overlong forms, surrogates and the C1 controls stay bytes.
        if (cp < Least[n] || cp < 0xA0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return;
        if (std::size_t(n) > fChars.size())
            return; // its first bytes were dropped with the oldest line
        TTermChar& first = fChars[fChars.size() - std::size_t(n)];
        first.Glyph = cp;
        first.Span = std::uint8_t(n);
        for (std::size_t i = fChars.size() - std::size_t(n) + 1; i < fChars.size(); ++i)
            fChars[i].Follows = true;
        return;
    }
    // Anything else ends an unfinished sequence, whose bytes stay as they are shown.
    fUtf8Wanted = 0;
    fUtf8Taken = 0;
    // A lead byte that breaks off a sequence starts the next one. C0 and C1 could begin only
    // overlong forms, and F5 upwards nothing within 0x10FFFF, so these stay plain bytes.
    if (code >= 0xC2 && code <= 0xDF) {
        fUtf8Wanted = 1;
        fUtf8Point = code & 0x1F;
    } else if (code >= 0xE0 && code <= 0xEF) {
        fUtf8Wanted = 2;
        fUtf8Point = code & 0x0F;
    } else if (code >= 0xF0 && code <= 0xF4) {
        fUtf8Wanted = 3;
        fUtf8Point = code & 0x07;
    } else {
        return;
    }
    fUtf8Taken = 1;
}

// Removing exactly one full line leaves the remaining cells in their columns, so fNextPosX stays
// valid and only the line count changes.
void TTermBox::RemoveFirstLine() {
    if (fLineCount < 3)
        return;
    // Three or more lines without a cell mean that the counters and the buffer disagree; Clear
    // brings them back together.
    if (fChars.empty()) {
        SK_TRACE("Interner Fehler: TTermBox: Löschen eines nicht vorhanden Zeichens");
        Clear();
        return;
    }
    // Cells are taken while the next one still fits into the width: one full line.
    const auto n = std::min<std::size_t>(std::size_t(CharsPerLine()), fChars.size());
    fChars.erase(fChars.begin(), fChars.begin() + std::ptrdiff_t(n));
    --fLineCount;
}

void TTermBox::AddChar(std::uint8_t code) { AddChars(reinterpret_cast<const char*>(&code), 1); }

void TTermBox::AddChars(const char* chars, int count) {
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        Append(std::uint8_t(chars[i]));
    UpdateScrollBar();
    // A running timer is not restarted; otherwise steady input would keep pushing the repaint
    // back.
    if (!fRepaint->isActive())
        fRepaint->start();
}

void TTermBox::Clear() {
    fChars.clear();
    // Drops a half-read sequence as well, so that a later continuation byte is not matched to
    // cells that are gone.
    fUtf8Wanted = fUtf8Taken = 0;
    fLineCount = 1;
    fNextPosX = 0;
    fScrollBar->setRange(0, 0);
    fScrollBar->setEnabled(false);
    fArea->update();
}

// With 10 cells per line, 25 cells give 3 lines and 5 cells in the last. 20 cells give 2 lines and
// a last line of 10, not 0, as in Append, which wraps only with the next byte.
void TTermBox::Recount() {
    const int n = CharsPerLine();
    const int count = CharCount();
    fLineCount = count == 0 ? 1 : (count + n - 1) / n;
    fNextPosX = count == 0 ? 0 : ((count - 1) % n + 1) * CellWidth;
    UpdateScrollBar();
}

void TTermBox::UpdateScrollBar() {
    // Must be read before setRange changes the maximum. A view at the end follows new text, while
    // one scrolled up keeps its position; an empty box counts as at the end.
    const bool atEnd = fScrollBar->value() >= fScrollBar->maximum();
    // Following the end is repainted by the caller; only the user's scrolling repaints at once.
    const QSignalBlocker block(fScrollBar);
    const int hidden = std::max(0, fLineCount - VisibleLines());
    fScrollBar->setRange(0, hidden);
    fScrollBar->setPageStep(std::max(1, VisibleLines()));
    fScrollBar->setEnabled(hidden > 0);
    if (atEnd)
        fScrollBar->setValue(hidden);
}

// Renders a code's cell on first use and returns the cached pixmap afterwards.
const QPixmap& TTermBox::Cell(std::uint8_t code) {
    QPixmap& pm = fCells[code];
    if (!pm.isNull())
        return pm;
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels; with the ratio set, the drawing below still works in logical cell
    // units.
    pm = QPixmap(QSize(CellWidth, LineHeight) * dpr);
    pm.setDevicePixelRatio(dpr);
    const TTermChar c = MakeChar(code);
    pm.fill(c.IsSpecial ? QColor(0xF0, 0xF0, 0xF0) : Qt::white);
    QPainter p(&pm);
    p.setPen(Qt::black);
    QString text;
    if (c.IsSpecial) {
        QFont f("Arial Unicode MS");
        f.setPointSize(12);
        p.setFont(f);
        text = QString(QChar(c.Picture));
    } else {
        QFont f("Lucida Console");
        f.setPointSize(11);
        p.setFont(f);
        text = code < 128 ? QString(QChar(code)) : QString(QChar(char16_t(code))); // Latin-1
    }
    p.drawText(QRect(0, 0, CellWidth, 20), Qt::AlignCenter, text);
    QFont small("Segoe UI");
    small.setPointSize(6);
    p.setFont(small);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawText(QRect(0, 19, CellWidth, 11), Qt::AlignCenter,
               QStringLiteral("%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper());
    return pm;
}

// Meant for the bytes of decoded sequences, which are all 0x80 or above, so 128 slots suffice:
// 0xE2 uses slot 0x62. A code below 0x80 would share a slot with another.
const QPixmap& TTermBox::CodeOnlyCell(std::uint8_t code) {
    QPixmap& pm = fCodeOnlyCells[code & 0x7F];
    if (!pm.isNull())
        return pm;
    pm = Cell(code).copy();
    QPainter p(&pm);
    // Blanks the upper part for the decoded character and stops at 19, where the hex code's
    // rectangle begins.
    p.fillRect(QRect(0, 0, CellWidth, 19), Qt::white);
    return pm;
}

void TTermBox::PaintArea(QPainter& p, const QRect& dirty) {
    p.fillRect(dirty, Qt::white);
    const int n = CharsPerLine();
    const int first = fScrollBar->value();
    // VisibleLines rounds down; the extra line covers one cut off at the bottom edge.
    const int lines = VisibleLines() + 1;
    for (int l = 0; l < lines; ++l) {
        const std::size_t start = std::size_t(first + l) * std::size_t(n);
        if (start >= fChars.size())
            break;
        const int y = l * LineHeight;
        if (y > dirty.bottom() || y + LineHeight <= dirty.top())
            continue;
        const std::size_t end = std::min(fChars.size(), start + std::size_t(n));
        // The whole line's cells go first, since a cell drawn after a wide character would cover
        // part of it.
        for (std::size_t i = start; i < end; ++i) {
            const TTermChar& c = fChars[i];
            const bool text = c.Glyph != 0 || c.Follows;
            p.drawPixmap(int(i - start) * CellWidth, y, text ? CodeOnlyCell(c.Code) : Cell(c.Code));
        }
        // Characters over the cells of their bytes: a wide one may reach into its neighbours.
        p.setPen(Qt::black);
        p.setFont(fGlyphFont);
        for (std::size_t i = start; i < end; ++i) {
            const TTermChar& c = fChars[i];
            if (c.Glyph == 0)
                continue;
            // A three-byte character starting in the last column is centred on one cell; its other
            // bytes open the next line and show just their codes.
            const int cells = int(std::min<std::size_t>(c.Span, end - i)); // a line end may cut it
            const char32_t cp = c.Glyph;
            p.drawText(QRect(int(i - start) * CellWidth, y, cells * CellWidth, 20), Qt::AlignCenter,
                       QString::fromUcs4(&cp, 1));
        }
    }
}

} // namespace skopra
