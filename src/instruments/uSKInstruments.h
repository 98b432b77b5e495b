#pragma once
// Registers the class parts of every instrument kind; start-up then builds them in the fixed
// order (BuildSKClasses).

namespace skopra {

void RegisterInstrumentClasses();

} // namespace skopra
