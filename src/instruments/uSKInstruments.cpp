#include "uSKInstruments.h"

#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"

namespace skopra {

void RegisterInstrumentClasses() {
    TSKNumericDisp::Register();
    TSKFileRec::Register();
    TSKInOut::Register();
}

} // namespace skopra
