#include "uSKInstruments.h"

#include "uSKAnalogDisp.h"
#include "uSKBarGraph.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"
#include "uSKRemoteLabel.h"
#include "uSKled.h"

namespace skopra {

void RegisterInstrumentClasses() {
    TSKNumericDisp::Register();
    TSKFileRec::Register();
    TSKInOut::Register();
    TSKRemoteLabel::Register();
    TSKled::Register();
    TSKAnalogDisp::Register();
    TSKBargraph::Register();
}

} // namespace skopra
