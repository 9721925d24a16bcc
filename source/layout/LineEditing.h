#pragma once
// The pointer and keyboard gestures of the layout view, without widgets: the view forwards each
// press, move, release and key as position, button and modifiers, and the editor changes the
// layout document. Tests replay tables of such events.
#include <QPoint>
#include <functional>
#include <memory>

#include "LineGrid.h"
#include "LinePortCommands.h"
#include "LineUndo.h"

// What the gestures ask of the windows around the view; every hook is optional.
struct TLineEditorHooks {
    std::function<bool()> IsPanMode;                   // the view pans with the left button
    std::function<bool()> ConfirmResize;               // "信息" "是否确定修改?" with Yes and No
    std::function<void()> ApplyResize;                 // the size typed in the width and height edits
    std::function<void(int32_t col, int32_t row)> OpenLineSize;
    std::function<void()> OpenArray;                   // "阵列" with its stored settings
    std::function<void(const QPoint& screen)> PopupChipMenu;
    std::function<void()> FocusView;
    std::function<void()> RefreshSelectedNodeText;
    std::function<void()> AddModeChosen;               // the layout window shows its add tool
    std::function<bool()> HideLabelEditor;             // true when the inline editor was shown
    std::function<bool(const QPoint& screen, Qt::KeyboardModifiers)> LabelPress;
    std::function<void()> SelectAllPorts;              // the tree's port selection follows "全选"
};

class TLineEditor {
public:
    explicit TLineEditor(TLineFrame& frame);

    TLineFrame& Frame() { return m_frame; }
    TLineUndo Undo;
    TLinePlacement Place;
    TLinePortCommands Ports;
    TLineEditorHooks Hooks;

    // Screen pixels to view units; screen and content coincide until the view sets its own.
    void SetTransform(const TImgViewTransform* view) { m_view = view; }

    // --- events of the view ---------------------------------------------------------------
    void MouseDown(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void MouseMove(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void MouseUp(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void MouseLeave();
    // True when the key was taken.
    bool KeyDown(int key, Qt::KeyboardModifiers mods);
    void KeyUp(int key, Qt::KeyboardModifiers mods);

    // --- actions ---------------------------------------------------------------------------
    void ActionInsert();
    void ActionSelect();
    void ActionLineSelect();
    void ActionReverse();
    void ActionLink();
    void ActionAll();
    void ActionCopy();
    void ActionCut();
    void ActionPaste();
    // The layout window's array tool: the array dialog for the selection, or with nothing
    // selected the mode whose rectangle selects the points to repeat.
    void ActionArrayTool();
    // "删除": the selection, or with nothing selected the delete-by-clicking mode.
    void ActionDelete();
    // The Delete key: one deletion and one undo snapshot per press.
    void DeleteKey();
    void CancelPendingEdits();
    // Which of the radio actions add, select, line select, reverse and link is ticked (its mode;
    // 2 for line select).
    uint8_t CheckedAction() const { return m_checked; }

    // --- the rules, for the view and for tests ---------------------------------------------
    // Grid rectangle of a dragged screen rectangle from its press corner a to its other corner b.
    TRect ScreenRectToGrid(const QPoint& a, const QPoint& b) const;
    // The nodes of an add-mode rectangle in the order they are wired.
    static std::vector<QPoint> FillOrder(TRect r, int32_t direction, int32_t w, int32_t h, bool byRows, bool snake);
    void FillRect(const TRect& r, int32_t direction);
    void AddRun(int32_t col, int32_t row);
    bool SelectInRect(const TRect& r);
    bool DeselectInRect(const TRect& r);
    void CommitRectangle(Qt::KeyboardModifiers mods);
    void DropSelection();
    void MirrorSelection(bool leftToRight);
    // The lamp node within 2 view units of P (hidden ports skipped), and the port holding one
    // (hidden ports included); searched from the last port and node backwards.
    TLnfData* PointAt(const TFloatPoint& p) const;
    TCom* PortAt(const TFloatPoint& p) const;

private:
    TFloatPoint ToContent(const QPoint& screen) const;
    QPoint ToScreen(const TFloatPoint& content) const;
    // Node (column, row) of a grid hit at the content point, 0-based.
    bool GridNode(const TFloatPoint& content, QPoint& node) const;
    void EnsureCurrentPort();
    void BandPress(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    bool SelectPress(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    bool PickPoint(const QPoint& p, Qt::KeyboardModifiers mods);
    // True when the press completed a link or a second pick.
    bool PickPress(const QPoint& p);
    void StartMove(const TFloatPoint& at);
    void ReturnToAddMode();
    void ChooseMode(uint8_t mode, uint8_t checked);
    void ClearSelection();
    void AddPointAtPointer(const QPoint& p);
    // The canvas node nearest to a screen point.
    bool NearestNode(const QPoint& p, QPoint& node) const;
    TLnfDataPtr Shared(const TLnfData* node) const;
    void AfterSelection();
    void Call(const std::function<void()>& hook) const
    {
        if (hook)
            hook();
    }
    void RebuildTree();

    TLineFrame& m_frame;
    const TImgViewTransform* m_view = nullptr;
    uint8_t m_checked = emAdd;
    bool m_pickOneShot = false;
    bool m_copyOnRect = false;
    bool m_cutOnRect = false;
};
