#include "uPortKindList.h"

#include "uComPortPage.h"
#include "uMQTTPortPage.h"
#include "uReplayPortPage.h"
#include "uTCPPortPage.h"
#include "uUDPPortPage.h"

namespace skopra {

void RegisterPortKinds() {
    // The fixed kind order: the file sets, the ribbon buttons and the settings pages follow it.
    RegisterPortKind(ComPortKind());
    RegisterPortKind(UDPPortKind());
    RegisterPortKind(MQTTPortKind());
    RegisterPortKind(TCPPortKind());
    RegisterPortKind(ReplayPortKind());
}

} // namespace skopra
