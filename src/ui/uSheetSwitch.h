#pragma once
// The formula function "sheet" runs on reader threads, where no widget may be touched: it
// queues the selection for the user-interface thread and answers from a copy of the strip's
// state that the user-interface thread keeps current.

#include "UInterpreter.h"

#include <atomic>

namespace skopra {

class TTabLeiste;

class TTabSheetSwitch : public TSheetSwitch {
public:
    explicit TTabSheetSwitch(TTabLeiste* strip) : fStrip(strip) { Sync(); }

    // Any thread.
    int SwitchSheet(int index) override;
    // User-interface thread: after the strip changed its tabs or its selection.
    void Sync();

private:
    TTabLeiste* fStrip;
    std::atomic<int> fCount{0};
    std::atomic<int> fShown{0}; // the index shown once the queued switches are done
};

// Wraps the strip's notifications so that the copy follows every change.
void InstallSheetSwitch(TTabLeiste* strip);

} // namespace skopra
