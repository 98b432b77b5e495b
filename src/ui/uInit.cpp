/*
 * Builds the main window's working parts and joins them through hook tables, function objects that
 * one part fills and another calls. InitMainWindow does this in an order that matters: globals
 * such as FileHandling exist before the hooks that use them untested can fire, and the instrument
 * classes are registered before the menus look them up. It then queues SecondInit, which applies
 * the command line through a small adapter on the window. The project commands and the command
 * line share one hook object for dialogs, title and page changes.
 */
#include "uInit.h"
#include "uEditorWiring.h"

#include "UInterpreter.h"
#include "ULexer.h"
#include "uAbout.h"
#include "uChannelTable.h"
#include "uCmdArgs.h"
#include "uCopyPaste.h"
#include "uEditMode.h"
#include "uFileHandling.h"
#include "uFileLoader.h"
#include "uInterfaceSheet.h"
#include "uLangWiring.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uPagesWiring.h"
#include "uPortKindList.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uPropertyForm.h"
#include "uRecordFile.h"
#include "uRibbonButton.h"
#include "uRunSheet.h"
#include "uSKControls.h"
#include "uSKFileRec.h"
#include "uSKInstruments.h"
#include "uSettings.h"
#include "uSheet.h"
#include "uSheetSelect.h"
#include "uTabBar.h"
#include "uSheetSwitch.h"
#include "uTabLeiste.h"
#include "uUDPPort.h"
#include "uUiText.h"
#include "uViewMode.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

