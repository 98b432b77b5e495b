// Property pages: rows read an instrument through the class's getters and write typed text back
// through its setters; one page serves every instrument of the class.
#include "EditFixture.h"
#include "uFramePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace skopra;
using namespace skopra::test;

namespace {

// A plain class with one value of each kind, for the row kinds no instrument here uses.
struct TSample {
    int Number = 0;
    double Real = 0;
    std::string File;
    int Mode = 0;
    int SetCalls = 0;
};

class PropertyEditorTest : public EditFixture {
protected:
    // Types text into an edit and finishes editing as Enter does.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    template <class R> static R* Row(int index) {
        return dynamic_cast<R*>(TSKNumericDisp::Listing->Entries.at(index));
    }
    // Rows of the numeric display's page, in page order.
    static TEEEIntPaar* SizeRow() { return Row<TEEEIntPaar>(7); }
    static TEEEIntFeld* DecimalsRow() { return Row<TEEEIntFeld>(9); }
    static TEEEFont* FontRow() { return Row<TEEEFont>(12); }
    static TEEEFarbe* BackColorRow() { return Row<TEEEFarbe>(13); }

    static TEEListing* SamplePage() {
        static TEEListing* page = nullptr;
        if (page)
            return page;
        using A = TEEAccess<TSample>;
        BeginListing(page);
        AddTitel("Probe");
        AddIntFeld("Zahl", A::Get<int>([](TSample& s) { return s.Number; }),
                   A::Set<int>([](TSample& s, int v) {
                       s.Number = std::max(v, 0);
                       ++s.SetCalls;
                   }));
        AddRealFeld("Wert", A::Get<double>([](TSample& s) { return s.Real; }),
                    A::Set<double>([](TSample& s, double v) {
                        s.Real = v;
                        ++s.SetCalls;
                    }));
        AddBildDatei("Bild", A::Get<std::string>([](TSample& s) { return s.File; }),
                     A::Set<std::string>([](TSample& s, const std::string& v) { s.File = v; }));
        AddAuswahlbox("Modus", {"A", "B", "C"}, A::Get<int>([](TSample& s) { return s.Mode; }),
                      A::Set<int>([](TSample& s, int v) { s.Mode = v; }));
        EndListing();
        return page;
    }
    void ShowSample(TSample& s) { ShowProperties(TFLObject::Of(&s), SamplePage(), 0, 0); }
};

TEST_F(PropertyEditorTest, TheNumericDisplayPageListsItsRowsInOrder) {
    const auto& rows = TSKNumericDisp::Listing->Entries;
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(dynamic_cast<TEEETitel*>(rows[0])->Label->text(), "Numerische Digitalanzeige");
    EXPECT_NE(dynamic_cast<TEEEEingangUAuswahl*>(rows[3]), nullptr);
    EXPECT_EQ(SizeRow()->Title->text(), QString::fromUtf8("Abmaße"));
    EXPECT_EQ(SizeRow()->Label2->text(), QString::fromUtf8("Höhe"));
    EXPECT_EQ(DecimalsRow()->Label->text(), "Nachkommastellen");
    EXPECT_EQ(dynamic_cast<TEEEBeschreibung*>(rows[17])->height(), 140);
    // Rows are stacked: a line is one pixel high, the description its own height.
    EXPECT_EQ(rows[1]->geometry(), QRect(0, 40, 380, 1));
    EXPECT_EQ(rows[2]->y(), 41);
    EXPECT_EQ(rows[18]->y(), rows[17]->y() + 140);
}

TEST_F(PropertyEditorTest, IntegerTextIsWrittenOnlyWhenValid) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    Type(SizeRow()->Edit1, "12a");
    EXPECT_EQ(d->Width(), 200);
    EXPECT_EQ(SizeRow()->Edit1->text(), "200"); // the value in force comes back
    Type(SizeRow()->Edit1, "-5");
    EXPECT_EQ(d->Width(), MinExtent);
    EXPECT_EQ(SizeRow()->Edit1->text(), QString::number(MinExtent)); // the size in force
    Type(SizeRow()->Edit2, "77");
    EXPECT_EQ(d->Height(), 77);
    for (const char* bad : {"", "-", "1.5", " 3", "+4"}) {
        Type(DecimalsRow()->Edit, bad);
        EXPECT_EQ(d->Decimals(), 2) << bad;
    }
    Type(DecimalsRow()->Edit, "4");
    EXPECT_EQ(d->Decimals(), 4);
}

