/*
 * Routes pointer, key and leave events to the editor and fills in part of the editor's hooks with
 * calls on the form and view. Pointer buttons and moves pass through the form, so it can keep its
 * status panels current; keys and leaving come straight from the view.
 */
#include "LineEditorBinding.h"

#include <QKeyEvent>
#include <QMessageBox>

#include "LineEditing.h"
#include "LineForm.h"

void BindLineEditor(TLineFrameForm& form, TLineEditor& editor)
{
    TImgView32Ex* view = form.ImgView321;
    form.Editor = &editor;
    // The editor keeps this address, not a copy, so the view must live as long as the editor
    // converts positions.
    editor.SetTransform(&view->View());
    form.OnViewMouseDown = [&form, &editor](const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        editor.MouseDown(p, b, m);
        form.ShowStatus();
    };
    form.OnViewMouseMove = [&editor](const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m) { editor.MouseMove(p, b, m); };
    form.OnViewMouseUp = [&form, &editor](const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        editor.MouseUp(p, b, m);
        form.ShowStatus();
    };
    view->OnKeyDown = [&editor](QKeyEvent* e) {
        if (!editor.KeyDown(e->key(), e->modifiers()))
            e->ignore();
    };
    view->OnKeyUp = [&editor](QKeyEvent* e) { editor.KeyUp(e->key(), e->modifiers()); };
    // The form's constructor has already set a leave handler. It is captured before the assignment
    // replaces it and runs after the editor's, so both stay in effect.
    view->OnMouseLeave = [leave = view->OnMouseLeave, &editor] {
        editor.MouseLeave();
        if (leave)
            leave();
    };

    TLineEditorHooks& h = editor.Hooks;
    h.IsPanMode = [view] { return view->DragModed(); };
    h.FocusView = [view] { view->setFocus(); };
    h.RefreshSelectedNodeText = [&form] { form.RefreshSelectedNodeText(); };
    h.PopupChipMenu = [&form](const QPoint& p) { form.PopupPointMenu(p); };
    h.ConfirmResize = [&form] {
        return QMessageBox::question(&form, form.Tr(QStringLiteral("信息")), form.Tr(QStringLiteral("是否确定修改?")),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    form.Tree().OnSnapshot = [&editor] { editor.Undo.Push(); };
    editor.Undo.OnStoreTreeExpansion = [&form] { form.StoreTreeExpansion(); };
}
