#pragma once
// Puts the interface, terminal and console pages into the main window's page places and wires
// the ribbon pages "Schnittstelle", "Terminal" and "Konsole" to them.

namespace skopra {

class TMainForm;
class TInterfaceSheet;
class TTerm;
class TCons;
class TLampShape;

struct TInterfacePages {
    TInterfaceSheet* InterfaceSheet = nullptr;
    TTerm* Term = nullptr;
    TCons* Cons = nullptr;
    TLampShape *StatusFrame = nullptr, *StatusFrame1 = nullptr, *StatusFrameConsRec = nullptr;
};

inline TInterfacePages InterfacePages;

// Before the first interface is created and after the general settings are registered: the page
// becomes the interfaces' TPortPageHooks, the pages Terminal->Pages, and the console the owner
// of the console settings.
void InstallInterfacePages(TMainForm* form);

} // namespace skopra
