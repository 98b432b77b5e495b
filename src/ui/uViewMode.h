#pragma once
// Normal view, full window (ribbon hidden) and full screen (ribbon and border hidden). Only one
// of the two full views can be on at a time; the other's "show" does nothing meanwhile.

#include <QRect>

namespace skopra {

class TViewMode {
public:
    enum TMode { vmNormal = 0, vmFullWindow = 1, vmFullScreen = 2 };

    static void ShowFullWindow();
    static void EndFullWindow();
    static void ShowFullScreen();
    static void EndFullScreen();

    static inline int ViewMode = vmNormal;
    static inline bool SavedMaximized = false;
    static inline QRect SavedBounds;

private:
    static void HideRibbon();
    static void ShowRibbon();
    static void ToggleFullScreen();
    static void AliveToMenue();
};

} // namespace skopra
