#pragma once
// The short coloured bar that acknowledges a send over its host: it slides right in six 25 ms
// steps and is gone. The caller keeps no reference; the animation frees itself, or ends with
// its host.

#include <QObject>

class QWidget;
class QTimer;

namespace skopra {

class TAnim : public QObject {
    Q_OBJECT
public:
    enum TKind { akSent = 1, akNotSent = 2, akInvalid = 3 };
    static constexpr int Interval = 25;
    static constexpr int Steps = 6;
    static constexpr int BarWidth = 40;
    static constexpr int StartOffset = 80;
    // Every caller uses this height; a lower host clips the bar.
    static constexpr int BarHeight = 6;

    // Starts an animation over host; returns it only so tests can watch it.
    static TAnim* Create(QWidget* host, int hostWidth, int barHeight, int kind);

    QWidget* AnimBar() const { return fBar; }
    int TickCount() const { return fTickCount; }
    int Kind() const { return fKind; }

private:
    TAnim(QWidget* host, int hostWidth, int barHeight, int kind);
    void Tick();

    QWidget* fBar;
    QTimer* fTimer;
    int fTickCount = 0;
    int fKind;
    int fStepWidth = BarWidth / 3;
};

} // namespace skopra
