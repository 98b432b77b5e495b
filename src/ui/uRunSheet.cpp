/*
 * Hosts the worksheet boxes and the tab strip, lays them out when resized, and passes key presses
 * and context menu choices on as function calls. It edits nothing itself: edit mode fills the hook
 * members, and the project shortcuts go through MainHooks.
 */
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
    // Each action keeps a reference to the hook member, not a copy, so a function assigned after
    // construction is the one that gets called.
    auto entry = [this](QMenu* menu, const char* name, const char* caption, std::function<void()>& hook) {
        QAction* a = menu->addAction(QString::fromUtf8(caption), this, [&hook] { CallHook(hook); });
        a->setObjectName(name);
    };
    entry(PopupMenu1, "MenuItem_Front", "Nach Vorne", BringToFront);
    entry(PopupMenu1, "MenuItem_Back", "Nach Hinten", SendToBack);
    PopupMenu1->addSeparator();
    entry(PopupMenu1, "MenuItem_Copy", "Kopieren", CopyMarked);
    entry(PopupMenu1, "MenuItem_Paste", "Einfügen", Paste);
    PopupMenu1->addSeparator();
    entry(PopupMenu1, "MenuItem_Delete", "Löschen", DeleteMarked);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    entry(PopupMenu2, "MenuItem_Paste2", "Einfügen", Paste);
}

void TRunSheet::keyPressEvent(QKeyEvent* e) {
    // Edit mode comes before the shortcuts below, so it can take even Ctrl+S for itself by
    // answering true.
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
    // A box given a new size refits its worksheet in TSheetBox::resizeEvent.
    for (TSheetBase* s : SheetList)
        if (TSheetBox* box = static_cast<TSheet*>(s)->Box(); box && box->parentWidget() == this)
            box->setGeometry(0, 0, width(), h);
    // At a height of 600, h is 579: the boxes end above the strip, which covers rows 579 to 598
    // and leaves the last row free.
    if (TabLeiste && TabLeiste->parentWidget() == this)
        TabLeiste->setGeometry(0, h, width(), 20);
}

} // namespace skopra
