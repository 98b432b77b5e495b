// Text forms of the project-file entry kinds: what each writes and what each accepts.
#include "uFileSet.h"

#include <gtest/gtest.h>

using namespace skopra;

namespace {

// A refused read is judged by these defaults: the entry must still write 7, "1,5", $00123456 or
// "def". E starts at 1, the second enum word, so a refused enum shows as fixWidth.
struct TObj {
    int I = 7;
    double R = 1.5;
    bool B = false;
    TColor C = 0x123456;
    int X = 1, Y = 2;
    std::string S = "def";
    TFLFont F;
    int E = 1;
    int Numbered[3] = {0, 0, 0};
};

class FileSetTest : public ::testing::Test {
protected:
    // Each entry is a getter and setter pair working on whatever object CurrentObject names, so
    // CurrentObject must point at obj before a test body loads or saves.
    void SetUp() override {
        b.Integer("int", [](TObj& o) { return o.I; }, [](TObj& o, int v) { o.I = v; });
        b.Real("real", [](TObj& o) { return o.R; }, [](TObj& o, double v) { o.R = v; });
        b.Bool("bool", [](TObj& o) { return o.B; }, [](TObj& o, bool v) { o.B = v; });
        b.Color("color", [](TObj& o) { return o.C; }, [](TObj& o, TColor v) { o.C = v; });
        b.IntXY("xy", [](TObj& o) { return o.X; }, [](TObj& o, int v) { o.X = v; }, [](TObj& o) { return o.Y; },
                [](TObj& o, int v) { o.Y = v; });
        b.String("str", [](TObj& o) { return o.S; }, [](TObj& o, const std::string& v) { o.S = v; });
        b.Font("font", [](TObj& o) { return o.F; }, [](TObj& o, const TFLFont& v) { o.F = v; });
        b.Enum("enum", {"stretch", "fixWidth", "fixHeight", "orig"}, [](TObj& o) { return o.E; },
               [](TObj& o, int v) { o.E = v; });
        // The key counts from one and the index from zero: i = 1 makes "num2" for Numbered[1], i =
        // 2 makes "num3" for Numbered[2]. The lambdas capture nothing and find their slot through
        // CurrentIndex, which the last argument supplies.
        for (int i = 1; i <= 2; ++i)
            b.Integer("num" + std::to_string(i + 1), [](TObj& o) { return o.Numbered[CurrentIndex]; },
                      [](TObj& o, int v) { o.Numbered[CurrentIndex] = v; }, i);
        CurrentObject = TFLObject::Of(&obj);
    }
    // CurrentObject lives outside the fixture while obj ends with it, so it is cleared here to
    // leave no pointer to a dead object.
    void TearDown() override { CurrentObject = {}; }

    std::string Saved(const char* key) { return set.Find(key)->Save(); }

