/*
 * Reads the font configuration on a helper thread, which then waits for the main thread to report
 * the application before it touches Qt's font database.
 */
#include "uFontPreload.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace skopra {

TFontPreload::TFontPreload() {
    try {
        fThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Without the helper the first text measured reads the fonts itself.
    }
}

TFontPreload::~TFontPreload() {
    {
        std::lock_guard l(fLock);
        // Without an application the helper would wait forever and the join below never return;
        // once it has been reported, the list is still finished.
        fAbandoned = !fApplication;
    }
    fReady.notify_one();
    Wait();
}

void TFontPreload::Run() {
    FcInit();
    std::unique_lock l(fLock);
    fReady.wait(l, [this] { return fApplication || fAbandoned; });
    if (fApplication)
        QFontDatabase::families();
}

void TFontPreload::ApplicationReady() {
    {
        std::lock_guard l(fLock);
        fApplication = true;
    }
    fReady.notify_one();
}

void TFontPreload::Wait() {
    if (fThread.joinable())
        fThread.join();
}

} // namespace skopra
