/*
 * Fills the steps that a language switch runs through, and names the widget trees whose texts it
 * translates. A switch enters by MainHooks.SetLanguage; TLanguage then works with the LangSteps
 * set here. Texts that code produces are marked to be skipped in the form walk and are set again
 * by steps of their own.
 */
#include "uLangWiring.h"

#include "ULangStrings.h"
#include "uAbout.h"
#include "uConsoleSheet.h"
#include "uFileHandling.h"
#include "uInit.h"
#include "uInterfaceSheet.h"
#include "uLangUpdate.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uPagesWiring.h"
#include "uPropertyEditor.h"
#include "uRunSheet.h"
#include "uSheet.h"
#include "uTabLeiste.h"
#include "uTermSheet.h"
#include "uUiText.h"

#include <QLabel>

namespace skopra {

namespace {

constexpr const char* Skip = LangSkipProperty;

// Called for each walk, not once at wiring, so it sees the sheets and pages that exist then. Each
// tree is paired with the name of its text group; without a window the list is empty.
std::vector<TLangForm> MainForms() {
    TMainForm* form = MainForm;
    if (!form)
        return {};
    // Every part of the forms exists before their texts are translated; parts built later
    // would come up in German.
    form->BuildPages();
    if (form->FormAbout)
        form->FormAbout->Build();
    BuildInterfacePages();
    // Texts the code sets (connection state, worksheet tabs), pages rebuilt from their rows and
    // the instruments are not form texts.
    for (QWidget* w : {static_cast<QWidget*>(form->StatusLabel), form->PanelProperties, form->PanelChannelArea,
                       static_cast<QWidget*>(TabLeiste)})
        if (w)
            w->setProperty(Skip, true);
    // Set again at each call, because worksheets may have been added since the last one.
    for (TSheetBase* s : SheetList)
        s->setProperty(Skip, true);
    form->setProperty(LangCodeTitleProperty, true);
    std::vector<TLangForm> forms{{form, "tmainform"}};
    if (form->RunSheet)
        forms.push_back({form->RunSheet, "trunsheet"});
    if (InterfacePages.InterfaceSheet)
        forms.push_back({InterfacePages.InterfaceSheet, "tinterfacesheet"});
    // The page widget is only a container; the sheet with the texts is looked up inside it and
    // left out if there is none.
    if (auto* t = form->TerminalSheet->findChild<TTerminalSheet*>())
        forms.push_back({t, "tterminalsheet"});
    if (auto* c = form->ConsoleSheet->findChild<TConsoleSheet*>())
        forms.push_back({c, "tconsolesheet"});
    if (form->FormAbout)
        forms.push_back({form->FormAbout, "tformabout"});
    return forms;
}

} // namespace

// The lambdas that capture form use it untested, so the window must outlive any language switch.
// Those working on globals look them up at the time of the switch.
void WireLanguage(TMainForm* form) {
    Translate = [](const TResString& r) { return LangText(r); };
    MainHooks.SetLanguage = [](const QString& code) { TLanguage::SetLanguage(code.toStdString()); };
    LangSteps.Forms = MainForms;
    LangSteps.HideProperties = [] { CallHook(MainHooks.HideProperties); };
    LangSteps.ToolkitLanguage = [](const std::string& code) { LoadQtTranslations(code); };
    LangSteps.MenueLangUpdate = [form] { form->MenueLangUpdate(); };
    LangSteps.RebuildListings = [] { EERebuildListings(); };
    LangSteps.InterfaceLangUpdate = [form] {
        if (InterfacePages.InterfaceSheet)
            InterfacePages.InterfaceSheet->LangUpdate();
        if (auto* t = form->TerminalSheet->findChild<TTerminalSheet*>())
            t->LangUpdate();
    };
    LangSteps.UpdateBackCaption = [] { UpdateBackCaption(); };
    LangSteps.ChannelListLangUpdate = [] { CallHook(MainHooks.ChannelListLangUpdate); };
    // The background page is one of the pages rebuilt with the others.
    LangSteps.BackgroundListing = nullptr;
    LangSteps.AboutLines = [form] {
        if (form->FormAbout)
            form->FormAbout->FillVersionLines();
    };
    LangSteps.FileHandlingLangUpdate = [] {
        if (FileHandling)
            FileHandling->LanguageChanged();
    };
    LangSteps.RepaintMain = [form] { form->update(); };
    LangSteps.InstrumentsLangUpdate = [] { TSheet::LanguageChanged(); };
}

} // namespace skopra