TEST_F(PropertyEditorTest, ASingleValueRowShowsWhatTheSetterKept) {
    TSample s;
    ShowSample(s);
    auto* number = dynamic_cast<TEEEIntFeld*>(SamplePage()->Entries[1]);
    Type(number->Edit, "-5");
    EXPECT_EQ(s.Number, 0);
    EXPECT_EQ(number->Edit->text(), "0");
    auto* real = dynamic_cast<TEEERealFeld*>(SamplePage()->Entries[2]);
    Type(real->Edit, "2,5");
    EXPECT_DOUBLE_EQ(s.Real, 2.5);
    Type(real->Edit, "3.25");
    EXPECT_DOUBLE_EQ(s.Real, 3.25);
    const int calls = s.SetCalls;
    Type(real->Edit, "x1");
    EXPECT_EQ(s.SetCalls, calls);
}

// Regression: the formula field took any length while the instrument keeps 255 characters, so
// the field showed another formula than the one in use ("...+#12" ran as "...+#1").
TEST_F(PropertyEditorTest, AFormulaFieldTakesNoMoreThanTheInstrumentKeeps) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    auto* input = Row<TEEEEingangUAuswahl>(3);
    ASSERT_NE(input, nullptr);
    Type(input->Edit, QString(MaxStoredFormula - 3, '1') + "+#12");
    EXPECT_EQ(input->Edit->text().size(), MaxStoredFormula);
    EXPECT_EQ(QString::fromStdString(d->Source()), input->Edit->text());
}

TEST_F(PropertyEditorTest, ColourTextInHexOrDecimalSetsTheColour) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    EXPECT_EQ(BackColorRow()->Edit->text(), "$00FFFFFF");
    Type(BackColorRow()->Edit, "$00FF0000");
    EXPECT_EQ(d->GetBackColor(), 0xFF0000u);
    EXPECT_EQ(BackColorRow()->Swatch->Color(), 0xFF0000u); // blue: the high byte
    Type(BackColorRow()->Edit, "255");
    EXPECT_EQ(d->GetBackColor(), 0x0000FFu);
    Type(BackColorRow()->Edit, "rot");
    EXPECT_EQ(d->GetBackColor(), 0x0000FFu);
}

TEST_F(PropertyEditorTest, ColourDialogChoiceGoesToSwatchEditAndSetter) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    EEDialogs.Color = [](TColor& c) {
        c = 0x00C0C0;
        return true;
    };
    QTest::mouseClick(BackColorRow()->Swatch, Qt::LeftButton);
    EXPECT_EQ(d->GetBackColor(), 0x00C0C0u);
    EXPECT_EQ(BackColorRow()->Edit->text(), "$0000C0C0");
    EEDialogs.Color = [](TColor& c) {
        c = 0x123456;
        return false; // cancelled
    };
    QTest::mouseClick(BackColorRow()->Button, Qt::LeftButton);
    EXPECT_EQ(d->GetBackColor(), 0x00C0C0u);
}

TEST_F(PropertyEditorTest, FontSizeZeroOrBelowBecomesNine) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    for (const char* size : {"0", "-3"}) {
        Type(FontRow()->SizeEdit, size);
        EXPECT_EQ(d->Font().Size, 9) << size;
        EXPECT_EQ(FontRow()->SizeEdit->text(), "9");
    }
    Type(FontRow()->SizeEdit, "20");
    EXPECT_EQ(d->Font().Size, 20);
    Type(FontRow()->SizeEdit, "gross");
    EXPECT_EQ(d->Font().Size, 20);
    EXPECT_EQ(FontRow()->SizeEdit->text(), "20");
    Type(FontRow()->NameEdit, "DejaVu Serif");
    EXPECT_EQ(d->Font().Name, "DejaVu Serif");
}

TEST_F(PropertyEditorTest, AFontDialogResultWithoutNameIsStoredAsDefault) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    EEDialogs.Font = [](QFont& f) {
        f = QFont();
        f.setFamily(QString());
        f.setPointSize(14);
        f.setBold(true);
        return true;
    };
    QTest::mouseClick(FontRow()->Button, Qt::LeftButton);
    EXPECT_EQ(FontRow()->NameEdit->text(), "default");
    EXPECT_EQ(FontRow()->DialogFont.Name, "default");
    EXPECT_EQ(d->Font().Size, 14);
    EXPECT_TRUE(d->Font().Style & fsBold);
}

