/*
 * Supplies icon pixmaps by name, size and device pixel ratio. IconPixmap looks in its cache, then
 * in the table of baked pictures, and last lets RenderIcon read the SVG resource. RenderIcon
 * itself neither reads nor fills the cache.
 */
#include "uIcons.h"

#include <QHash>
#include <QImageReader>

// The resources live in a static library, so nothing would pull them in without this.
static void InitIconResources() {
    static const bool done = [] {
        // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands
        // outside skopra.
        Q_INIT_RESOURCE(skopra);
        return true;
    }();
    (void)done;
}

namespace skopra {

namespace {
QString IconPath(const QString& name) {
    InitIconResources();
    return ":/icons/" + name;
}

QPixmap BakedPixmap(const QString& name, QSize size, qreal dpr) {
    // Table entries carry no ratio and serve ratio 1 only; the null result sends IconPixmap on to
    // RenderIcon.
    if (dpr != 1.0)
        return {};
    const QByteArray n = name.toUtf8();
    for (const TBakedIcon* b = BakedIcons(); b->Name; ++b)
        if (b->Width == size.width() && b->Height == size.height() && n == b->Name)
            return QPixmap::fromImage(
                QImage(b->Pixels, b->Width, b->Height, b->Width * 4, QImage::Format_ARGB32_Premultiplied));
    return {};
}
} // namespace

QPixmap IconPixmap(const QString& name, QSize size, qreal dpr) {
    // Several buttons show the same picture at the same size: each is rendered once.
    static QHash<QString, QPixmap> rendered;
    const QString key = name + '@' + QString::number(size.width()) + 'x' + QString::number(size.height()) + '@' +
                        QString::number(dpr);
    if (const auto it = rendered.constFind(key); it != rendered.constEnd())
        return *it;
    QPixmap pm = BakedPixmap(name, size, dpr);
    if (pm.isNull())
        pm = RenderIcon(name, size, dpr);
    // A failure is not kept, so the next call tries again.
    if (!pm.isNull())
        rendered.insert(key, pm);
    return pm;
}

QPixmap RenderIcon(const QString& name, QSize size, qreal dpr) {
    QImageReader reader(IconPath(name), "svg");
    reader.setScaledSize(size * dpr);
    QImage img = reader.read();
    if (img.isNull())
        return {};
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

} // namespace skopra
