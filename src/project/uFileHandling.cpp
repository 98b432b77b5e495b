#include "uFileHandling.h"

#include "uFileLoader.h"
#include "uModified.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uSKControls.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace skopra {

TFileHandling* FileHandling = nullptr;

namespace {
constexpr const char* AppTitle = "Skopra";
constexpr int MaxTitleLength = 32;
} // namespace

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
    return ProjectDir + std::string(name);
}

std::string TitleName(std::string_view path) {
    std::string name = RelativeName(path);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return CutChars(name, MaxTitleLength);
}

void TFileHandling::SetTitle(bool withFile) {
    if (!withFile) {
        fHooks.SetWindowTitle(AppTitle);
        return;
    }
    fHooks.SetWindowTitle(TitleName(ProjectPath) + " - " + AppTitle);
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

void TFileHandling::NewProject() {
    if (Terminal)
        Terminal->Disconnect();
    fHooks.BeforeClear();
    TSKPort::RemoveAll();
    fHooks.ClearWorksheets();
    ProjectPath.clear();
    fHooks.SelectPage(1);
    SetTitle(false);
    ClearModified();
}

void TFileHandling::AskNewProject() {
    if (ConfirmDiscard())
        NewProject();
}

void TFileHandling::OpenProject() {
    if (!ConfirmDiscard())
        return;
    std::string path;
    if (!fHooks.AskOpenFile(ufilehandling::sfileopen, path))
        return;
    OpenProjectFile(path);
}

void TFileHandling::OpenProjectFile(const std::string& path) {
    NewProject();
    ProjectPath = path;
    ProjectDir = ExtractDir(path);
    fHooks.ShowLoadingCover(true);
    bool ok;
    TFileLoad::LoadProject(ok);
    if (!ok)
        fHooks.ShowMessage(ufilehandling::sfilemsgopenerror);
    fHooks.ShowLoadingCover(false);
    fHooks.SelectPage(1);
    fHooks.SelectFirstSheetTab();
    SetTitle(true);
    ClearModified();
}

void TFileHandling::SaveTo(const std::string& path) {
    ProjectPath = path;
    bool ok;
    TFileLoad::SaveProject(ok);
    if (ok)
        ClearModified();
    else
        fHooks.ShowMessage(ufilehandling::sfilemsgsaveerror);
}

void TFileHandling::SaveProjectAs() {
    std::string path;
    if (!fHooks.AskSaveFile(ufilehandling::sfilesave, path))
        return;
    SaveProjectAsFile(path);
}

void TFileHandling::SaveProjectAsFile(const std::string& path) {
    ProjectPath = path;
    ProjectDir = ExtractDir(path);
    bool ok;
    TFileLoad::SaveProject(ok);
    SetTitle(true);
    if (ok)
        ClearModified();
    else
        fHooks.ShowMessage(ufilehandling::sfilemsgsaveerror);
    fHooks.ClosePropertyPanel();
}

void TFileHandling::SaveCurrentProject() {
    if (ProjectPath.empty()) {
        SaveProjectAs();
        return;
    }
    SaveTo(ProjectPath);
    fHooks.ClosePropertyPanel();
}

void TFileHandling::LanguageChanged() {
    if (!ProjectPath.empty())
        SetTitle(true);
}

} // namespace skopra
