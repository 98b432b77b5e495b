#pragma once
// What every instrument class's page and project-file set begin with.

#include "uPropertyEditor.h"
#include "uSKControls.h"

namespace skopra {

// The name row: the instrument's name and whether it is shown.
template <class C> TEEEZeichenUAuswahl* AddNameRow() {
    using A = TEEAccess<C, TSKElement>;
    return AddZeichenUAuswahl(EERS(uskcontrols::sskname), EERS(uskcontrols::sskshow),
                              A::template Get<std::string>([](C& c) { return c.Denom(); }),
                              A::template Set<std::string>([](C& c, const std::string& v) { c.SetDenom(v); }),
                              A::template Get<bool>([](C& c) { return c.ShowName(); }),
                              A::template Set<bool>([](C& c, bool v) { c.SetShowName(v); }));
}

// The class's set (C::SetName, kept in C::FileSet); reading one makes a new instrument of it.
template <class C> TFLSet& NewInstrumentSet() {
    TFLSet& set = NewFLSet(C::SetName);
    C::FileSet = &set;
    set.ObjectProvider = [] { return TFLObject::Of(C::CreateInstance()); };
    return set;
}

// The class's property page, built the first time it is asked for.
template <class C> TEEListing* ClassListing() { return EnsureListing(C::Listing, &C::BuildListing); }

// Registers the class for creation, its page and its set, and its page for a walk over all pages.
template <class C> void RegisterInstrumentClass() {
    RegisterSKClass({C::SetName, &C::CreateInstance, &C::BuildListing, &C::BuildFileSet});
    EERegisterListing(C::Listing, &C::BuildListing);
}

} // namespace skopra
