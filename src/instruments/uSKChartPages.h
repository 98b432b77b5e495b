/*
 * Builds the settings pages and file entries of a chart class C, as templates that reach the chart
 * only through its getters and setters. Page functions add rows to whichever page is open, so call
 * order is row order, and BeginSubListing and PopBuild have to stay paired. The per-curve and
 * per-axis accessors hold no number: they read CurrentIndex, and the Index of a row or the last
 * argument of an entry names the item. C::ClassParts keeps rows and entries under that number.
 * CurveEntries has to run before AxisEntries, which clears SaveFlag on the collected curve
 * entries.
 */
#pragma once
// The page rows and file entries the time chart and the XY chart share: curves, axes, the
// control channel and the look. C is the chart class; its ClassParts collects the rows and
// entries that follow the curve and axis counts.

#include "uSKChart.h"
#include "uSKPageRows.h"

#include <functional>

namespace skopra::skchart {

// Shorthand for the accessor wrappers: Get and Set take lambdas written for the concrete chart C,
// for use in rows that deal in TSKElement. The calls below need the word template before Get and
// Set because A<C> depends on C.
template <class C> using A = TEEAccess<C, TSKElement>;

// Every row of a sub-page built for item n reads and writes item n.
inline void IndexRows(TEEListing* page, int n) {
    // Reaches only the entries the page holds at this moment, so it has to be called after the
    // last row was added. A row added later would not get n, and its accessors would work on
    // another curve or axis.
    for (TEEEintrag* r : page->Entries) {
        r->Indexed = true;
        r->Index = n;
    }
}

// Rows for curves 1..10: the formula with its colour and, behind the arrow, the curve's page.
// label(n) is the row's label; description, if not null, ends the curve page.
template <class C>
void CurveRows(const std::function<QString(int)>& label, const TResString* description, int descriptionHeight) {
    using namespace uskchart;
    // The count starts at 1 and n is used directly as the index into ClassParts, so its curve
    // arrays need MaxCurves + 1 places; place 0 is not filled here.
    for (int n = 1; n <= TSKChart::MaxCurves; ++n) {
        TEEEEingColSub* row = AddEingColSub(
            label(n), A<C>::template Get<std::string>([](C& c) { return c.CurveSource(CurrentIndex); }),
            A<C>::template Set<std::string>([](C& c, const std::string& v) { c.SetCurveSource(CurrentIndex, v); }),
            A<C>::template Get<TColor>([](C& c) { return c.CurveColor(CurrentIndex); }),
            A<C>::template Set<TColor>([](C& c, TColor v) { c.SetCurveColor(CurrentIndex, v); }));
        // Without a row there is no sub-page to open. The curve is skipped whole, which keeps
        // BeginSubListing and PopBuild paired, and CurveRows[n] is left as it was.
        if (!row)
            continue;
        // This row stands on the parent page, which IndexRows(sub, n) below does not reach, so it
        // gets its index here. For n = 3 its formula field then stands for CurveSource(3).
        row->Indexed = true;
        row->Index = n;
        C::ClassParts.CurveRows[n] = row;
        // From here to PopBuild the Add calls fill this curve's own page; without the pop the next
        // curve's row would land on it instead of on the parent page.
        TEESubListing* sub = BeginSubListing(row->Sub);
        AddIndexTitel(EERS(schcurvesettings) + " ");
        AddLinie();
        // Formula and colour use the same getters and setters as the parent row, so both places
        // edit the same curve data.
        AddEingang(A<C>::template Get<std::string>([](C& c) { return c.CurveSource(CurrentIndex); }),
                   A<C>::template Set<std::string>([](C& c, const std::string& v) { c.SetCurveSource(CurrentIndex, v); }));
        AddFarbe(EERS(schcurvecolor), A<C>::template Get<TColor>([](C& c) { return c.CurveColor(CurrentIndex); }),
                 A<C>::template Set<TColor>([](C& c, TColor v) { c.SetCurveColor(CurrentIndex, v); }));
        AddIntFeld(EERS(schlinewidth), A<C>::template Get<int>([](C& c) { return c.CurveStrength(CurrentIndex); }),
                   A<C>::template Set<int>([](C& c, int v) { c.SetCurveStrength(CurrentIndex, v); }));
        AddLinie();
        AddIntFeld(EERS(schyaxis), A<C>::template Get<int>([](C& c) { return c.CurveAxis(CurrentIndex); }),
                   A<C>::template Set<int>([](C& c, int v) { c.SetCurveAxis(CurrentIndex, v); }));
        AddLinie();
        // The description is optional: with null the page simply ends at the line above.
        if (description)
            AddBeschreibung(EERS(*description), descriptionHeight);
        IndexRows(sub, n);
        PopBuild();
    }
}

// The rows of one axis page after its title: a is 0 for the X axis.
template <class C> void AxisRows(int a, const QString& rangeLabel) {
    using namespace uskchart;
    using namespace uskcontrols;
    // The parameter a only decides which rows appear; the accessors take their axis from
    // CurrentIndex. The caller therefore has to run IndexRows on the page afterwards with the same
    // a, or the rows would show and change some other axis.
    AddLinie();
    AddZeichenUAuswahl(EERS(schaxistitle), EERS(sskshow),
                       A<C>::template Get<std::string>([](C& c) { return c.AxisTitle(CurrentIndex); }),
                       A<C>::template Set<std::string>([](C& c, const std::string& v) { c.SetAxisTitle(CurrentIndex, v); }),
                       A<C>::template Get<bool>([](C& c) { return c.AxisShowTitle(CurrentIndex); }),
                       A<C>::template Set<bool>([](C& c, bool v) { c.SetAxisShowTitle(CurrentIndex, v); }));
    AddLinie();
    // The side is a choice for value axes only, so the X axis page (a = 0) goes without this row.
    if (a > 0)
        AddAuswahlFeld(EERS(scharrange), EERS(schleftside),
                       A<C>::template Get<bool>([](C& c) { return c.AxisLeft(CurrentIndex); }),
                       A<C>::template Set<bool>([](C& c, bool v) { c.SetAxisLeft(CurrentIndex, v); }));
    AddRealPaar(rangeLabel, "Min", "Max", A<C>::template Get<double>([](C& c) { return c.AxisMin(CurrentIndex); }),
                A<C>::template Set<double>([](C& c, double v) { c.SetAxisMin(CurrentIndex, v); }),
                A<C>::template Get<double>([](C& c) { return c.AxisMax(CurrentIndex); }),
                A<C>::template Set<double>([](C& c, double v) { c.SetAxisMax(CurrentIndex, v); }));
    // Both branches have the same label and getter and differ in the setter: value axes go through
    // SetAxisSpacingInUse, the X axis through SetAxisSpacing. ScaleRows and the file entries use
    // SetAxisSpacing for value axes too, so a change to how a spacing is taken over has to
    // consider both setters.
    if (a > 0)
        AddIntFeld(EERS(schspacing), A<C>::template Get<int>([](C& c) { return c.AxisSpacing(CurrentIndex); }),
                   A<C>::template Set<int>([](C& c, int v) { c.SetAxisSpacingInUse(CurrentIndex, v); }));
    else
        AddIntFeld(EERS(schspacing), A<C>::template Get<int>([](C& c) { return c.AxisSpacing(CurrentIndex); }),
                   A<C>::template Set<int>([](C& c, int v) { c.SetAxisSpacing(CurrentIndex, v); }));
    AddLinie();
    AddIntFeld(EERS(schdecimals), A<C>::template Get<int>([](C& c) { return c.AxisDecimals(CurrentIndex); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetAxisDecimals(CurrentIndex, v); }));
    AddAuswahlFeld(EERS(schfixdecimals), QString(),
                   A<C>::template Get<bool>([](C& c) { return c.AxisFixDecimal(CurrentIndex); }),
                   A<C>::template Set<bool>([](C& c, bool v) { c.SetAxisFixDecimal(CurrentIndex, v); }));
    AddLinie();
    AddFarbe(EERS(schaxiscolor), A<C>::template Get<TColor>([](C& c) { return c.AxisColor(CurrentIndex); }),
             A<C>::template Set<TColor>([](C& c, TColor v) { c.SetAxisColor(CurrentIndex, v); }));
    AddFont(EERS(schscalefont), A<C>::template Get<TFLFont>([](C& c) { return c.AxisScaleFont(CurrentIndex); }),
            A<C>::template Set<TFLFont>([](C& c, const TFLFont& v) { c.SetAxisScaleFont(CurrentIndex, v); }));
    AddFont(EERS(schtitlefont), A<C>::template Get<TFLFont>([](C& c) { return c.AxisTitleFont(CurrentIndex); }),
            A<C>::template Set<TFLFont>([](C& c, const TFLFont& v) { c.SetAxisTitleFont(CurrentIndex, v); }));
    AddLinie();
}

// The axis page texts that the calling chart supplies; the other labels come from resource strings
// inside AxisPages and AxisRows. The texts are used as they are, so a spacer has to bring its own
// blanks.
struct TAxisPageTexts {
    QString XPage;        // the X axis page's title and button
    QString XRange;       // its range row
    QString YRange;       // the value axis pages' range row
    QString YTitleSpacer; // between "Einstellungen Y-Achse " and the axis number
};

// The row that opens the axis page, the axis page and the pages of the X axis and axes 1..6.
template <class C> void AxisPages(const TAxisPageTexts& t) {
    using namespace uskchart;
    TEEESubLister* lister = AddSubLister(EERS(schaxissettings));
    // Leaving before BeginSubListing means that no page was opened and none has to be popped.
    if (!lister)
        return;
    TEESubListing* axisPage = BeginSubListing(lister);
    C::ClassParts.AxisPage = axisPage;
    AddTitel(EERS(schaxissettings));
    AddLinie();
    // The X axis is item 0 among the axes, so its button and its rows carry index 0. If the button
    // is missing, only this page is left out and the value axes still follow.
    if (TEEESubLister* x = AddSubLister(t.XPage)) {
        x->Indexed = true;
        x->Index = 0;
        // Opens a page nested in the axis page. Its PopBuild makes the axis page the open one
        // again, which the line, the axis count and the value axis buttons below rely on.
        TEESubListing* xPage = BeginSubListing(x, axisPage);
        AddTitel(t.XPage);
        AxisRows<C>(0, t.XRange);
        IndexRows(xPage, 0);
        PopBuild();
    }
    AddLinie();
    // The number of axes belongs to the chart as a whole, so this row carries no index and its
    // accessors do not read CurrentIndex.
    AddIntFeld(EERS(schyaxisqty), A<C>::template Get<int>([](C& c) { return c.AxisQty(); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetAxisQty(v); }));
    for (int a = 1; a <= TSKChart::MaxAxes; ++a) {
        // For a = 2 the button shows the resource text, the spacer and 2. The page title below is
        // given the same text without the number.
        TEEESubLister* y = AddSubLister(EERS(schyaxissettings) + t.YTitleSpacer + QString::number(a));
        if (!y)
            continue;
        y->Indexed = true;
        y->Index = a;
        // Only the value axis buttons are collected, because they follow the axis count; the X
        // axis button is not stored, since the count does not concern it.
        C::ClassParts.AxisRows[a] = y;
        TEESubListing* yPage = BeginSubListing(y, axisPage);
        AddIndexTitel(EERS(schyaxissettings) + t.YTitleSpacer);
        AxisRows<C>(a, t.YRange);
        IndexRows(yPage, a);
        PopBuild();
    }
    AddLinie();
    // Closes the axis page itself; the pops above closed only the pages nested in it.
    PopBuild();
}

// The row that opens the control page, and the page.
template <class C> void ControlPage(const TResString& description) {
    using namespace uskchart;
    TEEESubLister* lister = AddSubLister(EERS(schcontrol));
    if (!lister)
        return;
    // The chart has one control channel, so the page needs no IndexRows and its accessors take no
    // number.
    BeginSubListing(lister);
    AddTitel(EERS(schcontrol));
    AddLinie();
    AddEingang(A<C>::template Get<std::string>([](C& c) { return c.ControlSource(); }),
               A<C>::template Set<std::string>([](C& c, const std::string& v) { c.SetControlSource(v); }));
    AddLinie();
    AddBeschreibung(EERS(description), 160);
    PopBuild();
}

// Adds position and size as two rows of paired numbers. Each number has its own setter, so x and
// y, or width and height, reach the chart as separate changes.
template <class C> void PositionRows() {
    using namespace uskcontrols;
    AddIntPaar(EERS(sskpos), "x =", "y =", A<C>::template Get<int>([](C& c) { return c.Left(); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetLeft(v); }),
               A<C>::template Get<int>([](C& c) { return c.Top(); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetTop(v); }));
    AddIntPaar(EERS(ssksize), EERS(sskwidth), EERS(sskheight), A<C>::template Get<int>([](C& c) { return c.Width(); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetWidth(v); }),
               A<C>::template Get<int>([](C& c) { return c.Height(); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetHeight(v); }));
}

// Puts the unit text and its show switch into one row. They are separate properties, so switching
// the display off does not go through SetUnit.
template <class C> void UnitRow() {
    using namespace uskcontrols;
    AddZeichenUAuswahl(EERS(sskunit), EERS(sskshow), A<C>::template Get<std::string>([](C& c) { return c.Unit(); }),
                       A<C>::template Set<std::string>([](C& c, const std::string& v) { c.SetUnit(v); }),
                       A<C>::template Get<bool>([](C& c) { return c.ShowUnit(); }),
                       A<C>::template Set<bool>([](C& c, bool v) { c.SetShowUnit(v); }));
}

// Main page rows 24 to 27: the X range, value axis 1's range and both spacings.
template <class C> void ScaleRows(const QString& xRange, const QString& yRange, const QString& xSpacing,
                                  const QString& ySpacing) {
    // The axis numbers are written out, 0 for X and 1 for the first value axis, because these rows
    // are given no index. Reading CurrentIndex here would make them depend on whichever item was
    // current.
    AddRealPaar(xRange, "Min", "Max", A<C>::template Get<double>([](C& c) { return c.AxisMin(0); }),
                A<C>::template Set<double>([](C& c, double v) { c.SetAxisMin(0, v); }),
                A<C>::template Get<double>([](C& c) { return c.AxisMax(0); }),
                A<C>::template Set<double>([](C& c, double v) { c.SetAxisMax(0, v); }));
    // The same limits as on the page of value axis 1, reached through the same getters and
    // setters.
    AddRealPaar(yRange, "Min", "Max", A<C>::template Get<double>([](C& c) { return c.AxisMin(1); }),
                A<C>::template Set<double>([](C& c, double v) { c.SetAxisMin(1, v); }),
                A<C>::template Get<double>([](C& c) { return c.AxisMax(1); }),
                A<C>::template Set<double>([](C& c, double v) { c.SetAxisMax(1, v); }));
    AddLinie();
    AddIntPaar(EERS(uskchart::schspacing), xSpacing, ySpacing,
               A<C>::template Get<int>([](C& c) { return c.AxisSpacing(0); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetAxisSpacing(0, v); }),
               A<C>::template Get<int>([](C& c) { return c.AxisSpacing(1); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetAxisSpacing(1, v); }));
}

// Main page rows 35 to 39.
template <class C> void LookRows() {
    using namespace uskcontrols;
    // The row numbers given above count these five calls in order, so a row put in between would
    // shift the ones after it.
    AddFont(EERS(sskfont), A<C>::template Get<TFLFont>([](C& c) { return c.Font(); }),
            A<C>::template Set<TFLFont>([](C& c, const TFLFont& v) { c.SetFont(v); }));
    AddFarbe(EERS(uskchart::schcurveback), A<C>::template Get<TColor>([](C& c) { return c.CurveBackColor(); }),
             A<C>::template Set<TColor>([](C& c, TColor v) { c.SetCurveBackColor(v); }));
    AddFarbe(EERS(sskbackcol), A<C>::template Get<TColor>([](C& c) { return c.GetBackColor(); }),
             A<C>::template Set<TColor>([](C& c, TColor v) { c.SetBackColor(v); }));
    AddFarbe(EERS(sskframecol), A<C>::template Get<TColor>([](C& c) { return c.FrameColor(); }),
             A<C>::template Set<TColor>([](C& c, TColor v) { c.SetFrameColor(v); }));
    AddIntFeld(EERS(sskframewidth), A<C>::template Get<int>([](C& c) { return c.FrameWidth(); }),
               A<C>::template Set<int>([](C& c, int v) { c.SetFrameWidth(v); }));
}

// --- file entries -------------------------------------------------------------------------------

// sourceKey1 .. 10, curve<n>Color, curve<n>Strength. strengthFollows: the strengths are written
// only for curves in use.
template <class C> void CurveEntries(TSKSetBuilder<C>& b, const std::string& sourceKey, bool strengthFollows) {
    // Three passes over the curves, so the set gets all sources, then all colours, then all
    // strengths, not one curve after another. With a sourceKey of src, n = 2 gives src2,
    // curve2Color and curve2Strength. CurveKeys stores the addresses of the entries, so they must
    // stay in place as long as the lists are used.
    for (int n = 1; n <= TSKChart::MaxCurves; ++n)
        C::ClassParts.CurveKeys[n].push_back(&b.String(
            sourceKey + std::to_string(n), [](C& c) { return c.CurveSource(CurrentIndex); },
            [](C& c, const std::string& v) { c.SetCurveSource(CurrentIndex, v); }, n));
    // The last argument n is the entry's index, the counterpart of Index on a page row; the
    // lambdas capture nothing and look the curve up through CurrentIndex.
    for (int n = 1; n <= TSKChart::MaxCurves; ++n)
        C::ClassParts.CurveKeys[n].push_back(&b.Color(
            "curve" + std::to_string(n) + "Color", [](C& c) { return c.CurveColor(CurrentIndex); },
            [](C& c, TColor v) { c.SetCurveColor(CurrentIndex, v); }, n));
    for (int n = 1; n <= TSKChart::MaxCurves; ++n) {
        // The entry joins the set in either case; strengthFollows only decides whether CurveKeys
        // knows it. An entry that is not in that list is passed over by the last loop of
        // AxisEntries, so its SaveFlag stays as created.
        TFLEInteger& e = b.Integer(
            "curve" + std::to_string(n) + "Strength", [](C& c) { return c.CurveStrength(CurrentIndex); },
            [](C& c, int v) { c.SetCurveStrength(CurrentIndex, v); }, n);
        if (strengthFollows)
            C::ClassParts.CurveKeys[n].push_back(&e);
    }
}

// Adds entries that exist once per chart and so need no index: the unit, position and size, and
// the two show switches.
template <class C> void NameLineEntries(TSKSetBuilder<C>& b) {
    b.String("unit", [](C& c) { return c.Unit(); }, [](C& c, const std::string& v) { c.SetUnit(v); });
    skentries::Position(b);
    skentries::Size(b);
    b.Bool("showName", [](C& c) { return c.ShowName(); }, [](C& c, bool v) { c.SetShowName(v); });
    b.Bool("showUnit", [](C& c) { return c.ShowUnit(); }, [](C& c, bool v) { c.SetShowUnit(v); });
}

// controlSource to framewidth.
template <class C> void LookEntries(TSKSetBuilder<C>& b) {
    // The shared skentries calls stand between the chart's own entries because the order of the
    // calls is the order of the set.
    b.String("controlSource", [](C& c) { return c.ControlSource(); },
             [](C& c, const std::string& v) { c.SetControlSource(v); });
    b.Font("font", [](C& c) { return c.Font(); }, [](C& c, const TFLFont& v) { c.SetFont(v); });
    skentries::BackColor(b);
    b.Color("curveBackColor", [](C& c) { return c.CurveBackColor(); }, [](C& c, TColor v) { c.SetCurveBackColor(v); });
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

// xAxisTitle to axisXFixDecimal.
template <class C> void XAxisEntries(TSKSetBuilder<C>& b, const std::string& minKey, const std::string& maxKey) {
    // Axis 0 is written into the lambdas, so these entries need no index argument. The two range
    // keys are the only names here that the calling chart chooses.
    b.String("xAxisTitle", [](C& c) { return c.AxisTitle(0); }, [](C& c, const std::string& v) { c.SetAxisTitle(0, v); });
    b.Bool("showXAchsLabel", [](C& c) { return c.AxisShowTitle(0); }, [](C& c, bool v) { c.SetAxisShowTitle(0, v); });
    b.Real(minKey, [](C& c) { return c.AxisMin(0); }, [](C& c, double v) { c.SetAxisMin(0, v); });
    b.Real(maxKey, [](C& c) { return c.AxisMax(0); }, [](C& c, double v) { c.SetAxisMax(0, v); });
    b.Integer("spacingX", [](C& c) { return c.AxisSpacing(0); }, [](C& c, int v) { c.SetAxisSpacing(0, v); });
    b.Integer("axisXDecimal", [](C& c) { return c.AxisDecimals(0); }, [](C& c, int v) { c.SetAxisDecimals(0, v); });
    b.Bool("axisXFixDecimal", [](C& c) { return c.AxisFixDecimal(0); }, [](C& c, bool v) { c.SetAxisFixDecimal(0, v); });
}

// xAxisColor to the end of the set.
template <class C> void AxisEntries(TSKSetBuilder<C>& b) {
    b.Color("xAxisColor", [](C& c) { return c.AxisColor(0); }, [](C& c, TColor v) { c.SetAxisColor(0, v); });
    b.Font("xAxisLabelFont", [](C& c) { return c.AxisScaleFont(0); },
           [](C& c, const TFLFont& v) { c.SetAxisScaleFont(0, v); });
    b.Font("xAxisTitleFont", [](C& c) { return c.AxisTitleFont(0); },
           [](C& c, const TFLFont& v) { c.SetAxisTitleFont(0, v); });
    b.Integer("axisQty", [](C& c) { return c.AxisQty(); }, [](C& c, int v) { c.SetAxisQty(v); });
    for (int a = 1; a <= TSKChart::MaxAxes; ++a) {
        // For a = 2 the keys are axis2Titel, axis2YMin and so on. Their spelling, down to the
        // lower-case color, is what the file holds, so a changed key would no longer match files
        // already written.
        const std::string k = "axis" + std::to_string(a);
        // Has to be a reference: push_back then fills the class's own list, while a copy would
        // vanish after each pass and leave AxisKeys empty.
        auto& keys = C::ClassParts.AxisKeys[a];
        keys.push_back(&b.String(k + "Titel", [](C& c) { return c.AxisTitle(CurrentIndex); },
                                 [](C& c, const std::string& v) { c.SetAxisTitle(CurrentIndex, v); }, a));
        keys.push_back(&b.Bool(k + "ShowLabel", [](C& c) { return c.AxisShowTitle(CurrentIndex); },
                               [](C& c, bool v) { c.SetAxisShowTitle(CurrentIndex, v); }, a));
        keys.push_back(&b.Bool(k + "Left", [](C& c) { return c.AxisLeft(CurrentIndex); },
                               [](C& c, bool v) { c.SetAxisLeft(CurrentIndex, v); }, a));
        keys.push_back(&b.Real(k + "YMin", [](C& c) { return c.AxisMin(CurrentIndex); },
                               [](C& c, double v) { c.SetAxisMin(CurrentIndex, v); }, a));
        keys.push_back(&b.Real(k + "YMax", [](C& c) { return c.AxisMax(CurrentIndex); },
                               [](C& c, double v) { c.SetAxisMax(CurrentIndex, v); }, a));
        keys.push_back(&b.Integer(k + "YSpacing", [](C& c) { return c.AxisSpacing(CurrentIndex); },
                                  [](C& c, int v) { c.SetAxisSpacing(CurrentIndex, v); }, a));
        keys.push_back(&b.Integer(k + "Decimal", [](C& c) { return c.AxisDecimals(CurrentIndex); },
                                  [](C& c, int v) { c.SetAxisDecimals(CurrentIndex, v); }, a));
        keys.push_back(&b.Bool(k + "FixDecimal", [](C& c) { return c.AxisFixDecimal(CurrentIndex); },
                               [](C& c, bool v) { c.SetAxisFixDecimal(CurrentIndex, v); }, a));
        keys.push_back(&b.Color(k + "color", [](C& c) { return c.AxisColor(CurrentIndex); },
                                [](C& c, TColor v) { c.SetAxisColor(CurrentIndex, v); }, a));
        keys.push_back(&b.Font(k + "ScaleFont", [](C& c) { return c.AxisScaleFont(CurrentIndex); },
                               [](C& c, const TFLFont& v) { c.SetAxisScaleFont(CurrentIndex, v); }, a));
        keys.push_back(&b.Font(k + "TitelFont", [](C& c) { return c.AxisTitleFont(CurrentIndex); },
                               [](C& c, const TFLFont& v) { c.SetAxisTitleFont(CurrentIndex, v); }, a));
        // Only value axis 1 starts out marked for saving; the entries of the higher axes are in
        // the set with SaveFlag off. The loop has to follow the last push_back, since it reaches
        // only what the list already holds.
        for (TFLEintrag* e : keys)
            e->SaveFlag = a == 1;
    }
    // These entries join the same lists as the sources and colours, so they follow the curve count
    // as well: curve4axis ends up in CurveKeys[4].
    for (int n = 1; n <= TSKChart::MaxCurves; ++n)
        C::ClassParts.CurveKeys[n].push_back(&b.Integer(
            "curve" + std::to_string(n) + "axis", [](C& c) { return c.CurveAxis(CurrentIndex); },
            [](C& c, int v) { c.SetCurveAxis(CurrentIndex, v); }, n));
    // Starts at 2, so the entries of curve 1 keep the SaveFlag they were created with. It has to
    // come after CurveEntries and the loop above, because an entry put into CurveKeys later would
    // not be switched off.
    for (int n = 2; n <= TSKChart::MaxCurves; ++n)
        for (TFLEintrag* e : C::ClassParts.CurveKeys[n])
            e->SaveFlag = false;
}

} // namespace skopra::skchart
