/*
 * Feeds hand-made mouse events to the drag helper of a frameless window and compares the window's
 * position after each one. The events share one window and one drag object, so an expected row
 * depends on the rows before it. The same object is then driven directly through Begin, Follow and
 * End.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include "WindowDrag.h"

TEST(WindowDrag, TheStripMovesTheWindowFromALeftPressToTheRelease)
{
    QWidget w(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w.resize(200, 100);
    w.show();
    w.move(100, 100);
    TWindowDrag drag(w);
    struct Step {
        QEvent::Type type;
        QPoint global;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        bool taken;
        QPoint pos;  // of the window afterwards
    };
    // The offscreen platform has no window manager to hand the move to.
    const Step steps[] = {
        {QEvent::MouseButtonPress, {150, 110}, Qt::RightButton, Qt::RightButton, false, {100, 100}},
        {QEvent::MouseMove, {160, 120}, Qt::NoButton, Qt::RightButton, false, {100, 100}},
        {QEvent::MouseButtonPress, {150, 110}, Qt::LeftButton, Qt::LeftButton, true, {100, 100}},
        {QEvent::MouseMove, {180, 150}, Qt::NoButton, Qt::LeftButton, true, {130, 140}},
        {QEvent::MouseMove, {190, 150}, Qt::NoButton, Qt::NoButton, false, {130, 140}},
        {QEvent::MouseButtonRelease, {180, 150}, Qt::LeftButton, Qt::NoButton, false, {130, 140}},
        {QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::LeftButton, false, {130, 140}},
    };
    // The press at (150, 110) on the window at (100, 100) fixes a grip of (50, 10), so the move to
    // (180, 150) puts the window at (130, 140). A move without the left button held ends the drag,
    // which is why the later release is not taken.
    for (const Step& s : steps) {
        QMouseEvent e(s.type, QPointF(s.global - w.pos()), QPointF(s.global), s.button, s.held, Qt::NoModifier);
        EXPECT_EQ(drag.Filter(&e), s.taken) << int(s.type) << " at " << s.global.x() << "," << s.global.y();
        EXPECT_EQ(w.pos(), s.pos) << int(s.type) << " at " << s.global.x() << "," << s.global.y();
    }
    EXPECT_FALSE(drag.Dragging());
    // Begin, Follow and End on their own, as windows with other rules use them.
    drag.Begin({0, 0}, false);
    EXPECT_TRUE(drag.Follow({10, 5}));
    EXPECT_EQ(w.pos(), QPoint(140, 145));
    EXPECT_TRUE(drag.End());
    EXPECT_FALSE(drag.End());
}
