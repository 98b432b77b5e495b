/*
 * Holds the registry of interface kinds in one deque, keyed by set name and searched from the
 * front.
 */
#include "uPortKinds.h"

#include "uPorts.h"

#include <algorithm>

namespace skopra {

namespace {
// Made on first use, so a registration never meets an unbuilt list; appending to a deque leaves
// references to its records valid.
std::deque<TPortKind>& Kinds() {
    static std::deque<TPortKind> kinds;
    return kinds;
}
} // namespace

void RegisterPortKind(TPortKind kind) {
    auto& kinds = Kinds();
    const auto same = std::find_if(kinds.begin(), kinds.end(), [&](const TPortKind& k) { return k.SetName == kind.SetName; });
    if (same != kinds.end())
        *same = std::move(kind);
    else
        kinds.push_back(std::move(kind));
}

const std::deque<TPortKind>& PortKinds() { return Kinds(); }

const TPortKind* FindPortKind(std::string_view setName) {
    for (const TPortKind& k : Kinds())
        if (k.SetName == setName)
            return &k;
    return nullptr;
}

const TPortKind* KindOf(const TSKPort& port) { return FindPortKind(port.FileSetName()); }

} // namespace skopra
