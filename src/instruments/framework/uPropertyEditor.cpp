/*
 * Builds the pages of the property panel and moves between them. A page is made of rows; between
 * BeginListing and EndListing the Add functions append rows to the page held in the global cursor
 * Build, and BeginSubListing and PopBuild nest sub-pages inside it. Running the same build code on
 * an existing page reuses its rows in order and renews their captions. ShowProperties sets
 * CurrentElement and CurrentListing, and the rows then read their values from that object. EEInit
 * has to come first, since it makes the host in which the pages live.
 */
#include "uPropertyEditor.h"

#include "uFramePanel.h"
#include "uPropertyForm.h"
#include "uPropertyParts.h"
#include "uRecordFile.h"
#include "uSKControls.h"
#include "uTrace.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

namespace skopra {

// An instrument is touched itself; another object is represented by its worksheet, found through
// the hook. Without the hook such an object is not touched at all.
void TouchPropertyObject(TChangeScope& change, const TFLObject& object) {
    if (TSKElement* e = object.As<TSKElement>())
        change.Touch(e);
    else if (SheetOfPropertyObject)
        change.Touch(SheetOfPropertyObject(object), false);
}

using namespace eeparts;

namespace {

// The build cursor: the page being built, and in a rebuild the row to reuse next.
struct TBuild {
    // Null while nothing is being built; the Add functions then make no row and answer null.
    TEEListing* Page = nullptr;
    bool Refill = false;
    // Index into the page's Entries, moved on by one for each row taken.
    std::size_t Reuse = 0;
    // Where the next new row goes, measured from the top of the page; reused rows stay where they
    // are.
    int Offset = 0;
};
// One cursor for all builders: the Add functions take no page and work on whatever this names.
TBuild Build;
// The cursors of the enclosing pages while a sub-page is built; PopBuild returns to the last one.
std::vector<TBuild> BuildStack;

// The back bar shared by all sub-pages.
QWidget* BackBar = nullptr;
// Made together with BackBar and forgotten together with it in EEInit.
TRibbonButton* BackButton = nullptr;

// Lays out what the page host holds: pages fill it, sub-pages leave room for the back bar.
class TPageHostLayout : public QObject {
public:
    using QObject::QObject;
    // Answers false so that the host still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize && watched == EEPageHost)
            Arrange();
        return false;
    }
    // Also called outside a resize, when the back bar has just been made. Every sub-page in
    // SubListings must have its Host by then.
    static void Arrange() {
        if (!EEPageHost)
            return;
        const int w = EEPageHost->width(), h = EEPageHost->height();
        // Sub-pages hang directly under their main page, so two levels of loops reach them all. In
        // a host 600 high the pages are 600 high and their sub-pages 561.
        for (TEEListing* page : EEListings()) {
            page->Host->setGeometry(0, 0, w, h);
            for (TEESubListing* sub : page->SubListings)
                sub->Host->setGeometry(0, 0, w, std::max(0, h - 39));
        }
        if (BackBar)
            BackBar->setGeometry(0, h - BackBarHeight, w, BackBarHeight);
    }
};

// The bar is made with the first sub-page and then shared. Once EEInit has cleared the pointer,
// the next sub-page makes a new bar in the new host.
void MakeBackBar() {
    if (BackBar || !EEPageHost)
        return;
    auto* bar = new TFramePanel(EEPageHost);
    bar->setObjectName("EEBackBar");
    bar->SetColor(BackBarColor);
    BackBar = bar;
    BackButton = new TRibbonButton(BackBar);
    BackButton->setObjectName("EEBackButton");
    BackButton->SetPictureName("ArrowLeft", QSize(24, 24));
    BackButton->PicLeft = 3;
    BackButton->PicTop = 3;
    BackButton->TextLeft = 32;
    BackButton->setGeometry(5, 5, 100, 30);
    QObject::connect(BackButton, &TRibbonButton::clicked, [] { GoBack(); });
    // Needs BackButton to be set, as it does nothing without one.
    UpdateBackCaption();
    BackBar->hide();
    // The bar would otherwise have no place until the host is next resized.
    TPageHostLayout::Arrange();
}

// Brings a page back to its top level: no sub-page open, no back bar. Without a page nothing
// changes, CurrentSubListing included.
void HideSubs(TEEListing* page) {
    if (!page)
        return;
    for (TEESubListing* sub : page->SubListings)
        sub->Host->hide();
    if (BackBar)
        BackBar->hide();
    CurrentSubListing = nullptr;
}

// CurrentElement must be set before this, as each row reads from it. The labels are fitted after
// the values are in.
void ReadAll(TEEListing* page) {
    if (!page)
        return;
    for (TEEEintrag* row : page->Entries) {
        row->ReadValue(CurrentElement);
        row->FitLabels();
    }
}

// Creates a row of kind R on the page being built, or in a rebuild takes the next existing one.
template <class R> R* NextRow(bool& fresh) {
    TEEListing* page = Build.Page;
    fresh = false;
    if (!page)
        return nullptr;
    // The index moves on even when the kind does not match, so the rows after it still find their
    // own entry.
    if (Build.Refill && Build.Reuse < page->Entries.size()) {
        // The class adds its rows in the same order every time, so the kind matches.
        if (auto* r = dynamic_cast<R*>(page->Entries[Build.Reuse++]))
            return r;
        // A row of another kind is left alone; the Add function passes the null on and sets
        // nothing.
        return nullptr;
    }
    // The rows widget is the Qt parent of the row and so deletes it; Entries merely points to it.
    auto* r = new R(page->Rows());
    r->move(0, Build.Offset);
    Build.Offset += r->height();
    page->Entries.push_back(r);
    page->UpdateContentHeight();
    // Tells the caller to install the accessors; a reused row keeps those it has.
    fresh = true;
    return r;
}

// For rows that take no accessors, where new and reused are treated alike.
template <class R> R* NextRow() {
    bool fresh;
    return NextRow<R>(fresh);
}

} // namespace

