#pragma once
// Edit mode. Each worksheet gets an overlay (TEditPanel) that covers it while editing and
// repaints its edit background; each instrument gets a picture (TEditComp) lying on the overlay
// at the instrument's place. The overlay paints the pictures itself and finds the one under the
// mouse: a widget per picture made Qt weigh every repaint and every grab against all the others,
// so that opening a large project grew with the square of its instruments. The overlay takes
// every mouse event, and an event filter on the worksheet takes the keys, so the instruments
// never learn they are being edited: they are moved, stacked and deleted from outside, through
// their setters.
//
// Everything here runs on the user-interface thread.

#include "uConvert.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;
class QPainter;

namespace skopra {

class TSheetBase;
class TSKElement;
class TEditComp;

// What the overlay needs of a worksheet's background.
class TEditBackground {
public:
    virtual ~TEditBackground() = default;
    virtual TColor EditColor() const = 0;
    // Draws the picture at its display size from the top left, cut to the area, where exposed.
    virtual void PaintPicture(QPainter& p, const QRect& exposed, QSize area) const = 0;
};

class TEditPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr TColor DefaultEditColor = 0xD2EAEC;

    TEditPanel(TSheetBase* sheet, const TEditBackground* background = nullptr);
    ~TEditPanel() override;

    TSheetBase* Sheet() const { return fSheet; }
    // The pictures in stacking order: the last one lies on top (as its instrument does).
    std::vector<TEditComp*> EditComponents;
    const TEditBackground* Background = nullptr;

    // The picture on top at a point of the overlay, or none there.
    TEditComp* ComponentAt(QPoint p) const;
    // The picture to the top or the bottom of the stack.
    void Restack(TEditComp* comp, bool front);
    // Every picture takes its instrument's size and is painted afresh when next shown.
    void InvalidateAll();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TEditComp;
    // Repaints where a picture lies, while the overlay is shown.
    void Repaint(const QRect& r);
    void PaintGrid(QPainter& p, const QRect& exposed) const;
    // The stale pictures where exposed, a few renders of the worksheet for all of them; those
    // left over are made one by one when painted.
    void MakePictures(const QRect& exposed);
    // The pictures of instruments that do not overlap, from one render of the worksheet.
    void RenderLayer(const std::vector<TEditComp*>& layer);
    void ResizeTo(QPoint at, bool snap);
    void FinishResize();
    void FinishBand(bool adding);

    TSheetBase* fSheet;
    // The picture the mouse button went down on; it takes the moves and the release.
    TEditComp* fPressed = nullptr;
    // A resize by a handle of the single marked picture: which edges follow the mouse, and the
    // picture's place and the mouse at the press.
    int fResizeEdges = 0;
    TEditComp* fResized = nullptr;
    QRect fResizeStart;
    QPoint fResizePoint;
    // A rubber band from a press on empty worksheet area.
    QWidget* fBand = nullptr;
    bool fBanding = false;
    QPoint fBandStart;
    // While the worksheet is rendered for pictures.
    bool fRendering = false;
};

// A QObject only so that a queued check can follow it and die with it.
class TEditComp : public QObject {
    Q_OBJECT
public:
    TEditComp(TSKElement* element, TEditPanel* panel);
    ~TEditComp() override;

    // Instruments larger than this are not kept as a picture but painted where exposed.
    static constexpr qint64 MaxKeptPicturePixels = 4 * 1024 * 1024;

