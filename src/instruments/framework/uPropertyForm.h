#pragma once
// The borderless form inside the main window's property panel; it holds the page host of the
// property editor and fills the panel.

#include <QWidget>

namespace skopra {

class TPropertyForm : public QWidget {
    Q_OBJECT
public:
    // panel: the main window's PanelProperties; the form fills it and takes the window's font.
    explicit TPropertyForm(QWidget* panel);
    void SetPageHost(QWidget* host);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* fPageHost = nullptr;
};

} // namespace skopra