// The main pages, without owning them; sub-pages are reached through their SubListings. As a local
// static the list exists from its first use, whatever the order of static initialisation.
std::vector<TEEListing*>& EEListings() {
    static std::vector<TEEListing*> listings;
    return listings;
}

QString EEColorText(TColor c) {
    return Q(IntToHexStr(c));
}

// True when a colour was chosen; on cancel the colour keeps its value. The hook, when set, takes
// the place of the dialog.
bool EEChooseColor(QWidget* parent, TColor& color) {
    if (EEDialogs.Color)
        return EEDialogs.Color(color);
    const QColor c = QColorDialog::getColor(ToQColor(color), parent);
    // Qt reports a cancelled colour dialog as an invalid colour.
    if (!c.isValid())
        return false;
    color = FromQColor(c);
    return true;
}

// As EEChooseColor, but Qt reports the cancel through ok here and not through the font.
bool EEChooseFont(QWidget* parent, QFont& font) {
    if (EEDialogs.Font)
        return EEDialogs.Font(font);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = f;
    return ok;
}

// True when a file was chosen. Qt's dialogs return an empty name on cancel, which then also stands
// in path; with the hook set, its answer decides.
bool EEChooseFile(QWidget* parent, const QString& title, const QString& filter, bool save, QString& path) {
    const QString dir = EEProjectFolder ? EEProjectFolder() : QString();
    bool chosen;
    if (EEDialogs.File) {
        chosen = EEDialogs.File(title, dir, filter, save, path);
    } else {
        path = save ? QFileDialog::getSaveFileName(parent, title, dir, filter)
                    : QFileDialog::getOpenFileName(parent, title, dir, filter);
        chosen = !path.isEmpty();
    }
    // A file the user picked to write may lie outside the project folder without a question.
    if (chosen && save)
        NoteChosenRecordFile(path.toStdString());
    return chosen;
}

