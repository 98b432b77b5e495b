#pragma once
// The interface kinds (serial line, UDP socket, MQTT broker, ...), each described once by a
// TPortKind record. The project loader, the interface page, the ribbon's "add interface" buttons
// and the language switch walk this registry; nothing else tells the kinds apart, and an
// interface whose kind is not registered gets nothing (no set, no box), never another kind's.
//
// How to add a kind:
//  1. Its interface class in its own unit of this library: a TSKPort subclass with a SetName
//     (its project-file set, "SK..." and no prefix of another set's name), FileSetName, and a
//     BuildFileSet that builds that set (PortFilterEntries adds the channel filter). Its
//     constructor ends with CreateBox().
//  2. Its part of the interface page in its own unit of the page library: its box (a TPortBox
//     with the settings line), its settings page (a TPortSettings) and the function that makes
//     its TPortKind record.
//  3. One line in RegisterPortKinds (uPortKindList.cpp); that order is the order of the file
//     sets, of the ribbon buttons and of the notebook pages.
//  4. Its files in the libraries' CMake lists, its ribbon icon in resources/icons and
//     skopra.qrc, its texts in the catalogues.
//
// Registered once at start-up on the user-interface thread, before the file sets and the pages
// are built; the records live until exit.

#include "uFileSet.h"
#include "uPorts.h"
#include "uTerminal.h"

#include <functional>
#include <string>
#include <string_view>
#include <deque>

namespace skopra {

class TSKPort;
class TPortBox;
class TPortSettings;
class TInterfaceSheet;

struct TPortKind {
    std::string SetName; // its project-file set, for example "SKUDPPORT"
    // A new interface of the kind with its defaults, entered in PortList (loading a set makes
    // one so); its box comes from the page if there is one.
    std::function<TSKPort*()> Create;
    // What a new interface the user adds with the ribbon takes on top of the defaults.
    std::function<void(TSKPort&)> UserAdded;
    std::function<void()> BuildFileSet;
    // Whether its input can be read as lines (CSV, name:value) besides commands; the page shows
    // the format panel only then.
    bool LineFormats = true;

    // On the interface page: the box's title and object name, its icon's text and colour.
    const TResString* Title = nullptr;
    std::string BoxName;
    std::string IconText;
    TColor IconColour = 0;
    std::function<TPortBox*(TInterfaceSheet& sheet, TSKPort& port, const TPortKind& kind)> MakeBox;
    // Its settings page in the page's notebook, made once with the page.
    std::function<TPortSettings*(TInterfaceSheet& sheet)> MakeSettings;

    // Its "add interface" button on the ribbon: object name, caption, icon, width.
    struct TRibbonEntry {
        std::string Name;
        const TResString* Caption = nullptr;
        std::string Icon;
        int Width = 81;
    } Ribbon;
};

// A second record with the same set name replaces the first.
void RegisterPortKind(TPortKind kind);
// Every registered kind in registration order; a record stays where it is while others join.
const std::deque<TPortKind>& PortKinds();
// None for a name no kind registered.
const TPortKind* FindPortKind(std::string_view setName);
// The kind of an existing interface; none if its class was never registered.
const TPortKind* KindOf(const TSKPort& port);

// The channel filter entries every interface set ends with.
template <class C> void PortFilterEntries(TFLSetBuilder<C, TSKPort>& b) {
    b.Bool("filterActive", [](C& p) { return p.FilterActive(); }, [](C& p, bool v) { p.SetFilterActive(v); });
    b.IntXY("filterBounds", [](C& p) { return p.FilterLow(); }, [](C& p, int v) { p.SetFilterLow(v); },
            [](C& p) { return p.FilterHigh(); }, [](C& p, int v) { p.SetFilterHigh(v); });
}

// The input format and the send choice, written only for an interface that does not use commands
// both ways, so that such a project reads exactly as before.
template <class C> void PortFormatEntries(TFLSetBuilder<C, TSKPort>& b) {
    const auto Custom = [](const TFLObject& o) {
        const TSKPort* p = o.As<TSKPort>();
        return p && !p->Input.IsDefault();
    };
    const auto Named = [](int chunk) {
        return [chunk](const TFLObject& o) {
            const TSKPort* p = o.As<TSKPort>();
            return p && !p->Input.IsDefault() && !p->Input.StoredNames(chunk).empty();
        };
    };
    b.Enum("inputFormat", {"commands", "csv", "namevalue"}, [](C& p) { return int(p.Input.Format()); },
           [](C& p, int v) { p.Input.SetFormat(TInputFormat(v)); })
        .WrittenWhen = Custom;
    b.Enum("separator", {"auto", "comma", "semicolon", "tab", "space"}, [](C& p) { return int(p.Input.Separator()); },
           [](C& p, int v) { p.Input.SetSeparator(TFieldSeparator(v)); })
        .WrittenWhen = Custom;
    b.Integer("firstChannel", [](C& p) { return p.Input.FirstChannel(); },
              [](C& p, int v) { p.Input.SetFirstChannel(v); })
        .WrittenWhen = Custom;
    b.Bool("sendPlain", [](C& p) { return p.Input.SendPlain(); }, [](C& p, bool v) { p.Input.SetSendPlain(v); })
        .WrittenWhen = Custom;
    for (int chunk = 0; chunk < TPortInput::NameChunks; ++chunk)
        b.String("names" + std::to_string(chunk), [chunk](C& p) { return p.Input.StoredNames(chunk); },
                 [](C& p, const std::string& v) { p.Input.RestoreNames(v); })
            .WrittenWhen = Named(chunk);
}

// A kind's set: its name, and reading it makes a new interface of the kind.
template <class C> TFLSetBuilder<C, TSKPort> NewPortSet() {
    TFLSet& set = NewFLSet(C::SetName);
    set.ObjectProvider = [] { return TFLObject::Of<TSKPort>(new C); };
    return TFLSetBuilder<C, TSKPort>(set);
}

} // namespace skopra
