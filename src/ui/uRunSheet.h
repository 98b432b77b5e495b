#pragma once
// The worksheet container: parents every worksheet and the worksheet tab strip, and owns the
// two context menus edit mode opens.

#include <QWidget>

#include <functional>

class QMenu;

namespace skopra {

class TRunSheet : public QWidget {
    Q_OBJECT
public:
    explicit TRunSheet(QWidget* parent);

    QMenu* PopupMenu1 = nullptr; // on an instrument
    QMenu* PopupMenu2 = nullptr; // on the empty worksheet

    // Edit mode's key handling sees keys first; it answers true when it used the key.
    std::function<bool(QKeyEvent*)> EditKeys;
    std::function<void()> BringToFront, SendToBack, CopyMarked, Paste, DeleteMarked;

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
};

} // namespace skopra
