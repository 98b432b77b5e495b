#include "uSendControls.h"

#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace skopra {

namespace {
constexpr QRgb TransparentKey = 0xFFDDDDDD;
constexpr int SourceSide = 100;

// "ausgang4": a box with an arrow leaving it to the right, on the transparent key colour.
const QImage& SourcePicture() {
    static const QImage picture = [] {
        QImage img(SourceSide, SourceSide, QImage::Format_RGB32);
        img.fill(TransparentKey);
        QPainter p(&img);
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(QColor(0xF4, 0xF4, 0xF4));
        p.drawRect(10, 18, 50, 64);
        QPainterPath arrow;
        arrow.moveTo(30, 41);
        arrow.lineTo(62, 41);
        arrow.lineTo(62, 24);
        arrow.lineTo(94, 50);
        arrow.lineTo(62, 76);
        arrow.lineTo(62, 59);
        arrow.lineTo(30, 59);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(0x1E, 0x5A, 0x1E), 3));
        p.setBrush(QColor(0x2E, 0xA0, 0x3C));
        p.drawPath(arrow);
        return img;
    }();
    return picture;
}
} // namespace

QPixmap TSendButton::Glyph(int side) {
    // Images, not pixmaps: they may outlive the application object at exit.
    static QHash<int, QImage> made;
    if (side <= 0)
        return {};
    if (auto it = made.constFind(side); it != made.constEnd())
        return QPixmap::fromImage(*it);
    // Stretched without smoothing, so that the key colour stays exact and drops out whole.
    QImage img = SourcePicture().scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] == TransparentKey)
                line[x] = 0;
    }
    made.insert(side, img);
    return QPixmap::fromImage(img);
}

TSendButton::TSendButton(QWidget* parent) : QPushButton(parent) { setFocusPolicy(Qt::NoFocus); }

void TSendButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    const int side = width() - 4;
    setIcon(QIcon(Glyph(side)));
    setIconSize(QSize(std::max(0, side), std::max(0, side)));
}

TSendEdit::TSendEdit(QWidget* parent) : QLineEdit(parent) {}

void TSendEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (OnEnter)
            OnEnter();
        e->accept();
        return;
    }
    // Only typed characters are filtered; moving, deleting and shortcuts work as usual.
    const QString t = e->text();
    if (Accept && t.size() == 1 && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!Accept(t[0])) {
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace skopra
