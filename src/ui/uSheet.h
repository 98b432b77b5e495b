#pragma once
// A worksheet: the surface instruments are placed on, with its own background. The class
// operations keep SheetList in step with the worksheet tab strip, which calls them through its
// notifications.

#include "uSheetBase.h"
#include "uSheetBckgnd.h"

#include <QScrollArea>

#include <memory>

namespace skopra {

class TTabLeiste;
class TSheet;

// The scroll box a worksheet lies in: instruments beyond the visible part are reached by
// scrolling. The worksheet is the box's content; it grows to hold every instrument and is never
// smaller than the box.
class TSheetBox : public QScrollArea {
    Q_OBJECT
public:
    TSheetBox(QWidget* container, TSheet* sheet);
    ~TSheetBox() override;
    TSheet* Sheet() const { return fSheet; }
    // Sizes the worksheet to the box and to its instruments' extent.
    void FitContent();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TSheet* fSheet;
    friend class TSheet;
};

class TSheet : public TSheetBase {
    Q_OBJECT
public:
    static constexpr TColor ContainerRunColor = 0xE9DCD1;
    static constexpr TColor ContainerEditColor = 0xD2EAEC;
    static constexpr int TabStripSpace = 21;

    explicit TSheet(QWidget* container);
    ~TSheet() override;

    TSheetBckgnd* Bckgnd() const { return fBckgnd.get(); }
    // The scroll box the worksheet lies in; shown, hidden and placed in its stead.
    TSheetBox* Box() const { return fBox; }
    // The worksheet and its box are shown or hidden together.
    void ShowSheet(bool visible);

    // Tab strip notifications.
    static void SheetChange();
    static void NewSheet();
    static void DeleteSheet(int index);
    static void MoveSheet(int from, int to);

    static void ClearSheet(TSheet* sheet);
    static TSheet* CreateFirstSheet();
    static void EnterRunMode();
    static void EnterEditMode();
    static void LanguageChanged();
    // Deletes every worksheet but the first, clears the first and makes it current.
    static void EmptyWorkspace();

    static TSheet* At(int index);
    static TSheet* Current();
    static int IndexOf(const TSheetBase* sheet);

    // The next worksheet read from a project file fills the first one instead of adding one.
    static inline bool ReuseFirst = false;
    // Until the edit overlay exists the worksheet itself shows the edit colour while editing.
    static inline bool EditMode = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void childEvent(QChildEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Once control is back in the event loop, so that a load or a drag refits once.
    void FitLater();

    std::unique_ptr<TSheetBckgnd> fBckgnd;
    TSheetBox* fBox = nullptr;
    bool fFitPending = false;
    friend class TSheetBox;
};

// The worksheet container and the tab strip on it; both live for the whole run.
inline QWidget* SheetContainer = nullptr;
inline TTabLeiste* TabLeiste = nullptr;

} // namespace skopra

namespace skopra {
// Registers the worksheet's project-file set "SKSHEET".
void BuildSheetFileSet();
} // namespace skopra