// Drops the folder from files lying directly in the project folder. With the project in /data/p,
// the path /data/p/a.png becomes a.png, while /data/p/img/a.png stays whole.
QString EEShortenFileName(const QString& path) {
    const QString folder = EEProjectFolder ? EEProjectFolder() : QString();
    if (folder.isEmpty())
        return path;
    const QFileInfo file(path);
    // Both sides are made absolute and cleaned, so a trailing slash or a ".." in one of them does
    // not spoil the comparison.
    if (QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath()))
        return file.fileName();
    return path;
}

// A main page enters the list and gets its host. Beyond EEMaxListings it is still made, but not
// listed.
TEEListing::TEEListing() {
    if (int(EEListings().size()) < EEMaxListings)
        EEListings().push_back(this);
    MakeHost(false);
}

// For sub-pages: neither listed nor given a host here, as TEESubListing makes its own with the
// other layout.
TEEListing::TEEListing(TSubTag) {}

// Takes the page out of the list and out of CurrentListing, so neither is left pointing to it.
TEEListing::~TEEListing() {
    std::erase(EEListings(), this);
    if (CurrentListing == this)
        CurrentListing = nullptr;
}

// The host is a scroll area with one inner widget of fixed width holding the rows; it stays hidden
// until the page is shown.
void TEEListing::MakeHost(bool sub) {
    Host = new QScrollArea(EEPageHost);
    Host->setObjectName(sub ? "EESubListingHost" : "EEListingHost");
    Host->setFrameShape(QFrame::NoFrame);
    Host->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Fill(Host, HostColor);
    Fill(Host->viewport(), HostColor);
    fRows = new QWidget;
    fRows->resize(TEEEintrag::RowWidth, 0);
    // The scroll area takes ownership of the rows widget here.
    Host->setWidget(fRows);
    Host->hide();
    // Takes the present size at once, as TPageHostLayout would not set it before the next resize.
    if (EEPageHost) {
        if (sub)
            Host->setGeometry(0, 0, EEPageHost->width(), std::max(0, EEPageHost->height() - 39));
        else
            Host->setGeometry(0, 0, EEPageHost->width(), EEPageHost->height());
    }
}

// The content reaches down to the lowest row that is not hidden; with no such row its height is 0.
// Needed after rows are added, moved or change height, since the scroll range follows from it.
void TEEListing::UpdateContentHeight() {
    int bottom = 0;
    // isHidden and not isVisible: on a page not yet shown no row is visible, and the height would
    // come out as 0.
    for (TEEEintrag* r : Entries)
        if (!r->isHidden())
            bottom = std::max(bottom, r->y() + r->height());
    fRows->resize(TEEEintrag::RowWidth, bottom);
}

// Only reports the misuse. No host is made, and the page joins no main page.
TEESubListing::TEESubListing() : TEEListing(TSubTag{}) {
    QMessageBox::critical(
        nullptr, "Skopra",
        "Internal Error: TEESubListing.Create: Inherited Constructor not suitable for SubListings");
}

TEESubListing::TEESubListing(TEEListing* root, TEEListing* returnTo)
    : TEEListing(TSubTag{}), Root(root), ReturnTo(returnTo) {
    // The host comes before the entry in SubListings: MakeBackBar lays out all listed sub-pages
    // and uses their hosts.
    MakeHost(true);
    if (root)
        root->SubListings.push_back(this);
    MakeBackBar();
}

// Lays the sub-page over its main page, which stays shown beneath it, and notes it as the open one
// for GoBack and ArrangeRows.
void TEESubListing::Show() {
    SK_TRACE("TEESubListing.Show:Index:", std::to_string(CurrentIndex));
    if (!Host)
        return;
    // Values are read before the page appears, so those of the object shown earlier are not seen.
    ReadAll(this);
    Host->show();
    Host->raise();
    if (BackBar) {
        BackBar->show();
        BackBar->raise();
    }
    CurrentSubListing = this;
}


