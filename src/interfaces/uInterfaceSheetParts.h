#pragma once
// Sizes, colours and control makers shared by the parts of the interface page.

#include "uPageText.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace skopra::ifsheet {

constexpr int SheetMargin = 8;
constexpr int BoxListWidth = 340;
constexpr int SettingsWidth = 330;
constexpr int ListWidth = 230;
constexpr TColor BackdropColor = 0xA0A0A0;
constexpr TColor PanelColor = 0xF4F4F4;

inline void Fill(QWidget* w, TColor c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, PageColor(c));
    w->setPalette(p);
}

// A label with a name is a form text (translated by the language switch); without, a sign.
inline QLabel* Caption(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, 22);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

inline QComboBox* Combo(QWidget* parent, const char* name, bool editable, int x, int y, int w) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setGeometry(x, y, w, 26);
    return c;
}

inline QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int w) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 26);
    return e;
}

} // namespace skopra::ifsheet
