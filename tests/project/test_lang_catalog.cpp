// Reading a language catalogue: what a PO text gives, what it leaves out and what it refuses.
#include "ULangStrings.h"

#include <gtest/gtest.h>

using namespace skopra;

namespace {

// The entry with the empty msgid is the PO header. It declares UTF-8, which the German and Chinese
// texts below need to be decoded correctly.
const char* const Header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

std::string Po(const std::string& body) { return Header + body; }

TEST(LangCatalog, EntriesByTheirReference) {
    TLangCatalog c;
    // "Entfernen" appears twice and is allowed because each has its own msgctxt. An entry can also
    // name several references: "a.one a.two" makes one text available under both.
    ASSERT_TRUE(c.Parse(Po("#: ulangstrings.stabrun\nmsgid \"Ausführen\"\nmsgstr \"运行\"\n\n"
                           "#: ulangstrings.sbuttondelete\nmsgctxt \"ulangstrings.sbuttondelete\"\n"
                           "msgid \"Entfernen\"\nmsgstr \"Delete\"\n\n"
                           "#: ulangstrings.sbitbtnentf\nmsgctxt \"ulangstrings.sbitbtnentf\"\n"
                           "msgid \"Entfernen\"\nmsgstr \"Remove\"\n\n"
                           "#: TMainForm.IconButtonNeu.Hint\nmsgid \"Neu\"\nmsgstr \"New\"\n\n"
                           "#: a.one a.two\nmsgid \"Zwei\"\nmsgstr \"Two\\nlines \\\"quoted\\\"\"\n\n"
                           "#, fuzzy\n#: a.fuzzy\nmsgid \"Unsicher\"\nmsgstr \"Unsure\"\n\n"
                           "#: a.empty\nmsgid \"Leer\"\nmsgstr \"\"\n\n"
                           "#~ msgid \"Alt\"\n#~ msgstr \"Old\"\n")))
        << c.Error;
    // Keys are looked up in lower case: the reference TMainForm.IconButtonNeu.Hint is found as
    // "tmainform.iconbuttonneu.hint".
    const std::pair<const char*, const char*> found[] = {{"ulangstrings.stabrun", "运行"},
                                                         {"ulangstrings.sbuttondelete", "Delete"},
                                                         {"ulangstrings.sbitbtnentf", "Remove"},
                                                         {"tmainform.iconbuttonneu.hint", "New"},
                                                         {"a.one", "Two\nlines \"quoted\""},
                                                         {"a.two", "Two\nlines \"quoted\""}};
    for (const auto& [key, text] : found) {
        const QString* t = c.Find(key);
        // Find gives null for an unknown key, so this has to stop the test before the pointer is
        // read.
        ASSERT_NE(t, nullptr) << key;
        EXPECT_EQ(*t, QString::fromUtf8(text)) << key;
    }
    // Fuzzy, empty and obsolete entries translate nothing; the key check still sees the first two.
    for (const char* key : {"a.fuzzy", "a.empty", "a.old", "ulangstrings.other"})
        EXPECT_EQ(c.Find(key), nullptr) << key;
    // Six keys translate. Entries() also lists the fuzzy and the empty one, which makes eight; the
    // obsolete entry appears in neither.
    EXPECT_EQ(c.Size(), 6u);
    EXPECT_EQ(c.Entries().size(), 8u);
}

TEST(LangCatalog, RefusesWhatIsNoCatalogue) {
    // The third text repeats a msgid without a msgctxt to tell the two apart. The last needs its
    // length of 11 because it begins with a zero byte.
    const std::string bad[] = {
        Po("#: a.b\nmsgid \"x\"\n"),                                 // no msgstr
        Po("#: a.b\nmsgid \"x\nmsgstr \"y\"\n"),                     // open quote
        Po("#: a.b\nmsgid \"x\"\nmsgstr \"y\"\n#: a.c\nmsgid \"x\"\nmsgstr \"z\"\n"), // same msgid twice
        std::string("\x00\xff\xfe garbage", 11),
    };
    for (const std::string& text : bad) {
        TLangCatalog c;
        EXPECT_FALSE(c.Parse(text)) << text;
        EXPECT_FALSE(c.Error.empty());
        // A refused text must leave nothing behind, not even entries read before the error.
        EXPECT_TRUE(c.Empty());
    }
    // The reader's shared state does not carry a failure over to the next catalogue.
    TLangCatalog good;
    EXPECT_TRUE(good.Parse(Po("#: a.b\nmsgid \"x\"\nmsgstr \"y\"\n"))) << good.Error;
    EXPECT_EQ(*good.Find("a.b"), "y");
}

// Catalogues are applied one over the other, and a missing translation falls back to the one
// applied before it.
TEST(LangCatalog, AppliedCataloguesKeepWhatTheNextOneLacks) {
    static constexpr TResString one{"t.one", "Eins"}, two{"t.two", "Zwei"};
    EXPECT_EQ(LangText(one), "Eins");
    TLangCatalog en, partial;
    ASSERT_TRUE(en.Parse(Po("#: t.one\nmsgid \"Eins\"\nmsgstr \"One\"\n\n#: t.two\nmsgid \"Zwei\"\nmsgstr \"Two\"\n")));
    ASSERT_TRUE(partial.Parse(Po("#: t.one\nmsgid \"Eins\"\nmsgstr \"Un\"\n\n#: t.two\nmsgid \"Zwei\"\nmsgstr \"\"\n")));
    // The order decides the result: "Un" replaces "One", while the empty msgstr for t.two leaves
    // "Two" in place instead of blanking it or returning to "Zwei".
    ApplyResourceStrings(en);
    ApplyResourceStrings(partial);
    EXPECT_EQ(LangText(one), "Un");
    EXPECT_EQ(LangText(two), "Two");
}

} // namespace
