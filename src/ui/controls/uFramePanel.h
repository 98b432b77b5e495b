#pragma once
// A panel with a two-tone frame: grey along the edge, white one pixel inside.

#include "uConvert.h"

#include <QWidget>

namespace skopra {

class TFramePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr TColor OuterColor = 0xB3ADAB;

    explicit TFramePanel(QWidget* parent = nullptr);
    TColor Color() const { return fColor; }
    void SetColor(TColor color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TColor fColor = 0xF0F0F0;
};

} // namespace skopra
