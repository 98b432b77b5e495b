#pragma once
// Property pages: one page per class, described once as a list of rows. Every row holds getters
// and setters of the class and applies them to CurrentElement, so the same rows serve every
// instrument of the class (and the worksheet background). Setters are the only way in.
//
// Everything here lives from start-up to the end of the program and runs on the user-interface
// thread.

#include "uFileSet.h"
#include "uRibbonButton.h"
#include "uModified.h"
#include "uTerminal.h"

#include <QFrame>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace skopra {

class TPropertyForm;
class TSKElement;

namespace upropertyeditor {
inline constexpr TResString seeback{"upropertyeditor.seeback", "Zurück"};
inline constexpr TResString seeinput{"upropertyeditor.seeinput", "Eingang"};
inline constexpr TResString seeshow{"upropertyeditor.seeshow", "Zeigen"};
inline constexpr TResString seeoutput{"upropertyeditor.seeoutput", "Ausgang"};
inline constexpr TResString seefilename{"upropertyeditor.seefilename", "Dateiname"};
inline constexpr TResString seepicfiletitle{"upropertyeditor.seepicfiletitle", "Bilddatei auswählen"};
} // namespace upropertyeditor

// The language switch installs a translation; until then every text is its German base text.
inline std::function<QString(const TResString&)> EETranslate;
inline QString EERS(const TResString& r) {
    return EETranslate ? EETranslate(r) : QString::fromUtf8(r.Text);
}

template <class T> using TEEGet = std::function<T(const TFLObject&)>;
template <class T> using TEESet = std::function<void(const TFLObject&, const T&)>;

class TEEEintrag;
class TEESubListing;

class TPropertyEditor {
public:
    virtual ~TPropertyEditor() = default;
};

class TEEListing : public TPropertyEditor {
public:
    TEEListing();
    ~TEEListing() override;
    TEEListing(const TEEListing&) = delete;
    TEEListing& operator=(const TEEListing&) = delete;

    std::vector<TEEEintrag*> Entries;
    QScrollArea* Host = nullptr;
    std::vector<TEESubListing*> SubListings;

    // The widget inside Host that holds the rows.
    QWidget* Rows() const { return fRows; }
    // Row geometry changed: content height follows the rows.
    void UpdateContentHeight();

protected:
    struct TSubTag {};
    explicit TEEListing(TSubTag);
    void MakeHost(bool sub);

private:
    QWidget* fRows = nullptr;
};

class TEESubListing : public TEEListing {
public:
    // A sub-page needs its root and its return page; the plain constructor is not for it.
    TEESubListing();
    TEESubListing(TEEListing* root, TEEListing* returnTo);

    void Show();

    TEEListing* Root = nullptr;
    TEEListing* ReturnTo = nullptr;
};

// The rows' icon button: a ribbon button of 28 by 28 pixels showing a right arrow.
class TEEIconButton : public TRibbonButton {
    Q_OBJECT
public:
    explicit TEEIconButton(QWidget* parent, const QString& picture = "ArrowRight");
};

// A colour field with a frame that reports clicks.
class TEESwatch : public QWidget {
    Q_OBJECT
public:
    explicit TEESwatch(QWidget* parent);
    TColor Color() const { return fColor; }
    void SetColor(TColor c);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    TColor fColor = 0xFFFFFF;
};

// The dialogs the rows open. Unset entries use Qt's dialogs; tests install their own answers.
struct TEEDialogs {
    std::function<bool(TColor& color)> Color;
    std::function<bool(QFont& font)> Font;
    // save: a file-save dialog, else file-open. path: the chosen full path.
    std::function<bool(const QString& title, const QString& dir, const QString& filter, bool save,
                       QString& path)>
        File;
};
inline TEEDialogs EEDialogs;
// The project folder, empty when none is known.
inline std::function<QString()> EEProjectFolder;

bool EEChooseColor(QWidget* parent, TColor& color);
bool EEChooseFont(QWidget* parent, QFont& font);
bool EEChooseFile(QWidget* parent, const QString& title, const QString& filter, bool save, QString& path);
// A chosen file directly in the project folder is kept by name only.
QString EEShortenFileName(const QString& path);
// "$" and 8 hexadecimal digits.
QString EEColorText(TColor c);

class TEEEintrag : public QFrame {
    Q_OBJECT
public:
    static constexpr int RowWidth = 380;
    static constexpr int RowHeight = 40;

    explicit TEEEintrag(QWidget* parent);

