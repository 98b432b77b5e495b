/*
 * Pulls in the header of each instrument kind and calls its class's static Register once, in one
 * hand-written sequence. A new kind needs both an include and a call here, and moving a call
 * changes the order in which the file sets are registered.
 */
#include "uSKInstruments.h"

#include "uSKAnalogDisp.h"
#include "uSKBarGraph.h"
#include "uSKButton.h"
#include "uSKClockedOutput.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"
#include "uSKTimeChart.h"
#include "uSKXYChart.h"
#include "uSKNumericOut.h"
#include "uSKPicture.h"
#include "uSKRemoteLabel.h"
#include "uSKStringSend.h"
#include "uSKSwitchBar.h"
#include "uSKled.h"

namespace skopra {

void RegisterInstrumentClasses() {
    // The fixed class order: their file sets are registered in it.
    TSKAnalogDisp::Register();
    TSKNumericDisp::Register();
    TSKTimeChart::Register();
    TSKXYChart::Register();
    TSKRemoteLabel::Register();
    TSKStringSend::Register();
    TSKButton::Register();
    TSKled::Register();
    TSKFileRec::Register();
    TSKPicture::Register();
    TSKSwitch::Register();
    TSKInOut::Register();
    TSKBargraph::Register();
    TSKNumericOut::Register();
    TSKClock::Register();
}

} // namespace skopra
