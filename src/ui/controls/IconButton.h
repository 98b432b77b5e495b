#pragma once
// A panel showing one picture stretched to its face, used for the file buttons, "Extras" and
// the floating menus of the main window.

#include "uConvert.h"

#include <QFrame>
#include <QPixmap>

namespace skopra {

class TIconButton : public QFrame {
    Q_OBJECT
public:
    static constexpr TColor HoverColor = 0xFBEDD2;
    static constexpr TColor PressedColor = 0xFAE7C2;

    explicit TIconButton(QWidget* parent = nullptr);

    // A bitmap, stretched to the face.
    void SetPicture(const QPixmap& picture);
    // One of our embedded vector pictures, rendered at the face size so it stays sharp.
    void SetPictureName(const QString& name);
    qint64 Alpha() const { return fAlpha; }
    void SetAlpha(qint64 color);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    void SetColor(TColor color);
    TColor Color() const { return fColor; }
    // The picture as drawn at (1, 1): (width - 2) by (height - 2).
    const QPixmap& Scaled() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void Rescale() const;

    QPixmap fPicture;
    QString fPictureName;
    mutable QPixmap fScaled;
    // The scaled bitmap is rebuilt at the next paint after a resize or a new picture.
    mutable bool fStale = true;
    qint64 fAlpha = -1;
    QString fCaption;
    TColor fColor = 0xC0C0C0;
    TColor fSavedHover = 0xC0C0C0;
    TColor fSavedPress = 0xC0C0C0;
    bool fPressed = false;
};

} // namespace skopra
