#pragma once
// What every instrument class's page and project-file set begin with.

#include "uPropertyEditor.h"
#include "uSKControls.h"

#include <array>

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

// The position and size rows; returns the size row.
template <class C> TEEEIntPaar* AddPlaceRows() {
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    AddIntPaar(EERS(sskpos), "X =", "Y =", A::template Get<int>([](C& c) { return c.Left(); }),
               A::template Set<int>([](C& c, int v) { c.SetLeft(v); }),
               A::template Get<int>([](C& c) { return c.Top(); }),
               A::template Set<int>([](C& c, int v) { c.SetTop(v); }));
    return AddIntPaar(EERS(ssksize), EERS(sskwidth), EERS(sskheight),
                      A::template Get<int>([](C& c) { return c.Width(); }),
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

// Numbered rows and file entries of which only the first count are in use (columns, pictures):
// the page shows, and the file holds, exactly those. The entries' flags belong to the class's
// set, so the count is read, and the flags set, just before the entries are written. Index 0 of
// both arrays is unused; rows and keys from first on are switched.
template <std::size_t N>
void ShowCountedRows(const std::array<TEEEintrag*, N>& rows, const std::array<TFLEintrag*, N>& keys, int first,
                     int count, TEEListing* listing) {
    bool changed = false;
    for (int i = first; i < int(N); ++i) {
        const bool used = i <= count;
        if (keys[i])
            keys[i]->SaveFlag = used;
        if (TEEEintrag* row = rows[i]; row && row->isHidden() == used) {
            row->setVisible(used);
            changed = true;
        }
    }
    if (changed && listing && CurrentListing == listing)
        ArrangeRows();
}

// A text row with its show check box, bound to a getter and setter pair of each.
template <class C, class GT, class ST, class GF, class SF>
TEEEZeichenUAuswahl* AddTextShowRow(const QString& label, GT getText, ST setText, GF getFlag, SF setFlag) {
    using A = TEEAccess<C, TSKElement>;
    return AddZeichenUAuswahl(label, EERS(uskcontrols::sskshow), A::template Get<std::string>(getText),
                              A::template Set<std::string>(setText), A::template Get<bool>(getFlag),
                              A::template Set<bool>(setFlag));
}

// The mode row ("Eingang", "Ausgang", "Ein- und Ausgang") and the orientation row.
template <class C> void AddModeRows() {
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    AddAuswahlbox(EERS(sskmodus), {EERS(sskin), EERS(sskout), EERS(sskinout)},
                  A::template Get<int>([](C& c) { return c.Mode(); }),
                  A::template Set<int>([](C& c, int v) { c.SetMode(v); }));
    AddAuswahlbox(EERS(sskorient), {EERS(sskhorz), EERS(sskvert)},
                  A::template Get<int>([](C& c) { return c.IsVert() ? 1 : 0; }),
                  A::template Set<int>([](C& c, int v) { c.SetVert(v == 1); }));
}

// The scale limits row: "Min" and "Max".
template <class C> void AddScaleLimitsRow(const QString& label) {
    using A = TEEAccess<C, TSKElement>;
    AddRealPaar(label, "Min", "Max", A::template Get<double>([](C& c) { return c.MinScale(); }),
                A::template Set<double>([](C& c, double v) { c.SetMinScale(v); }),
                A::template Get<double>([](C& c) { return c.MaxScale(); }),
                A::template Set<double>([](C& c, double v) { c.SetMaxScale(v); }));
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