namespace skopra {

namespace {

// The project commands' view of the window.
class TMainFileHooks : public TFileHandlingHooks {
public:
    // A cancelled dialog gives an empty name, which still overwrites path; callers must go by the
    // result.
    bool AskOpenFile(const TResString& title, std::string& path) override {
        const QString f = QFileDialog::getOpenFileName(MainForm, RS(title), fStartDir, "Skopra Projekt (*.skop)");
        path = f.toStdString();
        return !f.isEmpty();
    }
    // A dialog object instead of the static call, because only it takes a default suffix: a name
    // typed without one gets the project's. Here a cancelled dialog leaves path untouched.
    bool AskSaveFile(const TResString& title, std::string& path) override {
        QFileDialog d(MainForm, RS(title), fStartDir, "Skopra Projekt (*.skop)");
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(ProjectExtension);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return false;
        path = d.selectedFiles().front().toStdString();
        return true;
    }
    void ShowWarning(const QString& text) override { ShowWarningBox(MainForm, text); }
    QWidget* DialogParent() override { return MainForm; }
    void SetWindowTitle(const std::string& title) override {
        if (MainForm)
            MainForm->setWindowTitle(QString::fromStdString(title));
    }
    // Marks and the property panel go first, while the current sheet is still shown; with no
    // current sheet the last step is skipped.
    void BeforeClear() override {
        CallHook(MainHooks.ClearEditSelection);
        CallHook(MainHooks.HideProperties);
        if (TSheet* s = TSheet::Current())
            s->ShowSheet(false);
    }
    void ClearWorksheets() override { TSheet::EmptyWorkspace(); }
    void ClosePropertyPanel() override { CallHook(MainHooks.HideProperties); }
    // The cover is made at the first call and belongs to Panel1. Its geometry is taken afresh on
    // each call; in between, the form's FillPanel1 resizes it along with Panel1's other direct
    // children.
    void ShowLoadingCover(bool visible) override {
        if (!MainForm)
            return;
        if (!fCover) {
            fCover = new QLabel("...", MainForm->Panel1);
            fCover->setObjectName("LoadingCover");
            fCover->setProperty("skopraLangSkip", true);
            fCover->setAlignment(Qt::AlignCenter);
            fCover->setAutoFillBackground(true);
            QPalette p = fCover->palette();
            p.setColor(QPalette::Window, QColor(0xEC, 0xEA, 0xD2));
            fCover->setPalette(p);
        }
        fCover->setGeometry(0, 0, MainForm->Panel1->width(), MainForm->Panel1->height());
        fCover->setVisible(visible);
        // The worksheets lie under the cover meanwhile; hidden, what is read is painted once when
        // the cover goes, rather than every instrument being marked for painting on its own
        // (Qt weighs each such mark against all its siblings: loading grew with the square).
        if (SheetContainer) {
            // The area marked for painting first: Qt shows the children before their parent and
            // would mark each instrument on its own, weighing every mark against its siblings.
            if (!visible)
                MainForm->Panel1->update();
            SheetContainer->setVisible(!visible);
        }
        // Raised above siblings made since the last call, then painted at once: update() would
        // wait for the event loop, which may not run again until the load is over.
        if (visible) {
            fCover->raise();
            fCover->repaint();
        }
    }
    void SelectPage(int page) override {
        if (MainForm && MainForm->TabBar)
            MainForm->TabBar->Select(page);
    }
    void SelectFirstSheetTab() override {
        if (TabLeiste)
            TabLeiste->Select(0);
    }

private:
    // The working directory at the moment FileHooks() first creates the object. Both dialogs start
    // there each time, wherever the last file was chosen.
    QString fStartDir = QDir::currentPath();
    QLabel* fCover = nullptr;
};

// The command line's steps, carried out on the window.
class TMainCmdActions : public TCmdActions {
public:
    void SetLanguage(const std::string& code) override {
        // The first worksheet was named before the command line chose the language; the start's
        // own name follows the language (a user's name never does, and a project is read later).
        const auto startName = [] { return RS(utableiste::stlblatt) + " 1"; };
        // Compared before the switch, while startName() still gives the old language's text; the
        // same call afterwards gives the new caption. A second tab or a renamed first one makes
        // this false, and the captions stay as they are.
        const bool named = TabLeiste && TabLeiste->Count() == 1 && TabLeiste->Caption(0) == startName();
        CallHook(MainHooks.SetLanguage, QString::fromStdString(code));
        if (named)
            TabLeiste->SetCaption(0, startName());
    }
    void ShowFullScreen() override { TViewMode::ShowFullScreen(); }
    void ShowFullWindow() override { TViewMode::ShowFullWindow(); }
    void OpenProject(const std::string& path, const std::string& dir) override {
        if (FileHandling)
            FileHandling->OpenProjectFile(path, dir);
    }
    void SelectPage(int index) override { FileHooks().SelectPage(index); }
    void Connect() override {
        if (Terminal)
            Terminal->Connect();
    }
    static TMainFileHooks& FileHooks();
};

// One instance for the file commands and the command line, made at the first call. Being static,
// it outlives the TFileHandling set-up that receives the reference, and the cover pointer inside
// it is shared by both users.
TMainFileHooks& TMainCmdActions::FileHooks() {
    static TMainFileHooks hooks;
    return hooks;
}

// The question before a project records outside its folder; "no" unless the user agrees. On a
// screen nobody sees (offscreen) nobody can agree.
bool AskRecordOutside(const std::string& path) {
    if (QGuiApplication::platformName() == "offscreen")
        return false;
    QMessageBox box(QMessageBox::Question, "Skopra", RS(urecordfile::sask), QMessageBox::NoButton, MainForm);
    box.setObjectName("RecordOutsideBox");
    box.setInformativeText(RS(urecordfile::saskinfo) + "\n" + QString::fromStdString(path));
    QPushButton* allow = box.addButton(RS(urecordfile::sbtnallow), QMessageBox::AcceptRole);
    QPushButton* deny = box.addButton(RS(urecordfile::sbtndeny), QMessageBox::RejectRole);
    // Enter, Escape and closing the box all end at "deny", so recording outside the folder takes a
    // deliberate click or key on the other button.
    box.setDefaultButton(deny);
    box.setEscapeButton(deny);
    box.exec();
    return box.clickedButton() == allow;
}

// Agreements live in the user's settings, one list of files per project file.
QString RecordConsentKey(const std::string& project) {
    // QSettings reads "/" in a key as a group separator, so the project path is encoded into a
    // single key part: "/home/a.skop" becomes "RecordOutside/%2Fhome%2Fa.skop". Changing the
    // encoding would orphan the agreements already stored.
    return "RecordOutside/" + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(project)));
}

