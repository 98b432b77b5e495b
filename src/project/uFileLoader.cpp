#include "uFileLoader.h"

#include "uPortKinds.h"
#include "uPorts.h"
#include "uSKControls.h"
#include "uSettings.h"
#include "uSheetBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace skopra {

static_assert(MaxStoredFormula == MaxSourceLength, "the loader refuses what the instruments would cut");

namespace {

constexpr const char* NoSetMessage = "SKFileLoadSet not assigned in Unit uInit!";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// A header no set knows is named in the report with at most this many bytes.
constexpr std::size_t MaxReportedName = 40;

// The file is either written or read, never both, and only inside SaveProject or LoadProject.
std::string* Out = nullptr;
std::string_view In;
std::size_t InPos = 0;
int InLine = 0;
bool HavePushed = false;
std::string_view Pushed;
int PushedLine = 0;
// The line being read, and where its troubles go (none outside LoadProjectText).
int CurrentLine = 0;
TLoadResult* Result = nullptr;
// Entry lines of the set read last.
int EntryLines = 0;
// The object the next set read goes into instead of its provider's, and the one the last went into.
TFLObject NextTarget;
// The entries read so far into an existing object (LoadText), by their place in the set.
std::vector<bool>* Seen = nullptr;
TFLObject LastLoaded;

bool IsHeader(std::string_view line) { return !line.empty() && line.front() == 'S'; }

// The entry's key followed by its space begins the line.
bool KeyBegins(const TFLEintrag& e, std::string_view line) {
    return line.size() > e.Key.size() && line.starts_with(e.Key) && line[e.Key.size()] == ' ';
}

void Report(TLoadIssue::TKind kind, std::string_view name, int limit = 0) {
    if (Result)
        Result->Issues.push_back({kind, CurrentLine, std::string(name), limit});
}

std::string_view WithoutMark(std::string_view text) {
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    return text;
}

// Written beside the old file and renamed over it only when complete, so that a failed or
// interrupted save never leaves a truncated project behind. The system's error number of the
// step that failed, 0 on success.
int WriteWhole(const std::string& path, std::string_view text) {
    // A link to a project is saved into the file it points to, not replaced by a file.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return EISDIR;
    const std::string temp = target + ".skop-" + std::to_string(::getpid()) + "~";
    // 0666 under the umask, as any new file; an existing project keeps its permissions.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    if (exists)
        (void)::fchmod(fd, st.st_mode & 07777); // best effort: a file of another owner stays writable
    for (std::size_t done = 0; error == 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.c_str());
    return error;
}

// Writing one object's text in the middle of a change (a row's setter about to run) leaves the
// cursors that setter relies on as they were.
struct TCursorKeep {
    TFLObject Object = CurrentObject;
    int Index = CurrentIndex;
    ~TCursorKeep() {
        CurrentObject = Object;
        CurrentIndex = Index;
    }
};

struct TReadScope {
    TReadScope(std::string_view text, TLoadResult& result) {
        In = text;
        InPos = 0;
        InLine = 0;
        HavePushed = false;
        ProjectLoading = true;
        Result = &result;
    }
    ~TReadScope() {
        ProjectLoading = false;
        In = {};
        HavePushed = false;
        Result = nullptr;
        CurrentLine = 0;
    }
};

} // namespace

void TFileLoad::WriteLine(std::string_view line) {
    Out->append(TrimRight(line));
    Out->push_back('\n');
}

bool TFileLoad::ReadLine(std::string_view& line, int& number) {
    if (HavePushed) {
        HavePushed = false;
        line = Pushed;
        number = PushedLine;
        return true;
    }
    while (InPos < In.size()) {
        std::size_t end = In.find('\n', InPos);
        if (end == std::string_view::npos)
            end = In.size();
        line = In.substr(InPos, end - InPos);
        InPos = end + 1;
        number = ++InLine;
        // Files edited elsewhere may end their lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A header stays a set's boundary whatever its length; it is only compared at its start.
        if (line.size() <= MaxLineBytes || IsHeader(line))
            return true;
        CurrentLine = number;
        Report(TLoadIssue::LongLine, {}, static_cast<int>(MaxLineBytes));
    }
    return false;
}

