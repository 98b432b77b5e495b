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

// The output row: the channel written and whether it is shown.
template <class C> TEEEAusgangUAuswahl* AddOutputRow() {
    using A = TEEAccess<C, TSKElement>;
    return AddAusgangUAuswahl(A::template Get<std::string>([](C& c) { return c.Source(); }),
                              A::template Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                              A::template Get<bool>([](C& c) { return c.ShowSource(); }),
                              A::template Set<bool>([](C& c, bool v) { c.SetShowSource(v); }));
}

// The position and size rows.
template <class C> void AddPlaceRows() {
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    AddIntPaar(EERS(sskpos), "X =", "Y =", A::template Get<int>([](C& c) { return c.Left(); }),
               A::template Set<int>([](C& c, int v) { c.SetLeft(v); }),
               A::template Get<int>([](C& c) { return c.Top(); }),
               A::template Set<int>([](C& c, int v) { c.SetTop(v); }));
    AddIntPaar(EERS(ssksize), EERS(sskwidth), EERS(sskheight), A::template Get<int>([](C& c) { return c.Width(); }),
               A::template Set<int>([](C& c, int v) { c.SetWidth(v); }),
               A::template Get<int>([](C& c) { return c.Height(); }),
               A::template Set<int>([](C& c, int v) { c.SetHeight(v); }));
}

// The font row (C::Font and C::SetFont).
template <class C> TEEEFont* AddFontRow() {
    using A = TEEAccess<C, TSKElement>;
    return AddFont(EERS(uskcontrols::sskfont), A::template Get<TFLFont>([](C& c) { return c.Font(); }),
                   A::template Set<TFLFont>([](C& c, const TFLFont& v) { c.SetFont(v); }));
}

// The background colour row.
template <class C> TEEEFarbe* AddBackColorRow() {
    using A = TEEAccess<C, TSKElement>;
    return AddFarbe(EERS(uskcontrols::sskbackcol), A::template Get<TColor>([](C& c) { return c.GetBackColor(); }),
                    A::template Set<TColor>([](C& c, TColor v) { c.SetBackColor(v); }));
}

// The frame colour and frame width rows.
template <class C> void AddFrameRows() {
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    AddFarbe(EERS(sskframecol), A::template Get<TColor>([](C& c) { return c.FrameColor(); }),
             A::template Set<TColor>([](C& c, TColor v) { c.SetFrameColor(v); }));
    AddIntFeld(EERS(sskframewidth), A::template Get<int>([](C& c) { return c.FrameWidth(); }),
               A::template Set<int>([](C& c, int v) { c.SetFrameWidth(v); }));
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