    TSKElement* Element;
    TEditPanel* Panel() const { return fPanel; }
    // Where the picture lies on its overlay (the worksheet's coordinates).
    QRect geometry() const { return fGeometry; }
    QPoint pos() const { return fGeometry.topLeft(); }
    QSize size() const { return fGeometry.size(); }
    int width() const { return fGeometry.width(); }
    int height() const { return fGeometry.height(); }
    void move(QPoint p);
    // A point of the picture as a point of the overlay.
    QPoint MapToPanel(QPoint local) const { return local + pos(); }
    // The instrument's look, painted into the picture when first asked for after a change.
    const QPixmap& Picture() const;
    // Takes the instrument's bounds at once; the picture is painted again when it is next
    // shown: a setter may run while its instrument is still being constructed, and is not to be
    // painted half-made.
    void Fit();
    // The instrument's size at once, its picture when next shown.
    void Invalidate();
    // Paints the picture now; for instruments known to be complete.
    void Render();
    // Draws the picture at its place with the overlay's painter, where exposed.
    void Paint(QPainter& p, const QRect& exposed) const;
    // Whether the picture is kept between paints; a very large one is not.
    bool Kept() const;

private:
    friend class TEditPanel;
    void SetGeometry(const QRect& r);
    void MousePress(QMouseEvent* e, QPoint at);
    void MouseMove(QMouseEvent* e, QPoint at);
    void MouseRelease(QMouseEvent* e);

    TEditPanel* fPanel;
    QRect fGeometry;
    mutable QPixmap fPicture;
    mutable bool fStale = true;
    bool fSyncPending = false;
};

// Calls out of edit mode into parts above the framework; unset ones are left out.
struct TEditModeHooks {
    std::function<void()> HideChannelList;
    std::function<void(QPoint globalPos)> ComponentMenu;  // the menu of an instrument
    std::function<void(QPoint globalPos)> BackgroundMenu; // the menu of the empty worksheet
    std::function<void()> Paste;
    std::function<void(TSKElement*)> Copy;
    // The marking changed (commands for several instruments follow it).
    std::function<void()> SelectionChanged;
};
inline TEditModeHooks EditModeHooks;

constexpr int MaxMarked = 100;
constexpr int DragThreshold = 4;
constexpr TColor MarkerColor = 0xCFC45A;
constexpr int MarkerWidth = 3;
// The squares on the corners and edges of a single marked instrument's frame.
constexpr int HandleSize = 7;
constexpr int GridStep = 10;

// Edges a resize handle moves (combined for the corners).
enum THandleEdge { heLeft = 1, heRight = 2, heTop = 4, heBottom = 8 };
// The handles around a picture's place, each with the edges it moves.
std::vector<std::pair<int, QRect>> HandleRects(const QRect& place);
// The widget that shows the handles (none while no single instrument is marked).
QWidget* HandlesWidget();

// What the arrange commands do with the marked instruments.
enum TArrange {
    arLeft, arRight, arTop, arBottom, arHCenter, arVCenter, arDistributeH, arDistributeV,
    arSameWidth, arSameHeight
};
// One undoable change; nothing with fewer than two marked.
void ArrangeMarked(TArrange how);

// The grid of the edit overlays (only what is shown; the project does not keep it).
bool GridShown();
void ShowGrid(bool on);

// The selection, in the order it was made.
const std::vector<TEditComp*>& Marked();
TEditComp* RightClicked();
// The frames around the marked components (one per entry of Marked).
const std::vector<QWidget*>& Markers();

// Installs edit mode as the instruments' edit-mode hooks (every instrument then gets a picture).
void InstallEditMode();
// The worksheet's overlay; made on first use when the worksheet did not make one.
TEditPanel* EditPanelOf(TSheetBase* sheet);
void CreateEditComp(TSKElement* element);
void FitEditComp(TEditComp* comp);
// Every picture of every worksheet fitted to its instrument.
void FitAllEditComps();

void SetEditMode(bool on);
// Entering: overlays on and every picture shows its instrument's current look.
void EnterEditMode();
void Mark(TEditComp* comp);
void Unmark(TEditComp* comp);
void ClearMarks();
void UpdateMarkers();
void DeleteMarked();
void ToFront();
void ToBack();
// The key table of edit mode; true when the key was used up.
bool EditKeyPress(QKeyEvent* e);

} // namespace skopra
