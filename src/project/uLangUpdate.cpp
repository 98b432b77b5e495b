/*
 * Translates the running program by walking the live Qt object trees. Each translatable text
 * becomes a slot, its current text with a setter, so listing a form's texts and replacing them
 * share one walk and one way of making keys. SetLanguage hides the property pages, has
 * LoadTranslation apply a catalogue to the resource strings and then to the open forms, and
 * finally runs the refresh steps. The current code changes only after a catalogue was applied.
 */
#include "uLangUpdate.h"

#include "ULangStrings.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace skopra {

namespace {

std::string CurrentCode = "de";

// Marks a widget as a form of its own. OpenForms sets it and Walk stops at it, so a hosted form's
// texts are not keyed a second time under its host's class.
constexpr const char* FormProperty = "skopraLangForm";

std::string Lower(const QString& s) { return s.toLower().toStdString(); }

// Each keyed text of one object: its property name in the key, how to read it and set it.
struct TTextSlot {
    const char* Property;
    QString Text;
    // Holds a plain pointer to the object, so a slot must be used before that object can go away;
    // ForEachSlot uses each one at once.
    std::function<void(const QString&)> Set;
};

std::vector<TTextSlot> Slots(QObject* o, bool isForm) {
    std::vector<TTextSlot> found;
    auto add = [&](const char* prop, const QString& text, std::function<void(const QString&)> set) {
        // An empty text gives no slot: a catalogue entry cannot give a tooltip to a widget that
        // has none.
        if (!text.isEmpty())
            found.push_back({prop, text, std::move(set)});
    };
    if (auto* a = qobject_cast<QAction*>(o)) {
        // A submenu's entry is captioned by its menu.
        if (!a->isSeparator() && !a->menu())
            add("caption", a->text(), [a](const QString& t) { a->setText(t); });
        // Actions are not widgets and leave here, so their tooltips are not keyed.
        return found;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return found;
    // The first matching kind decides the caption. A window title counts just for the form the
    // walk starts from, and not when the code sets that title itself.
    if (auto* m = qobject_cast<QMenu*>(w))
        add("caption", m->title(), [m](const QString& t) { m->setTitle(t); });
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        add("caption", b->text(), [b](const QString& t) { b->setText(t); });
    else if (auto* l = qobject_cast<QLabel*>(w))
        add("caption", l->text(), [l](const QString& t) { l->setText(t); });
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        add("caption", g->title(), [g](const QString& t) { g->setTitle(t); });
    else if (isForm && w->isWindow() && !w->property(LangCodeTitleProperty).toBool())
        add("caption", w->windowTitle(), [w](const QString& t) { w->setWindowTitle(t); });
    add("hint", w->toolTip(), [w](const QString& t) { w->setToolTip(t); });
    return found;
}

bool Skipped(QObject* o) {
    return o->objectName().isEmpty() || o->objectName().startsWith("qt_") || o->property(LangSkipProperty).toBool();
}

// Visits the keyed objects below root, not into opted-out widgets or other forms.
void Walk(QObject* root, const std::function<void(QObject*)>& visit) {
    for (QObject* c : root->children()) {
        if (c->property(LangSkipProperty).toBool() || c->property(FormProperty).toBool())
            continue;
        if (!Skipped(c))
            visit(c);
        // A nameless container has no key, but named parts inside it do, so the walk goes on below
        // it.
        Walk(c, visit);
    }
}

// Builds the keys: a label "LabelPort" on the form "tmainform" gives
// "tmainform.labelport.caption", the form's own title "tmainform.caption". Parents between the two
// do not appear in the key.
template <class F> void ForEachSlot(const TLangForm& form, F f) {
    if (!form.Form)
        return;
    const std::string cls = form.ClassKey;
    for (TTextSlot& s : Slots(form.Form, true))
        f(cls + "." + s.Property, s);
    Walk(form.Form, [&](QObject* o) {
        const std::string base = cls + "." + Lower(o->objectName()) + ".";
        for (TTextSlot& s : Slots(o, false))
            f(base + s.Property, s);
    });
}

} // namespace

std::vector<TLangForm> OpenForms() {
    std::vector<TLangForm> forms;
    if (LangSteps.Forms)
        forms = LangSteps.Forms();
    // Marked before any walk: a form's walk does not go into the forms it hosts.
    for (const TLangForm& f : forms)
        if (f.Form)
            f.Form->setProperty(FormProperty, true);
    return forms;
}

std::vector<TFormText> FormTexts(const TLangForm& form) {
    std::vector<TFormText> texts;
    ForEachSlot(form, [&](const std::string& key, TTextSlot& s) { texts.push_back({key, s.Text}); });
    return texts;
}

int TranslateForm(const TLangForm& form, const TLangCatalog& catalogue) {
    int n = 0;
    ForEachSlot(form, [&](const std::string& key, TTextSlot& s) {
        if (const QString* t = catalogue.Find(key)) {
            // A text that already matches is not set again but still counts, since the result is
            // the number of entries found.
            if (*t != s.Text)
                s.Set(*t);
            ++n;
        }
    });
    return n;
}

std::string TLanguage::CatalogueText(const std::string& name) {
    QFile f(":/PO/" + QString::fromStdString(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

std::string TLanguage::Current() { return CurrentCode; }

void TLanguage::SetLanguage(const std::string& code) {
    // The property pages are about to be rebuilt.
    if (LangSteps.HideProperties)
        LangSteps.HideProperties();
    if (LoadTranslation("Skopra." + code)) {
        CurrentCode = code;
        if (LangSteps.ToolkitLanguage)
            LangSteps.ToolkitLanguage(code);
    }
    // Also runs when the catalogue could not be applied; the code and the toolkit's language then
    // stay as they were.
    RefreshTexts();
}

bool TLanguage::LoadTranslation(const std::string& name) {
    const std::string text = CatalogueText(name);
    if (text.empty())
        return false;
    TLangCatalog catalogue;
    // Parsed completely before anything is applied, so a catalogue that fails here leaves all
    // texts unchanged.
    if (!catalogue.Parse(text))
        return false;
    ApplyResourceStrings(catalogue);
    for (const TLangForm& f : OpenForms())
        TranslateForm(f, catalogue);
    return true;
}

void TLanguage::RefreshTexts() {
    for (const auto* step : {&LangSteps.MenueLangUpdate, &LangSteps.RebuildListings, &LangSteps.InterfaceLangUpdate,
                             &LangSteps.UpdateBackCaption, &LangSteps.ChannelListLangUpdate,
                             &LangSteps.BackgroundListing, &LangSteps.AboutLines, &LangSteps.FileHandlingLangUpdate,
                             &LangSteps.RepaintMain, &LangSteps.InstrumentsLangUpdate})
        if (*step)
            (*step)();
}

} // namespace skopra