void TFileLoad::PushBack(std::string_view line, int number) {
    HavePushed = true;
    Pushed = line;
    PushedLine = number;
}

const TFLSet* TFileLoad::SetOfHeader(std::string_view line) {
    if (!IsHeader(line))
        return nullptr;
    for (const auto& set : FLRegistry()) {
        const std::string_view name = TrimRight(set->Name);
        if (!name.empty() && line.starts_with(name))
            return set.get();
    }
    return nullptr;
}

void TFileLoad::SaveSet(const TFLSet& set) {
    WriteLine(set.Name);
    std::string line;
    for (const auto& e : set.Entries) {
        if (!e->Written(CurrentObject))
            continue;
        line.assign(e->Key);
        line += ' ';
        line += e->Save();
        WriteLine(line);
    }
}

void TFileLoad::LoadSet(const TFLSet& set) {
    // An existing object keeps what the text leaves out, unless the entry says what that means.
    std::vector<bool> seen;
    if (NextTarget) {
        CurrentObject = std::exchange(NextTarget, TFLObject{});
        seen.assign(set.Entries.size(), false);
        Seen = &seen;
    } else {
        CurrentObject = set.ObjectProvider ? set.ObjectProvider() : TFLObject{};
    }
    LastLoaded = CurrentObject;
    std::size_t expected = 0;
    std::string_view line;
    int number;
    EntryLines = 0;
    while (ReadLine(line, number)) {
        if (line.empty())
            continue;
        if (IsHeader(line)) {
            PushBack(line, number);
            break;
        }
        ++EntryLines;
        CurrentLine = number;
        LoadEntry(set, line, expected);
    }
    if (Seen) {
        for (std::size_t i = 0; i < set.Entries.size(); ++i)
            if (!seen[i] && set.Entries[i]->Unwritten) {
                CurrentIndex = set.Entries[i]->Index;
                set.Entries[i]->Unwritten();
            }
        Seen = nullptr;
    }
    // A child made after its worksheet was shown stays hidden until shown; a loaded instrument
    // appears like one added from the ribbon.
    if (TSKElement* e = CurrentObject.As<TSKElement>(); e && !e->Attached)
        e->show();
    CurrentObject = {};
}

void TFileLoad::LoadEntry(const TFLSet& set, std::string_view line, std::size_t& expected) {
    const auto& entries = set.Entries;
    std::size_t found = entries.size();
    if (expected < entries.size() && KeyBegins(*entries[expected], line))
        found = expected;
    else
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (KeyBegins(*entries[i], line)) {
                found = i;
                break;
            }
    if (found == entries.size())
        return;
    TFLEintrag& e = *entries[found];
    if (Seen)
        (*Seen)[found] = true;
    switch (e.Load(line.substr(e.Key.size() + 1))) {
    case TFLRead::Taken:
        break;
    case TFLRead::Unreadable:
        Report(TLoadIssue::BadValue, e.Key);
        break;
    case TFLRead::TooLong:
        if (const auto* text = dynamic_cast<const TFLEString*>(&e))
            Report(text->Formula ? TLoadIssue::FormulaTooLong : TLoadIssue::TooLong, e.Key, text->MaxLength);
        break;
    }
    expected = found + 1;
}

void TFileLoad::SaveInstrument(TSKElement* element) {
    if (element->Attached)
        return; // its owner writes it
    if (!element->SKFileLoadSet) {
        if (ShowMessage)
            ShowMessage(NoSetMessage);
        return;
    }
    CurrentObject = TFLObject::Of<TSKElement>(element);
    SaveSet(*element->SKFileLoadSet);
}

std::string TFileLoad::ElementText(TSKElement* element) {
    const TCursorKeep keep;
    std::string text;
    Out = &text;
    SaveInstrument(element);
    CurrentObject = {};
    Out = nullptr;
    return text;
}

std::string TFileLoad::SheetText(TSheetBase* sheet, bool withInstruments) {
    const TCursorKeep keep;
    std::string text;
    Out = &text;
    if (const TFLSet* set = FindFLSet("SKSHEET")) {
        CurrentObject = TFLObject::Of<TSheetBase>(sheet);
        SaveSet(*set);
    }
    if (withInstruments)
        for (TSKElement* element : sheet->ElementList)
            SaveInstrument(element);
    CurrentObject = {};
    Out = nullptr;
    return text;
}