// Starts the panel afresh in the given form. Pages made earlier are forgotten, not deleted; the
// registered build functions stay.
void EEInit(TPropertyForm* form) {
    EEListings().clear();
    CurrentListing = nullptr;
    CurrentSubListing = nullptr;
    BackBar = nullptr;
    BackButton = nullptr;
    EEPageHost = new QWidget(form);
    EEPageHost->setObjectName("EEPageHost");
    if (form)
        form->SetPageHost(EEPageHost);
    // The host is the parent of the filter and deletes it.
    EEPageHost->installEventFilter(new TPageHostLayout(EEPageHost));
    EEPageHost->hide();
}

// Says whether the page now being built existed before; EndListing sets it back to false.
bool EERefilling() {
    return Build.Refill;
}

// The caller's own pointer decides: null makes a new page and stores it there, anything else
// starts a rebuild from the first row. CurrentListing moves to this page as well, which is why
// EnsureListing and EERebuildListings put it back afterwards.
TEEListing* BeginListing(TEEListing*& page) {
    if (!page) {
        page = new TEEListing;
        Build = TBuild{page, false, 0, 0};
    } else {
        Build = TBuild{page, true, 0, 0};
    }
    CurrentListing = page;
    return page;
}

// Leaves the page hidden until ShowProperties and clears the cursor, so that a later Add call
// finds no page.
void EndListing() {
    if (Build.Page)
        Build.Page->Host->hide();
    Build = TBuild{};
}

// Builds a page on first need. The build function has to store the page in the same pointer,
// normally through BeginListing; without one the page may stay null.
TEEListing* EnsureListing(TEEListing*& page, void (*build)()) {
    if (page || !build)
        return page;
    TEEListing* const shown = CurrentListing;
    // This may be called while another page is being built. Its cursor and stack are set aside, so
    // the inner build starts with an empty stack and cannot pop an outer entry; afterwards the
    // outer build goes on at its next row.
    const TBuild outer = Build;
    std::vector<TBuild> outerStack;
    outerStack.swap(BuildStack);
    build();
    BuildStack.swap(outerStack);
    Build = outer;
    CurrentListing = shown;
    return page;
}

namespace {
// Each entry holds the address of a page pointer, so that pointer must live as long as the list.
// Entries stay after building, as EERebuildListings goes through them again.
std::vector<std::pair<TEEListing**, void (*)()>>& PendingListings() {
    static std::vector<std::pair<TEEListing**, void (*)()>> pending;
    return pending;
}
} // namespace

// Building is put off until EEBuildPendingListings. The address of the pointer is the key: a
// second registration for the same page is ignored, even with another build function.
void EERegisterListing(TEEListing*& page, void (*build)()) {
    for (const auto& [p, b] : PendingListings())
        if (p == &page)
            return;
    PendingListings().emplace_back(&page, build);
}

// Pages already built are passed over by EnsureListing. A build function must not register a page
// in here, as the growing list would invalidate this loop.
void EEBuildPendingListings() {
    for (const auto& [page, build] : PendingListings())
        EnsureListing(*page, build);
}

// Runs the build functions again to renew the captions. Pages not made yet are left out; they take
// the current texts when they are first built.
void EERebuildListings() {
    TEEListing* const shown = CurrentListing;
    for (const auto& [page, build] : PendingListings())
        if (*page)
            build(); // relabels the rows it made before
    CurrentListing = shown;
}

// Keeps the sub-page in the lister row, so a rebuild finds it there again. Without a lister the
// pointer is a local one, and each call makes a new sub-page.
TEESubListing* BeginSubListing(TEEESubLister* lister, TEEListing* returnTo) {
    if (!lister) {
        TEESubListing* none = nullptr;
        return BeginSubListing(none, returnTo);
    }
    return BeginSubListing(lister->Sub, returnTo);
}

