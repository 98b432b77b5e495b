// The language switch on the real window: catalogues embedded in the program, the "Extras"
// menu, the command line, the property panel, the instruments and the toolkit's own dialogs.
// One window per process, as in the program.
#include "../support/MainWindowOnce.h"
#include "ULangStrings.h"
#include "uAbout.h"
#include "uInit.h"
#include "uLangUpdate.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uPropertyForm.h"
#include "uRibbonButton.h"
#include "uSKControls.h"
#include "uSheet.h"
#include "uTabBar.h"
#include "uTabLeiste.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace skopra;

namespace {

// Everything the switch may change, as the user reads it.
std::map<std::string, QString> VisibleTexts() {
    std::map<std::string, QString> texts;
    for (const TLangForm& f : OpenForms())
        for (const TFormText& t : FormTexts(f))
            texts[t.Key] = t.Text;
    TMainForm* m = MainForm;
    for (int i = 0; i < m->TabBar->Count(); ++i)
        texts["tab" + std::to_string(i)] = m->TabBar->Element(i)->Caption();
    for (TRibbonButton* b : m->findChildren<TRibbonButton*>())
        if (!b->objectName().isEmpty())
            texts["ribbon." + b->objectName().toStdString()] = b->Caption();
    for (QPlainTextEdit* memo : {m->MemoConsHelp, m->MemoTermHelp, m->MemoIfcHelp})
        texts["memo." + memo->objectName().toStdString()] = memo->toPlainText();
    texts["about"] = m->FormAbout->Memo()->toPlainText();
    return texts;
}

void Choose(const char* code) {
    QAction* a = MainForm->Popup_Extras->findChild<QAction*>(QString("MenuItem_") + code);
    ASSERT_NE(a, nullptr) << code;
    a->trigger();
}

// The labels of the rows the property form shows.
QStringList PanelLabels() {
    QStringList labels;
    for (QLabel* l : PropertyForm->findChildren<QLabel*>())
        if (l->isVisibleTo(PropertyForm) && !l->text().isEmpty())
            labels << l->text();
    return labels;
}

class LanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::ShowMainWindowOnce())
            return;
        German = new std::map<std::string, QString>(VisibleTexts());
    }
    static void TearDownTestSuite() { TSKPort::RemoveAll(); }
    void TearDown() override {
        TLanguage::SetLanguage("de");
        MainForm->TabBar->Select(1);
        for (TSheetBase* s : SheetList)
            MainHooks.FreeInstruments(s);
    }
    static TSKElement* Place(const char* cls) {
        MainHooks.CreateInstance.at(cls)();
        return TSheet::Current()->ElementList.back();
    }
    static std::map<std::string, QString>* German;
};
std::map<std::string, QString>* LanguageTest::German = nullptr;

TEST_F(LanguageTest, EnglishAndBackRestoresTheGermanTexts) {
    TMainForm* m = MainForm;
    Choose("en");
    EXPECT_EQ(m->TabBar->Element(0)->Caption(), "Run");
    EXPECT_EQ(m->ButtonConnect->Caption(), "Connect");
    EXPECT_EQ(m->ButtonConsConnect->Caption(), "Connect");
    EXPECT_TRUE(m->MemoConsHelp->toPlainText().startsWith(
        "When activated, the console shows all values and strings"));
    EXPECT_TRUE(m->MemoTermHelp->toPlainText().startsWith("When activated, the terminal shows all incoming characters"));
    EXPECT_TRUE(m->MemoIfcHelp->toPlainText().startsWith("Set up and connection of multiple interfaces is possible."));
    EXPECT_EQ(m->findChild<QLabel*>("LabelRunInterface")->text(), "Interface");
    EXPECT_EQ(m->Popup_Extras->findChild<QMenu*>("MenuItem_Sprache")->title(), "Language");

    // Every text of the forms changed but for those that read the same in both languages.
    const std::map<std::string, QString> english = VisibleTexts();
    int changed = 0;
    for (const auto& [key, text] : english)
        changed += text != German->at(key);
    EXPECT_GT(changed, int(english.size()) * 3 / 4);

    Choose("de");
    EXPECT_EQ(m->TabBar->Element(0)->Caption(), QString::fromUtf8("Ausführen"));
    EXPECT_EQ(m->ButtonConnect->Caption(), "Verbinden");
    EXPECT_EQ(VisibleTexts(), *German);
}

