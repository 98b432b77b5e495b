#include "uSKInstruments.h"

#include "uSKButton.h"
#include "uSKClockedOutput.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"
#include "uSKTimeChart.h"
#include "uSKXYChart.h"
#include "uSKNumericOut.h"
#include "uSKPicture.h"
#include "uSKStringSend.h"
#include "uSKSwitchBar.h"

namespace skopra {

void RegisterInstrumentClasses() {
    TSKNumericDisp::Register();
    TSKFileRec::Register();
    TSKInOut::Register();
    TSKTimeChart::Register();
    TSKXYChart::Register();
    TSKNumericOut::Register();
    TSKStringSend::Register();
    TSKButton::Register();
    TSKSwitch::Register();
    TSKPicture::Register();
    TSKClock::Register();
}

} // namespace skopra