// Makes the sub-page current until PopBuild, which must follow each call. The main page is found
// even from within a sub-page: when B is begun while sub-page A of page P is being built, B
// belongs to P but returns to A.
TEESubListing* BeginSubListing(TEESubListing*& slot, TEEListing* returnTo) {
    TEEListing* root = Build.Page;
    if (auto* sub = dynamic_cast<TEESubListing*>(root))
        root = sub->Root;
    // Saved before Build changes, with the row index and offset at which the outer page goes on.
    BuildStack.push_back(Build);
    TEESubListing* sub = slot;
    if (!sub) {
        sub = new TEESubListing(root, returnTo ? returnTo : Build.Page);
        slot = sub;
        Build = TBuild{sub, false, 0, 0};
    } else {
        Build = TBuild{sub, true, 0, 0};
    }
    return sub;
}

// Ends the innermost sub-page and goes on with the page around it. With nothing on the stack it
// ends the build altogether, as EndListing does.
void PopBuild() {
    if (Build.Page)
        Build.Page->Host->hide();
    if (BuildStack.empty()) {
        Build = TBuild{};
        return;
    }
    Build = BuildStack.back();
    BuildStack.pop_back();
}

// The title is set on every pass, so a rebuild shows it in the current language.
TEEETitel* AddTitel(const QString& title) {
    auto* r = NextRow<TEEETitel>();
    if (r)
        r->SetTitle(title);
    return r;
}

TEEEIndexTitel* AddIndexTitel(const QString& title) {
    auto* r = NextRow<TEEEIndexTitel>();
    if (r)
        r->SetTitle(title);
    return r;
}

TEEELinie* AddLinie() {
    return NextRow<TEEELinie>();
}

TEEEZeichenfeld* AddZeichenfeld(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    bool fresh;
    auto* r = NextRow<TEEEZeichenfeld>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    // The accessors are taken on the first pass only; in a rebuild the ones passed are dropped and
    // the caption alone is renewed.
    if (fresh) {
        r->Get = std::move(get);
        r->Set = std::move(set);
    }
    return r;
}

// The common part of the rows that pair a text with a check box. R has to offer Label, Check and
// the four accessors by these names.
template <class R>
static R* AddTextFlag(const QString& label, const QString& check, TEEGet<std::string> getText,
                      TEESet<std::string> setText, TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    r->Check->setText(check);
    if (fresh) {
        r->GetText = std::move(getText);
        r->SetText = std::move(setText);
        r->GetFlag = std::move(getFlag);
        r->SetFlag = std::move(setFlag);
    }
    return r;
}

TEEEZeichenUAuswahl* AddZeichenUAuswahl(const QString& label, const QString& check,
                                        TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    return AddTextFlag<TEEEZeichenUAuswahl>(label, check, std::move(getText), std::move(setText),
                                            std::move(getFlag), std::move(setFlag));
}

TEEEEingangUAuswahl* AddEingangUAuswahl(TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    // The captions are looked up at each call, so a rebuild after a change of language finds the
    // new ones.
    return AddTextFlag<TEEEEingangUAuswahl>(EERS(upropertyeditor::seeinput), EERS(upropertyeditor::seeshow),
                                            std::move(getText), std::move(setText), std::move(getFlag),
                                            std::move(setFlag));
}

TEEEAusgangUAuswahl* AddAusgangUAuswahl(TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    return AddTextFlag<TEEEAusgangUAuswahl>(EERS(upropertyeditor::seeoutput), EERS(upropertyeditor::seeshow),
                                            std::move(getText), std::move(setText), std::move(getFlag),
                                            std::move(setFlag));
}

template <class R>
static R* AddInOut(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    if (fresh) {
        r->Get = std::move(get);
        r->Set = std::move(set);
    }
    return r;
}

TEEEEingang* AddEingang(TEEGet<std::string> get, TEESet<std::string> set) {
    return AddInOut<TEEEEingang>(EERS(upropertyeditor::seeinput), std::move(get), std::move(set));
}

