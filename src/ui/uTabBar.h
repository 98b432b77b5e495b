#pragma once
// The page tab bar at the top of the main window: one element per page, the selected one
// raised and white.

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

namespace skopra {

class TTabElement : public QWidget {
    Q_OBJECT
public:
    TTabElement(QWidget* parent, const QString& caption, int width);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    bool Active() const { return fActive; }
    void SetActive(bool active);
    int ElementWidth() const { return fWidth; }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void Prepare(bool active);

    QString fCaption;
    int fWidth;
    bool fActive = false;
    QPixmap fInactive, fActivePix;
};

class TTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int ElementWidth = 100;

    TTabBar(QWidget* parent, const QStringList& captions, int elementWidth = ElementWidth);

    int SelectedIndex() const { return fSelected; }
    // Selects a page from code; an index out of range or the selected one changes nothing.
    void Select(int index);
    int Count() const { return int(fElements.size()); }
    TTabElement* Element(int index) const { return fElements.at(index); }
    void SetCaption(int index, const QString& caption);
    void LayoutElements();

    std::function<void(int)> OnChange;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<TTabElement*> fElements;
    int fSelected = 0;
};

} // namespace skopra
