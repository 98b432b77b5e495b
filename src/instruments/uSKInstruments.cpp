#include "uSKInstruments.h"

#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"
#include "uSKTimeChart.h"
#include "uSKXYChart.h"

namespace skopra {

void RegisterInstrumentClasses() {
    TSKNumericDisp::Register();
    TSKFileRec::Register();
    TSKInOut::Register();
    TSKTimeChart::Register();
    TSKXYChart::Register();
}

} // namespace skopra