TEEEAusgang* AddAusgang(TEEGet<std::string> get, TEESet<std::string> set) {
    return AddInOut<TEEEAusgang>(EERS(upropertyeditor::seeoutput), std::move(get), std::move(set));
}

// Two values of one type under a common title; titles and labels are renewed on every pass, the
// four accessors set once.
template <class R, class T>
static R* AddPair(const QString& title, const QString& l1, const QString& l2, TEEGet<T> get1, TEESet<T> set1,
                  TEEGet<T> get2, TEESet<T> set2) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Title->setText(title);
    r->Label1->setText(l1);
    r->Label2->setText(l2);
    if (fresh) {
        r->Get1 = std::move(get1);
        r->Set1 = std::move(set1);
        r->Get2 = std::move(get2);
        r->Set2 = std::move(set2);
    }
    return r;
}

TEEEIntPaar* AddIntPaar(const QString& title, const QString& l1, const QString& l2, TEEGet<int> get1,
                        TEESet<int> set1, TEEGet<int> get2, TEESet<int> set2) {
    return AddPair<TEEEIntPaar, int>(title, l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                     std::move(set2));
}

TEEERealPaar* AddRealPaar(const QString& title, const QString& l1, const QString& l2, TEEGet<double> get1,
                          TEESet<double> set1, TEEGet<double> get2, TEESet<double> set2) {
    return AddPair<TEEERealPaar, double>(title, l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                         std::move(set2));
}

// The common part of rows with one label and one value. It does not tell its caller whether the
// row is new, so what callers add afterwards is done on every pass.
template <class R, class T> static R* AddSingle(const QString& label, TEEGet<T> get, TEESet<T> set) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    if (fresh) {
        r->Get = std::move(get);
        r->Set = std::move(set);
    }
    return r;
}

TEEEIntFeld* AddIntFeld(const QString& label, TEEGet<int> get, TEESet<int> set) {
    return AddSingle<TEEEIntFeld, int>(label, std::move(get), std::move(set));
}

TEEERealFeld* AddRealFeld(const QString& label, TEEGet<double> get, TEESet<double> set) {
    return AddSingle<TEEERealFeld, double>(label, std::move(get), std::move(set));
}

// As AddPair, for rows without a title.
template <class R, class T>
static R* AddDouble(const QString& l1, const QString& l2, TEEGet<T> get1, TEESet<T> set1, TEEGet<T> get2,
                    TEESet<T> set2) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label1->setText(l1);
    r->Label2->setText(l2);
    if (fresh) {
        r->Get1 = std::move(get1);
        r->Set1 = std::move(set1);
        r->Get2 = std::move(get2);
        r->Set2 = std::move(set2);
    }
    return r;
}

TEEEIntDoppel* AddIntDoppel(const QString& l1, const QString& l2, TEEGet<int> get1, TEESet<int> set1,
                            TEEGet<int> get2, TEESet<int> set2) {
    return AddDouble<TEEEIntDoppel, int>(l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                         std::move(set2));
}

TEEERealDoppel* AddRealDoppel(const QString& l1, const QString& l2, TEEGet<double> get1, TEESet<double> set1,
                              TEEGet<double> get2, TEESet<double> set2) {
    return AddDouble<TEEERealDoppel, double>(l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                             std::move(set2));
}

TEEEFarbe* AddFarbe(const QString& label, TEEGet<TColor> get, TEESet<TColor> set) {
    return AddSingle<TEEEFarbe, TColor>(label, std::move(get), std::move(set));
}

TEEEFont* AddFont(const QString& label, TEEGet<TFLFont> get, TEESet<TFLFont> set) {
    return AddSingle<TEEEFont, TFLFont>(label, std::move(get), std::move(set));
}

