/*
 * Carries a project through new, open and save, and words the messages that go with them.
 * TFileHandling decides the order of steps and reaches the window through fHooks, while TFileLoad
 * does the reading and writing. ProjectPath, ProjectDir and the ProjectModified mark are shared
 * state: titles, relative names and the question about unsaved changes all depend on them.
 * NewProject clears without asking, so a caller acting for the user goes through ConfirmDiscard
 * first. An open can be cancelled midway, and then the former project is loaded back from its kept
 * text.
 */
#include "uFileHandling.h"
#include "uUndo.h"

#include "uFileLoader.h"
#include "uModified.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uSKControls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>

#include <cerrno>
#include <set>

namespace skopra {

TFileHandling* FileHandling = nullptr;

namespace {
constexpr const char* AppTitle = "Skopra";
constexpr int MaxTitleLength = 32;
// A message lists this many troubles of a load; the rest are counted.
constexpr std::size_t MaxListedIssues = 12;
// While the progress shows, the window is redrawn and the cancel button heard this often.
constexpr int ProgressEventsMs = 30;

// The length is passed along because a string_view need not end with a null character.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// Texts from a file go in with their numbers in one step: a "%1" inside them stays as it is.
QString N(int n) { return QString::number(n); }

// The system error number is looked at only for CannotOpen; the other refusals explain themselves.
// Without a refusal the text is empty.
QString OpenReason(const TFileCheck& check) {
    using namespace ufilehandling;
    switch (check.Refusal) {
    case TFileRefusal::CannotOpen:
        switch (check.Error) {
        case ENOENT:
        case ENOTDIR:
            return EERS(sopennotfound);
        case EACCES:
        case EPERM:
            return EERS(sopennoaccess);
        case EISDIR:
            return EERS(sopennotregular);
        default:
            return EERS(sopenreadfailed).arg(check.Error);
        }
    case TFileRefusal::NotRegular:
        return EERS(sopennotregular);
    case TFileRefusal::TooBig:
        // The shift turns bytes into mebibytes: 8388608 would be shown as 8.
        return EERS(sopentoobig).arg(TFileLoad::MaxProjectBytes >> 20);
    case TFileRefusal::NotText:
        return EERS(sopennottext);
    case TFileRefusal::NoKnownSet:
        return EERS(sopennoproject);
    case TFileRefusal::None:
        break;
    }
    return {};
}

// Errors that mean the same to the user share a text; one not listed is shown by its number, so
// that it can still be looked up.
QString SaveReason(int error) {
    using namespace ufilehandling;
    switch (error) {
    case EACCES:
    case EPERM:
        return EERS(ssavenoaccess);
    case ENOENT:
    case ENOTDIR:
        return EERS(ssavenofolder);
    case ENOSPC:
    case EDQUOT:
        return EERS(ssavenospace);
    case EROFS:
        return EERS(ssavereadonly);
    case EISDIR:
        return EERS(ssaveisdir);
    case ENAMETOOLONG:
        return EERS(ssavenametoolong);
    default:
        return EERS(ssaveother).arg(error);
    }
}

QString IssueText(const TLoadIssue& issue) {
    using namespace ufilehandling;
    switch (issue.Kind) {
    case TLoadIssue::BadValue:
        return EERS(sissuebadvalue).arg(N(issue.Line), Q(issue.Name));
    case TLoadIssue::TooLong:
        return EERS(sissuetoolong).arg(N(issue.Line), Q(issue.Name), N(issue.Limit));
    case TLoadIssue::FormulaTooLong:
        return EERS(sissueformulatoolong).arg(N(issue.Line), Q(issue.Name), N(issue.Limit));
    case TLoadIssue::LongLine:
        return EERS(sissuelongline).arg(issue.Line).arg(issue.Limit);
    case TLoadIssue::CutOff:
        return issue.Name.empty() ? EERS(sissuecutoffline).arg(issue.Line)
                                  : EERS(sissuecutoff).arg(N(issue.Line), Q(issue.Name));
    // Gives no line of its own: LoadIssuesText gathers the unknown sets before it calls this
    // function.
    case TLoadIssue::UnknownSet:
        break;
    }
    return {};
}

} // namespace

QString OpenRefusalText(const std::string& path, const TFileCheck& check) {
    using namespace ufilehandling;
    return EERS(sfilemsgopenerror) + "\n\n" + Q(path) + "\n" + OpenReason(check) + "\n\n" + EERS(sopenkept);
}

QString SaveErrorText(const std::string& path, int error) {
    return EERS(ufilehandling::ssavefailed) + "\n\n" + Q(path) + "\n" + SaveReason(error);
}

// An empty result means there is nothing to report, and OpenProjectFile then shows no warning.
// Unknown sets and other troubles are limited separately, each to MaxListedIssues.
QString LoadIssuesText(const TLoadResult& result) {
    using namespace ufilehandling;
    QStringList lines;
    // Unknown sets are named once, together: each drops all of its lines alike.
    QStringList unknown;
    std::set<std::string> named;
    std::size_t listed = 0, more = 0;
    for (const TLoadIssue& issue : result.Issues) {
        if (issue.Kind == TLoadIssue::UnknownSet) {
            // insert reports whether the name is new, so a set that occurs many times is listed
            // once, with the line of its first issue.
            if (named.insert(issue.Name).second)
                unknown << EERS(sissueunknownat).arg(Q(issue.Name), N(issue.Line));
            continue;
        }
        // With 15 bad values, 12 get a line and more ends at 3.
        if (listed == MaxListedIssues) {
            ++more;
            continue;
        }
        lines << IssueText(issue);
        ++listed;
    }
    if (lines.isEmpty() && unknown.isEmpty())
        return {};
    if (more)
        lines << EERS(sissuemore).arg(more);
    if (!unknown.isEmpty()) {
        if (unknown.size() > qsizetype(MaxListedIssues)) {
            // The rest has to be counted before the list is cut: 14 unknown sets leave 12 names
            // and a rest of 2.
            const qsizetype rest = unknown.size() - qsizetype(MaxListedIssues);
            unknown = unknown.mid(0, qsizetype(MaxListedIssues));
            unknown << EERS(sissuemore).arg(rest);
        }
        // Put in front, so the unknown sets stand above the single troubles and above the count of
        // those left out.
        lines.prepend(EERS(sissueunknownsets).arg(unknown.join(", ")));
    }
    return EERS(sloadissues) + "\n\n" + lines.join("\n");
}

void ShowWarningBox(QWidget* parent, const QString& text) {
    // A function set in WarningShown takes the place of the dialog, so nothing waits for a click.
    if (WarningShown) {
        WarningShown(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, "Skopra", text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName("FileWarningBox");
    box.exec();
}

// The folder of the file: everything up to and including the last separator. Dots play no
// part; a folder such as plant.v2 or .config is a folder like any other.
std::string ExtractDir(std::string_view path) {
    const std::size_t sep = path.find_last_of("/\\");
    if (sep == std::string_view::npos)
        return {};
    return std::string(path.substr(0, sep + 1));
}

std::string RelativeName(std::string_view path) {
    const std::string dir = ExtractDir(path);
    // Only a file directly in the project folder is shortened. With ProjectDir "/p/", "/p/a.csv"
    // becomes "a.csv", while "/p/sub/a.csv" stays whole because its folder is "/p/sub/".
    if (!dir.empty() && dir == ProjectDir)
        return std::string(path.substr(dir.size()));
    return std::string(path);
}

// A relative name (sub/x.csv, ../x.csv as well as x.csv) means a file seen from the project
// file's own folder, never from the working folder the program happened to start in.
std::string AbsoluteName(std::string_view name) {
    if (name.empty())
        return {};
    if (name.front() == '/' || ProjectDir.empty())
        return std::string(name);
    // Nothing is put between the two parts, so ProjectDir must end with a separator, as the result
    // of ExtractDir does.
    return ProjectDir + std::string(name);
}

std::string TitleName(std::string_view path) {
    std::string name = RelativeName(path);
    // Only the last extension goes: "plant.v2.skop" in the project folder becomes "plant.v2".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return CutChars(name, MaxTitleLength);
}

void TFileHandling::SetTitle(bool withFile) {
    // Remembered so that UpdateTitle can renew the title, for instance its "*", without being told
    // which form is in use.
    fTitleWithFile = withFile;
    // Marked while there are unsaved changes, as desktop programs do.
    const std::string mark = ProjectModified ? "*" : "";
    if (!withFile) {
        fHooks.SetWindowTitle(mark + AppTitle);
        return;
    }
    fHooks.SetWindowTitle(mark + TitleName(ProjectPath) + " - " + AppTitle);
}

void TFileHandling::UpdateTitle() {
    SetTitle(fTitleWithFile);
}

TSaveAnswer AskSaveChangesBox(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, "Skopra", EERS(ufilehandling::saskchanges),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName("SaveChangesBox");
    box.setInformativeText(EERS(ufilehandling::saskchangesinfo));
    box.button(QMessageBox::Save)->setText(EERS(ufilehandling::sbtnsave));
    box.button(QMessageBox::Discard)->setText(EERS(ufilehandling::sbtndiscard));
    box.button(QMessageBox::Cancel)->setText(EERS(ufilehandling::sbtncancel));
    box.setDefaultButton(QMessageBox::Save);
    // Escape and closing the box count as Cancel, so leaving the question unanswered does not
    // discard anything.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TSaveAnswer::Save;
    case QMessageBox::Discard:
        return TSaveAnswer::Discard;
    default:
        return TSaveAnswer::Cancel;
    }
}

TSaveAnswer TFileHandlingHooks::AskSaveChanges() {
    return SaveChangesQuestion ? SaveChangesQuestion() : AskSaveChangesBox(nullptr);
}

// True means the caller may throw the open project away: it has no changes, they were saved, or
// the user gave them up.
bool TFileHandling::ConfirmDiscard() {
    if (!ProjectModified)
        return true;
    switch (fHooks.AskSaveChanges()) {
    case TSaveAnswer::Save:
        SaveCurrentProject();
        // A cancelled save dialog or a failed write keeps the changes, and the workspace.
        return !ProjectModified;
    case TSaveAnswer::Discard:
        return true;
    case TSaveAnswer::Cancel:
        break;
    }
    return false;
}

// Does not ask about unsaved changes; AskNewProject does that for the user.
void TFileHandling::NewProject() {
    if (Terminal)
        Terminal->Disconnect();
    fHooks.BeforeClear();
    TSKPort::RemoveAll();
    fHooks.ClearWorksheets();
    ProjectPath.clear();
    fHooks.SelectPage(1);
    SetTitle(false);
    UndoLog().Clear();
    // Last, so that a mark set by any of the steps above is dropped as well.
    ClearModified();
}

void TFileHandling::AskNewProject() {
    if (ConfirmDiscard())
        NewProject();
}

void TFileHandling::OpenProject() {
    if (!ConfirmDiscard())
        return;
    // From here on a dismissed file dialog leaves the open project where it is, as nothing has
    // been cleared yet.
    std::string path;
    if (!fHooks.AskOpenFile(ufilehandling::sfileopen, path))
        return;
    OpenProjectFile(path);
}

bool TFileHandling::OpenProjectFile(const std::string& path) {
    return OpenProjectFile(path, ExtractDir(path));
}

// Returns true once the project is loaded, even if the load had troubles to report; false after a
// refusal or a cancel.
bool TFileHandling::OpenProjectFile(const std::string& path, const std::string& dir) {
    // The whole file is read and checked before anything of the open project goes.
    std::string text;
    const TFileCheck check = TFileLoad::ReadProjectFile(path, text);
    if (check.Refusal != TFileRefusal::None) {
        fHooks.ShowWarning(OpenRefusalText(path, check));
        return false;
    }
    // What a cancelled open brings back.
    const std::string keptText = TFileLoad::ProjectText(), keptPath = ProjectPath, keptDir = ProjectDir;
    const bool keptModified = ProjectModified;

    NewProject();
    // Path and folder are set before the load, so that a relative name resolved during it by
    // AbsoluteName is seen from the new project's folder.
    ProjectPath = path;
    ProjectDir = dir;
    fHooks.ShowLoadingCover(true);
    const TLoadResult result = LoadWithProgress(text);
    if (result.Cancelled) {
        // Clears away what was loaded up to the cancel. The old folder is then put back before the
        // old text is loaded, for the same reason as above.
        NewProject();
        ProjectPath = keptPath;
        ProjectDir = keptDir;
        TFileLoad::LoadProjectText(keptText);
    }
    fHooks.ShowLoadingCover(false);
    fHooks.SelectPage(1);
    fHooks.SelectFirstSheetTab();
    // After a cancel the path is that of the former project, which is empty if it was never saved.
    SetTitle(!ProjectPath.empty());
    // Loading is no change by the user, so the mark is cleared. Only a cancelled open over unsaved
    // changes sets it again, so that they are still asked about.
    if (result.Cancelled && keptModified)
        MarkModified();
    else
        ClearModified();
    if (result.Cancelled)
        return false;
    if (const QString issues = LoadIssuesText(result); !issues.isEmpty())
        fHooks.ShowWarning(issues);
    return true;
}

// The dialog appears only once the load has taken OpenProgressDelayMs, so a quick load shows none.
// The loader calls progress with the amount done, and a false answer tells it to stop.
TLoadResult TFileHandling::LoadWithProgress(std::string_view text) {
    QElapsedTimer clock, events;
    clock.start();
    // A QPointer becomes null if the dialog is destroyed elsewhere, for instance with its parent
    // while events are processed, so the delete at the end does not hit it twice.
    QPointer<QProgressDialog> dialog;
    const auto progress = [&](std::size_t done, std::size_t total) {
        if (!dialog && clock.elapsed() >= OpenProgressDelayMs) {
            dialog = new QProgressDialog(EERS(ufilehandling::sopenprogress), EERS(ufilehandling::sbtncancel),
                                         0, 1000, fHooks.DialogParent());
            dialog->setObjectName("OpenProgress");
            dialog->setWindowTitle("Skopra");
            // Events are processed during the load; being modal, the dialog keeps the user from
            // working in its parent window meanwhile.
            dialog->setWindowModality(Qt::WindowModal);
            // The delay has already been waited for by clock, so the dialog must not add its own.
            dialog->setMinimumDuration(0);
            // Otherwise the dialog would reset itself on reaching 1000, before the load has
            // returned.
            dialog->setAutoReset(false);
            dialog->show();
            // An invalid timer makes the test below process events at once, so the new dialog is
            // drawn without waiting for the interval.
            events.invalidate();
        }
        if (!dialog)
            return true;
        // Scaled to the range 0 to 1000: 3 of 12 gives 250. A total of 0 shows no progress instead
        // of dividing by it.
        dialog->setValue(total ? static_cast<int>(done * 1000 / total) : 0);
        if (!events.isValid() || events.elapsed() >= ProgressEventsMs) {
            QApplication::processEvents();
            events.start();
        }
        return !dialog->wasCanceled();
    };
    TLoadResult result = TFileLoad::LoadProjectText(text, progress);
    delete dialog;
    return result;
}

// A failed write leaves the project marked as modified, which is how ConfirmDiscard learns that
// the save did not succeed.
void TFileHandling::SaveTo(const std::string& path) {
    ProjectPath = path;
    bool ok;
    int error;
    TFileLoad::SaveProject(ok, error);
    if (ok)
        ClearModified();
    else
        fHooks.ShowWarning(SaveErrorText(path, error));
}

void TFileHandling::SaveProjectAs() {
    std::string path;
    // A dismissed dialog changes neither path nor mark, so a ConfirmDiscard that led here answers
    // false.
    if (!fHooks.AskSaveFile(ufilehandling::sfilesave, path))
        return;
    SaveProjectAsFile(path);
}

void TFileHandling::SaveProjectAsFile(const std::string& path) {
    // SaveProject is given no path, so ProjectPath must name the new file before the call. Path
    // and folder stay changed even if the write fails.
    ProjectPath = path;
    ProjectDir = ExtractDir(path);
    bool ok;
    int error;
    TFileLoad::SaveProject(ok, error);
    SetTitle(true);
    if (ok)
        ClearModified();
    else
        fHooks.ShowWarning(SaveErrorText(path, error));
    fHooks.ClosePropertyPanel();
}

void TFileHandling::SaveCurrentProject() {
    // A project that was never saved has no file to write to, so the user is asked for one.
    if (ProjectPath.empty()) {
        SaveProjectAs();
        return;
    }
    SaveTo(ProjectPath);
    fHooks.ClosePropertyPanel();
}

void TFileHandling::LanguageChanged() {
    // Without a path the title is just the program name, which is the same in every language.
    if (!ProjectPath.empty())
        SetTitle(true);
}

} // namespace skopra
