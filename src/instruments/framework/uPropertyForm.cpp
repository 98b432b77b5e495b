/*
 * Keeps the form as large as its panel: the filter installed on the panel turns a panel resize
 * into setGeometry, and the resizeEvent that follows sizes the page host, if one is set.
 */
#include "uPropertyForm.h"

#include <QEvent>

namespace skopra {

TPropertyForm::TPropertyForm(QWidget* panel) : QWidget(panel) {
    setObjectName("PropertyForm");
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    if (panel) {
        if (QWidget* window = panel->window())
            setFont(window->font());
        setGeometry(panel->rect());
        panel->installEventFilter(this);
    }
    show();
}

void TPropertyForm::SetPageHost(QWidget* host) {
    fPageHost = host;
    if (fPageHost)
        fPageHost->setGeometry(rect());
}

void TPropertyForm::resizeEvent(QResizeEvent*) {
    if (fPageHost)
        fPageHost->setGeometry(rect());
}

bool TPropertyForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the panel handle its own events as well.
    return false;
}

} // namespace skopra