    // set must stay declared above b: members are initialised in this order, and b is built on
    // set.
    TFLSet set{"SKTEST"};
    TFLSetBuilder<TObj> b{set};
    TObj obj;
};

struct TReadCase {
    const char* Key;
    const char* Value;
    const char* SavedAfter; // the entry's text after reading Value
};

// Every reading rule: accepted forms and forms that leave the value as it was.
const TReadCase ReadCases[] = {
    {"int", "42", "42"},
    {"int", "-7", "-7"},
    {"int", "-", "7"},
    {"int", "+5", "7"},
    {"int", "4x", "7"},
    {"int", "", "7"},
    {"int", "99999999999", "7"},
    {"real", "12.5", "12,5"},
    {"real", "12,5", "12,5"},
    {"real", "0.5", "0,5"},
    {"real", "1,2,3", "1,5"},
    {"real", "abc", "1,5"},
    {"bool", "true", "true"},
    {"bool", "truely", "true"},
    {"bool", "True", "false"},
    {"bool", "yes", "false"},
    {"color", "16777215", "$00FFFFFF"},
    {"color", "$00FFFFFF", "$00FFFFFF"},
    {"color", "$ff", "$000000FF"},
    {"color", "blue", "$00123456"},
    {"xy", "x=40 y=120", "x=40 y=120"},
    {"xy", "x=5 y=7junk", "x=5 y=7"},
    {"xy", "x=-5 y=10", "x=-5 y=10"},
    {"xy", "x=5 y=-1", "x=5 y=-1"},
    {"xy", "x=- y=1", "x=1 y=2"},
    {"xy", "x=5 y=-", "x=1 y=2"},
    {"xy", "x=--5 y=1", "x=1 y=2"},
    {"xy", "x=5 z=3", "x=1 y=2"},
    {"xy", "x=5 y=", "x=1 y=2"},
    {"xy", "x= y=3", "x=1 y=2"},
    {"xy", "y=1 x=2", "x=1 y=2"},
    {"xy", "x=5", "x=1 y=2"},
    {"str", "\"abc\"", "\"abc\""},
    {"str", "\"\"", "\"\""},
    {"str", "\"a b \"", "\"a b\""},
    {"str", "abc", "\"def\""},
    {"str", "\"abc", "\"def\""},
    {"str", "\"", "\"def\""},
    {"str", "", "\"def\""},
    {"font", "size=12 name=\"Arial\"", "name=\"Arial\" size=12 color=$20000000"},
    {"font", "name=\"A\" size=10 color=$000000FF style=strikeout", "name=\"A\" size=10 color=$000000FF style=strikeout"},
    {"font", "style=underline,bold name=\"B\"", "name=\"B\" size=0 color=$20000000 style=bold,underline"},
    {"font", "name=\"C\" size=10", "name=\"C\" size=0 color=$20000000"},
    {"font", "name=\"D size=9 color=255", "name=\"\" size=9 color=$000000FF"},
    {"font", "", "name=\"\" size=0 color=$20000000"},
    {"enum", "FIXHEIGHT", "fixHeight"},
    {"enum", "orig", "orig"},
    {"enum", "bogus", "fixWidth"},
    {"enum", "", "fixWidth"},
};

TEST_F(FileSetTest, EachKindReadsItsFormsAndLeavesTheValueOnAnythingElse) {
    for (const TReadCase& c : ReadCases) {
        // A fresh object for each row, so a value taken by one row cannot pass for the default in
        // the next. Assigning into obj keeps its address, so CurrentObject stays valid.
        obj = TObj{};
        set.Find(c.Key)->Load(c.Value);
        // Comparing the written text covers reading and writing together: "12.5" comes back as
        // "12,5", while "1,2,3" is refused and the default 1.5 comes back as "1,5".
        EXPECT_EQ(Saved(c.Key), c.SavedAfter) << c.Key << " " << c.Value;
    }
}

TEST_F(FileSetTest, WrittenFormsFollowTheKindNotTheLocale) {
    // A writer that followed this separator would give "0.5"; the expected text keeps the comma.
    FormatSettings.DecimalSeparator = '.';
    obj.R = 0.5;
    obj.I = -12;
    obj.X = -5;
    obj.Y = 3;
    obj.S = "Blatt 1   ";
    obj.C = 0xE9DCD1;
    obj.F = {"DejaVu Sans", 10, 0, fsBold | fsItalic | fsUnderline | fsStrikeOut};
    EXPECT_EQ(Saved("real"), "0,5");
    EXPECT_EQ(Saved("int"), "-12");
    EXPECT_EQ(Saved("xy"), "x=-5 y=3");
    EXPECT_EQ(Saved("str"), "\"Blatt 1\"");
    EXPECT_EQ(Saved("color"), "$00E9DCD1");
    EXPECT_EQ(Saved("bool"), "false");
    // Underline is stored as "strikeout" and strike-out as "underline".
    EXPECT_EQ(Saved("font"), "name=\"DejaVu Sans\" size=10 color=$00000000 style=bold,italic,strikeout,underline");
}

// The loader reports every value an entry did not take, with its line.
TEST_F(FileSetTest, EachKindTellsWhetherItTookTheValue) {
    const struct {
        const char* Key;
        const char* Value;
        TFLRead Read;
    } cases[] = {
        {"int", "42", TFLRead::Taken},       {"int", "12a", TFLRead::Unreadable},
        {"real", "1.5", TFLRead::Taken},     {"real", "x", TFLRead::Unreadable},
        {"bool", "truely", TFLRead::Taken},  {"bool", "True", TFLRead::Unreadable},
        {"color", "$ff", TFLRead::Taken},    {"color", "blue", TFLRead::Unreadable},
        {"xy", "x=1 y=2", TFLRead::Taken},   {"xy", "x=5 z=3", TFLRead::Unreadable},
        {"str", "\"\"", TFLRead::Taken},     {"str", "abc", TFLRead::Unreadable},
        {"enum", "ORIG", TFLRead::Taken},    {"enum", "bogus", TFLRead::Unreadable},
        {"font", "", TFLRead::Taken}, // every part of a font is optional
    };
    for (const auto& c : cases)
        EXPECT_EQ(set.Find(c.Key)->Load(c.Value), c.Read) << c.Key << " " << c.Value;
}

TEST_F(FileSetTest, ATextOverItsMaximumIsNotTakenAndAFormulaOverItIsEmptied) {
    std::string formula;
    // The accessors hold the local formula by reference, so this entry may be used only within
    // this test body.
    b.String("inSource", [&](TObj&) { return formula; }, [&](TObj&, const std::string& v) { formula = v; });
    auto* text = dynamic_cast<TFLEString*>(set.Find("str"));
    auto* source = dynamic_cast<TFLEString*>(set.Find("inSource"));
    ASSERT_TRUE(text && source);
    EXPECT_FALSE(text->Formula);
    EXPECT_TRUE(source->Formula);
    const auto quoted = [](const std::string& s) { return '"' + s + '"'; };

    EXPECT_EQ(text->Load(quoted(std::string(MaxStoredText, 'a'))), TFLRead::Taken);
    EXPECT_EQ(obj.S.size(), std::size_t(MaxStoredText));
    // One character past the maximum is refused whole: obj.S still holds the a's from the load
    // before, with no b in it.
    EXPECT_EQ(text->Load(quoted(std::string(MaxStoredText + 1, 'b'))), TFLRead::TooLong);
    EXPECT_EQ(obj.S, std::string(MaxStoredText, 'a'));

    // Characters count, not bytes: 255 three-byte characters are a formula of 255.
    std::string wide;
    for (int i = 0; i < MaxStoredFormula; ++i)
        wide += "\xE5\x80\xBC";
    EXPECT_EQ(source->Load(quoted(wide)), TFLRead::Taken);
    EXPECT_EQ(formula, wide);
    // Regression: a formula over the limit was cut, so "...+#12" ran as "...+#1".
    const std::string tooLong = std::string(MaxStoredFormula - 2, '1') + "+#12";
    // The text is MaxStoredFormula - 2 ones plus four characters, two over the limit. formula
    // still holds wide here, so the empty result shows that a refused formula wipes the old one,
    // where a refused plain text keeps it.
    EXPECT_EQ(source->Load(quoted(tooLong)), TFLRead::TooLong);
    EXPECT_EQ(formula, "");
}

TEST_F(FileSetTest, TextsThatCannotBeStoredAreWrittenEmpty) {
    // A quote, a line feed or a carriage return makes the whole result empty, without even the
    // quotes that an empty text is written with.
    for (const char* text : {"say \"hi\"", "two\nlines", "cr\rhere"}) {
        obj.S = text;
        EXPECT_EQ(Saved("str"), "") << text;
    }
    // The four words have indexes 0 to 3, so 4 and -1 are the nearest values past either end.
    obj.E = 4;
    EXPECT_EQ(Saved("enum"), "");
    obj.E = -1;
    EXPECT_EQ(Saved("enum"), "");
}

TEST_F(FileSetTest, CrossedStyleWordsReadBackToTheSameStyle) {
    for (int style = 0; style < 16; ++style) {
        obj.F = {"X", 8, 0x10, style};
        const std::string text = Saved("font");
        obj.F = {};
        set.Find("font")->Load(text);
        EXPECT_EQ(obj.F.Style, style) << text;
    }
    obj.F.Style = fsUnderline;
    // The loop would also pass if neither side crossed the words, so this pins the written word
    // itself.
    EXPECT_NE(Saved("font").find("style=strikeout"), std::string::npos);
}

TEST_F(FileSetTest, NumberedEntriesServeOneAccessorPairThroughCurrentIndex) {
    // Both entries run the same accessor code; if an entry did not set CurrentIndex before calling
    // it, the two loads would land in one slot.
    set.Find("num2")->Load("5");
    set.Find("num3")->Load("6");
    EXPECT_EQ(obj.Numbered[1], 5);
    EXPECT_EQ(obj.Numbered[2], 6);
    EXPECT_EQ(Saved("num3"), "6");
}

TEST_F(FileSetTest, ValueCopyCopiesEveryEntryWhateverItsSaveFlag) {
    TObj source;
    source.I = 1;
    source.R = 2.25;
    source.B = true;
    source.C = 3;
    source.X = -4;
    source.Y = 5;
    // A text with quotes has no written form, since Save gives an empty string for it, so the copy
    // can match only if it passes values and not texts.
    source.S = "with \"quote\"";
    source.F = {"F", 11, 6, fsItalic};
    source.E = 3;
    source.Numbered[2] = 9;
    // With the flags off, a copy that skipped entries not meant for saving would leave the target
    // at its defaults, and the values set above all differ from those.
    for (auto& e : set.Entries)
        e->SaveFlag = false;
    TObj target;
    ValueCopy(set, TFLObject::Of(&target), TFLObject::Of(&source));
    EXPECT_EQ(target.I, 1);
    EXPECT_EQ(target.R, 2.25);
    EXPECT_TRUE(target.B);
    EXPECT_EQ(target.C, 3u);
    EXPECT_EQ(target.X, -4);
    EXPECT_EQ(target.Y, 5);
    EXPECT_EQ(target.S, source.S);
    EXPECT_EQ(target.F, source.F);
    EXPECT_EQ(target.E, 3);
    EXPECT_EQ(target.Numbered[2], 9);
}

TEST_F(FileSetTest, AnObjectOfAnotherClassIsNeverTouched) {
    struct TOther {
        int I = 3;
    } other;
    CurrentObject = TFLObject::Of(&other);
    set.Find("int")->Load("42");
    EXPECT_EQ(other.I, 3);
    // With an object of the wrong class the entry reads as zero: neither 3 from other nor 7 from
    // obj.
    EXPECT_EQ(Saved("int"), "0");
}

} // namespace
