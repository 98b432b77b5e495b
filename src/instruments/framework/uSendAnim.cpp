/*
 * Slides a coloured bar along the top of a host widget after a send, then removes it. Create
 * starts the timer at once, and Tick moves the bar until the last step, where the animation
 * disposes of itself.
 */
#include "uSendAnim.h"

#include "uSKControls.h"

#include <QTimer>
#include <QWidget>

namespace skopra {

namespace {
QColor KindColor(int kind) {
    switch (kind) {
    case TAnim::akSent:
        return QColor(0x00, 0x80, 0x00);
    case TAnim::akNotSent:
        return QColor(0xFF, 0xFF, 0x00);
    default:
        // Kinds other than sent and not sent come out red.
        return QColor(0xFF, 0x00, 0x00);
    }
}
} // namespace

void PlaySendAnim(TSKElement& element, int kind) { TAnim::Create(&element, element.width(), TAnim::BarHeight, kind); }

TAnim* TAnim::Create(QWidget* host, int hostWidth, int barHeight, int kind) {
    if (!host)
        return nullptr;
    return new TAnim(host, hostWidth, barHeight, kind);
}

// Owned by the host: destroying the host mid-run deletes the bar, the timer and the animation
// once each, through Qt's ownership.
TAnim::TAnim(QWidget* host, int hostWidth, int barHeight, int kind) : QObject(host), fKind(kind) {
    fBar = new QWidget(host);
    fBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    fBar->setAutoFillBackground(true);
    QPalette pal = fBar->palette();
    pal.setColor(QPalette::Window, KindColor(kind));
    fBar->setPalette(pal);
    // Starts 80 pixels left of the host's right edge; six steps of 13 (40 / 3) carry it 78 pixels
    // right.
    fBar->setGeometry(hostWidth - StartOffset, 0, BarWidth, barHeight);
    fBar->show();
    fBar->raise();
    fTimer = new QTimer(this);
    fTimer->setInterval(Interval);
    connect(fTimer, &QTimer::timeout, this, &TAnim::Tick);
    fTimer->start();
}

void TAnim::Tick() {
    fBar->move(fBar->x() + fStepWidth, fBar->y());
    if (++fTickCount >= Steps) {
        fTimer->stop();
        // The bar is the host's child, so deleting the animation would not remove it.
        delete fBar;
        fBar = nullptr;
        // Deferred because this runs inside a signal of the timer, which the animation owns.
        deleteLater();
    }
}

} // namespace skopra
