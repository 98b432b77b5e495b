#include "uSKInstruments.h"

#include "uSKClockedOutput.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"
#include "uSKNumericDisp.h"
#include "uSKPicture.h"

namespace skopra {

void RegisterInstrumentClasses() {
    TSKNumericDisp::Register();
    TSKFileRec::Register();
    TSKInOut::Register();
    TSKPicture::Register();
    TSKClock::Register();
}

} // namespace skopra
