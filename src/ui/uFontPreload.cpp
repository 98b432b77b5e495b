#include "uFontPreload.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace skopra {

TFontPreload::TFontPreload() : fThread([this] { Run(); }) {}

TFontPreload::~TFontPreload() {
    {
        std::lock_guard l(fLock);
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
