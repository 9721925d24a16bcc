/*
 * Sends synthetic mouse and key events to a line form's view and checks what the bound editor does
 * to the document. Form and editor share one TLineFrame, and BindLineEditor joins them before the
 * first event goes out. Two clicks place points, a repaint shows them, and a Delete key press
 * removes them again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "LineEditing.h"
#include "LineEditorBinding.h"
#include "LineForm.h"

namespace {

void Send(QWidget* w, QEvent::Type type, const QPoint& p, Qt::MouseButton button)
{
    // The last button argument is the set still held down, so a release reports none while a press
    // reports its own button.
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(LineEditorBinding, ClicksOnTheViewPlacePointsAndKeysDeleteThem)
{
    TLineFrame f;
    f.FLoaded = true;
    f.FModelFamily = 0;
    f.FPortFormat = 0;
    TLineFrameForm form(f);
    TLineEditor editor(f);
    editor.Undo.AutoSavePath.clear();
    BindLineEditor(form, editor);
    f.SetCanvasSize(16, 8, false);
    form.resize(900, 500);
    form.show();
    TImgView32Ex* view = form.ImgView321;
    view->TimeOut = 0;
    view->SetScale(4.0f);
    view->CenterView();

    // Two clicks on nodes (2, 3) and (5, 3); the first press adds the first controller.
    for (const QPoint node : {QPoint(2, 3), QPoint(5, 3)}) {
        // Node (2, 3) lies at view position (30, 40), one cell of 10 further on each axis, and is
        // then mapped to widget pixels.
        const QPoint at = view->View().ToScreenRounded({(node.x() + 1) * 10.0f, (node.y() + 1) * 10.0f});
        Send(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        Send(view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    ASSERT_EQ(f.FDocument->GetControlCount(), 1);
    TCom* port = f.FDocument->GetComs()[0];
    ASSERT_EQ(port->Count(), 2);
    EXPECT_EQ(port->GetItem(1)->Column, 5);
    EXPECT_EQ(form.tv1->topLevelItemCount(), 1);

    // The point is drawn in its port's colour where it was clicked.
    view->PaintBuffer();
    const QPoint at = view->View().ToScreenRounded({30.0f, 40.0f});
    int red = 0;
    // Counts strongly red pixels in a 25 x 25 window; the loose channel limits accept shades of
    // the port colour, not one exact value.
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            if (const uint32_t px = view->Buffer().Pixel(at.x() + dx, at.y() + dy);
                ((px >> 16) & 0xFF) > 100 && ((px >> 8) & 0xFF) < 40 && (px & 0xFF) < 40)
                ++red;
    EXPECT_GT(red, 10);

    // Select all, then one Delete press: one snapshot, the points gone.
    editor.ActionSelect();
    editor.ActionAll();
    // Counted after the select commands, so the difference belongs to the key press alone.
    const size_t snapshots = f.FUndoList.size();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view, &del);
    EXPECT_TRUE(port->IsEmpty());
    EXPECT_EQ(f.FUndoList.size(), snapshots + 1);
}

}  // namespace
