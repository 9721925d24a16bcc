#pragma once
// Frameless windows move by a strip the user drags, as by a title bar: where a window manager
// can move the window it does (the move stays smooth and within its rules); elsewhere (no window
// manager, the offscreen platform) the window follows the pointer itself.
//
// The window manager is asked only once the pointer moves with the button held. Asked on the
// press, the request of a plain click reaches it after the button was already released, and it
// then moves the window with no button held until the next click, which it takes for itself.
#include <QPoint>
#include <functional>

class QColor;
class QEvent;
class QWidget;
class QWindow;

class TWindowDrag {
public:
    explicit TWindowDrag(QWidget& window) : m_window(window) {}

    // A press on the strip at the pointer's global position. With systemMove the window manager
    // is asked to take the move once the pointer moves. Always takes the press.
    bool Begin(const QPoint& global, bool systemMove = true);
    // The pointer moved with the button held: the first move hands the drag to the window manager
    // where it may and can take it, else the window follows the pointer. False when no drag runs.
    bool Follow(const QPoint& global);
    // True when a drag of its own was running.
    bool End();
    bool Dragging() const { return m_dragging; }

    // The usual strip: a left press begins, a move with the left button held follows, a release
    // ends and is passed on. True when the event was taken.
    bool Filter(QEvent* e, bool systemMove = true);
    // The same for the events of strip, where a press on one of its controls (a button on the
    // title bar) is the control's and begins no drag.
    bool Filter(QWidget& strip, QEvent* e, bool systemMove = true);

    // Asks the window system to move the window with the pointer; false where it cannot. Tests
    // put a window manager of their own in.
    static std::function<bool(QWindow& window)>& SystemMove();

private:
    QWidget& m_window;
    bool m_dragging = false;
    bool m_askSystem = false;  // the window manager is yet to be asked
    QPoint m_offset;           // the pointer less the window's top-left corner
};

// True when a press at pos (strip coordinates) falls on the strip itself, not on a control on it.
bool OnStripItself(const QWidget& strip, const QPoint& pos);

// A title strip of the colour with white text on it; a height of 0 leaves the height to the
// layout.
QWidget* NewTitleStrip(QWidget* parent, const QColor& colour, int height);