TEST_F(LanguageTest, ChineseNamesEveryTextInChinese) {
    Choose("zh");
    EXPECT_EQ(MainForm->TabBar->Element(0)->Caption(), QString::fromUtf8("运行"));
    EXPECT_EQ(MainForm->ButtonConnect->Caption(), QString::fromUtf8("连接"));
    // No text of the window is left in German unless it is the same in Chinese (names, signs).
    for (const auto& [key, text] : VisibleTexts())
        if (text == German->at(key))
            EXPECT_TRUE(text.contains(QRegularExpression("^[-A-Z0-9 /:.#]*$")) || text == "Skopra" ||
                        text.startsWith("QoS "))
                << key;
}

TEST_F(LanguageTest, SwitchingClosesThePropertyPanelAndThePageReopensTranslated) {
    TSKElement* e = Place("TSKNumericDisp");
    ShowProperties(e);
    ASSERT_TRUE(PropertiesVisible());
    EXPECT_TRUE(PanelLabels().contains("Schriftart"));
    Choose("en");
    EXPECT_FALSE(PropertiesVisible());
    ShowProperties(e);
    ASSERT_TRUE(PropertiesVisible());
    const QStringList labels = PanelLabels();
    EXPECT_TRUE(labels.contains("Font")) << labels.join("|").toStdString();
    EXPECT_FALSE(labels.contains("Schriftart"));
    EXPECT_EQ(LangText(upropertyeditor::seeback), "Back");
    HideProperties();
}

TEST_F(LanguageTest, SwitchingTwiceToTheSameLanguageChangesNothing) {
    Choose("en");
    const auto once = VisibleTexts();
    Choose("en");
    EXPECT_EQ(VisibleTexts(), once);
}

TEST_F(LanguageTest, LastLanguageOfTheCommandLineWins) {
    CommandLineParams = {"-lang=en", "-lang=zh"};
    SecondInit();
    CommandLineParams.clear();
    EXPECT_EQ(MainForm->TabBar->Element(1)->Caption(), QString::fromUtf8("编辑"));
    EXPECT_EQ(TLanguage::Current(), "zh");
}

TEST_F(LanguageTest, TheCommandLineLanguageNamesTheFirstWorksheet) {
    // The first worksheet is made before the command line is read; its name follows the language
    // the program starts in, a name the user gave stays.
    struct Case {
        std::vector<std::string> Params;
        QString Before, After;
    };
    const Case cases[] = {
        {{"-lang=en"}, "Blatt 1", "Sheet 1"},
        {{"-lang=zh"}, "Blatt 1", QString::fromUtf8("工作表 1")},
        {{"-lang=en"}, "Werte", "Werte"},
    };
    for (const Case& c : cases) {
        TLanguage::SetLanguage("de");
        ASSERT_EQ(TabLeiste->Count(), 1);
        TabLeiste->SetCaption(0, c.Before);
        CommandLineParams = c.Params;
        SecondInit();
        CommandLineParams.clear();
        EXPECT_EQ(TabLeiste->Caption(0), c.After) << c.Params.front();
    }
    TabLeiste->SetCaption(0, "Blatt 1");
}

TEST_F(LanguageTest, TheRemoteLabelsPlaceholderIsATextOfTheProgram) {
    TSKElement* e = Place("TSKRemoteLabel");
    auto shown = [e] { return e->findChild<QLabel*>("Label")->text(); };
    EXPECT_EQ(shown(), "leer");
    Choose("en");
    EXPECT_EQ(shown(), "empty");
    // A text received is the device's and stays as it came, also a "leer".
    e->ReceiveTextInLock("leer");
    e->Refresh();
    Choose("zh");
    EXPECT_EQ(shown(), "leer");
    e->ResetValue();
    EXPECT_EQ(shown(), QString::fromUtf8("空"));
}

