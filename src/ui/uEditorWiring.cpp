#include "uEditorWiring.h"

#include "uEditMode.h"
#include "uFileHandling.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uSKControls.h"
#include "uSheet.h"
#include "uSheetSelect.h"
#include "uTabBar.h"
#include "uViewMode.h"
#include "uTabLeiste.h"
#include "uUiText.h"
#include "uUndo.h"
#include "ULangStrings.h"
#include "uRunSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>
#include <QTimer>

namespace skopra {

namespace {

// Restoring while connected would change what the devices are bound to under them.
bool MayRestore() {
    return !Terminal || !Terminal->IsConnected();
}

void Undo() {
    if (MayRestore())
        UndoLog().Stack().undo();
}

void Redo() {
    if (MayRestore())
        UndoLog().Stack().redo();
}

bool EditPageShown() {
    return EditModeOn && MainForm && MainForm->TabBar && MainForm->TabBar->SelectedIndex() == TSheetSelect::pgEdit;
}

// All instruments of the shown worksheet, as a rubber band around all of them would.
void MarkAll() {
    if (!EditPageShown() || !CurrentSheet)
        return;
    HideProperties();
    ClearMarks();
    for (TSKElement* e : CurrentSheet->ElementList)
        if (!e->Attached && e->EditComp)
            Mark(e->EditComp);
}

void DeleteKey() {
    if (EditPageShown())
        DeleteMarked();
    else if (MainForm && MainForm->TabBar && MainForm->TabBar->SelectedIndex() == TSheetSelect::pgInterface)
        CallHook(MainHooks.DeleteInterface);
}

void ToggleFullScreen() {
    if (TViewMode::ViewMode == TViewMode::vmFullScreen)
        TViewMode::EndFullScreen();
    else
        TViewMode::ShowFullScreen();
}

void LeaveFullView() {
    if (TViewMode::ViewMode == TViewMode::vmFullScreen)
        TViewMode::EndFullScreen();
    else if (TViewMode::ViewMode == TViewMode::vmFullWindow)
        TViewMode::EndFullWindow();
}

class TEscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || TViewMode::ViewMode == TViewMode::vmNormal ||
            static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != parent())
            return false;
        LeaveFullView();
        return true;
    }
};

// The desktop's usual settings place; a first start finds nothing and keeps the defaults.
QSettings& Stored() {
    static QSettings settings("Skopra", "Skopra");
    return settings;
}

void MoveTab(int from, int to) {
    for (; from > to; --from) {
        TabLeiste->SetClickedIndex(from);
        TabLeiste->MoveClickedTabLeft();
    }
    for (; from < to; ++from) {
        TabLeiste->SetClickedIndex(from);
        TabLeiste->MoveClickedTabRight();
    }
}

struct TArrangeEntry {
    const char* Name;
    const TResString* Text;
    TArrange How;
};
const TArrangeEntry ArrangeEntries[] = {
    {"MenuItem_AlignLeft", &ulangstrings::salignleft, arLeft},
    {"MenuItem_AlignRight", &ulangstrings::salignright, arRight},
    {"MenuItem_AlignTop", &ulangstrings::saligntop, arTop},
    {"MenuItem_AlignBottom", &ulangstrings::salignbottom, arBottom},
    {"MenuItem_AlignHCenter", &ulangstrings::salignhcenter, arHCenter},
    {"MenuItem_AlignVCenter", &ulangstrings::salignvcenter, arVCenter},
    {nullptr, nullptr, arLeft},
    {"MenuItem_DistributeH", &ulangstrings::sdistributeh, arDistributeH},
    {"MenuItem_DistributeV", &ulangstrings::sdistributev, arDistributeV},
    {nullptr, nullptr, arLeft},
    {"MenuItem_SameWidth", &ulangstrings::ssamewidth, arSameWidth},
    {"MenuItem_SameHeight", &ulangstrings::ssameheight, arSameHeight},
};

// Guarded: the last pictures go while the window's children are already being freed.
QPointer<QMenu> ArrangeMenu;
QPointer<QWidget> ArrangeButton;

// The arrange commands need two marked instruments at least.
void ArrangeEnabled() {
    const bool several = Marked().size() >= 2;
    // The entries rather than the whole menu: the instrument menu still opens it and shows
    // what needs a second instrument.
    if (ArrangeMenu)
        for (QAction* a : ArrangeMenu->actions())
            a->setEnabled(several);
    if (ArrangeButton)
        ArrangeButton->setEnabled(several);
}

void BuildArrangeMenu(TMainForm* form) {
    auto* menu = new QMenu(RS(ulangstrings::sbuttonarrange), form);
    menu->setObjectName("Popup_Arrange");
    for (const TArrangeEntry& e : ArrangeEntries) {
        if (!e.Name) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(RS(*e.Text), form, [how = e.How] { ArrangeMarked(how); });
        a->setObjectName(e.Name);
    }
    form->Popup_Arrange = menu;
    // Below the entries the instrument menu has always had.
    if (form->RunSheet && form->RunSheet->PopupMenu1) {
        form->RunSheet->PopupMenu1->addSeparator();
        form->RunSheet->PopupMenu1->addMenu(menu);
    }
    ArrangeMenu = menu;
    WireArrangeButton(form->ButtonArrange);
    EditModeHooks.SelectionChanged = &ArrangeEnabled;
}

} // namespace

