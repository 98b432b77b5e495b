#pragma once
// The language switch's reach into the window: the forms it translates and the code-made texts
// it has set again.

namespace skopra {

class TMainForm;

void WireLanguage(TMainForm* form);

} // namespace skopra