// The project path is fetched through a function at each question, so it follows the project that
// is open then. Remembered compares file names as exact text: another spelling of the same path
// counts as a file not yet agreed to.
void WireRecordConsent() {
    RecordConsent.ProjectFile = [] { return ProjectPath; };
    RecordConsent.Ask = AskRecordOutside;
    RecordConsent.Remembered = [](const std::string& project, const std::string& path) {
        return QSettings("Skopra", "Skopra")
            .value(RecordConsentKey(project))
            .toStringList()
            .contains(QString::fromStdString(path));
    };
    RecordConsent.Remember = [](const std::string& project, const std::string& path) {
        QSettings settings("Skopra", "Skopra");
        // The list is read again before the new path is added, because setValue replaces the whole
        // entry; agreements for other files of this project would otherwise be lost.
        QStringList agreed = settings.value(RecordConsentKey(project)).toStringList();
        agreed.append(QString::fromStdString(path));
        settings.setValue(RecordConsentKey(project), agreed);
    };
}

// The hooks look their globals up when called, not when set. The new, open and save hooks use
// FileHandling without a test, so it must be created first, as InitMainWindow does; ConfirmDiscard
// alone copes without it and then lets the caller go on.
void WireFrameworkHooks() {
    WireRecordConsent();
    MainHooks.CompileAll = [] { CompileAll(); };
    MainHooks.ShowCompileStateAll = [] { ShowCompileStateAll(); };
    MainHooks.HideCompileStateAll = [] { HideCompileStateAll(); };
    MainHooks.SetRunHiddenVisible = [](bool show) { SetRunHiddenVisible(show); };
    MainHooks.ResetAllValues = [] { ResetAllValues(); };
    // Before the settings object exists the choice goes straight to the global option; afterwards
    // it goes through the object.
    MainHooks.SetShowCompileState = [](bool on) {
        if (Settings)
            Settings->SetShowCompileState(on);
        else
            ShowCompileStateOption = on;
    };
    MainHooks.FreeInstruments = [](TSheetBase* sheet) {
        // Attached elements belong to their owners, which free them.
        std::vector<TSKElement*> own;
        for (TSKElement* e : sheet->ElementList)
            if (!e->Attached)
                own.push_back(e);
        for (TSKElement* e : own)
            delete e;
    };
    MainHooks.LanguageChangedInstruments = [] {
        ForEachElement([](TSKElement* e) { e->UpdateLanguage(); });
        if (ChannelTable)
            ChannelTable->UpdateLanguage();
    };
    MainHooks.NewProject = [] { FileHandling->AskNewProject(); };
    MainHooks.ConfirmDiscard = [] { return !FileHandling || FileHandling->ConfirmDiscard(); };
    MainHooks.OpenProject = [] { FileHandling->OpenProject(); };
    MainHooks.SaveProjectAs = [] { FileHandling->SaveProjectAs(); };
    MainHooks.SaveCurrentProject = [] { FileHandling->SaveCurrentProject(); };
    MainHooks.AbsoluteName = [](const QString& name) {
        return QString::fromStdString(AbsoluteName(name.toStdString()));
    };
    MainHooks.TestAll = [] {
        // The reasons of a failed test go to the lamps and the console, which must exist.
        BuildInterfacePages();
        TSKPort::TestAll();
    };
    SKProjectDir = [] { return ProjectDir; };
    SKAbsoluteName = [](std::string_view name) { return AbsoluteName(name); };
    SKRelativeName = [](std::string_view path) { return RelativeName(path); };
}

