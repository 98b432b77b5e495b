#include "uSKInstruments.h"

#include "uSKAnalogDisp.h"
#include "uSKBarGraph.h"
#include "uSKButton.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"
#include "uSKNumericOut.h"
#include "uSKRemoteLabel.h"
#include "uSKStringSend.h"
#include "uSKSwitchBar.h"
#include "uSKled.h"

namespace skopra {

void RegisterInstrumentClasses() {
    TSKNumericDisp::Register();
    TSKFileRec::Register();
    TSKInOut::Register();
    TSKNumericOut::Register();
    TSKStringSend::Register();
    TSKButton::Register();
    TSKSwitch::Register();
    TSKRemoteLabel::Register();
    TSKled::Register();
    TSKAnalogDisp::Register();
    TSKBargraph::Register();
}

} // namespace skopra