TEEEAuswahlFeld* AddAuswahlFeld(const QString& label, const QString& check, TEEGet<bool> get,
                                TEESet<bool> set) {
    auto* r = AddSingle<TEEEAuswahlFeld, bool>(label, std::move(get), std::move(set));
    if (r) {
        r->Check->setText(check);
        // As wide as its caption in the language shown, so that no caption is cut.
        r->Check->resize(std::min(r->Check->sizeHint().width(), TEEEintrag::RowWidth - r->Check->x() - 5), 20);
    }
    return r;
}

TEEEAuswahlbox* AddAuswahlbox(const QString& label, const QStringList& items, TEEGet<int> get,
                              TEESet<int> set) {
    auto* r = AddSingle<TEEEAuswahlbox, int>(label, std::move(get), std::move(set));
    if (r) {
        // Clearing and filling the box changes its index; without the blocker those signals would
        // go out as if a choice had been made.
        const QSignalBlocker block(r->Box);
        // Clearing loses the choice, so it is put back by position: with entry 2 chosen the index
        // goes to -1, to 0 on filling, and back to 2. The items must therefore keep their order
        // between passes. A new box has -1, which leaves it without a choice until the value is
        // read.
        const int index = r->Box->currentIndex();
        r->Box->clear();
        r->Box->addItems(items);
        r->Box->setCurrentIndex(index);
    }
    return r;
}

TEEEBeschreibung* AddBeschreibung(const QString& text, int height) {
    bool fresh;
    auto* r = NextRow<TEEEBeschreibung>(fresh);
    if (!r)
        return r;
    r->SetText(text, height);
    if (fresh) {
        // The row came in at the default height; the next row starts below its real height.
        Build.Offset += height - TEEEintrag::RowHeight;
        // NextRow worked out the content height with the default row height; it is taken again
        // with the real one.
        Build.Page->UpdateContentHeight();
    }
    return r;
}

TEEEDateiauswahl* AddDateiauswahl(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    auto* r = AddSingle<TEEEDateiauswahl, std::string>(label, std::move(get), std::move(set));
    if (r)
        r->DialogTitle = EERS(upropertyeditor::seefilename);
    return r;
}

TEEEBildDatei* AddBildDatei(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    auto* r = AddSingle<TEEEBildDatei, std::string>(label, std::move(get), std::move(set));
    if (r)
        r->DialogTitle = EERS(upropertyeditor::seepicfiletitle);
    return r;
}

// The row returned is meant to be handed to BeginSubListing, which stores the sub-page in it.
TEEESubLister* AddSubLister(const QString& label) {
    auto* r = NextRow<TEEESubLister>();
    if (r)
        r->Label->setText(label);
    return r;
}

TEEEEingColSub* AddEingColSub(const QString& label, TEEGet<std::string> getText, TEESet<std::string> setText,
                              TEEGet<TColor> getColor, TEESet<TColor> setColor) {
    bool fresh;
    auto* r = NextRow<TEEEEingColSub>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    if (fresh) {
        r->GetText = std::move(getText);
        r->SetText = std::move(setText);
        r->GetColor = std::move(getColor);
        r->SetColor = std::move(setColor);
    }
    return r;
}

// Asks for the panel's own hidden state, so it stays true while the window around it is not
// visible.
bool PropertiesVisible() {
    return PanelProperties && !PanelProperties->isHidden();
}