void WireArrangeButton(QWidget* button) {
    if (button)
        ArrangeButton = button;
    ArrangeEnabled();
}

void ArrangeLangUpdate(TMainForm* form) {
    if (!form->Popup_Arrange)
        return;
    form->Popup_Arrange->setTitle(RS(ulangstrings::sbuttonarrange));
    for (QAction* a : form->Popup_Arrange->actions())
        for (const TArrangeEntry& e : ArrangeEntries)
            if (e.Name && a->objectName() == e.Name)
                a->setText(RS(*e.Text));
}

void WireEditor(TMainForm* form) {
    UndoLog();
    SheetOfPropertyObject = [](const TFLObject& o) -> TSheetBase* {
        const TSheetBckgnd* b = o.As<TSheetBckgnd>();
        return b ? b->Owner() : nullptr;
    };
    // A worksheet that holds instruments is not deleted without a question.
    TabLeiste->ConfirmDelete = [form](int index) {
        const TSheet* s = TSheet::At(index);
        const auto n = s ? std::count_if(s->ElementList.begin(), s->ElementList.end(),
                                         [](const TSKElement* e) { return !e->Attached; })
                         : 0;
        if (n == 0)
            return true;
        QMessageBox box(QMessageBox::Question, "Skopra",
                        RS(utableiste::saskdelete).arg(TabLeiste->Caption(index)).arg(n),
                        QMessageBox::Yes | QMessageBox::No, form);
        box.setObjectName("DeleteSheetBox");
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    UndoHooks.AddSheetAt = [](int index) -> TSheetBase* {
        if (!TabLeiste)
            return nullptr;
        TabLeiste->AddTab();
        MoveTab(TabLeiste->Count() - 1, index);
        return TSheet::At(index);
    };
    UndoHooks.DeleteSheetAt = [](int index) {
        if (!TabLeiste)
            return;
        TabLeiste->SetClickedIndex(index);
        TabLeiste->DeleteClickedTab();
    };
    UndoHooks.MoveSheet = [](int from, int to) {
        if (TabLeiste)
            MoveTab(from, to);
    };
    UndoHooks.BeforeRestore = [] {
        ClearMarks();
        HideProperties();
    };
    UndoHooks.AfterRestore = [] { CallHook(MainHooks.InterfacesRestored); };
    UndoHooks.ModifiedChanged = [] {
        if (FileHandling)
            FileHandling->UpdateTitle();
    };

    // The edit page's buttons are wired when the page is built.
    MainHooks.Undo = &Undo;
    MainHooks.Redo = &Redo;
    // Wherever the focus is in the window. Inside a text field its own editing keys win: the
    // field claims them before any shortcut sees them.
    const auto key = [form](QKeySequence seq, auto action) {
        auto* s = new QShortcut(seq, form);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, form, action);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Z), &Undo);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &Redo);
    key(QKeySequence(Qt::CTRL | Qt::Key_Y), &Redo);
    key(QKeySequence(Qt::CTRL | Qt::Key_N), [] { CallHook(MainHooks.NewProject); });
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [] { CallHook(MainHooks.OpenProject); });
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [] { CallHook(MainHooks.SaveCurrentProject); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [] { CallHook(MainHooks.SaveProjectAs); });
    key(QKeySequence(Qt::CTRL | Qt::Key_A), &MarkAll);
    key(QKeySequence(Qt::Key_Delete), &DeleteKey);
    key(QKeySequence(Qt::Key_F11), &ToggleFullScreen);
    // Escape only while full: elsewhere it stays the key of whatever has the focus.
    qApp->installEventFilter(new TEscapeFilter(form));

    BuildArrangeMenu(form);
    // The grid is the user's way of working, not part of the project.
    ShowGrid(Stored().value("editor/grid", false).toBool());
    if (form->CheckBoxGrid)
        form->CheckBoxGrid->setChecked(GridShown());
    MainHooks.GridChosen = [](bool on) {
        ShowGrid(on);
        Stored().setValue("editor/grid", on);
    };

    // Window place and language from the last run.
    if (const QByteArray g = Stored().value("window/geometry").toByteArray(); !g.isEmpty())
        form->restoreGeometry(g);
    if (const QString lang = Stored().value("language").toString(); !lang.isEmpty())
        QTimer::singleShot(0, form, [lang] { CallHook(MainHooks.SetLanguage, lang); });
    MainHooks.LanguageChosen = [](const QString& code) { Stored().setValue("language", code); };
    MainHooks.WindowClosing = [form] {
        // The normal window's place; full window and full screen are not kept.
        if (TViewMode::ViewMode == TViewMode::vmNormal)
            Stored().setValue("window/geometry", form->saveGeometry());
        Stored().sync();
    };
}

} // namespace skopra
