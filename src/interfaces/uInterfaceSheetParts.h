#pragma once
// Sizes, colours and control makers shared by the parts of the interface page.

#include "uPageText.h"

#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <string>
#include <vector>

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

// A one-column list of names beside the settings (devices, addresses).
inline QTableWidget* List(QWidget* parent, const char* name) {
    auto* t = new QTableWidget(0, 1, parent);
    t->setObjectName(name);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setDefaultSectionSize(20);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

inline void FillList(QTableWidget* t, const std::vector<std::string>& items) {
    t->clearContents();
    t->setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r)
        t->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(items[std::size_t(r)])));
}

// The settings panel grows with the filter's range rows, and the list beside it is as high.
inline void FitPanelAndList(QWidget* panel, QWidget* rows, QWidget* list, QTableWidget* grid, QPushButton* button,
                            int height, bool on) {
    panel->resize(panel->width(), height);
    rows->setVisible(on);
    list->resize(list->width(), height);
    grid->setGeometry(8, 28, list->width() - 16, height - 28 - 40);
    button->setGeometry(8, height - 36, list->width() - 16, 28);
}

} // namespace skopra::ifsheet
