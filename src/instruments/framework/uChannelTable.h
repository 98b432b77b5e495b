#pragma once
// The channel list: which channels the compiled formulas read (input section) and which the
// output instruments send on (output section). A click on an entry highlights it and marks
// every instrument that listens to, or sends on, that channel, on every worksheet; an attached
// element marks the instrument it belongs to. The list is a snapshot taken when it is shown.
//
// User-interface thread only.

#include "uTerminal.h"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;

namespace skopra {

namespace uchanneltable {
inline constexpr TResString sinchannels{"uchanneltable.sinchannels", "Verwendete Eingangskanäle"};
inline constexpr TResString soutchannels{"uchanneltable.soutchannels", "Verwendete Ausgangskanäle"};
} // namespace uchanneltable

constexpr TColor ChannelPanelColor = 0xE0E0E0;
constexpr TColor ChannelAreaColor = 0xF0F0F0;
constexpr int ChannelRowWidth = 400;
constexpr int ChannelRowHeight = 25;

// A panel in the list's colours.
class TChPanel : public QWidget {
    Q_OBJECT
public:
    explicit TChPanel(QWidget* parent);
    TColor Color() const { return fColor; }
    void SetColor(TColor color);

private:
    TColor fColor = ChannelPanelColor;
};

// A section heading.
class TChTitel : public TChPanel {
    Q_OBJECT
public:
    explicit TChTitel(QWidget* parent);
    QLabel* Label;
};

// One entry: a channel and what it shows.
class TChannelSet : public TChPanel {
    Q_OBJECT
public:
    static constexpr TColor HoverColor = 0xFEEFE7;
    static constexpr TColor SelectedColor = 0xFBC7AA;

    TChannelSet(QWidget* parent, int channel);
    ~TChannelSet() override;

    const int Channel;
    QLabel* CaptionLabel;
    int Kind = 0; // 1 input, 2 output; set when added to a list

    void MouseClick();
    void MouseEnter();
    void MouseLeave();

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool fPressed = false;
};

// The highlighted entry, or none.
inline TChannelSet* SelectedChannelSet = nullptr;

class TChSetList {
public:
    explicit TChSetList(int kind) : Kind(kind) {}
    ~TChSetList() { Clear(); }
    TChSetList(const TChSetList&) = delete;
    TChSetList& operator=(const TChSetList&) = delete;

    // A new entry under parent unless the channel has one already.
    void Add(int channel, QWidget* parent);
    void Clear();
    void Sort();
    // The first entry at top, each further one 1 pixel below the one before.
    void Arrange(int top);

    std::vector<TChannelSet*> Sets;
    const int Kind;
};

class TChannelTable {
public:
    // area: the panel that shows the list; scrollBox: the scroll box inside it.
    TChannelTable(QWidget* area, QScrollArea* scrollBox);
    TChannelTable(const TChannelTable&) = delete;
    TChannelTable& operator=(const TChannelTable&) = delete;

    // Compiles every formula (unless connected), builds both sections and shows the panel.
    void ShowChannelList();
    void HideChannelList();
    void UpdateLanguage();

    QWidget* Area() const { return fArea; }
    // What the headings and entries lie on.
    QWidget* Content() const { return fContent; }

    TChTitel* InTitle;
    TChTitel* OutTitle;
    TChSetList InList{1};
    TChSetList OutList{2};

private:
    QWidget* fArea;
    QScrollArea* fScrollBox;
    QWidget* fContent;
};

inline TChannelTable* ChannelTable = nullptr;

} // namespace skopra
