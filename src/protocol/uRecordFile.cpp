/*
 * Decides where a recording may go, opens the file there and writes whole lines to it. Open
 * resolves the path first and judges that form: project folder or consent, then playback, and only
 * then does it touch the disk. Write needs an open file and moves fSize along, so that a failed
 * write can be cut back to the last whole line. The session's choices and refusals are shared by
 * all TRecordFile objects and have no lock.
 */
#include "uRecordFile.h"

#include "uTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <set>

namespace skopra {

namespace {

// Names picked in a file dialog of this session, and (project, path) pairs the user refused,
// so one project does not ask again at every connection.
std::set<std::string>& Chosen() {
    static std::set<std::string> s;
    return s;
}
std::set<std::string>& Refused() {
    static std::set<std::string> s;
    return s;
}

std::string RealPath(const std::string& path) {
    // realpath fails when a part of the path is missing; the callers take the empty result as "no
    // such folder".
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    char buf[PATH_MAX];
    const std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "";
    return cwd + "/" + path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t sep = path.rfind('/');
    return sep == 0 ? "/" : path.substr(0, sep);
}

// The order matters: a file picked in a dialog wins over an earlier refusal, and a refusal is
// found before the question could come up again. Without an Ask hook the answer is a refusal too,
// and is kept as one.
bool Agreed(const std::string& resolved) {
    if (Chosen().count(resolved))
        return true;
    const std::string project = RecordConsent.ProjectFile ? RecordConsent.ProjectFile() : std::string();
    const std::string key = project + '\n' + resolved;
    if (Refused().count(key))
        return false;
    if (RecordConsent.Remembered && RecordConsent.Remembered(project, resolved))
        return true;
    if (RecordConsent.Ask && RecordConsent.Ask(resolved)) {
        if (RecordConsent.Remember)
            RecordConsent.Remember(project, resolved);
        return true;
    }
    Refused().insert(key);
    return false;
}

} // namespace

void NoteChosenRecordFile(const std::string& path) {
    const std::string resolved = ResolveRecordPath(path);
    if (!resolved.empty())
        Chosen().insert(resolved);
}

void ForgetRecordChoices() {
    Chosen().clear();
    Refused().clear();
}

std::string ResolveRecordPath(const std::string& path) {
    if (path.empty())
        return {};
    const std::string full = Absolute(path);
    const std::size_t sep = full.rfind('/');
    const std::string name = full.substr(sep + 1);
    // Joined to its folder as text, ".." would give "/p/..", which looks as if it lay inside "/p".
    // Such names are therefore resolved whole.
    if (name.empty() || name == "." || name == "..")
        return RealPath(full); // a folder: the opening refuses it
    // Only the folder must exist: "/p/sub/../a.csv" gives the folder "/p" and so "/p/a.csv",
    // whether or not a.csv is there yet.
    const std::string folder = RealPath(FolderOf(full));
    if (folder.empty())
        return {};
    return (folder == "/" ? "" : folder) + "/" + name;
}

bool InsideProjectFolder(const std::string& resolved) {
    const std::string project = RecordConsent.ProjectFile ? RecordConsent.ProjectFile() : std::string();
    if (project.empty())
        return true;
    const std::string folder = RealPath(FolderOf(Absolute(project)));
    if (folder.empty())
        return false;
    if (folder == "/")
        return true;
    // For the folder "/p/log", "/p/log/a" has its slash at index 6 and passes, while "/p/logs/a"
    // shares the six characters but has an "s" there. The folder itself is too short.
    return resolved.size() > folder.size() + 1 && resolved.compare(0, folder.size(), folder) == 0 &&
           resolved[folder.size()] == '/';
}

// Keeps only the address, so why must outlive the object, as the urecordfile constants do.
// Returning false lets Open end with the failure in one statement.
bool TRecordFile::Fail(const TResString& why) {
    SK_TRACE("File open error", why.Key, fPath);
    fFailure = &why;
    return false;
}

// Inode numbers repeat between devices, so both are compared. Two paths whose folders are missing
// both resolve to nothing and do not count as the same.
bool SameRecordFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    const std::string ra = ResolveRecordPath(a);
    return !ra.empty() && ra == ResolveRecordPath(b);
}

