// The arrange commands of edit mode: the marked instruments aligned, distributed or made the
// same size, through their setters, as one change.
#include "uEditMode.h"

#include "uModified.h"
#include "uSKControls.h"

#include <algorithm>

namespace skopra {

void ArrangeMarked(TArrange how) {
    std::vector<TEditComp*> comps;
    for (TEditComp* c : Marked())
        if (c->Element)
            comps.push_back(c);
    const std::size_t n = comps.size();
    if (n < 2)
        return;
    std::vector<QRect> place;
    QRect bound;
    for (TEditComp* c : comps) {
        place.push_back(c->Element->geometry());
        bound |= place.back();
    }
    // Sizes follow the instrument marked first; places the bounds of the whole group.
    const QRect first = place.front();
    const auto distribute = [&](auto start, auto extent, auto move, int from, int span) {
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return start(place[a]) < start(place[b]); });
        long long total = 0;
        for (const QRect& r : place)
            total += extent(r);
        // Equal gaps between neighbours; the outermost keep the group's bounds.
        const long long free = span - total;
        long long used = 0;
        for (std::size_t k = 0; k < n; ++k) {
            QRect& r = place[order[k]];
            move(r, int(from + used + free * (long long)k / (long long)(n - 1)));
            used += extent(r);
        }
    };
    for (QRect& r : place)
        switch (how) {
        case arLeft: r.moveLeft(bound.left()); break;
        case arRight: r.moveRight(bound.right()); break;
        case arTop: r.moveTop(bound.top()); break;
        case arBottom: r.moveBottom(bound.bottom()); break;
        case arHCenter: r.moveLeft(bound.left() + (bound.width() - r.width()) / 2); break;
        case arVCenter: r.moveTop(bound.top() + (bound.height() - r.height()) / 2); break;
        case arSameWidth: r.setWidth(first.width()); break;
        case arSameHeight: r.setHeight(first.height()); break;
        default: break;
        }
    if (how == arDistributeH)
        distribute([](const QRect& r) { return r.left(); }, [](const QRect& r) { return r.width(); },
                   [](QRect& r, int v) { r.moveLeft(v); }, bound.left(), bound.width());
    else if (how == arDistributeV)
        distribute([](const QRect& r) { return r.top(); }, [](const QRect& r) { return r.height(); },
                   [](QRect& r, int v) { r.moveTop(v); }, bound.top(), bound.height());
    TChangeScope change;
    for (TEditComp* c : comps)
        change.Touch(c->Element);
    for (std::size_t i = 0; i < n; ++i) {
        TSKElement* e = comps[i]->Element;
        if (!e)
            continue;
        if (place[i].size() != e->size()) {
            e->SetWidth(place[i].width());
            e->SetHeight(place[i].height());
        }
        e->SetLeft(place[i].x());
        e->SetTop(place[i].y());
    }
    // The setters put the pictures on their instruments' places; a new size needs a new picture.
    for (TEditComp* c : comps)
        if (c->Element && c->size() != c->Element->size())
            c->Fit();
    UpdateMarkers();
}

} // namespace skopra
