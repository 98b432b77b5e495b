/*
 * Lets any thread ask for a worksheet tab while the strip itself is touched only on its own
 * thread. SwitchSheet checks the index against a copied count and queues the selection. Sync
 * refreshes the copy after each wrapped notification, once the handler installed before it has
 * run.
 */
#include "uSheetSwitch.h"

#include "uTabLeiste.h"

#include <QMetaObject>
#include <QPointer>

namespace skopra {

int TTabSheetSwitch::SwitchSheet(int index) {
    // Asking again for the index already noted queues nothing. With three tabs, index 2 returns 3,
    // while index 3 changes nothing and returns the present number.
    if (index >= 0 && index < fCount.load(std::memory_order_acquire) &&
        fShown.exchange(index, std::memory_order_acq_rel) != index) {
        QPointer<TTabLeiste> strip(fStrip);
        QMetaObject::invokeMethod(
            fStrip,
            [strip, index] {
                if (strip && index < strip->Count())
                    strip->Select(index);
            },
            Qt::QueuedConnection);
    }
    return fShown.load(std::memory_order_acquire) + 1;
}

void TTabSheetSwitch::Sync() {
    fCount.store(fStrip->Count(), std::memory_order_release);
    fShown.store(fStrip->SelectedIndex(), std::memory_order_release);
}

void InstallSheetSwitch(TTabLeiste* strip) {
    static TTabSheetSwitch* sheetSwitch = nullptr;
    delete sheetSwitch;
    sheetSwitch = new TTabSheetSwitch(strip);
    SheetSwitch = sheetSwitch;
    auto* s = sheetSwitch;
    auto wrap = [s](auto& handler) {
        handler = [previous = handler, s](auto... args) {
            if (previous)
                previous(args...);
            s->Sync();
        };
    };
    wrap(strip->OnChange);
    wrap(strip->OnNew);
    wrap(strip->OnDelete);
    wrap(strip->OnMove);
    wrap(strip->OnReset);
}

} // namespace skopra
