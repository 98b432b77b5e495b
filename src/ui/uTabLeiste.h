#pragma once
// The worksheet tab strip along the bottom of the worksheet container: one slanted tab per
// worksheet, scroll arrows and a context menu. It owns the worksheet names and their order and
// reports every change through its four notifications.

#include "uConvert.h"
#include "uTerminal.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QMenu;
class QAction;

namespace skopra {

class TChangeScope;

namespace utableiste {
inline constexpr TResString stlblatt{"utableiste.stlblatt", "Blatt"};
inline constexpr TResString snew{"utableiste.snew", "Neues Blatt"};
inline constexpr TResString sdelete{"utableiste.sdelete", "Blatt Löschen"};
inline constexpr TResString stoleft{"utableiste.stoleft", "Nach Links"};
inline constexpr TResString storight{"utableiste.storight", "Nach Rechts"};
inline constexpr TResString srename{"utableiste.srename", "Umbenennen"};
inline constexpr TResString saskdelete{"utableiste.saskdelete", "Das Blatt \"%1\" mit %2 Instrumenten löschen?"};
} // namespace utableiste

class TTabLeiste;

class TTab : public QWidget {
    Q_OBJECT
public:
    TTab(TTabLeiste* strip, const QString& caption);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    bool Active() const { return fActive; }
    void SetActive(bool active);
    int TabWidth() const; // without the active widening; measured once per caption, state and font

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void UpdateShape();
    void changeEvent(QEvent* e) override;

    TTabLeiste* fStrip;
    QString fCaption;
    bool fActive = false;
    mutable int fWidth = -1; // TabWidth, -1 until measured
    mutable int fWidthHeight = -1; // the strip's height it was measured for
    QPoint fPressPos;
    Qt::MouseButton fPressButton = Qt::NoButton;
    bool fMoved = false;
};

class TTabArrow : public QWidget {
    Q_OBJECT
public:
    enum TDirection { Left, Right };
    TTabArrow(QWidget* parent, TDirection direction);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool enabled);
    // "aktiv_links", "inaktiv_links", "aktiv_rechts" or "inaktiv_rechts".
    QString ResourceName() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    TDirection fDirection;
    bool fEnabled = false;
    QPixmap fPicture;
    QString fPictureName;
};

class TTabDummy : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

class TTabLeiste : public QWidget {
    Q_OBJECT
public:
    static constexpr TColor StripColor = 0xE4E4E4;
    static constexpr TColor LineGrey = 0x808080;
    static constexpr TColor InnerGrey = 0xA0A0A0;
    static constexpr TColor InactiveColor = 0xC0C0C0;
    static constexpr int ArrowWidth = 21;

    explicit TTabLeiste(QWidget* parent);

    int Count() const { return int(fTabs.size()); }
    TTab* Tab(int index) const { return fTabs.at(index); }
    int SelectedIndex() const { return fSelected; }
    int PreviousIndex() const { return fPrevious; }
    int FirstVisible() const { return fFirstVisible; }
    int LastVisible() const { return fLastVisible; }
    TColor Color() const { return fColor; }
    int Overlap() const { return height() / 2; }

    void AddTab();
    void Select(int index);
    // The menu commands act on the clicked tab, the one the menu was opened on.
    int ClickedIndex() const { return fClicked; }
    void SetClickedIndex(int index) { fClicked = index; }
    void DeleteClickedTab();
    void MoveClickedTabLeft();
    void MoveClickedTabRight();
    void RenameClickedTab();
    bool Renaming() const;
    QLineEdit* RenameField();

    QString Caption(int index) const;
    void SetCaption(int index, const QString& text);
    void Reset();
    void SetColor(TColor color);
    void LanguageChanged();

    bool MenuEnabled = false;
    QMenu* ContextMenu() const { return fMenu; }
    void OpenMenu(TTab* tab);
    void ScrollLeft();
    void ScrollRight();
    void LayoutTabs();

    TTabArrow* LeftArrow() const { return fLeft; }
    TTabArrow* RightArrow() const { return fRight; }

    std::function<void()> OnChange;
    std::function<void()> OnNew;
    std::function<void(int)> OnDelete;
    std::function<void(int, int)> OnMove;
    // The strip was reset to its one first tab (a new or opened project).
    std::function<void()> OnReset;
    // Asked before the menu deletes a worksheet (by index); false keeps it.
    std::function<bool(int)> ConfirmDelete;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class TTab;
    void TabPressed();
    void TabClicked(TTab* tab, Qt::MouseButton button);
    void FinishRename();
    void DeleteClickedTabAsked();
    void CancelRename();
    int IndexOf(const TTab* tab) const;
    static void TouchSheets(TChangeScope& change, int a, int b);
    void WidenShown();
    // The index of the last tab that fits when the strip starts at first.
    int LastFitting(int first) const;

    std::vector<TTab*> fTabs;
    // The tabs LayoutTabs placed and showed last time, so hiding the others costs only as much
    // as were shown (with thousands of worksheets a walk over all tabs per layout is quadratic).
    int fShownFirst = 0;
    int fShownLast = -1;
    int fSelected = 0;
    int fPrevious = 0;
    int fFirstVisible = 0;
    int fLastVisible = 0;
    int fClicked = -1;
    TColor fColor = 0xD2EAEC;
    TTabArrow* fLeft;
    TTabArrow* fRight;
    TTabDummy* fDummy;
    QLineEdit* fRenameField = nullptr;
    TTab* fRenameTab = nullptr;
    QMenu* fMenu;
    QAction* fActNew;
    QAction* fActDelete;
    QAction* fActLeft;
    QAction* fActRight;
    QAction* fActRename;
};

} // namespace skopra
