#pragma once
// The first text the window measures costs more than the rest of its construction: the font
// configuration is read, then the font list is built. Neither needs the main thread, so a
// helper thread does both while the application object connects to the display and the
// window's widgets are made.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace skopra {

class TFontPreload {
public:
    TFontPreload();  // starts reading the configuration
    ~TFontPreload(); // waits for the end
    TFontPreload(const TFontPreload&) = delete;
    TFontPreload& operator=(const TFontPreload&) = delete;

    // Call once the application object exists: the font list is Qt's, built through the
    // display's font database.
    void ApplicationReady();
    // Returns once both are done. Call it before the first text is measured: a second reader
    // started meanwhile would read it all again.
    void Wait();

private:
    void Run();

    std::mutex fLock;
    std::condition_variable fReady;
    bool fApplication = false;
    bool fAbandoned = false;
    std::thread fThread;
};

} // namespace skopra