std::string TFileLoad::PortText(TSKPort* port) {
    const TCursorKeep keep;
    std::string text;
    Out = &text;
    if (const TFLSet* set = FindFLSet(port->FileSetName())) {
        CurrentObject = TFLObject::Of<TSKPort>(port);
        SaveSet(*set);
    }
    CurrentObject = {};
    Out = nullptr;
    return text;
}

std::string TFileLoad::GeneralText() {
    const TCursorKeep keep;
    std::string text;
    Out = &text;
    if (const TFLSet* general = FindFLSet(GeneralSetName); general && Settings) {
        CurrentObject = TFLObject::Of(Settings);
        SaveSet(*general);
    }
    CurrentObject = {};
    Out = nullptr;
    return text;
}

TFLObject TFileLoad::LoadText(std::string_view text, TFLObject target, TSheetBase* sheet) {
    const TCursorKeep keep;
    TSheetBase* const current = CurrentSheet;
    if (sheet)
        CurrentSheet = sheet;
    NextTarget = target;
    LastLoaded = {};
    LoadProjectText(text);
    NextTarget = {};
    CurrentSheet = current;
    return LastLoaded;
}

bool TFileLoad::AloneValues(std::string_view from, std::string_view to, std::vector<TFLValue>& values) {
    values.clear();
    const auto next = [](std::string_view& text, std::string_view& line) {
        if (text.empty())
            return false;
        const std::size_t end = text.find('\n');
        line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return true;
    };
    std::string_view a, b;
    if (!next(from, a) || !next(to, b) || a != b)
        return false;
    const TFLSet* set = SetOfHeader(b);
    if (!set)
        return false;
    // The entries are found as LoadEntry finds them.
    const auto entryOf = [set](std::string_view line, std::size_t& expected) -> TFLEintrag* {
        const auto& entries = set->Entries;
        std::size_t found = entries.size();
        if (expected < entries.size() && KeyBegins(*entries[expected], line))
            found = expected;
        else
            for (std::size_t i = 0; i < entries.size() && found == entries.size(); ++i)
                if (KeyBegins(*entries[i], line))
                    found = i;
        if (found == entries.size())
            return nullptr;
        expected = found + 1;
        return entries[found].get();
    };
    std::size_t expectedA = 0, expectedB = 0;
    for (;;) {
        const bool moreA = next(from, a), moreB = next(to, b);
        if (moreA != moreB)
            return false;
        if (!moreA)
            return true;
        if (IsHeader(a) || IsHeader(b))
            return false; // more than one set
        TFLEintrag* ea = entryOf(a, expectedA);
        TFLEintrag* eb = entryOf(b, expectedB);
        if (!eb || ea != eb)
            return false;
        if (a == b)
            continue;
        if (!eb->Alone)
            return false;
        values.push_back({eb, std::string(b.substr(eb->Key.size() + 1))});
    }
}

void TFileLoad::LoadValues(TFLObject target, const std::vector<TFLValue>& values) {
    if (values.empty())
        return;
    const TCursorKeep keep;
    // The setters see a file being read, as LoadText shows them.
    const bool loading = std::exchange(ProjectLoading, true);
    CurrentObject = target;
    for (const TFLValue& v : values)
        v.Entry->Load(v.Value);
    ProjectLoading = loading;
}

std::string TFileLoad::ProjectText() {
    std::string text;
    Out = &text;
    if (const TFLSet* general = FindFLSet(GeneralSetName); general && Settings) {
        CurrentObject = TFLObject::Of(Settings);
        SaveSet(*general);
    }
    for (TSKPort* port : TSKPort::PortList)
        if (const TFLSet* set = FindFLSet(port->FileSetName())) {
            CurrentObject = TFLObject::Of<TSKPort>(port);
            SaveSet(*set);
        }
    const TFLSet* sheetSet = FindFLSet("SKSHEET");
    for (TSheetBase* sheet : SheetList) {
        if (sheetSet) {
            CurrentObject = TFLObject::Of<TSheetBase>(sheet);
            SaveSet(*sheetSet);
        }
        for (TSKElement* element : sheet->ElementList)
            SaveInstrument(element);
    }
    CurrentObject = {};
    Out = nullptr;
    return text;
}