// Places and shows the panel, then changes page: object first, then the old page away, the values
// read and the new page on top.
void ShowProperties(const TFLObject& object, TEEListing* page, int left, int width) {
    if (PanelProperties) {
        QWidget* window = PanelProperties->parentWidget();
        const int clientWidth = window ? window->width() : PanelProperties->width();
        const int clientHeight = window ? window->height() : PanelProperties->height();
        const int top = EEPanelTop ? EEPanelTop() : PanelProperties->y();
        // The panel stands on the right unless it would cover the instrument there and the left is
        // free. With a panel 300 wide in a window of 1000, an instrument from 600 to 800 reaches
        // past 700 and sends it left; one from 250 to 750 would be covered on the left too, so it
        // stays right.
        const bool onLeft = left > EEPanelWidth && left + width > clientWidth - EEPanelWidth;
        PanelProperties->setGeometry(onLeft ? 0 : clientWidth - EEPanelWidth, top, EEPanelWidth,
                                     std::max(0, clientHeight - top));
        PanelProperties->show();
        PanelProperties->raise();
    }
    // Set before ReadAll, which reads the rows from it.
    CurrentElement = object;
    if (page != CurrentListing && CurrentListing) {
        CurrentListing->Host->hide();
        HideSubs(CurrentListing);
    }
    CurrentListing = page;
    // A page opens at its top level, even when one of its sub-pages was open last.
    HideSubs(page);
    if (!page) {
        QMessageBox::warning(PanelProperties, "Skopra",
                             "EEList nicht initialisiert! Fehlender Aufruf von EEInit in uInit?");
        return;
    }
    ReadAll(page);
    if (EEPageHost)
        EEPageHost->show();
    page->Host->show();
    page->Host->raise();
}

void ShowProperties(TSKElement* element) {
    if (!element)
        return;
    ShowProperties(TFLObject::Of<TSKElement>(element), element->GetListing(), element->Left(),
                   element->Width());
}

void HideProperties() {
    if (!PropertiesVisible())
        return;
    // CurrentListing and CurrentElement are kept; ForgetPropertyObject clears the object when it
    // goes away.
    if (CurrentListing)
        CurrentListing->Host->hide();
    PanelProperties->hide();
}

void RefreshProperties() {
    if (!PropertiesVisible())
        return;
    // Covers the rows of the main page; a sub-page reads its own in TEESubListing::Show.
    ReadAll(CurrentListing);
}

// Moves the rows together after some were hidden or shown, on the main page and on the open
// sub-page. With no sub-page open both passes work on the same page, and the second changes
// nothing.
void ArrangeRows() {
    TEEListing* page = CurrentSubListing ? static_cast<TEEListing*>(CurrentSubListing) : CurrentListing;
    for (TEEListing* p : {static_cast<TEEListing*>(CurrentListing), page}) {
        if (!p)
            continue;
        int y = 0;
        for (TEEEintrag* r : p->Entries) {
            // Hidden rows take no room: with heights 30, 30 (hidden) and 40 the rows lie at 0 and
            // 30, and the content is 70 high.
            if (r->isHidden())
                continue;
            r->move(0, y);
            y += r->height();
        }
        p->UpdateContentHeight();
    }
}

void GoBack() {
    TEESubListing* sub = CurrentSubListing;
    if (sub) {
        sub->Host->hide();
        TEEListing* root = sub->Root;
        auto* back = dynamic_cast<TEESubListing*>(sub->ReturnTo);
        // The page to return to is opened only while it still belongs to the same main page;
        // otherwise the way leads to the main page, which lies uncovered once the sub-page is
        // hidden.
        if (root && back &&
            std::find(root->SubListings.begin(), root->SubListings.end(), back) != root->SubListings.end()) {
            CurrentSubListing = back;
            back->Host->show();
            back->Host->raise();
        } else {
            CurrentSubListing = nullptr;
            if (BackBar)
                BackBar->hide();
        }
    }
    // Rows of the main page may show values that were changed on the sub-page.
    if (PropertiesVisible())
        ReadAll(CurrentListing);
}

void UpdateBackCaption() {
    // There is no button before the first sub-page; MakeBackBar sets the caption itself.
    if (BackButton)
        BackButton->SetCaption(EERS(upropertyeditor::seeback));
}

// To be called when an object goes away. It compares addresses and does not look into the object.
void ForgetPropertyObject(const void* object) {
    if (object && CurrentElement.Ptr == object) {
        HideProperties();
        // Cleared even when the panel was hidden already, since HideProperties keeps the object; a
        // later ReadAll would otherwise read through the old pointer.
        CurrentElement = TFLObject{};
    }
}

} // namespace skopra
