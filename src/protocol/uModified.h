#pragma once
// Whether the project holds changes that its file does not, and the record of those changes.
//
// Every change a user makes to the project runs inside a TChangeScope that names the objects it
// touches before it touches them; the change log (the undo history, installed by the project
// layer) keeps their project-file text before and after the change. ProjectModified follows the
// history: undoing back to the saved state makes the project unchanged again. New, open and a
// successful save clear it. User-interface thread only.

namespace skopra {

class TSKElement;
class TSheetBase;
class TSKPort;

inline bool ProjectModified = false;

// The undo history as the editors see it.
class TChangeLog {
public:
    virtual ~TChangeLog() = default;
    // The outermost scope opens and closes one change; scopes inside it join it.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Before the object changes or goes away (first call per change counts).
    virtual void Touch(TSKElement* element) = 0;
    // withInstruments: the worksheet goes away or comes back with everything on it.
    virtual void Touch(TSheetBase* sheet, bool withInstruments) = 0;
    virtual void Touch(TSKPort* port) = 0;
    virtual void TouchGeneral() = 0;
    // After the object was made within the change.
    virtual void Created(TSKElement* element) = 0;
    virtual void Created(TSheetBase* sheet) = 0;
    virtual void Created(TSKPort* port) = 0;
    // A change no object records (kept as unsaved, not undoable).
    virtual void Unrecorded() = 0;
    // The project now equals its file.
    virtual void Saved() = 0;
};
inline TChangeLog* ChangeLog = nullptr;

// One user change. Quiet (records nothing) without a change log, while a project loads and while
// the history itself restores a state.
class TChangeScope {
public:
    TChangeScope() {
        if (ChangeLog)
            ChangeLog->Open();
    }
    ~TChangeScope() {
        if (ChangeLog)
            ChangeLog->Close();
        else if (fTouched)
            ProjectModified = true; // no history (parts tested alone): still an unsaved change
    }
    TChangeScope(const TChangeScope&) = delete;
    TChangeScope& operator=(const TChangeScope&) = delete;

    template <class T> void Touch(T* object) {
        fTouched = fTouched || object;
        if (ChangeLog && object)
            ChangeLog->Touch(object);
    }
    void Touch(TSheetBase* sheet, bool withInstruments) {
        fTouched = fTouched || sheet;
        if (ChangeLog && sheet)
            ChangeLog->Touch(sheet, withInstruments);
    }
    void TouchGeneral() {
        fTouched = true;
        if (ChangeLog)
            ChangeLog->TouchGeneral();
    }
    template <class T> void Created(T* object) {
        fTouched = fTouched || object;
        if (ChangeLog && object)
            ChangeLog->Created(object);
    }

private:
    bool fTouched = false;
};

inline void MarkModified() {
    ProjectModified = true;
    if (ChangeLog)
        ChangeLog->Unrecorded();
}
inline void ClearModified() {
    ProjectModified = false;
    if (ChangeLog)
        ChangeLog->Saved();
}

} // namespace skopra
