// The key tool's reading of resource-string definitions: what a source may hold and what it
// must still find or reject.
#include "KeyScan.h"

#include <gtest/gtest.h>

using namespace skopra::langkeys;

namespace {

struct TCase {
    const char* Source;
    std::vector<std::pair<std::string, std::string>> Found;
    size_t Errors;
};

TEST(LangKeysScan, ReadsDefinitionsAsWritten) {
    const TCase cases[] = {
        {R"(inline constexpr TResString a{"u.a", "Höhe"};)", {{"u.a", "Höhe"}}, 0},
        // Joined literals over lines, escapes, comments between the parts.
        {"inline constexpr TResString b{\n  \"u.b\", // key\n  \"Zeile \\\"1\\\"\\n\"\n  \"Zeile 2\"};",
         {{"u.b", "Zeile \"1\"\nZeile 2"}},
         0},
        {R"(constexpr TResString c { "u.c" , u8"x\\y" };)", {{"u.c", "x\\y"}}, 0},
        // Parameters, declarations and other words are no definitions.
        {"void Show(const TResString& text);\nstruct TResString {\nTResStringList l;", {}, 0},
        // A definition the tool cannot read is reported, not skipped silently.
        {R"(inline constexpr TResString d{Key(), "Text"};)", {}, 1},
        {R"(TResString e{"u.e", "a"}; TResString f{"u.f", "b"};)", {{"u.e", "a"}, {"u.f", "b"}}, 0},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> errors;
        const auto found = ScanResourceStrings(c.Source, "x.h", errors);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& s : found)
            got.emplace_back(s.Key, s.Text);
        EXPECT_EQ(got, c.Found) << c.Source;
        EXPECT_EQ(errors.size(), c.Errors) << c.Source;
    }
}

TEST(LangKeysScan, EscapesKeepOneTextPerLine) {
    EXPECT_EQ(Escape("a\nb\tc\\d"), "a\\nb\\tc\\\\d");
}

} // namespace
