/*
 * Keeps undo steps as the project-file text of the objects that changed, before and after. Between
 * Open and Close, Touch and Created note how each object stood first; Close compares that with the
 * present state and pushes one command holding the differences. Apply brings the workspace to
 * either side: instruments leave first, then worksheets, instruments, interfaces and general
 * settings are restored. Records name objects by their place and not by pointer, so a step fits
 * just the state it was recorded in and must be applied in stack order.
 */
#include "uUndo.h"

#include "uEditMode.h"
#include "uFileLoader.h"
#include "uPorts.h"
#include "uSKControls.h"
#include "uSettings.h"
#include "uSheetBase.h"

#include <QPointer>
#include <QUndoCommand>

#include <algorithm>
#include <optional>

namespace skopra {

namespace {

// Climbs the parent widgets until an instrument that is not attached; null when the chain ends at
// something that is no instrument.
TSKElement* OwnerOf(TSKElement* e) {
    while (e && e->Attached)
        e = dynamic_cast<TSKElement*>(e->parentWidget());
    return e;
}

TSheetBase* SheetOfElement(TSKElement* e) {
    return e ? dynamic_cast<TSheetBase*>(e->parentWidget()) : nullptr;
}

// Compares pointers without following them, so even the pointer of a deleted object may be looked
// up; -1 when it is not in the list.
int IndexIn(const auto& list, const auto* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : int(it - list.begin());
}

// An instrument with what is attached to it: they stand together in the list, owner first.
std::vector<TSKElement*> TakeUnit(TSheetBase* sheet, TSKElement* owner) {
    // Takes the unit out of the list and nothing more: the widgets live on, and the caller puts
    // them back with PutUnit.
    std::vector<TSKElement*> unit;
    auto& list = sheet->ElementList;
    for (auto it = list.begin(); it != list.end();) {
        if (*it == owner || ((*it)->Attached && OwnerOf(*it) == owner)) {
            unit.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    // Brings the owner to the front and keeps the attached ones in their order.
    std::stable_partition(unit.begin(), unit.end(), [owner](TSKElement* e) { return e == owner; });
    return unit;
}

// pos counts only instruments that are not attached, as in PlaceOf. In the list A, a (attached to
// A), B, pos 1 passes A and a and inserts before B, so a unit is not split. A pos past the last
// one appends.
void PutUnit(TSheetBase* sheet, const std::vector<TSKElement*>& unit, int pos) {
    auto& list = sheet->ElementList;
    auto it = list.begin();
    int seen = 0;
    for (; it != list.end(); ++it)
        if (!(*it)->Attached && seen++ == pos)
            break;
    list.insert(it, unit.begin(), unit.end());
}

// The stacking follows the list, as after loading the project.
void Restack(TSheetBase* sheet) {
    TEditPanel* panel = EditPanelOf(sheet);
    for (TSKElement* e : sheet->ElementList)
        if (!e->Attached) {
            // Each raise goes above the ones before, so the last in the list ends on top. Attached
            // instruments are child widgets and move with their owner.
            e->raise();
            if (panel && e->EditComp)
                panel->Restack(e->EditComp, true);
        }
    if (panel)
        panel->raise();
}

// The set's header of to and its lines that differ from those of from at the same place.
std::string DifferingLines(std::string_view from, std::string_view to) {
    // The views point into from and to, which outlive them here.
    auto lines = [](std::string_view t) {
        std::vector<std::string_view> v;
        for (std::size_t pos = 0; pos < t.size();) {
            std::size_t end = t.find('\n', pos);
            if (end == std::string_view::npos)
                end = t.size();
            v.push_back(t.substr(pos, end - pos));
            pos = end + 1;
        }
        return v;
    };
    const auto a = lines(from), b = lines(to);
    std::string diff;
    if (b.empty())
        return diff;
    // The header always goes along, as the entry lines mean nothing without their set. From "H, a,
    // b" to "H, a, c" gives "H, c". A line that exists only in from leaves no trace, one reason
    // why LoadPatch checks the result.
    diff.append(b.front()).push_back('\n');
    for (std::size_t i = 1; i < b.size(); ++i)
        if (i >= a.size() || a[i] != b[i])
            diff.append(b[i]).push_back('\n');
    return diff;
}

TUndoPatch MakePatch(const std::string& from, const std::string& to) {
    TUndoPatch p;
    // Single values are preferred, because they need no check after loading and let Prepare drop
    // the full texts.
    p.Exact = TFileLoad::AloneValues(from, to, p.Values);
    if (p.Exact)
        p.Values.shrink_to_fit();
    else {
        p.Values.clear();
        p.Lines = DifferingLines(from, to);
    }
    return p;
}

// Loads the differing lines, when that gives the target text; the whole text otherwise (a setter
// that changes another entry's value).
template <class Save> void LoadPatch(const TUndoPatch& patch, const std::string& to, TFLObject object, Save save) {
    // Returns before to is looked at: for an exact patch Prepare may have emptied that text.
    if (patch.Exact) {
        TFileLoad::LoadValues(object, patch.Values);
        return;
    }
    if (!patch.Lines.empty()) {
        TFileLoad::LoadText(patch.Lines, object);
        // The object is saved again to see whether the few lines were enough; if not, the whole
        // text is loaded over it.
        if (save() == to)
            return;
    }
    TFileLoad::LoadText(to, object);
}

// For a change without a prepared patch: it is worked out on the spot from the two texts, and
// equal texts load nothing.
template <class Save> void LoadInPlace(const std::string& from, const std::string& to, TFLObject object, Save save) {
    if (from != to)
        LoadPatch(MakePatch(from, to), to, object, save);
}

// Brings an object that stays from one side of its record to the other.
template <class Save> void Restore(const TUndoRecord& r, bool toBefore, TFLObject object, Save save) {
    // f is the side the object stands on now, t the side it is to reach.
    const TUndoPlace &f = toBefore ? r.After : r.Before, &t = toBefore ? r.Before : r.After;
    if (r.Patched)
        LoadPatch(toBefore ? r.ToBefore : r.ToAfter, t.Text, object, save);
    else
        LoadInPlace(f.Text, t.Text, object, save);
}

// Works out the patches of a record whose object stays.
void Prepare(TUndoRecord& r) {
    r.ToBefore = MakePatch(r.After.Text, r.Before.Text);
    r.ToAfter = MakePatch(r.Before.Text, r.After.Text);
    r.Patched = true;
    // The texts go only when both directions are exact, since an inexact patch needs its target
    // text to check against and fall back on. Swapping with an empty string frees the memory,
    // which clear() need not do.
    if (r.ToBefore.Exact && r.ToAfter.Exact) {
        std::string().swap(r.Before.Text);
        std::string().swap(r.After.Text);
    }
}

// The heap a text holds beyond its own size.
std::size_t HeapOf(const std::string& s) {
    // A short text lives inside the string object and costs nothing extra; a larger capacity than
    // an empty string's means a heap block, with one byte more for the terminator. A heap capacity
    // of 30 counts as 31.
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

std::size_t BytesOf(const TUndoPatch& p) {
    std::size_t n = p.Values.capacity() * sizeof(TFLValue) + HeapOf(p.Lines);
    for (const TFLValue& v : p.Values)
        n += HeapOf(v.Value);
    return n;
}

class TChangeCommand : public QUndoCommand {
public:
    TChangeCommand(TUndoLog& log, TUndoChange change) : fLog(log), fChange(std::move(change)) {}
    void undo() override { fLog.Apply(fChange, true); }
    void redo() override {
        // Pushed after the change was made.
        if (std::exchange(fFirst, false))
            return;
        fLog.Apply(fChange, false);
    }
    const TUndoChange& Change() const { return fChange; }

private:
    TUndoLog& fLog;
    TUndoChange fChange;
    // QUndoStack calls redo() while a command is pushed. That first call must do nothing, as the
    // workspace already holds the change; later calls apply it.
    bool fFirst = true;
};

} // namespace

std::size_t TUndoChange::Bytes() const {
    std::size_t n = sizeof(*this);
    for (const auto* list : {&Elements, &Sheets, &Ports, &General})
        for (const TUndoRecord& r : *list)
            n += sizeof(r) + HeapOf(r.Before.Text) + HeapOf(r.After.Text) + BytesOf(r.ToBefore) + BytesOf(r.ToAfter);
    return n;
}

std::size_t TUndoLog::StepBytes(int index) const {
    const auto* step = dynamic_cast<const TChangeCommand*>(fStack.command(index));
    // The command contains its TUndoChange, and Bytes() counts that object's own size too, so it
    // is subtracted once. An index without such a command gives 0.
    return step ? sizeof(*step) + step->Change().Bytes() - sizeof(TUndoChange) : 0;
}

// What one step has noted so far: each object with its place and text as first seen. The QPointers
// turn null when their widget is deleted, which Close then records as a missing place.
struct TUndoLog::TPending {
    struct TElem {
        QPointer<TSKElement> Element;
        TUndoPlace Before;
    };
    struct TSheet {
        QPointer<TSheetBase> Sheet;
        TUndoPlace Before;
        // True when Before.Text includes the worksheet's instruments, as needed to make the
        // worksheet anew.
        bool Whole = false;
    };
    struct TPort {
        // A plain pointer that does not notice deletion, so Close looks it up in PortList before
        // using it.
        TSKPort* Port;
        TUndoPlace Before;
    };
    std::vector<TElem> Elements;
    std::vector<TSheet> Sheets;
    std::vector<TPort> Ports;
    std::optional<std::string> General;
};

TUndoLog::TUndoLog() {
    QObject::connect(&fStack, &QUndoStack::cleanChanged, [this](bool) { UpdateModified(); });
    QObject::connect(&fStack, &QUndoStack::indexChanged, [this](int) { UpdateModified(); });
}

TUndoLog::~TUndoLog() {
    if (ChangeLog == this)
        ChangeLog = nullptr;
    delete fPending;
}

TUndoLog& UndoLog() {
    static TUndoLog* log = [] {
        auto* l = new TUndoLog; // lives until the end, as the pages that use it
        ChangeLog = l;
        return l;
    }();
    return *log;
}

// True when nothing is to be noted: during a restore, during loading, and outside an Open and
// Close pair.
bool TUndoLog::Quiet() const {
    return fRestoring || ProjectLoading || !fPending;
}

void TUndoLog::UpdateModified() {
    // A change outside the stack cannot be undone, so it keeps the project modified even when the
    // stack is back at its clean step.
    const bool modified = fOutside || !fStack.isClean();
    ProjectModified = modified;
    if (modified == fShown)
        return;
    fShown = modified;
    if (UndoHooks.ModifiedChanged)
        UndoHooks.ModifiedChanged();
}

void TUndoLog::Clear() {
    delete std::exchange(fPending, nullptr);
    // With the depth at 0 and nothing pending, a Close still to come from an Open before this does
    // nothing.
    fDepth = 0;
    fStack.clear();
    fOutside = false;
    fStack.setClean();
    UpdateModified();
}

void TUndoLog::Unrecorded() {
    if (fRestoring || ProjectLoading)
        return;
    fOutside = true;
    UpdateModified();
}

void TUndoLog::Saved() {
    fOutside = false;
    fStack.setClean();
    UpdateModified();
}

std::pair<int, int> TUndoLog::PlaceOf(TSKElement* element) {
    TSheetBase* sheet = SheetOfElement(element);
    const int s = sheet ? IndexIn(SheetList, sheet) : -1;
    if (s < 0)
        return {-1, -1};
    // Counts the instruments before this one that are not attached: in A, a (attached to A), B,
    // the place of B is 1.
    int pos = 0;
    for (TSKElement* e : sheet->ElementList) {
        if (e == element)
            return {s, pos};
        if (!e->Attached)
            ++pos;
    }
    return {-1, -1};
}

namespace {
// The instruments at the given places (worksheet, place among those not attached), in the order
// asked for; none where a place is empty. Each worksheet is looked through once, and only as far
// as the last place it needs.
std::vector<TSKElement*> ElementsAt(const std::vector<std::pair<int, int>>& places) {
    std::vector<TSKElement*> found(places.size(), nullptr);
    std::vector<std::pair<std::pair<int, int>, std::size_t>> wanted;
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i].first >= 0 && places[i].first < int(SheetList.size()))
            wanted.push_back({places[i], i});
    // Sorting groups the wanted places by worksheet and in ascending order, so one pass through
    // each list serves them all; the second number leads back to the caller's order.
    std::sort(wanted.begin(), wanted.end());
    for (auto w = wanted.begin(); w != wanted.end();) {
        const int sheet = w->first.first;
        int pos = 0;
        for (TSKElement* e : SheetList[sheet]->ElementList) {
            if (e->Attached)
                continue;
            // A loop and not a single test, because the same place may be asked for twice.
            for (; w != wanted.end() && w->first == std::pair(sheet, pos); ++w)
                found[w->second] = e;
            if (w == wanted.end() || w->first.first != sheet)
                break;
            ++pos;
        }
        while (w != wanted.end() && w->first.first == sheet)
            ++w; // beyond the worksheet's end
    }
    return found;
}
} // namespace

TSKElement* TUndoLog::ElementAt(int sheet, int pos) { return ElementsAt({{sheet, pos}}).front(); }

namespace {
// An instrument that is null or in no worksheet's list gives a place that is not present and has
// no text. One created and deleted within the same step therefore has equal sides and leaves no
// record.
TUndoPlace ElementPlace(TSKElement* e) {
    TUndoPlace p;
    if (!e)
        return p;
    std::tie(p.Sheet, p.Pos) = TUndoLog::PlaceOf(e);
    if (p.Present())
        p.Text = TFileLoad::ElementText(e);
    return p;
}
TUndoPlace SheetPlace(TSheetBase* s, bool whole) {
    TUndoPlace p;
    p.Pos = s ? IndexIn(SheetList, s) : -1;
    if (p.Present())
        p.Text = TFileLoad::SheetText(s, whole);
    return p;
}
TUndoPlace PortPlace(TSKPort* port) {
    TUndoPlace p;
    p.Pos = IndexIn(TSKPort::PortList, port);
    if (p.Present())
        p.Text = TFileLoad::PortText(port);
    return p;
}
} // namespace

void TUndoLog::Open() {
    // The depth is counted even when nothing is recorded, so every Close has its Open. Only the
    // outermost Open starts a record; inner ones join it.
    if (fDepth++ == 0 && !fRestoring && !ProjectLoading)
        fPending = new TPending;
}

void TUndoLog::Touch(TSKElement* element) { NoteElement(element, false); }

void TUndoLog::Created(TSKElement* element) { NoteElement(element, true); }

void TUndoLog::NoteElement(TSKElement* element, bool created) {
    // Attached instruments are recorded through their owner, whose text includes them.
    element = OwnerOf(element);
    if (Quiet() || !element)
        return;
    // The first note stays, as it holds the state before the step. Touch must therefore come
    // before the change it announces.
    for (const auto& t : fPending->Elements)
        if (t.Element == element)
            return;
    // A new instrument had no place before the change.
    fPending->Elements.push_back({element, created ? TUndoPlace{} : ElementPlace(element)});
}

void TUndoLog::Touch(TSheetBase* sheet, bool withInstruments) {
    if (Quiet() || !sheet)
        return;
    for (auto& t : fPending->Sheets)
        if (t.Sheet == sheet) {
            // The worksheet's instruments count once it is to go with them.
            if (withInstruments && !t.Whole && t.Before.Present()) {
                t.Whole = true;
                t.Before.Text = TFileLoad::SheetText(sheet, true);
            }
            return;
        }
    fPending->Sheets.push_back({sheet, SheetPlace(sheet, withInstruments), withInstruments});
}

void TUndoLog::Created(TSheetBase* sheet) {
    if (Quiet() || !sheet)
        return;
    // Noted as whole, so that a redo can make the worksheet again together with its instruments.
    fPending->Sheets.push_back({sheet, {}, true});
}

void TUndoLog::Touch(TSKPort* port) {
    if (Quiet() || !port)
        return;
    for (const auto& t : fPending->Ports)
        if (t.Port == port)
            return;
    fPending->Ports.push_back({port, PortPlace(port)});
}

void TUndoLog::Created(TSKPort* port) {
    if (Quiet() || !port)
        return;
    fPending->Ports.push_back({port, {}});
}

void TUndoLog::TouchGeneral() {
    if (Quiet() || fPending->General)
        return;
    fPending->General = TFileLoad::GeneralText();
}

void TUndoLog::Close() {
    if (fDepth > 0 && --fDepth > 0)
        return;
    // Taken out of the member first, so that whatever runs from here on finds the log quiet.
    TPending* pending = std::exchange(fPending, nullptr);
    if (!pending)
        return;
    TUndoChange change;
    for (const auto& t : pending->Elements) {
        TUndoRecord r{t.Before, ElementPlace(t.Element.data())};
        // Touched but unchanged objects leave no record. This must come before Prepare, which may
        // empty both texts.
        if (r.Before == r.After)
            continue;
        // Patches fit an instrument that stays on its worksheet. In the other cases Apply makes it
        // anew and needs the full text.
        if (r.Before.Present() && r.After.Present() && r.Before.Sheet == r.After.Sheet)
            Prepare(r);
        change.Elements.push_back(std::move(r));
    }
    for (const auto& t : pending->Sheets) {
        TUndoRecord r{t.Before, SheetPlace(t.Sheet.data(), t.Whole), t.Whole};
        if (r.Before == r.After)
            continue;
        if (r.Before.Present() && r.After.Present() && !r.Whole)
            Prepare(r);
        change.Sheets.push_back(std::move(r));
    }
    for (const auto& t : pending->Ports) {
        // A port that went away is no longer in the list; its pointer is only compared.
        const bool alive = IndexIn(TSKPort::PortList, t.Port) >= 0;
        TUndoRecord r{t.Before, alive ? PortPlace(t.Port) : TUndoPlace{}};
        if (r.Before == r.After)
            continue;
        if (r.Before.Present() && r.After.Present())
            Prepare(r);
        change.Ports.push_back(std::move(r));
    }
    if (pending->General) {
        TUndoRecord r;
        // There is one set of general settings, so both sides get the same fixed place and differ
        // in the text alone.
        r.Before = {-1, 0, *pending->General};
        r.After = {-1, 0, TFileLoad::GeneralText()};
        if (r.Before != r.After) {
            Prepare(r);
            change.General.push_back(std::move(r));
        }
    }
    delete pending;
    // An empty change is not pushed, since a push would discard the steps that could still be
    // redone.
    if (!change.Empty())
        fStack.push(new TChangeCommand(*this, std::move(change)));
}

void TUndoLog::Apply(const TUndoChange& change, bool toBefore) {
    const auto from = [toBefore](const TUndoRecord& r) -> const TUndoPlace& { return toBefore ? r.After : r.Before; };
    const auto to = [toBefore](const TUndoRecord& r) -> const TUndoPlace& { return toBefore ? r.Before : r.After; };
    // Stays set to the end, past AfterRestore, so that setters and hooks called meanwhile record
    // nothing.
    fRestoring = true;
    if (UndoHooks.BeforeRestore)
        UndoHooks.BeforeRestore();

    // Instruments leave their places: the ones to go are deleted, the ones to move are taken out.
    struct TOut {
        const TUndoRecord* Record = nullptr;
        TSKElement* Element = nullptr;
        std::vector<TSKElement*> Unit;
    };
    // One per record, found before any leaves.
    std::vector<TOut> outs(change.Elements.size());
    {
        std::vector<std::pair<int, int>> places(change.Elements.size(), {-1, -1});
        for (std::size_t i = 0; i < change.Elements.size(); ++i) {
            outs[i].Record = &change.Elements[i];
            if (const TUndoPlace& f = from(change.Elements[i]); f.Present())
                places[i] = {f.Sheet, f.Pos};
        }
        const std::vector<TSKElement*> found = ElementsAt(places);
        for (std::size_t i = 0; i < outs.size(); ++i)
            outs[i].Element = found[i];
    }
    std::vector<TSheetBase*> restack;
    for (TOut& o : outs) {
        if (!o.Element)
            continue;
        const TUndoPlace &f = from(*o.Record), &t = to(*o.Record);
        // An instrument that changes its worksheet is deleted as well and made again from its text
        // further down.
        if (!t.Present() || t.Sheet != f.Sheet) {
            delete o.Element;
            o.Element = nullptr;
        } else if (t.Pos != f.Pos) {
            o.Unit = TakeUnit(SheetList[f.Sheet], o.Element);
        }
    }

    // Worksheets: those to go are deleted, the others put in their places in ascending order.
    {
        std::vector<std::pair<const TUndoRecord*, TSheetBase*>> sheets;
        // The places are turned into pointers before anything is deleted or moved, because either
        // shifts the positions of the others.
        for (const TUndoRecord& r : change.Sheets)
            sheets.emplace_back(&r, from(r).Present() && from(r).Pos < int(SheetList.size()) ? SheetList[from(r).Pos] : nullptr);
        for (auto& [r, s] : sheets)
            if (s && !to(*r).Present() && UndoHooks.DeleteSheetAt) {
                UndoHooks.DeleteSheetAt(IndexIn(SheetList, s));
                s = nullptr;
            }
        std::sort(sheets.begin(), sheets.end(), [&](const auto& a, const auto& b) { return to(*a.first).Pos < to(*b.first).Pos; });
        for (auto& [r, s] : sheets) {
            const TUndoPlace& t = to(*r);
            if (!t.Present())
                continue;
            if (!s) {
                if (!UndoHooks.AddSheetAt || !(s = UndoHooks.AddSheetAt(t.Pos)))
                    continue;
                // The first set fills the new worksheet, and the instrument sets after it make
                // their instruments on it.
                TFileLoad::LoadText(t.Text, TFLObject::Of<TSheetBase>(s), s);
                restack.push_back(s);
                continue;
            }
            if (const int now = IndexIn(SheetList, s); now != t.Pos && UndoHooks.MoveSheet)
                UndoHooks.MoveSheet(now, t.Pos);
            if (r->Whole) {
                // Only the worksheet's own set is loaded in place; its instruments have records.
                const std::string own = TFileLoad::SheetText(s, false);
                // Finds the header of the second set as the first line after the start that begins
                // with a capital S. The cut keeps the line break before it. No entry line of the
                // worksheet's own set may therefore begin with that letter.
                const std::size_t end = t.Text.find("\nS");
                const std::string target = end == std::string::npos ? t.Text : t.Text.substr(0, end + 1);
                LoadInPlace(own, target, TFLObject::Of<TSheetBase>(s), [s] { return TFileLoad::SheetText(s, false); });
            } else {
                Restore(*r, toBefore, TFLObject::Of<TSheetBase>(s), [s] { return TFileLoad::SheetText(s, false); });
            }
        }
    }

    // Instruments come to their places in ascending order, new ones made from their text.
    std::vector<const TUndoRecord*> ins;
    for (const TUndoRecord& r : change.Elements)
        if (to(r).Present())
            ins.push_back(&r);
    // Ascending order makes every place final when it is filled. With B, C left and X to go to 0
    // and Y to 1, X first gives X, Y, B, C; Y first would end as X, B, Y, C.
    std::sort(ins.begin(), ins.end(), [&](const TUndoRecord* a, const TUndoRecord* b) {
        return std::pair(to(*a).Sheet, to(*a).Pos) < std::pair(to(*b).Sheet, to(*b).Pos);
    });
    for (const TUndoRecord* r : ins) {
        const TUndoPlace& t = to(*r);
        if (t.Sheet >= int(SheetList.size()))
            continue;
        TSheetBase* sheet = SheetList[t.Sheet];
        // r points into change.Elements, so the difference is the record's index, and outs has one
        // entry per record in the same order.
        const auto out = outs.begin() + (r - change.Elements.data());
        TSKElement* e = out->Element;
        if (e) {
            if (!out->Unit.empty()) {
                PutUnit(sheet, out->Unit, t.Pos);
                restack.push_back(sheet);
            }
            Restore(*r, toBefore, TFLObject::Of<TSKElement>(e), [e] { return TFileLoad::ElementText(e); });
            continue;
        }
        // LoadText returns the object of the last set, which may be an attached instrument, hence
        // the step to its owner.
        e = OwnerOf(TFileLoad::LoadText(t.Text, {}, sheet).As<TSKElement>());
        if (!e)
            continue;
        // Loading has already entered the unit in the worksheet's list; it is taken out again and
        // put where the record wants it.
        PutUnit(sheet, TakeUnit(sheet, e), t.Pos);
        restack.push_back(sheet);
    }
    std::sort(restack.begin(), restack.end());
    // A worksheet enters the list once per instrument placed; sorted and made unique, it is
    // restacked once.
    restack.erase(std::unique(restack.begin(), restack.end()), restack.end());
    for (TSheetBase* s : restack)
        Restack(s);

    // Interfaces, as the worksheets.
    {
        auto& list = TSKPort::PortList;
        std::vector<std::pair<const TUndoRecord*, TSKPort*>> ports;
        for (const TUndoRecord& r : change.Ports)
            ports.emplace_back(&r, from(r).Present() && from(r).Pos < int(list.size()) ? list[from(r).Pos] : nullptr);
        for (auto& [r, p] : ports)
            if (p && !to(*r).Present()) {
                delete p; // leaves the list
                p = nullptr;
            }
        std::sort(ports.begin(), ports.end(), [&](const auto& a, const auto& b) { return to(*a.first).Pos < to(*b.first).Pos; });
        for (auto& [r, p] : ports) {
            const TUndoPlace& t = to(*r);
            if (!t.Present())
                continue;
            if (!p) {
                p = TFileLoad::LoadText(t.Text, {}).As<TSKPort>();
                if (!p)
                    continue;
            } else {
                Restore(*r, toBefore, TFLObject::Of<TSKPort>(p), [p] { return TFileLoad::PortText(p); });
            }
            // Covers both cases: a new interface has entered the list by itself, an old one may
            // stand elsewhere. Removing it first keeps it from being listed twice, and the limit
            // keeps the insertion within the list.
            std::erase(list, p);
            list.insert(list.begin() + std::min<std::size_t>(t.Pos, list.size()), p);
        }
    }

    for (const TUndoRecord& r : change.General)
        Restore(r, toBefore, TFLObject::Of(Settings), [] { return TFileLoad::GeneralText(); });

    if (UndoHooks.AfterRestore)
        UndoHooks.AfterRestore();
    fRestoring = false;
}

} // namespace skopra
