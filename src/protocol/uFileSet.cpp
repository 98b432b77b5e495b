/*
 * Gives each kind of entry its text form and keeps the registry of the sets that own the entries.
 * Save fetches a value through Get and Load stores one through Set; both hand CurrentObject to the
 * entry's accessors, so that global must be set before either is called. Copying between two
 * objects bypasses the text forms and uses CopySource and CopyTarget instead. These globals are
 * shared and unguarded, so calls must not overlap.
 */
#include "uFileSet.h"

#include <algorithm>
#include <cctype>

namespace skopra {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Colours: decimal, or "$" and hexadecimal digits.
bool ReadColor(std::string_view text, TColor& color) {
    bool ok;
    const int v = StrToIntTry(text, ok);
    if (ok)
        color = static_cast<TColor>(v);
    return ok;
}

// from may be at most s.size(), otherwise substr throws. Callers pass the position just after a
// key they found, which keeps to that.
std::string_view UpTo(std::string_view s, std::size_t from, char stop) {
    const std::size_t end = s.find(stop, from);
    return s.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           }) != text.end();
}

// Characters of a UTF-8 text, counted as the instruments cut their texts.
std::size_t CharCount(std::string_view text) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so the two bytes of "é" count
    // as one character.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// The underline and strike-out words are crossed in every stored file; they stay so.
struct TStyleWord {
    const char* Word;
    int Bit;
};
// Save and Load walk this same table, so the crossing cancels out: fsUnderline is written as
// "strikeout" and read back as fsUnderline.
constexpr TStyleWord StyleWords[] = {
    {"bold", fsBold}, {"italic", fsItalic}, {"strikeout", fsUnderline}, {"underline", fsStrikeOut}};

} // namespace

