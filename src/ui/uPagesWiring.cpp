/*
 * Creates the interface, terminal and console pages on first need and ties them to the main form's
 * ribbon, the port callbacks and the settings. InstallInterfacePages() has to run first: it keeps
 * the form and installs the hooks, and those that need a page call BuildInterfacePages() before
 * they touch it. That call creates the widgets once, so it belongs on the GUI thread, and then
 * publishes the hub through PagesBuilt. LazyPages serves as Terminal->Pages throughout, forwarding
 * to the hub once there is one.
 */
#include "uPagesWiring.h"

#include "uConsoleSheet.h"
#include "uDateText.h"
#include "uFileHandling.h"
#include "uFileSet.h"
#include "uInterfaceSheet.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uModified.h"
#include "uPageText.h"
#include "uPortKinds.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uSKControls.h"
#include "uSettings.h"
#include "uTermSheet.h"
#include "uUiColor.h"
#include "uUiText.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QThread>
#include <QTime>
#include <QVBoxLayout>

#include <atomic>

namespace skopra {

namespace {

// Set by InstallInterfacePages(). While it is null, BuildInterfacePages() returns without doing
// anything.
TMainForm* PagesForm = nullptr;
// Turns true once, after LazyPages.Hub is set. The release store pairs with the acquire loads, so
// a thread that reads true also sees the hub and the finished pages.
std::atomic<bool> PagesBuilt{false};

// Terminal->Pages until the pages exist. Channel 0 reaches it from a reader thread only while
// connected, and the pages are built before connecting.
class TLazyPageHooks : public TPageHooks {
public:
    // Null until BuildInterfacePages() has finished creating the pages; it then points to a static
    // hub, so it stays valid.
    TPageHooks* Hub = nullptr;
    void ConnectionStarts() override {
        if (Ready())
            Hub->ConnectionStarts();
    }
    void ConnectionFailed() override {
        if (Ready())
            Hub->ConnectionFailed();
    }
    // Unlike ConnectionStarts(), this does not build the pages: without a hub there is nothing to
    // tell about the end of a connection. TakeOver() follows the same rule.
    void ConnectionEnded() override {
        if (Hub)
            Hub->ConnectionEnded();
    }
    void TakeOver() override {
        if (Hub)
            Hub->TakeOver();
    }
    // May run on a reader thread, which must not create widgets. Such a thread forwards only if
    // PagesBuilt is already true; the GUI thread may build the pages on the spot. In every other
    // case, including a call made while the pages are being built, the text is dropped and
    // accepted stays false.
    void AddCommand(std::string_view text, bool& accepted) override {
        accepted = false;
        if (PagesBuilt.load(std::memory_order_acquire) ||
            (QThread::currentThread() == QCoreApplication::instance()->thread() && BuildInterfacePages() && Hub))
            Hub->AddCommand(text, accepted);
    }

private:
    // The result of BuildInterfacePages() is ignored on purpose: it is also false when the pages
    // already exist. The hub pointer is what tells whether forwarding is possible.
    bool Ready() {
        BuildInterfacePages();
        return Hub != nullptr;
    }
};
TLazyPageHooks LazyPages;

// The "SKGENERAL" console entries live in the console and its ribbon controls.
class TConsoleSettingsHooks : public TSettingsHooks {
public:
    // The blocker keeps setChecked() from emitting toggled, so showing a state that has already
    // changed does not look like a click by the user. BuildPage(0) goes first because the check
    // box is used right after it.
    void CompileStateChanged(bool on) override {
        MainForm->BuildPage(0);
        const QSignalBlocker block(MainForm->CheckBoxCompileState);
        MainForm->CheckBoxCompileState->setChecked(on);
    }
    void AutoReconnectChanged(bool on) override {
        MainForm->BuildPage(0);
        const QSignalBlocker block(MainForm->CheckBoxAutoReconnect);
        MainForm->CheckBoxAutoReconnect->setChecked(on);
    }
    bool ConsoleActive() const override { return Cons().Active; }
    // Cons() comes before the check box is touched, as it may still have to build the pages. With
    // the signals blocked, the ribbon's toggled handler does not run, and SetActive() is called
    // once, directly.
    void SetConsoleActive(bool on) override {
        TCons& cons = Cons();
        const QSignalBlocker block(MainForm->CheckBoxConsActive);
        MainForm->CheckBoxConsActive->setChecked(on);
        cons.SetActive(on);
    }
    bool ConsoleRecActive() const override { return Cons().Recording; }
    void SetConsoleRecActive(bool on) override {
        TCons& cons = Cons();
        const QSignalBlocker block(MainForm->CheckBoxConsRec);
        MainForm->CheckBoxConsRec->setChecked(on);
        cons.SetRecording(on);
    }
    std::string ConsoleRecFile() const override { return Cons().FileName; }
    void SetConsoleRecFile(const std::string& name) override { Cons().SetChosenFile(name); }
    // A QFont carries no colour, so the text colour is taken from the memo's palette and joined to
    // the font here.
    TFLFont ConsoleFont() const override {
        const QPlainTextEdit* memo = Cons().Sheet()->Memo1;
        return FromQFont(memo->font(), FromQColor(memo->palette().color(QPalette::Text)));
    }
    void SetConsoleFont(const TFLFont& font) override {
        QPlainTextEdit* memo = Cons().Sheet()->Memo1;
        memo->setFont(ToQFont(font, memo->font()));
        // clDefault means that no colour was given: the memo and the swatch then keep the one they
        // have. Otherwise both are set together, so the ribbon shows what the memo uses.
        if (font.Color != clDefault) {
            QPalette p = memo->palette();
            p.setColor(QPalette::Text, ToQColor(font.Color));
            memo->setPalette(p);
            MainForm->ConsFontColor->SetColor(font.Color);
        }
    }
    // The memo's palette is the one place the background colour is kept; SetConsoleBackColor()
    // writes it there and copies it to the swatch.
    TColor ConsoleBackColor() const override {
        return FromQColor(Cons().Sheet()->Memo1->palette().color(QPalette::Base));
    }
    void SetConsoleBackColor(TColor color) override {
        QPlainTextEdit* memo = Cons().Sheet()->Memo1;
        QPalette p = memo->palette();
        p.setColor(QPalette::Base, ToQColor(color));
        memo->setPalette(p);
        MainForm->ConsBackColor->SetColor(color);
    }

private:
    // Every console access of this class goes through here, so even a getter may build the pages.
    // The pointer is not tested, so InstallInterfacePages() must have been given a form before the
    // settings are read or written.
    static TCons& Cons() {
        BuildInterfacePages();
        return *InterfacePages.Cons;
    }
};

// The parent widget owns the lamp. show() is needed because a child added to a parent that is
// already visible stays hidden otherwise.
TLampShape* Lamp(QWidget* parent, const char* name, int x, int y) {
    auto* l = new TLampShape(parent);
    l->setObjectName(name);
    l->setGeometry(x, y, 12, 12);
    l->SetBrush(TTerm::LampOff);
    l->show();
    return l;
}

// Places a new page so that it fills the given widget, which becomes its owner. The widget must
// not have a layout yet, since the one created here is installed on it.
template <class Page> Page* Host(QWidget* place) {
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new Page(place);
    layout->addWidget(page);
    // If the place is already on screen, the new child would stay hidden without this; otherwise
    // it appears together with its parent.
    if (place->isVisible())
        page->show();
    return page;
}

} // namespace

// The pages are built before any port is opened, because a reader thread that delivers data
// through AddCommand() cannot build them itself.
bool TInterfacePortHooks::ConnectAll() {
    BuildInterfacePages();
    return PortListHooks.ConnectAll();
}
void InstallInterfacePages(TMainForm* form) {
    PageTranslate = [](const TResString& r) { return RS(r); };
    PagesForm = form;
    if (!Terminal)
        Terminal = new TTerminal;
    Terminal->Pages = &LazyPages;
    // Static because Settings gets its address and uses it after this function has returned. The
    // hooks are installed only if Settings exists by now.
    static TConsoleSettingsHooks settings;
    if (Settings)
        Settings->SetHooks(&settings);

    MainHooks.RefreshTerminalDisplay = [] {
        BuildInterfacePages();
        InterfacePages.Term->FillPortChoice();
        InterfacePages.Term->NewData = true;
        InterfacePages.Term->Update();
    };
    MainHooks.InterfacePageShown = [] {
        BuildInterfacePages();
        InterfacePages.InterfaceSheet->PageShown();
    };
    // Does not build the page: if it is missing, BuildInterfacePages() later creates the boxes
    // from the port list anyway.
    MainHooks.InterfacesRestored = [] {
        if (InterfacePages.InterfaceSheet)
            InterfacePages.InterfaceSheet->PortsRestored();
    };
    MainHooks.DeleteInterface = [] {
        BuildInterfacePages();
        InterfacePages.InterfaceSheet->DeleteMarked();
    };
    MainHooks.AddInterface = [](const TPortKind& kind) {
        TChangeScope change;
        TSKPort* port = kind.Create();
        // UserAdded may alter the port after its box was made, so the box text is refreshed
        // afterwards. Without a page PortBox can be null; the cast then gives null and the refresh
        // is skipped.
        if (kind.UserAdded) {
            kind.UserAdded(*port);
            if (auto* box = dynamic_cast<TPortBox*>(port->PortBox))
                box->UpdateText();
        }
        change.Created(port);
    };
    // A loss and a return while connected, each with the time it was noticed.
    auto noteChange = [](const TSKPort& port, const TResString& what) {
        BuildInterfacePages();
        if (!InterfacePages.Cons)
            return;
        std::string description;
        port.GetDescription(description);
        QString line = LongTimeText(QTime::currentTime()) + " " + RS(what) + ": " +
                       QString::fromStdString(description);
        // Compares addresses, not texts: it holds because OnLost passes uports::slost itself by
        // reference. A returned port therefore gets no reason, and a lost one gets it only if a
        // failure is recorded.
        if (&what == &uports::slost && port.Failure())
            line += ": " + FailureText(port.Failure());
        InterfacePages.Cons->Notice(line);
    };
    // noteChange is a local of this function, so both callbacks take a copy of it.
    TSKPort::OnLost = [noteChange](const TSKPort& port) { noteChange(port, uports::slost); };
    TSKPort::OnReturned = [noteChange](const TSKPort& port) { noteChange(port, uports::sreturned); };
    // Line breaks become ": " so that a notice stays on one console line; "a\nb" turns into "a:
    // b". The replacement works on a copy, as the argument is const.
    RecordNotice = [](const QString& line) {
        BuildInterfacePages();
        if (InterfacePages.Cons)
            InterfacePages.Cons->Notice(LongTimeText(QTime::currentTime()) + " " +
                                        QString(line).replace('\n', ": "));
    };
    TSKPort::OnConnectFailed = [](const TSKPort& port) {
        BuildInterfacePages();
        if (!InterfacePages.Cons)
            return;
        std::string description;
        port.GetDescription(description);
        InterfacePages.Cons->Notice(LongTimeText(QTime::currentTime()) + " " + RS(uports::sconnectfailed) + ": " +
                                    QString::fromStdString(description) + ": " + FailureText(port.Failure()));
    };
    // The reason comes as an argument and is used instead of port.Failure(). The count replaces
    // the %1 in the translated text.
    TSKPort::OnSendFailed = [](const TSKPort& port, unsigned count, const TPortFailure& reason) {
        BuildInterfacePages();
        if (!InterfacePages.Cons)
            return;
        std::string description;
        port.GetDescription(description);
        InterfacePages.Cons->Notice(LongTimeText(QTime::currentTime()) + " " +
                                    RS(uports::ssendfailed).replace("%1", QString::number(count)) + ": " +
                                    QString::fromStdString(description) + ": " + FailureText(reason));
    };
    // The main window's status tells, on hovering, which interface failed, was lost or waits, and why.
    MainHooks.ConnectionReasons = [] {
        QStringList lines;
        for (const TSKPort* port : TSKPort::PortList) {
            // Independent of the failure test below, so one port can give two lines: one for not
            // reading, and one with its failure, preceded by the waiting text if it waits. A port
            // with neither adds nothing, and without any lines the result is empty.
            if (port->NotReading()) {
                std::string description;
                port->GetDescription(description);
                lines << QString::fromStdString(description) + ": " + RS(uports::snotreading);
            }
            if (!port->Failure())
                continue;
            std::string description;
            port->GetDescription(description);
            QString line = QString::fromStdString(description) + ": ";
            if (port->Waiting())
                line += RS(uports::swaiting) + ": ";
            lines << line + FailureText(port->Failure());
        }
        return lines.join('\n');
    };
}

bool InterfacePagesBuilt() { return PagesBuilt.load(std::memory_order_acquire); }

// Returns true only for the call that did the building. False covers three cases: already built,
// no form installed, or a nested call from code that runs during the building. PagesBuilt is still
// false in that last case, so the plain flag is what stops the recursion; it has no protection
// between threads.
bool BuildInterfacePages() {
    static bool building = false;
    TMainForm* form = PagesForm;
    if (PagesBuilt.load(std::memory_order_acquire) || !form || building)
        return false;
    building = true;
    // These form pages have to exist first, since the code below uses their place widgets and
    // ribbon controls.
    for (int page : {2, 3, 4})
        form->BuildPage(page);
    TInterfacePages& p = InterfacePages;

    p.InterfaceSheet = Host<TInterfaceSheet>(form->InterfaceSheet);
    // Set before the loop, which then makes up for the ports that were created while there was no
    // page.
    TSKPort::Page = p.InterfaceSheet;
    // The interfaces created before the page (the start-up one, a loaded project's) get their
    // boxes now, in list order.
    for (TSKPort* port : TSKPort::PortList)
        if (!port->PortBox)
            port->PortBox = p.InterfaceSheet->CreateBox(port);

    p.Term = new TTerm(Host<TTerminalSheet>(form->TerminalSheet));
    p.Term->CheckBox1 = form->CheckBox1;
    p.Term->ComboPortChoice = form->ComboPortChoice;
    form->CheckBox1->resize(128, form->CheckBox1->height());
    p.StatusFrame = Lamp(form->CheckBox1->parentWidget(), "StatusFrame", 140, form->CheckBox1->y() + 5);
    // The lambda copies the lamp pointer because it outlives this function. The lamp must
    // therefore live as long as the terminal may call it; the same goes for the console callbacks
    // below.
    p.Term->SetStatusFrame = [l = p.StatusFrame](TColor c) { l->SetBrush(c); };
    TSKPort::TermPage = p.Term;

    p.Cons = new TCons(Host<TConsoleSheet>(form->ConsoleSheet));
    form->CheckBoxConsActive->resize(128, form->CheckBoxConsActive->height());
    p.StatusFrame1 =
        Lamp(form->CheckBoxConsActive->parentWidget(), "StatusFrame1", 140, form->CheckBoxConsActive->y() + 5);
    // The recording lamp sits between the check box's text and the file button.
    form->CheckBoxConsRec->resize(145, form->CheckBoxConsRec->height());
    p.StatusFrameConsRec =
        Lamp(form->CheckBoxConsRec->parentWidget(), "StatusFrameConsRec", 153, form->CheckBoxConsRec->y() + 7);
    // Lamp() makes 12 by 12 lamps; this one is cut to 9 by 9, so it covers x from 153 to 161.
    p.StatusFrameConsRec->resize(9, 9);
    p.Cons->SetStatusFrame1 = [l = p.StatusFrame1](TColor c) { l->SetBrush(c); };
    p.Cons->SetStatusFrameConsRec = [l = p.StatusFrameConsRec](TColor c) { l->SetBrush(c); };
    // The file button stores a name that went through RelativeName(); this gives the console the
    // way back to a full path.
    p.Cons->ResolveName = [](const std::string& name) { return AbsoluteName(name); };
    p.Cons->SetRecordTip = [l = p.StatusFrameConsRec, box = form->CheckBoxConsRec](const QString& tip) {
        l->setToolTip(tip);
        box->setToolTip(tip);
    };
    // The ribbon takes over the console's state before the toggled handlers are connected below,
    // so these calls do not run SetActive() or SetRecording() again.
    form->CheckBoxConsActive->setChecked(p.Cons->Active);
    form->CheckBoxConsRec->setChecked(p.Cons->Recording);
    form->ConsFontColor->SetColor(FromQColor(p.Cons->Sheet()->Memo1->palette().color(QPalette::Text)));
    form->ConsBackColor->SetColor(FromQColor(p.Cons->Sheet()->Memo1->palette().color(QPalette::Base)));
    p.Cons->UpdateLamps();
    p.Term->UpdateLamp();

    // Static, so the pointer in LazyPages stays valid. The hub must be set before PagesBuilt: in
    // the reverse order a reader thread could see true and still find a null hub.
    static TPageHub hub(p.Term, p.Cons);
    LazyPages.Hub = &hub;
    PagesBuilt.store(true, std::memory_order_release);
    building = false;

    // Terminal ribbon.
    QObject::connect(form->CheckBox1, &QCheckBox::toggled, form, [] { InterfacePages.Term->ApplyChoice(); });
    // The form is the context object of these connections, so they end when it is destroyed.
    QObject::connect(form->ButtonClear, &TRibbonButton::clicked, form, [] { InterfacePages.Term->Clear(); });
    // activated is emitted for a choice by the user, not when code changes the index, so refilling
    // the list does not trigger a port change.
    QObject::connect(form->ComboPortChoice, &QComboBox::activated, form,
                     [](int index) { InterfacePages.Term->ComboPortChoiceChange(index); });
    // Console ribbon.
    QObject::connect(form->CheckBoxConsActive, &QCheckBox::toggled, form,
                     [](bool on) { InterfacePages.Cons->SetActive(on); });
    QObject::connect(form->CheckBoxConsRec, &QCheckBox::toggled, form,
                     [](bool on) { InterfacePages.Cons->SetRecording(on); });
    QObject::connect(form->ButtonClear1, &TRibbonButton::clicked, form, [] { InterfacePages.Cons->ClearMemo(); });
    // The file cannot be changed while one is open. Cancelling either dialog leaves the present
    // name untouched.
    QObject::connect(form->ButtonConsFile, &TRibbonButton::clicked, form, [form] {
        TCons& cons = *InterfacePages.Cons;
        if (cons.FileOpen)
            return;
        QString path;
        // When a file dialog is installed in EEDialogs it takes the place of Qt's own; both start
        // from the current record path and deliver the result in path.
        if (EEDialogs.File) {
            if (!EEDialogs.File("Aufzeichnungsdatei", QString::fromStdString(cons.RecordPath()),
                                "Textdatei|*.txt|Alle Dateien|*|", true, path))
                return;
        } else {
            QFileDialog d(form, "Aufzeichnungsdatei", QString::fromStdString(cons.RecordPath()),
                          "Textdatei (*.txt);;Alle Dateien (*)");
            // Save mode lets the user name a file that does not exist yet. The suffix is added to
            // a name without one, so "log" becomes "log.txt".
            d.setAcceptMode(QFileDialog::AcceptSave);
            d.setDefaultSuffix("txt");
            if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
                return;
            path = d.selectedFiles().front();
        }
        // The user's own choice may lie anywhere; stored relative to the project folder, so the
        // project moves with its files.
        NoteChosenRecordFile(path.toStdString());
        cons.SetChosenFile(RelativeName(path.toStdString()));
    });
    // Changes the font alone. The text colour lives in the palette and is chosen with its own
    // swatch.
    QObject::connect(form->ButtonConsFont, &TRibbonButton::clicked, form, [form] {
        QPlainTextEdit* memo = InterfacePages.Cons->Sheet()->Memo1;
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, memo->font(), form);
        if (ok)
            memo->setFont(f);
    });
    QObject::connect(form->ConsFontColor, &TColorSwatch::clicked, form, [form] {
        const QColor c = QColorDialog::getColor(ToQColor(form->ConsFontColor->Color()), form);
        if (!c.isValid())
            return;
        // The hooks class has no data of its own, so a temporary object does the same as the
        // installed one. Reading the font first and replacing only its colour keeps family and
        // size, and SetConsoleFont() updates the swatch too.
        TConsoleSettingsHooks settings;
        TFLFont f = settings.ConsoleFont();
        f.Color = FromQColor(c);
        settings.SetConsoleFont(f);
    });
    QObject::connect(form->ConsBackColor, &TColorSwatch::clicked, form, [form] {
        const QColor c = QColorDialog::getColor(ToQColor(form->ConsBackColor->Color()), form);
        // The dialog returns an invalid colour when it is cancelled; memo and swatch then stay as
        // they are.
        if (c.isValid())
            TConsoleSettingsHooks().SetConsoleBackColor(FromQColor(c));
    });
    return true;
}

} // namespace skopra