// Needs the instrument classes registered. A menu entry gets its hook in two steps: "TSKLed" leads
// to the set name "SKLED", and that to the registered class with its creating function. A class
// that is not found, or has no such function, gets no hook.
void WireInstrumentMenus() {
    // The class name in the menus is the instrument's; its set names the registered class.
    static const std::pair<const char*, const char*> known[] = {
        {"TSKNumericDisp", "SKNUMERICDISP"}, {"TSKNumericOut", "SKNUMERICOUT"}, {"TSKAnalogDisp", "SKANALOGDISP"},
        {"TSKBarGraph", "SKBarGraph"},       {"TSKTimeChart", "SKTIMECHART"},   {"TSKXYChart", "SKXYCHART"},
        {"TSKRemoteLabel", "SKREMOTELABEL"}, {"TSKStringSend", "SKSTRINGSEND"}, {"TSKButton", "SKBUTTON"},
        {"TSKSwitchBar", "SKSWITCH"},     {"TSKLed", "SKLED"},               {"TSKPicture", "SKPICTURE"},
        {"TSKInOutChannel", "SKINOUT"},     {"TSKFileRecorder", "SKFILEREC"},
        {"TSKClockedOutput", "SKCLOCK"}};
    for (const auto& [cls, set] : known)
        if (const TSKClass* c = FindSKClass(set); c && c->CreateInstance) {
            // Copied to a plain local for the lambda, which outlives this pass of the loop; c
            // itself ends with the if statement.
            auto create = c->CreateInstance;
            MainHooks.CreateInstance[cls] = [create] {
                // Opened before the element is made and told of it only if there is one; a
                // create() that returns null leaves nothing to report, mark or show.
                TChangeScope change;
                if (TSKElement* e = create()) {
                    e->show();
                    change.Created(e);
                    // Marked, with its properties shown: the next step is to set it up.
                    if (EditModeOn && e->EditComp) {
                        // Earlier marks go first, so that the new element ends up as the only one
                        // marked and the properties shown are its own.
                        ClearMarks();
                        Mark(e->EditComp);
                        ShowProperties(e);
                    }
                }
            };
        }
}

// The property panel and edit mode: the framework's side of the ribbon's edit page, the run
// sheet's context menus and the page switch.
void WireEditMode(TMainForm* form) {
    PanelProperties = form->PanelProperties;
    // The y position where the property panel may begin, in the window's coordinates. With the
    // ribbon shown that is the bar's top plus its height, 30 + 90 = 120 as the form lays it out;
    // with the ribbon hidden, or without a window, 0.
    EEPanelTop = [] {
        if (!MainForm || MainForm->Menue->isHidden())
            return 0;
        return MainForm->MenueBar->y() + MainForm->MenueBar->height();
    };
    PropertyForm = new TPropertyForm(form->PanelProperties);
    EEInit(PropertyForm);
    EETranslate = [](const TResString& r) { return RS(r); };
    EEProjectFolder = [] { return QString::fromStdString(ProjectDir); };
    InstallEditMode();

    MainHooks.HideProperties = [] { HideProperties(); };
    // A null background is ignored, so the panel keeps what it shows. The listing is ensured on
    // the way because property pages are built only when first needed.
    MainHooks.ShowBackgroundProperties = [](TSheetBckgnd* b) {
        if (b)
            ShowProperties(TFLObject::Of<TSheetBckgnd>(b),
                           EnsureListing(TSheetBckgnd::Listing, &TSheetBckgnd::BuildListing), 0, 0);
    };
    MainHooks.ClearEditSelection = [] { ClearMarks(); };
    MainHooks.SetEditOverlays = [](bool on) {
        if (on)
            EnterEditMode();
        else
            SetEditMode(false);
    };
    MainHooks.DeleteMarked = [] { DeleteMarked(); };
    MainHooks.FitEditComponents = [] { FitAllEditComps(); };

    TRunSheet* run = form->RunSheet;
    run->BringToFront = [] { ToFront(); };
    run->SendToBack = [] { ToBack(); };
    run->DeleteMarked = [] { DeleteMarked(); };
    EditModeHooks.HideChannelList = [] { CallHook(MainHooks.HideChannelList); };
    // popup() places a menu in screen coordinates, so the point handed to these two hooks must
    // already be global.
    EditModeHooks.ComponentMenu = [run](QPoint at) { run->PopupMenu1->popup(at); };
    EditModeHooks.BackgroundMenu = [run](QPoint at) { run->PopupMenu2->popup(at); };
    run->CopyMarked = [] {
        // On one of several marked: the group; otherwise the one under the click.
        const auto& marked = Marked();
        // Three elements marked and a right click on one of them goes to CopyMarked; a right click
        // on a fourth, or with a single element marked, goes to CopyClick.
        if (marked.size() > 1 && std::find(marked.begin(), marked.end(), RightClicked()) != marked.end())
            CopyMarked();
        else
            CopyClick();
    };
    run->Paste = [] { PasteClick(); };
    EditModeHooks.Copy = [](TSKElement*) { CopyMarked(); };
    EditModeHooks.Paste = [] { PasteClick(); };
}

