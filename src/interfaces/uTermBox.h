#pragma once
// The terminal page's character display: every received byte in a cell of 14 by 30 pixels,
// the character above and its code in two hexadecimal digits below. Lines are as wide as the
// drawing area; the display keeps at most MaxLines lines and about MaxChars characters.

#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>

class QScrollBar;
class QTimer;

namespace skopra {

struct TTermChar {
    std::uint8_t Code = 0;
    bool IsSpecial = false; // a control character or DEL, shown as its control picture
    char16_t Picture = 0;
    // A valid UTF-8 sequence shows as its character over the cells of its bytes: the first byte
    // holds the character and the number of bytes, the others are marked as following it.
    char32_t Glyph = 0;
    std::uint8_t Span = 0;
    bool Follows = false;
};

class TTermBox;

class TTermArea : public QWidget {
    Q_OBJECT
public:
    explicit TTermArea(TTermBox* box, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TTermBox* fBox;
};

class TTermBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int CellWidth = 14;
    static constexpr int LineHeight = 30;
    static constexpr int MaxLines = 200;
    static constexpr int MaxChars = 35000;
    // Under a steady stream the display is redrawn at most this often, not after every pass
    // of the connected loop: the user cannot read faster, and the loop keeps its pace.
    static constexpr int RepaintIntervalMs = 40;

    explicit TTermBox(QWidget* parent = nullptr);

    // Received bytes as the terminal hands them over; one repaint for the whole block.
    void AddChars(const char* chars, int count);
    void AddChar(std::uint8_t code);
    void Clear();

    int CharCount() const { return int(fChars.size()); }
    int LineCount() const { return fLineCount; }
    int NextPosX() const { return fNextPosX; }
    const TTermChar& CharAt(int index) const { return fChars[std::size_t(index)]; }
    int CharsPerLine() const;
    int VisibleLines() const;

    TTermArea* Area() const { return fArea; }
    QScrollBar* ScrollBar() const { return fScrollBar; }

    // Special characters show the Unicode control pictures: 2400 + code, DEL as 2421.
    static TTermChar MakeChar(std::uint8_t code);

private:
    friend class TTermArea;
    void Append(std::uint8_t code);
    // Reads code as part of a UTF-8 sequence; a sequence may be split over several blocks.
    void TakeUtf8(std::uint8_t code);
    void RemoveFirstLine();
    void Recount();
    void UpdateScrollBar();
    void PaintArea(QPainter& p, const QRect& dirty);
    const QPixmap& Cell(std::uint8_t code);
    const QPixmap& CodeOnlyCell(std::uint8_t code);

    std::deque<TTermChar> fChars;
    int fLineCount = 1;
    int fNextPosX = 0;
    TTermArea* fArea;
    QScrollBar* fScrollBar;
    QTimer* fRepaint;
    // One picture per byte value: painting a screen of cells is then one copy per cell.
    std::array<QPixmap, 256> fCells;
    QFont fGlyphFont;
    std::array<QPixmap, 128> fCodeOnlyCells; // bytes 80 to FF of a UTF-8 sequence: no character
    // The UTF-8 sequence being read: the bytes still wanted, the ones taken (the last cells),
    // and the code point so far.
    int fUtf8Wanted = 0;
    int fUtf8Taken = 0;
    char32_t fUtf8Point = 0;
};

} // namespace skopra