void TFileLoad::SaveProject(bool& ok) {
    int error;
    SaveProject(ok, error);
}

void TFileLoad::SaveProject(bool& ok, int& error) {
    const std::string text = ProjectText();
    error = WriteWhole(ProjectPath, text);
    ok = error == 0;
}

TLoadResult TFileLoad::LoadProjectText(std::string_view text, const TLoadProgress& progress) {
    TLoadResult result;
    // A mark some editors put first would hide the first header.
    text = WithoutMark(text);
    TReadScope scope(text, result);
    std::string_view line;
    int number;
    // The last set read and whether an entry line followed its header.
    std::string_view lastHeader;
    int lastHeaderLine = 0;
    bool lastHasLines = true;
    while (ReadLine(line, number)) {
        if (!IsHeader(line))
            continue;
        CurrentLine = number;
        const TFLSet* set = SetOfHeader(line);
        if (!set) {
            // A set of a later program, or a damaged header: its lines are skipped with it.
            lastHeader = TrimRight(line.substr(0, MaxReportedName));
            lastHasLines = true;
            Report(TLoadIssue::UnknownSet, lastHeader);
            continue;
        }
        lastHeader = TrimRight(line);
        lastHeaderLine = number;
        LoadSet(*set);
        lastHasLines = EntryLines > 0;
        if (progress && !progress(InPos, text.size())) {
            result.Cancelled = true;
            return result;
        }
    }
    // Nothing marks a file's end; a saved file ends with a line feed, and no set is saved
    // without entry lines.
    const bool endsInLine = !text.empty() && text.back() != '\n';
    if (endsInLine || (!lastHeader.empty() && !lastHasLines)) {
        CurrentLine = endsInLine ? InLine : lastHeaderLine;
        Report(TLoadIssue::CutOff, lastHeader);
    }
    return result;
}

void TFileLoad::LoadProject(bool& ok) {
    std::string text;
    ok = ReadProjectFile(ProjectPath, text).Refusal == TFileRefusal::None;
    if (ok)
        LoadProjectText(text);
}

TFileRefusal TFileLoad::CheckProjectText(std::string_view text) {
    if (text.size() > MaxProjectBytes)
        return TFileRefusal::TooBig;
    if (text.find('\0') != std::string_view::npos)
        return TFileRefusal::NotText;
    text = WithoutMark(text);
    if (TrimRight(text).empty())
        return TFileRefusal::None;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        if (SetOfHeader(text.substr(pos, end - pos)))
            return TFileRefusal::None;
        pos = end + 1;
    }
    return TFileRefusal::NoKnownSet;
}

TFileCheck TFileLoad::ReadProjectFile(const std::string& path, std::string& text) {
    text.clear();
    // Not blocking: a pipe named like a project must not hold the window until someone writes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {TFileRefusal::CannotOpen, errno};
    TFileCheck check;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        check = {TFileRefusal::CannotOpen, errno};
    else if (!S_ISREG(st.st_mode))
        check.Refusal = TFileRefusal::NotRegular;
    else if (static_cast<std::uint64_t>(st.st_size) > MaxProjectBytes)
        check.Refusal = TFileRefusal::TooBig;
    else {
        // Read up to one byte past the limit: the file may have grown since fstat.
        text.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        while (check.Refusal == TFileRefusal::None && got <= MaxProjectBytes) {
            if (got == text.size())
                text.resize(std::min(text.size() * 2, MaxProjectBytes + 1));
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno != EINTR)
                    check = {TFileRefusal::CannotOpen, errno};
                continue;
            }
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    if (check.Refusal == TFileRefusal::None)
        check.Refusal = CheckProjectText(text);
    if (check.Refusal != TFileRefusal::None)
        text.clear();
    return check;
}

void TFileLoad::RegisterSets(const std::function<void()>& buildSheetSet) {
    if (buildSheetSet)
        buildSheetSet();
    TSettings::BuildFileSet();
    for (const TPortKind& kind : PortKinds())
        kind.BuildFileSet();
}

} // namespace skopra
