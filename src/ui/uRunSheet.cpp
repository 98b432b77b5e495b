#include "uRunSheet.h"

#include "uMainHooks.h"
#include "uSheet.h"
#include "uTabLeiste.h"

#include <QKeyEvent>
#include <QMenu>

namespace skopra {

TRunSheet::TRunSheet(QWidget* parent) : QWidget(parent) {
    setObjectName("RunSheet");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xEA, 0xD2));
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->addAction("Nach Vorne", this, [this] { CallHook(BringToFront); });
    PopupMenu1->addAction("Nach Hinten", this, [this] { CallHook(SendToBack); });
    PopupMenu1->addSeparator();
    PopupMenu1->addAction("Kopieren", this, [this] { CallHook(CopyMarked); });
    PopupMenu1->addAction("Einfügen", this, [this] { CallHook(Paste); });
    PopupMenu1->addSeparator();
    PopupMenu1->addAction("Löschen", this, [this] { CallHook(DeleteMarked); });
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    PopupMenu2->addAction("Einfügen", this, [this] { CallHook(Paste); });
}

void TRunSheet::keyPressEvent(QKeyEvent* e) {
    if (EditKeys && EditKeys(e))
        return;
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_S) {
            CallHook(MainHooks.SaveCurrentProject);
            return;
        }
        if (e->key() == Qt::Key_O) {
            CallHook(MainHooks.OpenProject);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void TRunSheet::resizeEvent(QResizeEvent*) {
    // Worksheets are anchored to all four sides, the tab strip to the bottom.
    const int h = height() - TSheet::TabStripSpace;
    for (TSheetBase* s : SheetList)
        if (TSheetBox* box = static_cast<TSheet*>(s)->Box(); box && box->parentWidget() == this)
            box->setGeometry(0, 0, width(), h);
    if (TabLeiste && TabLeiste->parentWidget() == this)
        TabLeiste->setGeometry(0, h, width(), 20);
}

} // namespace skopra
