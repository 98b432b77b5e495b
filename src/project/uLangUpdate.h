#pragma once
// The language switch: loads one of the embedded catalogues ("Skopra.de", "Skopra.en",
// "Skopra.zh"), translates the resource strings and the texts of the open forms with it, and
// has the code-made texts set again. The steps that reach into the window are wired at
// start-up (LangSteps); an empty step is left out.

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace skopra {

class TLangCatalog;

// A form whose texts the catalogues key: the widget and its class in lower case ("tmainform").
struct TLangForm {
    QWidget* Form;
    const char* ClassKey;
};

// One translatable text of a form as it stands now: its key and its text.
struct TFormText {
    std::string Key;
    QString Text;
};

struct TLangSteps {
    // Forms whose texts are keyed, all of their parts built (the window builds parts it shows
    // later on first use).
    std::function<std::vector<TLangForm>()> Forms;
    // RefreshTexts, in its order.
    std::function<void()> MenueLangUpdate;
    std::function<void()> RebuildListings;
    std::function<void()> InterfaceLangUpdate;
    std::function<void()> UpdateBackCaption;
    std::function<void()> ChannelListLangUpdate;
    std::function<void()> BackgroundListing;
    std::function<void()> AboutLines;
    std::function<void()> FileHandlingLangUpdate;
    std::function<void()> RepaintMain;
    std::function<void()> InstrumentsLangUpdate;
    // Before a switch: the property panel closes, its pages are rebuilt.
    std::function<void()> HideProperties;
    // The toolkit's own dialogs follow the language applied.
    std::function<void(const std::string&)> ToolkitLanguage;
};

inline TLangSteps LangSteps;

// A widget that opts out of the form walk (its texts are code-made, or user data) with its
// children: setProperty(LangSkipProperty, true).
inline constexpr const char* LangSkipProperty = "skopraLangSkip";
// A form whose title the code sets (the main window's, with the project's name).
inline constexpr const char* LangCodeTitleProperty = "skopraLangCodeTitle";

class TLanguage {
public:
    // code: "de", "en" or "zh".
    static void SetLanguage(const std::string& code);
    // name: "Skopra." + code. True if that catalogue exists, was read and applied.
    static bool LoadTranslation(const std::string& name);
    static void RefreshTexts();
    // The catalogue text embedded under name, empty if there is none.
    static std::string CatalogueText(const std::string& name);
    // The code of the catalogue applied last ("de" before any switch).
    static std::string Current();
};

// The forms of LangSteps.Forms, ready for the walks below.
std::vector<TLangForm> OpenForms();
// The translatable texts of form, keyed "form class.component.property" in lower case: captions
// (labels, buttons, check boxes, menu entries, menus, group boxes, the form's title) and hints.
// Parts without an object name, "qt_" parts and opted-out widgets are not keyed.
std::vector<TFormText> FormTexts(const TLangForm& form);
// Sets every keyed text of form that catalogue has an entry for; returns how many.
int TranslateForm(const TLangForm& form, const TLangCatalog& catalogue);

} // namespace skopra