bool TRecordFile::Open(const std::string& path, bool fresh) {
    // A file-size limit would otherwise end the program, and the user's unsaved work with it;
    // ignored, the write fails and the recording ends with its reason.
    static const bool sizeSignalIgnored = (std::signal(SIGXFSZ, SIG_IGN), true);
    (void)sizeSignalIgnored;
    Close();
    fFailure = nullptr;
    fPath = ResolveRecordPath(path);
    if (fPath.empty()) {
        fPath = path;
        return Fail(urecordfile::snofolder);
    }
    if (!InsideProjectFolder(fPath) && !Agreed(fPath))
        return Fail(urecordfile::soutside);
    if (RecordPlayedBack && RecordPlayedBack(fPath))
        return Fail(urecordfile::sreplayed);
    const std::size_t sep = fPath.rfind('/');
    const std::string folder = sep == 0 ? "/" : fPath.substr(0, sep);
    // The folder is opened as resolved, so no link swapped in since can lead elsewhere.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return Fail(errno == EACCES ? urecordfile::snoaccess : urecordfile::snofolder);
    // No O_TRUNC: a file is emptied only once it is known to be a regular file. O_NONBLOCK: a
    // FIFO without a reader fails at once instead of holding the window.
    const int flags =
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (fresh ? 0 : O_APPEND);
    const int fd = ::openat(dir, fPath.c_str() + sep + 1, flags, 0666);
    // close may overwrite errno, so the reason is kept before it runs.
    const int err = errno;
    ::close(dir);
    if (fd < 0) {
        switch (err) {
        case ELOOP:
        case ENXIO:
        case EISDIR:
        case ENODEV:
        case ETXTBSY:
            return Fail(urecordfile::snotregular);
        case EACCES:
        case EPERM:
        case EROFS:
            return Fail(urecordfile::snoaccess);
        case ENOENT:
        case ENOTDIR:
            return Fail(urecordfile::snofolder);
        case ENOSPC:
        case EDQUOT:
            return Fail(urecordfile::sdiskfull);
        default:
            return Fail(urecordfile::sopenerror);
        }
    }
    struct stat st {};
    // A second name for the file (a hard link) may lie anywhere: writing would reach it too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return Fail(urecordfile::snotregular);
    }
    if (fresh && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return Fail(urecordfile::sopenerror);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fFd = fd;
    // st_size dates from before the emptying, so a fresh file counts from 0. An appended one
    // starts at its length, and a later cut spares what was there.
    fSize = fresh ? 0 : static_cast<long long>(st.st_size);
    SK_TRACE("File opened", fPath);
    return true;
}

bool TRecordFile::Write(std::string_view lines, std::span<const std::size_t> rowEnds) {
    fKept = 0;
    if (fFd < 0)
        return false;
    std::size_t done = 0;
    int err = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(fFd, lines.data() + done, lines.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno and is taken as a full disk.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += std::size_t(n);
    }
    if (done == lines.size()) {
        fSize += static_cast<long long>(done);
        fKept = done;
        return true;
    }
    // The file ends at the last line that was written whole.
    if (rowEnds.empty()) {
        const std::size_t end = lines.substr(0, done).rfind('\n');
        fKept = end == std::string_view::npos ? 0 : end + 1;
    } else {
        // The offsets must ascend: with ends 5, 12 and 20 and 14 bytes written, 12 is the last to
        // fit.
        for (const std::size_t end : rowEnds)
            if (end <= done)
                fKept = end;
    }
    // fSize still holds the length before this write, so adding the kept bytes gives the place of
    // the cut. The cut needs the descriptor, so Close comes afterwards.
    fSize += static_cast<long long>(fKept);
    if (::ftruncate(fFd, fSize) != 0)
        SK_TRACE("File truncate error");
    Close();
    fFailure = err == ENOSPC || err == EDQUOT ? &urecordfile::sdiskfull : &urecordfile::swriteerror;
    return false;
}

void TRecordFile::Close() {
    if (fFd < 0)
        return;
    if (::close(fFd) != 0)
        SK_TRACE("File close error");
    else
        SK_TRACE("File closed");
    // Cleared even after a failed close: the number may already belong to another file, and a
    // second close would hit that one.
    fFd = -1;
}

QString TRecordFile::FailureText(const std::function<QString(const TResString&)>& tr) const {
    if (!fFailure)
        return {};
    const QString text = tr ? tr(*fFailure) : QString::fromUtf8(fFailure->Text);
    return text + "\n" + QString::fromStdString(fPath);
}

} // namespace skopra
