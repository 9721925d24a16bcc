#pragma once
// Mouse and key events sent straight to a widget, as the window system would deliver them.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <QWidget>
#include <functional>

namespace shelltest {

inline void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseButtonPress, pos, button, button, mods);
}

inline void MoveTo(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseMove, pos, Qt::NoButton, held, mods);
}

inline void Release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void Click(QWidget* w, QPoint pos = QPoint(-1, -1))
{
    if (pos == QPoint(-1, -1))
        pos = w->rect().center();
    Press(w, pos);
    Release(w, pos);
}

inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &up);
}

// A click on a node of a tree, where the user sees it.
inline void ClickNode(QTreeWidget& tree, QTreeWidgetItem* node)
{
    ASSERT_NE(node, nullptr);
    tree.scrollToItem(node);
    const QRect r = tree.visualItemRect(node);
    ASSERT_FALSE(r.isEmpty());
    Click(tree.viewport(), r.center());
}

// Opens the menu of a tree node as the user does: the node's branch unfolded, a click selecting
// it, a right press and release on it.
inline void RightPressNode(QTreeWidget& tree, QTreeWidgetItem* node)
{
    ASSERT_NE(node, nullptr);
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    ClickNode(tree, node);
    const QPoint at = tree.visualItemRect(node).center();
    Press(tree.viewport(), at, Qt::RightButton);
    Release(tree.viewport(), at, Qt::RightButton);
}

// Runs open, which brings up a popup menu, and hands the menu to look while it is up; look may
// choose an entry. The menu is closed afterwards. False when no menu came up.
inline bool WithPopup(const std::function<void()>& open, const std::function<void(QMenu&)>& look)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        opened = true;
        look(*menu);
        if (menu && menu->isVisible())
            menu->close();
    });
    open();
    QApplication::processEvents();
    return opened;
}

}  // namespace shelltest
