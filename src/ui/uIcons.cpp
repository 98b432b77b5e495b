#include "uIcons.h"

#include <QImageReader>

// The resources live in a static library, so nothing would pull them in without this.
static void InitIconResources() {
    static const bool done = [] {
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
} // namespace

QPixmap IconPixmap(const QString& name, QSize size, qreal dpr) {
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
