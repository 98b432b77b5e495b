#pragma once
// Finds the resource strings of the sources: every definition "TResString name{"key", "German"}"
// with its key and its German text (adjacent literals joined, escapes read).

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace skopra::langkeys {

struct TScannedString {
    std::string Key, Text, Where;
};

// The definitions in text (file is named in Where); a definition it cannot read is reported in
// errors instead.
std::vector<TScannedString> ScanResourceStrings(std::string_view text, const std::string& file,
                                                std::vector<std::string>& errors);

// Every .h and .cpp below dir.
std::vector<TScannedString> ScanTree(const std::string& dir, std::vector<std::string>& errors);

// key<TAB>text with \n, \t and \\ written as escapes: one line per text.
std::string Escape(const std::string& text);

} // namespace skopra::langkeys
