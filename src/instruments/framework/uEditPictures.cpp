// The pictures of many instruments made at once. Each render of a widget first walks the whole
// window (Qt sends the pending moves and resizes of all of it), so one render per instrument made
// showing a crowded worksheet grow with the number of instruments times the number shown. One
// render of the worksheet, with everything but a layer of instruments that do not overlap taken
// out of it, makes the pictures of the whole layer; no picture carries a neighbour's pixels.
#include "uEditMode.h"

#include "uSKControls.h"
#include "uSheetBase.h"

#include <algorithm>

namespace skopra {

namespace {
// A shared render larger than this is not worth the memory; its pictures are made one by one.
constexpr qint64 MaxSharedPixels = 8 * 1024 * 1024;
// Layers are sorted out among this many pictures at a time, each against all in its layer.
constexpr std::size_t Batch = 256;
constexpr std::size_t MaxLayers = 4;
} // namespace

void TEditPanel::MakePictures(const QRect& exposed) {
    if (fRendering || !fSheet)
        return;
    const QRect area = fSheet->rect();
    std::vector<TEditComp*> stale;
    for (TEditComp* c : EditComponents) {
        if (!c->fStale || !c->Element || !c->geometry().intersects(exposed) || !c->Kept())
            continue;
        const TSKElement* e = c->Element;
        const QRect g = e->geometry();
        // Only a picture at its instrument's place, and all of it on the worksheet.
        if (!g.isEmpty() && g == c->geometry() && e->parentWidget() == fSheet && e->isVisible() && area.contains(g))
            stale.push_back(c);
    }
    for (std::size_t from = 0; from + 1 < stale.size(); from += Batch) {
        // Bottom to top, each into the first layer it does not overlap; the rest are left to
        // be made one by one.
        std::vector<std::vector<TEditComp*>> layers;
        for (std::size_t i = from; i < std::min(stale.size(), from + Batch); ++i) {
            TEditComp* c = stale[i];
            const auto free = [c](const std::vector<TEditComp*>& layer) {
                return std::none_of(layer.begin(), layer.end(),
                                    [c](const TEditComp* o) { return o->geometry().intersects(c->geometry()); });
            };
            const auto layer = std::find_if(layers.begin(), layers.end(), free);
            if (layer != layers.end())
                layer->push_back(c);
            else if (layers.size() < MaxLayers)
                layers.push_back({c});
        }
        for (const auto& layer : layers)
            if (layer.size() >= 2)
                RenderLayer(layer);
    }
}

void TEditPanel::RenderLayer(const std::vector<TEditComp*>& layer) {
    QRect box;
    std::vector<const QWidget*> members;
    for (const TEditComp* c : layer) {
        box |= c->geometry();
        members.push_back(c->Element);
    }
    if (qint64(box.width()) * box.height() > MaxSharedPixels)
        return;
    std::sort(members.begin(), members.end());

    // Everything else on the worksheet, this overlay with its markers and handles too, is taken
    // out of the render the way Qt itself does it for a render, by the hidden state alone: a real
    // hide would ask for the window to be painted again.
    std::vector<QWidget*> out;
    for (QObject* o : fSheet->children()) {
        if (!o->isWidgetType())
            continue;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isHidden() && !std::binary_search(members.begin(), members.end(), w))
            out.push_back(w);
    }
    fRendering = true;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    for (QWidget* w : out)
        w->setAttribute(Qt::WA_WState_Hidden, true);
    const QPixmap shot = fSheet->grab(box);
    for (QWidget* w : out)
        w->setAttribute(Qt::WA_WState_Hidden, false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    fRendering = false;
    if (shot.isNull())
        return;

    const qreal ratio = shot.devicePixelRatio();
    for (TEditComp* c : layer) {
        const QRect g = c->geometry();
        c->fPicture = shot.copy(QRect((g.topLeft() - box.topLeft()) * ratio, g.size() * ratio));
        c->fPicture.setDevicePixelRatio(ratio);
        c->fStale = false;
    }
}

} // namespace skopra