    virtual void ReadValue(const TFLObject& object) = 0;
    virtual void WriteValue(QWidget* /*edited*/) {}
    // Fits the row's labels to their places in the language shown: a text too long for one line
    // takes two, and a smaller font if need be.
    void FitLabels();

    bool Indexed = false;
    int Index = 0;

protected:
    void MakeIndexCurrent() const;
    QLabel* MakeLabel(int x, int y, int w, int h = 20);
    QLineEdit* MakeEdit(int x, int y, int w);
    TEEIconButton* MakeIconButton();
    void SetRowColor(TColor c);
    // Connects editing done of the edit to WriteValue.
    void WriteOnDone(QLineEdit* edit);
    // A formula edit: its tooltip and colour tell whether the formula compiles, as it is typed.
    void WatchFormula(QLineEdit* edit, bool singleChannel = false);
};

class TEEETitel : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEETitel(QWidget* parent);
    void ReadValue(const TFLObject&) override {}
    void SetTitle(const QString& t);
    QLabel* Label;
    QString Title;
};

class TEEEIndexTitel : public TEEETitel {
    Q_OBJECT
public:
    using TEEETitel::TEEETitel;
    void ReadValue(const TFLObject&) override;
};

class TEEELinie : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEELinie(QWidget* parent);
    void ReadValue(const TFLObject&) override {}
};

class TEEEZeichenfeld : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEZeichenfeld(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    QLabel* Label;
    QLineEdit* Edit;
    TEEGet<std::string> Get;
    TEESet<std::string> Set;
};

class TEEEZeichenUAuswahl : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEZeichenUAuswahl(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    QLabel* Label;
    QLineEdit* Edit;
    QCheckBox* Check;
    TEEGet<std::string> GetText;
    TEESet<std::string> SetText;
    TEEGet<bool> GetFlag;
    TEESet<bool> SetFlag;
};

class TEEEEingangUAuswahl : public TEEEZeichenUAuswahl {
    Q_OBJECT
public:
    explicit TEEEEingangUAuswahl(QWidget* parent);
    QLabel* Sign;
};

class TEEEAusgangUAuswahl : public TEEEZeichenUAuswahl {
    Q_OBJECT
public:
    explicit TEEEAusgangUAuswahl(QWidget* parent);
    QLabel* Sign;
};

class TEEEEingang : public TEEEintrag {
    Q_OBJECT
public:
    // singleChannel: the row takes one channel reference only (an output).
    explicit TEEEEingang(QWidget* parent, bool singleChannel = false);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    const bool SingleChannel;
    QLabel* Label;
    QLabel* Sign;
    QLineEdit* Edit;
    TEEGet<std::string> Get;
    TEESet<std::string> Set;
};

class TEEEAusgang : public TEEEEingang {
    Q_OBJECT
public:
    explicit TEEEAusgang(QWidget* parent);
};

// Title label, two labels and two edits; never a row by itself.
class TEEEPaarFeld : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEPaarFeld(QWidget* parent);
    QLabel* Title;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
};


// A label and an edit; never a row by itself.
class TEEEEinfachFeld : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEEinfachFeld(QWidget* parent);
    QLabel* Label;
    QLineEdit* Edit;
};

class TEEEIntFeld : public TEEEEinfachFeld {
    Q_OBJECT
public:
    using TEEEEinfachFeld::TEEEEinfachFeld;
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    TEEGet<int> Get;
    TEESet<int> Set;
};

class TEEERealFeld : public TEEEEinfachFeld {
    Q_OBJECT
public:
    using TEEEEinfachFeld::TEEEEinfachFeld;
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    TEEGet<double> Get;
    TEESet<double> Set;
};

// Two labels and two edits; never a row by itself.
class TEEEDoppelFeld : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEDoppelFeld(QWidget* parent);
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
};


// A row of two edits with values of one type; after a write it shows the values as the setters
// left them.
template <class Field, class T> class TEEETwoValues : public Field {
public:
    using Field::Field;
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget* edited) override;
    TEEGet<T> Get1, Get2;
    TEESet<T> Set1, Set2;
};

using TEEEIntPaar = TEEETwoValues<TEEEPaarFeld, int>;
using TEEERealPaar = TEEETwoValues<TEEEPaarFeld, double>;
using TEEEIntDoppel = TEEETwoValues<TEEEDoppelFeld, int>;
using TEEERealDoppel = TEEETwoValues<TEEEDoppelFeld, double>;

class TEEEFarbe : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEFarbe(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    void ChooseColor();
    QLabel* Label;
    QLineEdit* Edit;
    TEESwatch* Swatch;
    TEEIconButton* Button;
    TColor DialogColor = 0;
    TEEGet<TColor> Get;
    TEESet<TColor> Set;
};