// The hooks use ChannelTable untested, so it is made before they are set. InitMainWindow later
// takes the presence of ShowChannelList as the sign that the button may be enabled.
void WireChannelList(TMainForm* form) {
    if (!ChannelTable)
        ChannelTable = new TChannelTable(form->PanelChannelArea, form->ScrollBox1);
    MainHooks.ShowChannelList = [] { ChannelTable->ShowChannelList(); };
    MainHooks.HideChannelList = [] { ChannelTable->HideChannelList(); };
}

} // namespace

void InsertFontSubstitutions() {
    // Fonts the stored projects name that Linux lacks.
    QFont::insertSubstitution("Lucida Console", "DejaVu Sans Mono");
    // Qt turns to a substitute only where the named family is missing, so a machine that has the
    // font keeps using it.
    QFont::insertSubstitution("Segoe UI", "DejaVu Sans");
    QFont::insertSubstitutions("Arial Unicode MS", {"DejaVu Sans", "Noto Sans CJK SC"});
}

// At most one translator is installed at a time, held in the static pointer and owned by the
// application object, which must therefore exist. For "de" the name is put together as "qtbase" +
// "_" + "de", giving qtbase_de.qm in Qt's own translations folder.
bool LoadQtTranslations(const std::string& language) {
    static QTranslator* loaded = nullptr;
    // The old catalogue goes before the new one is tried. If loading then fails, Qt shows its
    // built-in English and not the texts of the former language.
    if (loaded) {
        QCoreApplication::removeTranslator(loaded);
        delete loaded;
        loaded = nullptr;
    }
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QString::fromStdString(language)), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    loaded = t;
    return true;
}

