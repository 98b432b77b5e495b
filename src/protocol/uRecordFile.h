#pragma once
// The files the program records into (the console recording, the file recorder): opened without
// following links and without waiting on a FIFO or device, written in whole lines, and kept
// inside the project folder unless the user agreed to a place outside it.
//
// User-interface thread only. The question and the remembered answers come in through hooks
// installed by the main window; without them the answer is "no".

#include "uTerminal.h"

#include <QString>

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace skopra {

namespace urecordfile {
inline constexpr TResString snofolder{"urecordfile.snofolder",
                                      "Aufzeichnung nicht möglich: Ordner nicht gefunden"};
inline constexpr TResString snoaccess{"urecordfile.snoaccess",
                                      "Aufzeichnung nicht möglich: keine Schreibberechtigung"};
inline constexpr TResString snotregular{
    "urecordfile.snotregular", "Aufzeichnung nicht möglich: keine gewöhnliche Datei (Link, FIFO oder Gerät)"};
inline constexpr TResString soutside{"urecordfile.soutside",
                                     "Aufzeichnung nicht erlaubt: Datei liegt außerhalb des Projektordners"};
inline constexpr TResString sopenerror{"urecordfile.sopenerror",
                                       "Aufzeichnung nicht möglich: Datei kann nicht geöffnet werden"};
inline constexpr TResString sdiskfull{"urecordfile.sdiskfull", "Aufzeichnung beendet: Datenträger voll"};
inline constexpr TResString swriteerror{"urecordfile.swriteerror", "Aufzeichnung beendet: Schreibfehler"};
inline constexpr TResString sreplayed{"urecordfile.sreplayed",
                                      "Aufzeichnung nicht möglich: die Datei wird gerade wiedergegeben"};
inline constexpr TResString sask{"urecordfile.sask", "Außerhalb des Projektordners aufzeichnen?"};
inline constexpr TResString saskinfo{"urecordfile.saskinfo",
                                     "Das Projekt möchte in diese Datei außerhalb seines Ordners schreiben:"};
inline constexpr TResString sbtnallow{"urecordfile.sbtnallow", "Erlauben"};
inline constexpr TResString sbtndeny{"urecordfile.sbtndeny", "Nicht erlauben"};
} // namespace urecordfile

// Where recording may go, and who agreed to what.
struct TRecordConsent {
    // The project file, empty for a project not yet saved (whose names are the user's own).
    std::function<std::string()> ProjectFile;
    // The question, naming the resolved path; true when the user agreed.
    std::function<bool(const std::string& path)> Ask;
    // Agreements kept in the user's settings, per project file; never in the project.
    std::function<bool(const std::string& project, const std::string& path)> Remembered;
    std::function<void(const std::string& project, const std::string& path)> Remember;
};
inline TRecordConsent RecordConsent;
// Whether an interface plays back the file at this resolved path: writing it afresh would empty
// the recording that is being played.
inline std::function<bool(const std::string& resolved)> RecordPlayedBack;
// A line for the console page, for recordings that are not the console's own.
inline std::function<void(const QString&)> RecordNotice;

// A name the user picked in a file dialog of this session: writing there counts as agreed.
void NoteChosenRecordFile(const std::string& path);
// Forgets this session's choices and refusals.
void ForgetRecordChoices();

// The path with its folder's links and ".." resolved; the name itself is kept as it is, so a
// link there is found by the opening. Empty when the folder does not exist.
std::string ResolveRecordPath(const std::string& path);
// Both paths name the same file: the same inode where it exists (a link or a second name finds
// it), else the same resolved path.
bool SameRecordFile(const std::string& a, const std::string& b);
// The resolved path lies in the project folder or below it (or there is no project folder).
bool InsideProjectFolder(const std::string& resolved);

class TRecordFile {
public:
    TRecordFile() = default;
    ~TRecordFile() { Close(); }
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    // Opens path to start afresh (fresh) or to append. False with Failure() set when the file
    // may not or cannot be opened; a file is only ever emptied once it is known to be a
    // regular file of its own, inside the project folder or agreed.
    bool Open(const std::string& path, bool fresh);
    // One write of whole lines. A short or failed write cuts the file back to the last whole
    // line written, closes it and sets Failure(); false then. rowEnds, when given, are the
    // offsets just past each row (a row may hold a quoted line break) and the cut is made
    // at the last of them instead.
    bool Write(std::string_view lines, std::span<const std::size_t> rowEnds = {});
    // Bytes of the last Write that are in the file.
    std::size_t Kept() const { return fKept; }
    void Close();
    bool IsOpen() const { return fFd >= 0; }

    // Why the last Open or Write failed; nullptr when it did not.
    const TResString* Failure() const { return fFailure; }
    // The file as resolved by the last Open.
    const std::string& Path() const { return fPath; }
    // The failure for the user: its text (translated by tr) and the path on a second line.
    QString FailureText(const std::function<QString(const TResString&)>& tr) const;

private:
    bool Fail(const TResString& why);

    int fFd = -1;
    long long fSize = 0; // bytes in the file after the last whole write
    std::size_t fKept = 0;
    const TResString* fFailure = nullptr;
    std::string fPath;
};

} // namespace skopra
