#pragma once
// The self-drawn command button of the ribbon pages and the property editor: a vertical
// gradient, a frame, an optional picture and a caption.

#include "uConvert.h"

#include <QPixmap>
#include <QWidget>

namespace skopra {

struct TRibbonColors {
    TColor Top, Bottom, Frame;
};

class TRibbonButton : public QWidget {
    Q_OBJECT
public:
    static constexpr TRibbonColors NormalColors{0xEEEEEE, 0xE2E2E2, 0xB4B4B4};
    static constexpr TRibbonColors HoverColors{0xFEF1E0, 0xFEEFDA, 0xD0A886};
    static constexpr TRibbonColors PressedColors{0xFDE2BD, 0xFDDCB0, 0xD0A886};
    static constexpr TColor FocusFrameColor = 0xD99D00;

    explicit TRibbonButton(QWidget* parent = nullptr);

    const QPixmap& Picture() const;
    void SetPicture(const QPixmap& picture);
    // One of our embedded vector pictures at the given size, rendered when first painted so
    // that pages never shown cost nothing at start-up.
    void SetPictureName(const QString& name, QSize size);
    // The colour drawn transparent in a picture without an alpha channel; -1 for none.
    qint64 Alpha() const { return fAlpha; }
    void SetAlpha(qint64 color);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    int TextLeft = 30, TextTop = 30, PicLeft = 1, PicTop = 1;
    bool AlignHorz = true;

    const TRibbonColors& CurrentColors() const { return fCurrent; }
    bool KeyPressed() const { return fKeyPressed; }
    // The colours the next paint uses: pressed pair while Enter is held, focus frame with focus.
    TRibbonColors PaintColors() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void SetHovered(bool hovered);
    void RebuildMasked() const;

    void RenderNamedPicture() const;

    mutable QPixmap fPicture;
    mutable QPixmap fMasked;
    QString fPictureName;
    QSize fPictureSize;
    qint64 fAlpha = -1;
    QString fCaption;
    TRibbonColors fCurrent = NormalColors;
    bool fHovered = false;
    bool fMousePressed = false;
    bool fKeyPressed = false;
};

} // namespace skopra
