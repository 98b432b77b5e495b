/*
 * Builds the about box late and fills in its version text. The controls are made by the first
 * Build, which Memo() and showing the box both call, not by the constructor. A set fMemo marks
 * them as built, and fFilled remembers an earlier request for the text, so Build and
 * FillVersionLines may come in either order.
 */
#include "uAbout.h"

#include "uUiColor.h"
#include "uUiText.h"
#include "uVersion.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace skopra {

TFormAbout::TFormAbout(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName("FormAbout");
    setWindowTitle(QString::fromUtf8("Über Skopra"));
    setWindowModality(Qt::NonModal);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(0xF0F0F0));
    setPalette(pal);
    resize(320, 200);
}

void TFormAbout::Build() {
    if (fMemo)
        return;
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("Skopra", this);
    title->setObjectName("LabelTitle");
    title->setProperty("skopraLangSkip", true); // the product's name
    QFont f = title->font();
    f.setPixelSize(30);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    fMemo = new QPlainTextEdit(this);
    fMemo->setObjectName("Memo1");
    fMemo->setReadOnly(true);
    layout->addWidget(fMemo);
    auto* close = new QPushButton(QString::fromUtf8("Schließen"), this);
    close->setObjectName("ButtonClose");
    // This only hides the box, as the class does not set WA_DeleteOnClose; the controls serve the
    // next showing.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    if (fFilled)
        FillVersionLines();
}

QPlainTextEdit* TFormAbout::Memo() {
    Build();
    return fMemo;
}

void TFormAbout::setVisible(bool visible) {
    if (visible)
        Build();
    QWidget::setVisible(visible);
}

void TFormAbout::FillVersionLines() {
    fFilled = true;
    if (!fMemo)
        return;
    // Replaces the whole text, so a repeated call after a language change does not add lines.
    fMemo->setPlainText(RS(uabout::saboutversion) + SkopraVersion + " (Linux " + QSysInfo::buildCpuArchitecture() +
                        ")\n" + RS(uabout::saboutdate) + SkopraBuildDate);
}

} // namespace skopra
