#pragma once
// The mouse on an instrument's picture in edit mode, as a user's mouse reaches it: through the
// worksheet's overlay, at the place where the picture lies. Points are the picture's own.
#include "uEditMode.h"
#include "uSheetBase.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace skopra::test {

inline void PressPicture(TEditComp* c, Qt::MouseButton b, Qt::KeyboardModifiers m = {}, QPoint local = {5, 5}) {
    QTest::mousePress(c->Panel(), b, m, c->MapToPanel(local));
}
inline void ReleasePicture(TEditComp* c, Qt::MouseButton b, Qt::KeyboardModifiers m = {}, QPoint local = {5, 5}) {
    QTest::mouseRelease(c->Panel(), b, m, c->MapToPanel(local));
}
inline void ClickPicture(TEditComp* c, Qt::MouseButton b, Qt::KeyboardModifiers m = {}, QPoint local = {5, 5}) {
    QTest::mouseClick(c->Panel(), b, m, c->MapToPanel(local));
}
// A move with buttons held, to a point of the overlay.
inline void MoveOnPanel(TEditPanel* p, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers m = {}) {
    QMouseEvent ev(QEvent::MouseMove, at, p->mapToGlobal(at), Qt::NoButton, held, m);
    QApplication::sendEvent(p, &ev);
}
// The picture a click at a worksheet point reaches: none unless the overlay lies on top there.
inline TEditComp* PictureAt(TSheetBase* s, QPoint at) {
    TEditPanel* p = EditPanelOf(s);
    return s->childAt(at) == p ? p->ComponentAt(p->mapFrom(s, at)) : nullptr;
}

} // namespace skopra::test
