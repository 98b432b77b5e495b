#pragma once
// The undo history. Each entry holds the project-file text of what one user change touched (an
// instrument's sets, a worksheet's set, an interface's set, the general settings), before and
// after, with the object's place: worksheet and position among the saved instruments, or the
// position in its list. Undo and redo write the other text back through the same sets that load
// a file, so no setter needs code of its own for undoing.
//
// User-interface thread only.

#include "uFileLoader.h"
#include "uModified.h"

#include <QUndoStack>

#include <functional>
#include <string>
#include <vector>

namespace skopra {

// What the history needs from the layers above: worksheets are made, deleted and moved by the
// tab strip, and the pages show what was restored.
struct TUndoHooks {
    // A new, empty worksheet at index (appended, then moved there).
    std::function<TSheetBase*(int index)> AddSheetAt;
    std::function<void(int index)> DeleteSheetAt;
    std::function<void(int from, int to)> MoveSheet;
    // Before objects may vanish: selections and pages let go of them.
    std::function<void()> BeforeRestore;
    // After: the pages show the restored state.
    std::function<void()> AfterRestore;
    // The unsaved-changes state may have changed (the window title shows it).
    std::function<void()> ModifiedChanged;
};
inline TUndoHooks UndoHooks;

// One object's place and text; absent when Pos < 0.
struct TUndoPlace {
    int Sheet = -1; // worksheet index (instruments only)
    int Pos = -1;   // position among the saved instruments, worksheets or interfaces
    std::string Text;
    bool Present() const { return Pos >= 0; }
    bool operator==(const TUndoPlace&) const = default;
};

// What brings an object from one of its texts to the other in place.
struct TUndoPatch {
    // Loading these values alone gives the target text (TFileLoad::AloneValues).
    bool Exact = false;
    std::vector<TFLValue> Values;
    // Otherwise the target's set header and its lines that differ, loaded first; when that does
    // not give the target text, the whole text is loaded.
    std::string Lines;
};

struct TUndoRecord {
    TUndoPlace Before, After;
    bool Whole = false; // a worksheet's text holds its instruments
    // The object stays (and an instrument on its worksheet): the ways to both sides, worked out
    // once when the change is recorded. When both are exact, the texts are not kept.
    bool Patched = false;
    TUndoPatch ToBefore, ToAfter;
};

// The texts of one change.
struct TUndoChange {
    std::vector<TUndoRecord> Elements, Sheets, Ports, General;
    bool Empty() const { return Elements.empty() && Sheets.empty() && Ports.empty() && General.empty(); }
    std::size_t Bytes() const;
};

class TUndoLog final : public TChangeLog {
public:
    TUndoLog();
    ~TUndoLog() override;

    QUndoStack& Stack() { return fStack; }
    // New and open: nothing to undo, and the project equals its file.
    void Clear();
    bool Restoring() const { return fRestoring; }
    // Brings the project to the state before (toBefore) or after the change.
    void Apply(const TUndoChange& change, bool toBefore);
    // The memory the step at index of the stack holds (0 when there is none).
    std::size_t StepBytes(int index) const;

    void Open() override;
    void Close() override;
    void Touch(TSKElement* element) override;
    void Touch(TSheetBase* sheet, bool withInstruments) override;
    void Touch(TSKPort* port) override;
    void TouchGeneral() override;
    void Created(TSKElement* element) override;
    void Created(TSheetBase* sheet) override;
    void Created(TSKPort* port) override;
    void Unrecorded() override;
    void Saved() override;

    // Where an instrument is kept: its worksheet's index and its position among the saved
    // instruments (what is attached to another is not counted); -1, -1 when on no worksheet.
    static std::pair<int, int> PlaceOf(TSKElement* element);
    static TSKElement* ElementAt(int sheet, int pos);

private:
    struct TPending;
    bool Quiet() const;
    void UpdateModified();
    // Touch and Created of an instrument: its place before the change, none for a new one.
    void NoteElement(TSKElement* element, bool created);

    QUndoStack fStack;
    int fDepth = 0;
    bool fRestoring = false;
    bool fOutside = false; // a change the history does not hold
    bool fShown = false;   // the state last told to ModifiedChanged
    TPending* fPending = nullptr;
};

// The program's history; installed as the change log on first use.
TUndoLog& UndoLog();

} // namespace skopra
