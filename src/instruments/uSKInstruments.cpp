#include "uSKInstruments.h"

#include "uSKNumericDisp.h"

namespace skopra {

void RegisterInstrumentClasses() { TSKNumericDisp::Register(); }

} // namespace skopra