// Expects a form whose constructor has run: Panel1, the ribbon and the page widgets are used
// without a test. Much of what follows depends on the steps before it, so a step should be moved
// only after checking which globals and hooks it reads.
void InitMainWindow(TMainForm* form) {
    MainForm = form;
    LoadQtTranslations("de");
    InsertFontSubstitutions();
    QFont font("DejaVu Sans", 10);
    form->setFont(font);
    form->setWindowTitle("Skopra");

    auto* run = new TRunSheet(form->Panel1);
    form->RunSheet = run;
    run->setGeometry(0, 0, form->Panel1->width(), form->Panel1->height());
    run->setFont(font);
    run->show();

    EditModeOn = false;
    WireEditMode(form);
    WireChannelList(form);

    SheetContainer = run;
    TSheet::CreateFirstSheet();

    TabLeiste = new TTabLeiste(run);
    // The strip is 20 high and lies at the bottom of the run sheet, in the space that
    // TabStripSpace keeps free there.
    TabLeiste->setGeometry(0, run->height() - TSheet::TabStripSpace, run->width(), 20);
    TabLeiste->OnChange = [] { TSheet::SheetChange(); };
    TabLeiste->OnNew = [] { TSheet::NewSheet(); };
    TabLeiste->OnDelete = [](int i) { TSheet::DeleteSheet(i); };
    TabLeiste->OnMove = [](int a, int b) { TSheet::MoveSheet(a, b); };
    InstallSheetSwitch(TabLeiste);
    TabLeiste->show();

    // Made before the tab bar gets its OnChange handler, which calls it without a test.
    SheetSelect = new TSheetSelect;

    form->TabBar = new TTabBar(form->Menue, {"Ausführen", "Bearbeiten", "Konsole", "Terminal", "Schnittstelle"});
    form->TabBar->setObjectName("TabBar");
    // The same 120 and 255 as in the form's LayoutChildren, which skipped the bar in the
    // constructor because it did not exist yet. A form 1280 wide gets a bar of 1025. Both places
    // must change together.
    form->TabBar->setGeometry(120, 0, form->width() - 255, 30);
    form->TabBar->Select(0);
    form->TabBar->LayoutElements();
    // Only now, so the first selection above switches nothing.
    form->TabBar->OnChange = [](int index) { SheetSelect->PageChanged(index); };
    form->TabBar->show();

    for (QWidget* page : {form->InterfaceSheet, form->TerminalSheet, form->ConsoleSheet}) {
        page->setFont(font);
        page->hide();
    }

    // The interface kinds before their file sets and before the pages that show them.
    RegisterPortKinds();
    TFileLoad::RegisterSets(BuildSheetFileSet);
    TFileLoad::ShowMessage = [](const std::string& text) {
        QMessageBox::information(MainForm, "Skopra", QString::fromStdString(text));
    };

    InstallInterfacePages(form);

    new TUDPPort(); // a fresh start lists one UDP interface

    BuildOperatorTable();
    BuildFunctionTable();

    // File sets now, in their fixed order; the property pages when first shown.
    RegisterInstrumentClasses();
    BuildSKClasses();
    EERegisterListing(TSheetBckgnd::Listing, &TSheetBckgnd::BuildListing);

    // An existing terminal is kept and only pointed at the new form, whose destructor clears the
    // Window pointer again.
    if (!Terminal)
        Terminal = new TTerminal;
    Terminal->Window = form;
    Terminal->Instruments = &SKInstrumentHooks;
    Terminal->Ports = &InterfacePortHooks;
    if (!FileHandling)
        FileHandling = new TFileHandling(TMainCmdActions::FileHooks());
    // The instrument hooks come before UpdateInstrumentMenus, which goes by what is wired, and
    // after BuildSKClasses above, since they look the classes up.
    WireFrameworkHooks();
    WireLanguage(form);
    WireInstrumentMenus();
    WireEditor(form);
    form->UpdateInstrumentMenus();
    // The channel list comes with its own unit; until it is wired the button cannot be used.
    form->ButtonKanalliste->setEnabled(bool(MainHooks.ShowChannelList));

    ShowCompileStateOption = true;

    FormatSettings.ThousandSeparator = '\'';
    const QString dp = QLocale().decimalPoint();
    // Only a single ASCII character fits the char field: a German locale gives a comma, while the
    // Arabic separator U+066B is passed over and the value already set stays. The apostrophe for
    // thousands cannot collide with a comma or a point.
    if (dp.size() == 1 && dp[0].unicode() < 128)
        FormatSettings.DecimalSeparator = char(dp[0].unicode());

    // Unlike the Select(0) above, this one reaches OnChange and runs the real page switch, so it
    // must stay behind the wiring of edit mode, properties and channel list.
    form->TabBar->Select(TSheetSelect::pgEdit);

    CallHook(MainHooks.FitEditComponents);
    if (TSheet* s = TSheet::Current())
        s->update();

    // Building the workspace is no change of the user's.
    ClearModified();
    // Runs once the event loop has control, after this function has returned. With the form as
    // context object the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, form, &SecondInit);
}

// Works without a window too; then only the interface pages and the property listings are built.
void BuildPendingParts() {
    if (MainForm) {
        MainForm->BuildPages();
        if (MainForm->FormAbout)
            MainForm->FormAbout->Build();
    }
    BuildInterfacePages();
    EEBuildPendingListings();
}

void SecondInit() {
    CallHook(MainHooks.FitEditComponents);
    if (TSheet* s = TSheet::Current())
        s->update();
    if (MainForm && MainForm->FormAbout)
        MainForm->FormAbout->FillVersionLines();
    // Lives only for this call, so the evaluation must be finished with it on return. The steps it
    // carries out act on the window as InitMainWindow left it.
    TMainCmdActions actions;
    TCmdArgs::EvaluateCommandLine(CommandLineParams, QDir::currentPath().toStdString(), actions);
    // Last, so that the status text is measured after the command line may have changed the
    // language or opened a connection.
    if (MainForm)
        MainForm->AdjustFonts();
}

} // namespace skopra
