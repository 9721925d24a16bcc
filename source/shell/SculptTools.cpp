/*
 * Attaches the size and stretch bar, the label editor and three placement dialogs to a sculpt
 * window by filling the hooks of its editor, line form and action table with lambdas. Pointer
 * positions arrive in screen pixels, are turned into content coordinates by the view and then go
 * to Labels, while layout changes go through Transforms or Arrays. The tools object is a child of
 * the form and lives no longer than it; BindSculptTools keeps it to one per form.
 */
#include "SculptTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include "ImgViewEx.h"
#include "LanguageManager.h"
#include "LineEditing.h"
#include "LineForm.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "SculptFrm.h"

TSculptTools::TSculptTools(TSculptFrm& form)
    : QObject(&form), Transforms(form.Frame(), form.Editor().Undo), Arrays(form.Editor()), Labels(form.Frame(), Transforms),
      m_form(form)
{
    // SculptToolsOf finds the object by this name. Changed here alone, BindSculptTools would no
    // longer find the object and would build another set on the next call.
    setObjectName(QStringLiteral("SculptTools"));
    TLineFrame& frame = form.Frame();
    TLineEditor& editor = form.Editor();
    TLineFrameForm& lineForm = *form.LineForm;
    TImgView32Ex* view = lineForm.ImgView321;

    // The size and stretch bar sits between the view and the status bar.
    Bar = new TLineTransformBar(frame, Transforms, &lineForm);
    // The status bar is taken to be the last entry of the column: with three entries the bar is
    // inserted at index 2, just before it.
    if (auto* column = qobject_cast<QBoxLayout*>(lineForm.layout()))
        column->insertWidget(column->count() - 1, Bar);
    m_view = view;
    view->installEventFilter(this);
    form.installEventFilter(this);

    edt1 = new QLineEdit(view);
    edt1->hide();
    edt1->installEventFilter(this);
    connect(edt1, &QLineEdit::returnPressed, this, [this] { Labels.EditorEnter(); });
    Labels.ShowEditor = [this, view](const TFloatPoint& at, const QString& text) {
        const QPoint s = view->View().ToScreenRounded(at);
        edt1->setText(text);
        edt1->adjustSize();
        edt1->move(s);
        edt1->show();
        edt1->setFocus();
    };
    // The result tells whether an editor was open, so it is read before hide(). isHidden() reports
    // the editor's own state and is not affected by a hidden parent window.
    Labels.HideEditor = [this] {
        const bool shown = !edt1->isHidden();
        edt1->hide();
        return shown;
    };
    // Only a name the user can see in the editor is acted on.
    Labels.EditorText = [this] { return !edt1->isHidden() ? edt1->text() : QString(); };
    Transforms.OnHideLabelEditor = [this] {
        edt1->hide();
        Labels.Unmark();
    };

    editor.Hooks.OpenArray = [this] { OpenArray(); };
    editor.Hooks.OpenLineSize = [this](int32_t col, int32_t row) { OpenLineSize(col, row); };
    editor.Hooks.ApplyResize = [this] { Bar->Confirm(true); };
    editor.Hooks.LabelPress = [this](const QPoint& p, Qt::KeyboardModifiers) { return LabelPress(p); };
    editor.Hooks.HideLabelEditor = [this] {
        const bool shown = !edt1->isHidden();
        edt1->hide();
        Labels.Unmark();
        return shown;
    };
    // A right press drops a dragged label where it is; a dragged label follows the pointer.
    lineForm.OnViewMouseDown = [this, down = lineForm.OnViewMouseDown](const QPoint& p, Qt::MouseButton b,
                                                                        Qt::KeyboardModifiers m) {
        if (b == Qt::RightButton && Labels.Dragging()) {
            Labels.Drop(ToContent(p));
            return;
        }
        // The handler installed before this one, copied into the capture before the assignment
        // replaced it; it may be empty. A right press that drops a label returns above and does
        // not reach it.
        if (down)
            down(p, b, m);
    };
    lineForm.OnViewMouseMove = [this, move = lineForm.OnViewMouseMove](const QPoint& p, Qt::MouseButton b,
                                                                       Qt::KeyboardModifiers m) {
        if (Labels.Dragging())
            Labels.Move(ToContent(p));
        if (move)
            move(p, b, m);
    };

    TSculptActions& a = form.Actions;
    a.ModulePlacement = [this] { OpenModule(); };
    a.SpreadRows = [this] { Transforms.SpreadRowsAcrossCanvas(); };
    a.MoveSelection = [this](int dx, int dy) { Transforms.MoveSelectionBy(dx, dy); };
    a.WrapColumns = [this] {
        TMainFrm* main = m_form.Main;
        if (main && main->Shell())
            Transforms.WrapLayoutColumns(main->Shell()->SharedSettings().LineWidth);
    };
    // Entries are recognised by their built-in Chinese text, so this has to run while pm1 still
    // shows it; a translated entry would get no handler.
    for (QAction* item : form.pm1->actions()) {
        if (item->text() == QStringLiteral("垂直镜像"))
            connect(item, &QAction::triggered, this, [this] { Transforms.MirrorSubControllersVertical(); });
        else if (item->text() == QStringLiteral("换端口"))
            connect(item, &QAction::triggered, this, [this] {
                TLineFrameForm& f = *m_form.LineForm;
                const TLayoutObject selected = f.ObjectOf(f.tv1->currentItem());
                // Null when the tree's current item stands for something other than a TLEDControl;
                // ReversePortOrder is then called with null.
                const auto* unit = std::get_if<TLEDControl*>(&selected);
                Transforms.ReversePortOrder(unit ? *unit : nullptr);
            });
    }
}