std::string_view TrimRight(std::string_view s) {
    // Without the cast, bytes above 127 could compare as negative and a UTF-8 letter at the end
    // would be cut.
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

std::string TFLEInteger::Save() { return std::to_string(Get()); }

TFLRead TFLEInteger::Load(std::string_view value) {
    bool ok;
    const int v = StrToIntOk(value, ok);
    if (!ok)
        return TFLRead::Unreadable;
    Set(v);
    return TFLRead::Taken;
}

std::string TFLEReal::Save() { return FloatToStrComma(Get()); }

TFLRead TFLEReal::Load(std::string_view value) {
    bool ok;
    const double v = StrToFloatOk(value, ok);
    if (!ok)
        return TFLRead::Unreadable;
    Set(v);
    return TFLRead::Taken;
}

std::string TFLEBool::Save() { return BoolToStr(Get()); }

TFLRead TFLEBool::Load(std::string_view value) {
    bool ok;
    const bool v = StrToBoolOk(value, ok);
    if (!ok)
        return TFLRead::Unreadable;
    Set(v);
    return TFLRead::Taken;
}

std::string TFLEColor::Save() { return IntToHexStr(Get()); }

TFLRead TFLEColor::Load(std::string_view value) {
    TColor c;
    if (!ReadColor(value, c))
        return TFLRead::Unreadable;
    Set(c);
    return TFLRead::Taken;
}

std::string TFLEIntXY::Save() {
    const TFLPoint p = Get();
    return "x=" + std::to_string(p.X) + " y=" + std::to_string(p.Y);
}

TFLRead TFLEIntXY::Load(std::string_view value) {
    if (value.empty() || value[0] != 'x')
        return TFLRead::Unreadable;
    // A coordinate may be negative: an instrument dragged partly off the top or left edge
    // keeps its place across a save and a load.
    const auto number = [value](std::size_t p) {
        // An optional minus must be followed by at least one digit; otherwise the result is npos,
        // also when p already lies past the end.
        if (p < value.size() && value[p] == '-')
            ++p;
        const std::size_t digits = p;
        while (p < value.size() && IsDigit(value[p]))
            ++p;
        return p == digits ? std::string_view::npos : p;
    };
    // In "x=-5 y=12" the x number ends at 4, value[5] is the "y", and its number runs from 7 to 9.
    const std::size_t xStart = 2;
    const std::size_t xEnd = number(xStart);
    // The character after the one that ended x must be "y"; its digits start one further on.
    if (xEnd == std::string_view::npos || xEnd + 1 >= value.size() || value[xEnd + 1] != 'y')
        return TFLRead::Unreadable;
    const std::size_t yStart = xEnd + 3;
    const std::size_t p = number(yStart);
    if (yStart >= value.size() || p == std::string_view::npos)
        return TFLRead::Unreadable;
    bool okX, okY;
    // The digits are already checked; this can still fail when a number does not fit an int, and
    // then neither coordinate is set.
    const int x = StrToIntOk(value.substr(xStart, xEnd - xStart), okX);
    const int y = StrToIntOk(value.substr(yStart, p - yStart), okY);
    if (!okX || !okY)
        return TFLRead::Unreadable;
    Set(TFLPoint{x, y});
    return TFLRead::Taken;
}

std::string TFLEString::Save() {
    const std::string v = Get();
    // A quote cannot be stored; nor can a line break, which would end the line and let the rest
    // of the text be read as further lines of the file.
    if (v.find_first_of("\"\r\n") != std::string::npos)
        return {};
    return '"' + std::string(TrimRight(v)) + '"';
}

// Key is read here, not key, which the base has already moved from. MaxLength relies on Formula
// being declared, and so initialised, before it.
TFLEString::TFLEString(std::string key, int index, Getter get, Setter set)
    : TFLETyped(std::move(key), index, std::move(get), std::move(set)),
      Formula(ContainsNoCase(Key, "source")), MaxLength(Formula ? MaxStoredFormula : MaxStoredText) {}

TFLRead TFLEString::Load(std::string_view value) {
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return TFLRead::Unreadable;
    const std::string_view text = value.substr(1, value.size() - 2);
    if (CharCount(text) > static_cast<std::size_t>(MaxLength)) {
        if (Formula)
            Set({});
        return TFLRead::TooLong;
    }
    Set(std::string(text));
    return TFLRead::Taken;
}

std::string TFLEFont::Save() {
    const TFLFont f = Get();
    std::string s = "name=\"" + f.Name + "\" size=" + std::to_string(f.Size) + " color=" + IntToHexStr(f.Color);
    std::string style;
    for (const TStyleWord& w : StyleWords)
        if (f.Style & w.Bit) {
            if (!style.empty())
                style += ',';
            style += w.Word;
        }
    if (!style.empty())
        s += " style=" + style;
    return s;
}

TFLRead TFLEFont::Load(std::string_view value) {
    TFLFont f;
    if (const std::size_t p = value.find("name=\""); p != std::string_view::npos) {
        const std::size_t from = p + 6;
        const std::size_t end = value.find('"', from);
        if (end != std::string_view::npos && end > from)
            f.Name = std::string(value.substr(from, end - from));
    }
    if (const std::size_t p = value.find("size="); p != std::string_view::npos) {
        const std::size_t from = p + 5;
        // Save puts " color=" after the size, so a space must follow the number; without one the
        // default stays. ok is unset in that case, so end is tested first below.
        const std::size_t end = value.find(' ', from);
        bool ok;
        const int size = end == std::string_view::npos ? 0 : StrToIntOk(value.substr(from, end - from), ok);
        if (end != std::string_view::npos && ok)
            f.Size = size;
    }
    if (const std::size_t p = value.find("color="); p != std::string_view::npos) {
        TColor c;
        if (ReadColor(UpTo(value, p + 6, ' '), c))
            f.Color = c;
    }
    if (const std::size_t p = value.find("style="); p != std::string_view::npos) {
        const std::string_view words = UpTo(value, p + 6, ' ');
        for (const TStyleWord& w : StyleWords)
            if (words.find(w.Word) != std::string_view::npos)
                f.Style |= w.Bit;
    }
    // Every part is optional; a missing or unreadable one keeps the fresh font's default.
    Set(f);
    return TFLRead::Taken;
}

std::string TFLEEnum::Save() {
    // Names is indexed by the value, while the file holds the word. Reordering Names therefore
    // changes the number a stored word is read as.
    const int i = Get();
    if (i < 0 || i >= static_cast<int>(Names.size()))
        return {};
    return Names[i];
}

TFLRead TFLEEnum::Load(std::string_view value) {
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (EqualNoCase(Names[i], value)) {
            Set(static_cast<int>(i));
            return TFLRead::Taken;
        }
    return TFLRead::Unreadable;
}

TFLEintrag* TFLSet::Find(std::string_view key) const {
    for (const auto& e : Entries)
        if (e->Key == key)
            return e.get();
    return nullptr;
}

std::vector<std::unique_ptr<TFLSet>>& FLRegistry() {
    // Created on first use, so sets can be registered from static initialisers in any order.
    static std::vector<std::unique_ptr<TFLSet>> registry;
    return registry;
}

TFLSet& NewFLSet(std::string name) {
    FLRegistry().push_back(std::make_unique<TFLSet>(std::move(name)));
    // The registry owns the set through a pointer, so this reference stays valid when the vector
    // grows. Names are not checked for duplicates; FindFLSet returns the first.
    return *FLRegistry().back();
}

TFLSet* FindFLSet(std::string_view name) {
    for (const auto& s : FLRegistry())
        if (s->Name == name)
            return s.get();
    return nullptr;
}

// Values go across as their own types, so neither the 15-digit rounding nor the length limits of
// the text form apply. target comes before source.
void ValueCopy(const TFLSet& set, TFLObject target, TFLObject source) {
    CopySource = source;
    CopyTarget = target;
    for (const auto& e : set.Entries)
        e->ValueCopy();
    // Cleared so that these globals keep no pointer to either object after the copy.
    CopySource = CopyTarget = {};
}

} // namespace skopra