TEST_F(LanguageTest, EveryPropertyLabelIsReadableInEveryLanguage) {
    // Each label of every page and sub-page shows its whole text within its place: on one line,
    // or wrapped on two, and no word wider than the place.
    auto cut = [](const QLabel* l) -> bool {
        const QFontMetrics fm(l->font());
        const QString text = l->text();
        if (!l->wordWrap())
            return fm.horizontalAdvance(text) > l->width();
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > l->width())
                return true;
        return fm.boundingRect(QRect(0, 0, l->width(), 1000), Qt::TextWordWrap, text).height() > l->height() ||
               l->geometry().bottom() >= l->parentWidget()->height();
    };
    std::vector<std::pair<std::string, TSKElement*>> placed;
    for (const auto& [cls, create] : MainHooks.CreateInstance) {
        create();
        // The instrument itself, not an element attached to it.
        const auto& list = TSheet::Current()->ElementList;
        const auto it = std::find_if(list.rbegin(), list.rend(), [](TSKElement* e) { return !e->Attached; });
        ASSERT_NE(it, list.rend()) << cls.toStdString();
        placed.emplace_back(cls.toStdString(), *it);
    }
    for (const char* code : {"de", "en", "zh"}) {
        Choose(code);
        for (const auto& [cls, e] : placed) {
            ShowProperties(e);
            TEEListing* page = CurrentListing;
            ASSERT_NE(page, nullptr) << cls;
            std::vector<TEEListing*> pages{page};
            pages.insert(pages.end(), page->SubListings.begin(), page->SubListings.end());
            for (TEEListing* p : pages) {
                if (p != page)
                    static_cast<TEESubListing*>(p)->Show();
                for (TEEEintrag* row : p->Entries)
                    for (QLabel* l : row->findChildren<QLabel*>())
                        if (row->isVisibleTo(p->Host) && !l->isHidden() && !l->text().isEmpty())
                            EXPECT_FALSE(cut(l)) << code << " " << cls << ": " << l->text().toStdString();
            }
            GoBack();
        }
    }
}

TEST_F(LanguageTest, MissingCatalogueLeavesTheTexts) {
    Choose("en");
    const auto english = VisibleTexts();
    EXPECT_FALSE(TLanguage::LoadTranslation("Skopra.fr"));
    TLanguage::SetLanguage("fr");
    EXPECT_EQ(VisibleTexts(), english);
    EXPECT_EQ(TLanguage::Current(), "en");
}

TEST_F(LanguageTest, UserTextsNeverChange) {
    TSKElement* e = Place("TSKNumericDisp");
    // Names that happen to be texts of the program stay as typed.
    e->SetDenom("Ausführen");
    e->SetSource("#1+1");
    TabLeiste->SetCaption(0, "Verbinden");
    for (const char* code : {"en", "zh", "de", "en"}) {
        TLanguage::SetLanguage(code);
        EXPECT_EQ(e->Denom(), "Ausführen") << code;
        EXPECT_EQ(e->Source(), "#1+1") << code;
        EXPECT_EQ(TabLeiste->Caption(0), "Verbinden") << code;
    }
    TabLeiste->SetCaption(0, "Blatt 1");
}

TEST_F(LanguageTest, EveryInstrumentMakesItsTextsAgain) {
    // An invalid formula shows its report as the instrument's hint on the run page; the
    // report is a text of the program, made by the instrument.
    std::vector<TSKElement*> placed;
    std::vector<std::string> names;
    for (const auto& [cls, create] : MainHooks.CreateInstance) {
        TSKElement* e = Place(cls.toStdString().c_str());
        e->SetSource("#1+(");
        placed.push_back(e);
        names.push_back(cls.toStdString());
    }
    ASSERT_FALSE(placed.empty());
    MainForm->TabBar->Select(0);
    const QString german = QString::fromUtf8(uskcontrols::sskformulaerror.Text);
    // Instruments hidden on the run page show no report there.
    std::vector<size_t> reporting;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i]->isVisible())
            continue;
        EXPECT_TRUE(placed[i]->toolTip().contains(german)) << names[i];
        reporting.push_back(i);
    }
    ASSERT_FALSE(reporting.empty());
    Choose("en");
    const QString english = LangText(uskcontrols::sskformulaerror);
    ASSERT_NE(english, german);
    for (size_t i : reporting) {
        EXPECT_TRUE(placed[i]->toolTip().contains(english)) << names[i];
        EXPECT_FALSE(placed[i]->toolTip().contains(german)) << names[i];
    }
}

TEST_F(LanguageTest, QtDialogsFollowTheLanguage) {
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    EXPECT_EQ(cancel(), "Abbrechen");
    Choose("zh");
    EXPECT_EQ(cancel(), QString::fromUtf8("取消"));
    Choose("en");
    EXPECT_EQ(cancel(), "Cancel");
}

} // namespace