TFloatPoint TSculptTools::ToContent(const QPoint& screen) const
{
    return m_form.LineForm->ImgView321->View().ToContent(
        {static_cast<float>(screen.x()), static_cast<float>(screen.y())});
}

// Each press restarts the timer, so three quick presses at one spot count as single, double,
// double. The first press of all is single because the timer is not yet valid.
bool TSculptTools::LabelPress(const QPoint& screen)
{
    // The view reports presses only; a second one soon after near the first is a double click.
    const bool twice = m_lastPress.isValid() && m_lastPress.elapsed() <= QApplication::doubleClickInterval() &&
                       (screen - m_lastPressAt).manhattanLength() <= QApplication::startDragDistance();
    m_lastPress.start();
    m_lastPressAt = screen;
    return Labels.Press(ToContent(screen), Qt::LeftButton, twice);
}

TArrayParsteFrm* TSculptTools::ArrayDialog()
{
    // Made on first use with the form as parent, then reused, which is why OpenArray loads the
    // settings again before showing it.
    if (!m_array)
        m_array = new TArrayParsteFrm(Arrays, Settings, &m_form);
    return m_array;
}

TlineFrm* TSculptTools::ModuleDialog()
{
    if (!m_module)
        m_module = new TlineFrm(Arrays, Settings, &m_form);
    return m_module;
}

TLineSizeFrm* TSculptTools::LineSizeDialog()
{
    if (!m_lineSize)
        m_lineSize = new TLineSizeFrm(Arrays, &m_form);
    return m_lineSize;
}

void TSculptTools::Translate(QDialog& dialog)
{
    // The dialogs are the window's own: its language files and its keys.
    static const char* const kBuiltInTitle = "sculptBuiltInTitle";
    // The untranslated title is kept at the first call, before TranslateForm can touch it. Later
    // calls translate from that text and not from an already translated one, so a language change
    // works on a reused dialog.
    if (!dialog.property(kBuiltInTitle).isValid())
        dialog.setProperty(kBuiltInTitle, dialog.windowTitle());
    if (m_form.Main)
        m_form.Main->Language().TranslateForm(&dialog);
    dialog.setWindowTitle(m_form.Tr(dialog.property(kBuiltInTitle).toString()));
}

void TSculptTools::OpenArray()
{
    TArrayParsteFrm* d = ArrayDialog();
    d->LoadSettings();
    Translate(*d);
    ShowModal(*d);
}

void TSculptTools::OpenModule()
{
    m_form.Editor().CancelPendingEdits();
    m_form.Frame().RepaintView();
    TlineFrm* d = ModuleDialog();
    d->SetModuleMode(true);
    d->LoadSettings();
    Translate(*d);
    ShowModal(*d);
}

void TSculptTools::OpenLineSize(int32_t col, int32_t row)
{
    TLineSizeFrm* d = LineSizeDialog();
    d->SetNode(col, row);
    Translate(*d);
    ShowModal(*d);
}

// Watches the view, the form and the label editor and passes every event on. A repaint of the view
// is the signal that the frame may have changed, so the bar is refreshed then; the stretch setting
// is looked up at each showing of the form.
bool TSculptTools::eventFilter(QObject* watched, QEvent* e)
{
    // Compared by address only: the view may already be half destroyed when its last events come.
    if (watched == m_view && e->type() == QEvent::Paint)
        Bar->SyncFromFrame();
    if (watched == &m_form && e->type() == QEvent::Show)
        Bar->SetStretchShown(m_form.Main && m_form.Main->State().MainSettings.ScupltScaled);
    // The press has already placed the caret by the time the button is released, so the number
    // around it can be found and selected for overtyping.
    if (watched == edt1 && e->type() == QEvent::MouseButtonRelease) {
        int start = 0, length = 0;
        TLabelPick::NumberUnderCaret(edt1->text(), edt1->cursorPosition(), start, length);
        edt1->setSelection(start, length);
    }
    return QObject::eventFilter(watched, e);
}

// Returns null while the form has no tools. The cast is unchecked, so no other direct child of the
// form may carry this name.
TSculptTools* SculptToolsOf(TSculptFrm& form)
{
    // The class has no meta-object of its own: it is found by its name.
    return static_cast<TSculptTools*>(form.findChild<QObject*>(QStringLiteral("SculptTools"), Qt::FindDirectChildrenOnly));
}

// Repeated calls return the same object. The new one is owned by the form, which its constructor
// passes on as the QObject parent.
TSculptTools& BindSculptTools(TSculptFrm& form)
{
    if (TSculptTools* tools = SculptToolsOf(form))
        return *tools;
    return *new TSculptTools(form);
}
