#pragma once
// Frameless windows move by a strip the user drags, as by a title bar: where a window manager
// can move the window it does (the move stays smooth and within its rules); elsewhere (no window
// manager, the offscreen platform) the window follows the pointer itself.
#include <QPoint>

class QColor;
class QEvent;
class QWidget;

class TWindowDrag {
public:
    explicit TWindowDrag(QWidget& window) : m_window(window) {}

    // A press on the strip at the pointer's global position; with systemMove the window manager
    // is asked to take the move first. Always takes the press.
    bool Begin(const QPoint& global, bool systemMove = true);
    // The window follows the pointer while a drag of its own runs; false when none runs.
    bool Follow(const QPoint& global);
    // True when a drag of its own was running.
    bool End();
    bool Dragging() const { return m_dragging; }

    // The usual strip: a left press begins, a move with the left button held follows, a release
    // ends and is passed on. True when the event was taken.
    bool Filter(QEvent* e, bool systemMove = true);

private:
    QWidget& m_window;
    bool m_dragging = false;
    QPoint m_offset;  // the pointer less the window's top-left corner
};

// A title strip of the colour with white text on it; a height of 0 leaves the height to the
// layout.
QWidget* NewTitleStrip(QWidget* parent, const QColor& colour, int height);
