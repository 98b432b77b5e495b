#pragma once
// The controls the typing output instruments share: the send button with its arrow glyph and
// the edit in which Enter sends.

#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace skopra {

// A push button showing the "ausgang4" picture stretched over a square of its width less 4
// pixels, its $DDDDDD background transparent.
class TSendButton : public QPushButton {
public:
    explicit TSendButton(QWidget* parent);
    // The glyph at a side length, made once per length.
    static QPixmap Glyph(int side);

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// Enter sends and is swallowed; Accept (when set) decides which typed characters pass.
class TSendEdit : public QLineEdit {
public:
    explicit TSendEdit(QWidget* parent);
    std::function<void()> OnEnter;
    std::function<bool(QChar)> Accept;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace skopra