class TEEEFont : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEFont(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    void ChooseFont();
    void ChooseColor();
    QLabel* Label;
    QLineEdit* NameEdit;
    QLineEdit* SizeEdit;
    TEESwatch* Swatch;
    TEEIconButton* Button;
    TFLFont DialogFont; // the font dialog's font
    TEEGet<TFLFont> Get;
    TEESet<TFLFont> Set;

private:
    void ShowFont(const TFLFont& f);
};

class TEEEAuswahlFeld : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEAuswahlFeld(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    QLabel* Label;
    QCheckBox* Check;
    TEEGet<bool> Get;
    TEESet<bool> Set;
};

class TEEEAuswahlbox : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEAuswahlbox(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    QLabel* Label;
    QComboBox* Box;
    TEEGet<int> Get;
    TEESet<int> Set;
};

class TEEEBeschreibung : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEBeschreibung(QWidget* parent);
    void ReadValue(const TFLObject&) override {}
    void SetText(const QString& text, int height);
    QPlainTextEdit* Memo;
};

class TEEEDateiauswahl : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEDateiauswahl(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    void ChooseFile();
    QLabel* Label;
    QLineEdit* Edit;
    TEEIconButton* Button;
    QString DialogTitle;
    QString Filter;
    bool SaveDialog = true;
    TEEGet<std::string> Get;
    TEESet<std::string> Set;
};

class TEEEBildDatei : public TEEEDateiauswahl {
    Q_OBJECT
public:
    explicit TEEEBildDatei(QWidget* parent);
};

class TEEESubLister : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEESubLister(QWidget* parent);
    void ReadValue(const TFLObject&) override {}
    void OpenSub();
    QLabel* Label;
    TEEIconButton* Button;
    TEESubListing* Sub = nullptr;
};

class TEEEEingColSub : public TEEEintrag {
    Q_OBJECT
public:
    explicit TEEEEingColSub(QWidget* parent);
    void ReadValue(const TFLObject& o) override;
    void WriteValue(QWidget*) override;
    void ChooseColor();
    // The arrow button opens the attached sub-page; without one it chooses the colour as the
    // swatch does.
    void OpenSub();
    QLabel* Label;
    QLabel* Sign;
    QLineEdit* Edit;
    TEESwatch* Swatch;
    TEEIconButton* Button;
    TEESubListing* Sub = nullptr;
    TColor DialogColor = 0;
    TEEGet<std::string> GetText;
    TEESet<std::string> SetText;
    TEEGet<TColor> GetColor;
    TEESet<TColor> SetColor;
};

// Global state of the property editor.
inline QWidget* PanelProperties = nullptr; // the main window's panel that holds the property form
inline TPropertyForm* PropertyForm = nullptr;
inline QWidget* EEPageHost = nullptr;
inline TEEListing* CurrentListing = nullptr;
inline TEESubListing* CurrentSubListing = nullptr;
inline TFLObject CurrentElement;
// The top of the panel (the bottom of the ribbon); unset: where the panel is now.
inline std::function<int()> EEPanelTop;

constexpr int EEMaxListings = 100;
constexpr int EEPanelWidth = 400;
std::vector<TEEListing*>& EEListings();

// The page host inside the property form; empties the page registry.
void EEInit(TPropertyForm* form);

// Build cursor. BeginListing makes page the page being built (creating it if null) and
// returns it; in a rebuild after a language change the rows are reused and only relabelled.
TEEListing* BeginListing(TEEListing*& page);
void EndListing();
// A class's page is built the first time it is needed: EnsureListing builds it if page is still
// empty (leaving the page being shown current) and returns it. A class registers its page with
// EERegisterListing so that EEBuildPendingListings, for a walk over every page, can build the
// ones not needed yet.
TEEListing* EnsureListing(TEEListing*& page, void (*build)());
void EERegisterListing(TEEListing*& page, void (*build)());
void EEBuildPendingListings();
// After a language change: every page built so far is built again with the new labels.
void EERebuildListings();
// The sub-page opened by lister, within the page being built; rows go to it until PopBuild.
TEESubListing* BeginSubListing(TEEESubLister* lister, TEEListing* returnTo = nullptr);
// The same for a sub-page kept in slot (created on the first build, reused afterwards).
TEESubListing* BeginSubListing(TEESubListing*& slot, TEEListing* returnTo = nullptr);
void PopBuild();
bool EERefilling();