TEST_F(PropertyEditorTest, APictureInTheProjectFolderIsStoredByNameOnly) {
    QTemporaryDir project, elsewhere;
    const QString inside = project.filePath("bild.png");
    const QString outside = elsewhere.filePath("bild.png");
    EEProjectFolder = [&] { return project.path() + "/"; };
    QString answer;
    QString startDir;
    EEDialogs.File = [&](const QString&, const QString& dir, const QString& filter, bool save,
                         QString& path) {
        startDir = dir;
        EXPECT_FALSE(save);
        EXPECT_EQ(filter, "Bildformate (*.png *.bmp *.jpg *.jpeg)");
        path = answer;
        return true;
    };
    TSample s;
    ShowSample(s);
    auto* row = dynamic_cast<TEEEBildDatei*>(SamplePage()->Entries[3]);
    EXPECT_EQ(row->DialogTitle, QString::fromUtf8("Bilddatei auswählen"));
    answer = inside;
    QTest::mouseClick(row->Button, Qt::LeftButton);
    EXPECT_EQ(s.File, "bild.png");
    EXPECT_EQ(row->Edit->text(), "bild.png");
    EXPECT_EQ(startDir, project.path() + "/");
    answer = outside;
    QTest::mouseClick(row->Button, Qt::LeftButton);
    EXPECT_EQ(s.File, outside.toStdString());
}

TEST_F(PropertyEditorTest, TheSamePageEditsOnlyTheInstrumentItIsShownFor) {
    TSKNumericDisp* first = Add(100, 80);
    TSKNumericDisp* second = Add(100, 300, 150, 60);
    ShowProperties(first);
    TEEEintrag* sizeRow = SizeRow();
    ShowProperties(second);
    EXPECT_EQ(SizeRow(), sizeRow);
    EXPECT_EQ(SizeRow()->Edit1->text(), "150");
    Type(SizeRow()->Edit1, "170");
    auto* name = Row<TEEEZeichenUAuswahl>(2);
    Type(name->Edit, "Druck");
    QTest::mouseClick(name->Check, Qt::LeftButton);
    EXPECT_EQ(second->Width(), 170);
    EXPECT_EQ(second->Denom(), "Druck");
    EXPECT_TRUE(second->ShowName());
    EXPECT_EQ(first->Width(), 200);
    EXPECT_EQ(first->Denom(), "");
    EXPECT_FALSE(first->ShowName());
    ShowProperties(first);
    EXPECT_EQ(name->Edit->text(), "");
    EXPECT_FALSE(name->Check->isChecked());
}

TEST_F(PropertyEditorTest, ThePanelGoesLeftOnlyForAnInstrumentAtTheRightEdge) {
    struct Case {
        int Left, Width;
        int PanelLeft;
    };
    // Window 1000 wide: the panel covers 600..1000 at the right, 0..400 at the left.
    for (const Case& c : {Case{700, 200, 0}, Case{401, 200, 0}, Case{400, 300, 600}, Case{450, 100, 600},
                          Case{100, 850, 600}, Case{0, 0, 600}}) {
        TSKNumericDisp* d = Add(c.Left, 80, c.Width, 50);
        ShowProperties(d);
        EXPECT_EQ(PanelProperties->geometry(), QRect(c.PanelLeft, Ribbon, 400, WindowHeight - Ribbon))
            << c.Left << "+" << c.Width;
        HideProperties();
        delete d;
    }
}

TEST_F(PropertyEditorTest, RefreshShowsValuesChangedElsewhere) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    d->SetDecimals(5);
    EXPECT_EQ(DecimalsRow()->Edit->text(), "2");
    RefreshProperties();
    EXPECT_EQ(DecimalsRow()->Edit->text(), "5");
    HideProperties();
    d->SetDecimals(6);
    RefreshProperties(); // hidden: nothing to refresh
    EXPECT_EQ(DecimalsRow()->Edit->text(), "5");
}

