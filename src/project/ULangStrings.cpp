/*
 * Reads a PO text through the gettext-po library into a map from lower-case keys to translations,
 * and keeps the resource strings of the current language. Parse hands the text to the reader as an
 * in-memory file and collects its reports through global variables guarded by ReaderLock.
 * ApplyResourceStrings then merges a catalogue into one shared table, which LangText asks before
 * it falls back to the built-in text. That table has no lock of its own.
 */
#include "ULangStrings.h"

#include <gettext-po.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <mutex>

namespace skopra {

namespace {

// The reader keeps its state in globals and reports through a handler without a user
// pointer: one parse at a time, and the handler writes to the parse under way.
std::mutex ReaderLock;
// Points to the Error of the catalogue being parsed, and is null outside the po_file_read call.
std::string* ReaderErrors = nullptr;
bool ReaderFailed = false;

// Warnings are noted too but do not fail the parse, so Error may hold text after a success. The
// size is tested before appending, so the last report may carry the text beyond 4096 bytes.
void Note(int severity, const char* text) {
    if (severity >= PO_SEVERITY_ERROR)
        ReaderFailed = true;
    if (ReaderErrors && text && ReaderErrors->size() < 4096) {
        if (!ReaderErrors->empty())
            *ReaderErrors += "; ";
        *ReaderErrors += text;
    }
}

// A fatal report comes at the end of the reader's run; it has nothing left to do afterwards,
// so returning from here only ends the parse (which then counts as failed).
void XError(int severity, po_message_t, const char*, size_t, size_t, int, const char* text) {
    Note(severity, text);
}

void XError2(int severity, po_message_t, const char*, size_t, size_t, int, const char* text1, po_message_t,
             const char*, size_t, size_t, int, const char* text2) {
    Note(severity, text1);
    Note(severity, text2);
}

const po_xerror_handler Handler{XError, XError2};

// The cast matters for bytes above 127: std::tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The reader takes a file name: the text goes to an anonymous in-memory file.
class TMemFile {
public:
    explicit TMemFile(std::string_view text) {
        fFd = memfd_create("skopra-po", MFD_CLOEXEC);
        if (fFd < 0)
            return;
        size_t done = 0;
        while (done < text.size()) {
            // write may take only part of the text, so the loop goes on from done. On failure the
            // descriptor is closed and set to -1, which makes Ok false and keeps the destructor
            // from closing it again.
            const ssize_t n = write(fFd, text.data() + done, text.size() - done);
            if (n <= 0) {
                close(fFd);
                fFd = -1;
                return;
            }
            done += size_t(n);
        }
    }
    ~TMemFile() {
        if (fFd >= 0)
            close(fFd);
    }
    // A copy would close the same descriptor a second time.
    TMemFile(const TMemFile&) = delete;
    TMemFile& operator=(const TMemFile&) = delete;
    bool Ok() const { return fFd >= 0; }
    // Opening this path gives the reader its own file position at the start, so fFd need not be
    // rewound. The path is good only while this object lives.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fFd); }

private:
    int fFd = -1;
};

std::unordered_map<std::string, QString>& ResourceTexts() {
    static std::unordered_map<std::string, QString> texts;
    return texts;
}

} // namespace

bool TLangCatalog::Parse(std::string_view text) {
    fTexts.clear();
    fEntries.clear();
    Error.clear();
    TMemFile file(text);
    if (!file.Ok()) {
        Error = "no memory file";
        return false;
    }
    const std::lock_guard<std::mutex> lock(ReaderLock);
    ReaderErrors = &Error;
    ReaderFailed = false;
    po_file_t po = po_file_read(file.Path().c_str(), &Handler);
    ReaderErrors = nullptr;
    if (!po || ReaderFailed) {
        if (po)
            po_file_free(po);
        // The reader can return null without having reported anything; Error still has to say
        // something then.
        if (Error.empty())
            Error = "unreadable catalogue";
        return false;
    }
    po_message_iterator_t it = po_message_iterator(po, nullptr);
    while (po_message_t m = po_next_message(it)) {
        if (po_message_is_obsolete(m))
            continue;
        const char* id = po_message_msgid(m);
        if (!id || !*id)
            continue; // the header
        const char* str = po_message_msgstr(m);
        const char* ctx = po_message_msgctxt(m);
        TEntry e;
        e.MsgId = id;
        e.MsgStr = str ? str : "";
        e.Context = ctx ? ctx : "";
        e.Fuzzy = po_message_is_fuzzy(m);
        std::vector<std::string> keys;
        for (int i = 0;; ++i) {
            po_filepos_t pos = po_message_filepos(m, i);
            if (!pos)
                break;
            if (const char* f = po_filepos_file(pos); f && *f)
                keys.push_back(Lower(f));
        }
        // The context serves as key only if no reference named one.
        if (keys.empty() && !e.Context.empty())
            keys.push_back(Lower(e.Context));
        // A message with two references gives two entries. If a key comes up again, fTexts keeps
        // the later translation while fEntries keeps both.
        for (const std::string& k : keys) {
            e.Key = k;
            fEntries.push_back(e);
            if (!e.Fuzzy && !e.MsgStr.empty())
                fTexts[k] = QString::fromUtf8(e.MsgStr);
        }
    }
    po_message_iterator_free(it);
    po_file_free(po);
    return true;
}

// The key is not folded here, so it must be given in lower case. The pointer holds until the next
// Parse or the end of the catalogue.
const QString* TLangCatalog::Find(std::string_view key) const {
    const auto it = fTexts.find(std::string(key));
    return it == fTexts.end() ? nullptr : &it->second;
}

void TLangCatalog::ForEach(const std::function<void(const std::string&, const QString&)>& f) const {
    for (const auto& [k, v] : fTexts)
        f(k, v);
}

// The table is not cleared first, so keys missing from this catalogue keep the text of the one
// applied before.
void ApplyResourceStrings(const TLangCatalog& catalogue) {
    catalogue.ForEach([](const std::string& key, const QString& text) { ResourceTexts()[key] = text; });
}

QString LangText(const TResString& r) {
    const auto& texts = ResourceTexts();
    if (!texts.empty())
        if (const auto it = texts.find(r.Key); it != texts.end())
            return it->second;
    return QString::fromUtf8(r.Text);
}

} // namespace skopra
