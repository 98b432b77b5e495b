/*
 * Searches raw source text for a marker word and reads the braced pair of string literals after it
 * with a small cursor-based reader, without a real C++ parser. The tree scan gathers files, sorts
 * them and passes each one's text to the per-text scan, which starts a fresh reader behind every
 * candidate name. What parses becomes a result; what opens a brace but does not parse becomes an
 * error line, and scanning goes on. Both lists carry the file and line of the marker, so callers
 * can point at the source.
 */
#include "KeyScan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace skopra::langkeys {

namespace {

// Cursor over a text it does not own, so the text must outlive the reader. fAt never passes the
// end of fText; the substr calls depend on that, since string_view::substr throws for a start
// beyond the size.
class TReader {
public:
    TReader(std::string_view text, size_t at) : fText(text), fAt(at) {}

    // Loops because spaces and comments can alternate. A line comment stops on its newline, which
    // the next round eats as whitespace; an unclosed block comment runs to the end of the text.
    void SkipSpace() {
        for (;;) {
            while (fAt < fText.size() && std::isspace(static_cast<unsigned char>(fText[fAt])))
                ++fAt;
            if (fText.substr(fAt, 2) == "//") {
                const size_t nl = fText.find('\n', fAt);
                fAt = nl == std::string_view::npos ? fText.size() : nl;
            } else if (fText.substr(fAt, 2) == "/*") {
                const size_t end = fText.find("*/", fAt + 2);
                fAt = end == std::string_view::npos ? fText.size() : end + 2;
            } else {
                return;
            }
        }
    }
    // On a mismatch the character stays unread, though the space and comments before it are
    // already consumed.
    bool Take(char c) {
        SkipSpace();
        if (fAt < fText.size() && fText[fAt] == c) {
            ++fAt;
            return true;
        }
        return false;
    }
    // One or more adjacent string literals, joined; false if there is none.
    bool Literals(std::string& out) {
        out.clear();
        bool any = false;
        for (;;) {
            SkipSpace();
            // The prefix is dropped, so u8"ab" "cd" yields abcd.
            if (fText.substr(fAt, 2) == "u8")
                fAt += 2;
            // No further literal: success if at least one was read. An empty literal "" counts as
            // one, so an empty result can still be a success.
            if (fAt >= fText.size() || fText[fAt] != '"')
                return any;
            ++fAt;
            while (fAt < fText.size() && fText[fAt] != '"') {
                char c = fText[fAt++];
                // A bare newline inside the quotes means the literal is broken, so the whole read
                // fails.
                if (c == '\n')
                    return false;
                if (c == '\\' && fAt < fText.size()) {
                    const char e = fText[fAt++];
                    switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case '0': c = '\0'; break;
                    default: c = e; break; // \" \\ \'
                    }
                }
                out += c;
            }
            // The inner loop ends at a closing quote or at the end of the text; the latter is an
            // unterminated literal.
            if (fAt >= fText.size())
                return false;
            ++fAt;
            any = true;
        }
    }
    size_t At() const { return fAt; }

private:
    std::string_view fText;
    size_t fAt;
};

bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

} // namespace

std::vector<TScannedString> ScanResourceStrings(std::string_view text, const std::string& file,
                                                std::vector<std::string>& errors) {
    std::vector<TScannedString> found;
    static constexpr std::string_view word = "TResString";
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) {
        // Rejects a match that is only the tail of a longer identifier, such as MyTResString; the
        // whitespace test further down rejects a longer one such as TResStringList.
        if (at > 0 && IdentChar(text[at - 1]))
            continue;
        size_t p = at + word.size();
        // "TResString name{" or "TResString name =" ... only definitions with a name and a brace.
        if (p >= text.size() || !std::isspace(static_cast<unsigned char>(text[p])))
            continue;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        const size_t nameStart = p;
        while (p < text.size() && IdentChar(text[p]))
            ++p;
        if (p == nameStart)
            continue;
        TReader r(text, p);
        if (!r.Take('{'))
            continue; // a parameter or a declaration, not a definition
        const size_t line = 1 + std::count(text.begin(), text.begin() + at, '\n');
        const std::string where = file + ":" + std::to_string(line);
        TScannedString s;
        s.Where = where;
        // The short-circuit order is the grammar itself: key, comma, text, closing brace, with
        // space or comments allowed between them. A trailing comma therefore ends up in errors.
        if (!r.Literals(s.Key) || !r.Take(',') || !r.Literals(s.Text) || !r.Take('}')) {
            errors.push_back(where + ": resource string not written as {\"key\", \"text\"}");
            continue;
        }
        found.push_back(std::move(s));
    }
    return found;
}

std::vector<TScannedString> ScanTree(const std::string& dir, std::vector<std::string>& errors) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
            files.push_back(e.path());
    // Directory iteration order is unspecified. Sorting keeps results stable between runs,
    // including which of two definitions with the same key comes first.
    std::sort(files.begin(), files.end());
    std::vector<TScannedString> all;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        for (TScannedString& s :
             ScanResourceStrings(text, std::filesystem::relative(f, dir).string(), errors))
            all.push_back(std::move(s));
    }
    return all;
}

// Works in one pass, so the backslashes it adds are not escaped again. A tab in the text becomes
// \t, which leaves a real tab free to separate key and text in the listing.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

} // namespace skopra::langkeys