TEST_F(PropertyEditorTest, ASelectionRowWritesTheChosenIndex) {
    TSample s;
    s.Mode = 2;
    ShowSample(s);
    auto* row = dynamic_cast<TEEEAuswahlbox*>(SamplePage()->Entries[4]);
    EXPECT_EQ(row->Box->currentIndex(), 2);
    row->Box->setCurrentIndex(1);
    emit row->Box->activated(1);
    EXPECT_EQ(s.Mode, 1);
}

TEST_F(PropertyEditorTest, ARebuildRelabelsTheSameRowsAndKeepsTheirAccessors) {
    TSKNumericDisp* d = Add(100, 80);
    const std::vector<TEEEintrag*> before = TSKNumericDisp::Listing->Entries;
    const std::size_t pages = EEListings().size();
    EETranslate = [](const TResString& r) { return "EN " + QString::fromUtf8(r.Text); };
    TSKNumericDisp::BuildListing();
    EETranslate = nullptr;
    EXPECT_EQ(TSKNumericDisp::Listing->Entries, before);
    EXPECT_EQ(EEListings().size(), pages);
    EXPECT_EQ(DecimalsRow()->Label->text(), "EN Nachkommastellen");
    EXPECT_EQ(Row<TEEEEingangUAuswahl>(3)->Label->text(), "EN Eingang");
    ShowProperties(d);
    Type(DecimalsRow()->Edit, "3");
    EXPECT_EQ(d->Decimals(), 3);
    TSKNumericDisp::BuildListing();
    EXPECT_EQ(DecimalsRow()->Label->text(), "Nachkommastellen");
}

TEST_F(PropertyEditorTest, SubPagesOpenFromTheirRowAndGoBack) {
    static TEEListing* page = nullptr;
    static int lastIndex = -1;
    using A = TEEAccess<TSample>;
    BeginListing(page);
    AddTitel("Diagramm");
    TEEESubLister* rows[2];
    for (int i = 0; i < 2; ++i) {
        rows[i] = AddSubLister("Kurve");
        rows[i]->Indexed = true;
        rows[i]->Index = i + 1;
        BeginSubListing(rows[i]);
        AddIndexTitel("Kurve ");
        AddIntFeld("Breite", A::Get<int>([](TSample&) { return lastIndex = CurrentIndex; }),
                   A::Set<int>([](TSample&, int) {}));
        PopBuild();
    }
    EndListing();
    ASSERT_EQ(page->SubListings.size(), 2u);
    TSample s;
    ShowProperties(TFLObject::Of(&s), page, 0, 0);
    QTest::mouseClick(rows[1]->Button, Qt::LeftButton);
    EXPECT_EQ(CurrentSubListing, page->SubListings[1]);
    EXPECT_TRUE(page->SubListings[1]->Host->isVisible());
    EXPECT_EQ(dynamic_cast<TEEEIndexTitel*>(page->SubListings[1]->Entries[0])->Label->text(), "Kurve 2");
    EXPECT_EQ(lastIndex, 2);
    auto* back = EEPageHost->findChild<TFramePanel*>("EEBackBar");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->height(), 40);
    EXPECT_EQ(back->Color(), 0xE4E4E4u);
    auto* backButton = back->findChild<TRibbonButton*>("EEBackButton");
    ASSERT_NE(backButton, nullptr);
    EXPECT_EQ(backButton->geometry(), QRect(5, 5, 100, 30));
    EXPECT_EQ(backButton->Caption(), QString::fromUtf8("Zurück"));
    QTest::mouseClick(backButton, Qt::LeftButton); // the user's way back
    EXPECT_EQ(CurrentSubListing, nullptr);
    QTest::mouseClick(rows[1]->Button, Qt::LeftButton);
    ASSERT_EQ(CurrentSubListing, page->SubListings[1]);
    GoBack();
    EXPECT_EQ(CurrentSubListing, nullptr);
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(page->SubListings[1]->Host->isVisible());
    EXPECT_TRUE(page->Host->isVisible());
}

TEST_F(PropertyEditorTest, ARowHiddenBySetterTakesNoSpace) {
    TSKNumericDisp* d = Add(100, 80);
    ShowProperties(d);
    TEEEintrag* decimals = DecimalsRow();
    TEEEintrag* next = Row<TEEEintrag>(10);
    const int y = next->y();
    decimals->hide();
    ArrangeRows();
    EXPECT_EQ(next->y(), y - 40);
    decimals->show();
    ArrangeRows();
    EXPECT_EQ(next->y(), y);
}

} // namespace