// The add operations (one per row kind); they return the row.
TEEETitel* AddTitel(const QString& title);
TEEEIndexTitel* AddIndexTitel(const QString& title);
TEEELinie* AddLinie();
TEEEZeichenfeld* AddZeichenfeld(const QString& label, TEEGet<std::string> get, TEESet<std::string> set);
TEEEZeichenUAuswahl* AddZeichenUAuswahl(const QString& label, const QString& check,
                                        TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag);
TEEEEingangUAuswahl* AddEingangUAuswahl(TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag);
TEEEAusgangUAuswahl* AddAusgangUAuswahl(TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag);
TEEEEingang* AddEingang(TEEGet<std::string> get, TEESet<std::string> set);
TEEEAusgang* AddAusgang(TEEGet<std::string> get, TEESet<std::string> set);
TEEEIntPaar* AddIntPaar(const QString& title, const QString& l1, const QString& l2, TEEGet<int> get1,
                        TEESet<int> set1, TEEGet<int> get2, TEESet<int> set2);
TEEERealPaar* AddRealPaar(const QString& title, const QString& l1, const QString& l2, TEEGet<double> get1,
                          TEESet<double> set1, TEEGet<double> get2, TEESet<double> set2);
TEEEIntFeld* AddIntFeld(const QString& label, TEEGet<int> get, TEESet<int> set);
TEEERealFeld* AddRealFeld(const QString& label, TEEGet<double> get, TEESet<double> set);
TEEEIntDoppel* AddIntDoppel(const QString& l1, const QString& l2, TEEGet<int> get1, TEESet<int> set1,
                            TEEGet<int> get2, TEESet<int> set2);
TEEERealDoppel* AddRealDoppel(const QString& l1, const QString& l2, TEEGet<double> get1, TEESet<double> set1,
                              TEEGet<double> get2, TEESet<double> set2);
TEEEFarbe* AddFarbe(const QString& label, TEEGet<TColor> get, TEESet<TColor> set);
TEEEFont* AddFont(const QString& label, TEEGet<TFLFont> get, TEESet<TFLFont> set);
TEEEAuswahlFeld* AddAuswahlFeld(const QString& label, const QString& check, TEEGet<bool> get,
                                TEESet<bool> set);
TEEEAuswahlbox* AddAuswahlbox(const QString& label, const QStringList& items, TEEGet<int> get,
                              TEESet<int> set);
TEEEBeschreibung* AddBeschreibung(const QString& text, int height);
TEEEDateiauswahl* AddDateiauswahl(const QString& label, TEEGet<std::string> get, TEESet<std::string> set);
TEEEBildDatei* AddBildDatei(const QString& label, TEEGet<std::string> get, TEESet<std::string> set);
TEEESubLister* AddSubLister(const QString& label);
TEEEEingColSub* AddEingColSub(const QString& label, TEEGet<std::string> getText, TEESet<std::string> setText,
                              TEEGet<TColor> getColor, TEESet<TColor> setColor);

// left and width: the object's horizontal extent, for the panel's side.
void ShowProperties(const TFLObject& object, TEEListing* page, int left, int width);
void ShowProperties(TSKElement* element);
void HideProperties();
void RefreshProperties();
void ArrangeRows();
void GoBack();
void UpdateBackCaption();
// An object that goes away must not stay the one the rows write to.
void ForgetPropertyObject(const void* object);
bool PropertiesVisible();

// The worksheet a page's object other than an instrument belongs to (its background); the
// worksheet layer installs it.
inline std::function<TSheetBase*(const TFLObject&)> SheetOfPropertyObject;
// Records the object a row is about to change as part of the change.
void TouchPropertyObject(TChangeScope& change, const TFLObject& object);

// Wraps accessors of class C (objects handed over as K) for the add operations.
template <class C, class K = C> struct TEEAccess {
    static C* Cast(const TFLObject& o) { return TFLSetBuilder<C, K>::Cast(o); }
    template <class T, class G> static TEEGet<T> Get(G g) {
        return [g = std::move(g)](const TFLObject& o) -> T {
            if (C* c = Cast(o))
                return static_cast<T>(g(*c));
            return T{};
        };
    }
    template <class T, class S> static TEESet<T> Set(S s) {
        // Every row writes through here: the one place that records a change of a row.
        return [s = std::move(s)](const TFLObject& o, const T& v) {
            if (C* c = Cast(o)) {
                TChangeScope change;
                TouchPropertyObject(change, o);
                s(*c, v);
            }
        };
    }
};

} // namespace skopra
