#pragma once
// The about box, shown without blocking the main window.

#include "uTerminal.h"

#include <QWidget>

class QPlainTextEdit;

namespace skopra {

namespace uabout {
inline constexpr TResString saboutversion{"uabout.saboutversion", "Version: "};
inline constexpr TResString saboutdate{"uabout.saboutdate", "Datum: "};
} // namespace uabout

class TFormAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    // Called at the first idle moment and after a language change: the version of this build
    // with the system and processor it was built for, and the day it was configured.
    void FillVersionLines();
    // The box's controls are built when it is first shown or reached.
    void Build();
    QPlainTextEdit* Memo();
    void setVisible(bool visible) override;

private:
    QPlainTextEdit* fMemo = nullptr;
    bool fFilled = false;
};

} // namespace skopra
