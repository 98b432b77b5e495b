#pragma once
// Puts the interface, terminal and console pages into the main window's page places and wires
// the ribbon pages "Schnittstelle", "Terminal" and "Konsole" to them. The pages are built when
// first needed: selecting one of them, connecting, the console settings of a project or a text
// for channel 0.

#include "uPorts.h"
#include "uTerminal.h"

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

// Before the first interface is created and after the general settings are registered: the
// pages become Terminal->Pages and the console the owner of the console settings; both build
// the pages on first use.
void InstallInterfacePages(TMainForm* form);
// Builds the three pages and their ribbon pages if not done yet: the interface page becomes the
// interfaces' TPortPageHooks with a box for every interface that exists. True if built now.
bool BuildInterfacePages();
bool InterfacePagesBuilt();

// Terminal->Ports: the interface list, with the pages built before the first connection so
// that its lamps and data have their places.
class TInterfacePortHooks : public TPortListHooks {
public:
    bool ConnectAll() override;
};
inline TInterfacePortHooks InterfacePortHooks;

} // namespace skopra
