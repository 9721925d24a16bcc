#pragma once
// The widgets of the layout editor frame: the controller and port tree beside the layout view,
// and the status bar below. The form shows what TLineFrame and TLineTree decide and forwards the
// user's input to them; it keeps no layout state of its own beyond the tree's item map.
#include <QHash>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>

#include "ImgViewEx.h"
#include "LineChips.h"
#include "LineTree.h"

class QLabel;
class QSpinBox;
class TLineEditor;
class QMenu;
class QSplitter;
class QStatusBar;

// A QTimer behind the tree's highlight timer.
class TQtTreeTimer : public ITreeTimer {
public:
    explicit TQtTreeTimer(int intervalMs);
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class TLineTreeWidget;
class TLineModelBar;
class TLineDetection;

class TLineFrameForm : public QWidget, public ILineFrameView {
public:
    explicit TLineFrameForm(TLineFrame& frame, QWidget* parent = nullptr);
    ~TLineFrameForm() override;

    TLineFrame& Frame() { return m_frame; }
    TLineTree& Tree() { return m_tree; }
    TImgView32Ex* ImgView321 = nullptr;
    TLineTreeWidget* tv1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    TLineModelBar* ModelBar = nullptr;
    // Controller detection behind the "检测" button.
    std::unique_ptr<TLineDetection> Detection;
    QLabel* StatusPanels[4] = {};
    // The port limit: at most this many points go into a port.
    QSpinBox* se1 = nullptr;
    // The editor bound to this form, whose port commands the port menu runs; none until bound.
    TLineEditor* Editor = nullptr;
    // The undo or redo list changed.
    std::function<void()> OnUndoActionsChanged;

    // Where a message box would show; tests put their own in.
    std::function<void(const QString& caption, const QString& text)> OnMessage;
    // Pointer input of the view after the form has noted the position; the editing gestures
    // attach here.
    TCustomImgView32Ex::TMouseEvent OnViewMouseDown;
    TCustomImgView32Ex::TMouseEvent OnViewMouseMove;
    TCustomImgView32Ex::TMouseEvent OnViewMouseUp;
    // Whether the select action is checked (the tree clears the point selection then).
    std::function<bool()> SelectActionChecked;

    void RebuildTree(bool focus);
    void RefreshNodeText(QTreeWidgetItem* node);
    void RefreshSelectedNodeText();
    void RefreshPortNodeText(const TCom* port);
    void RecaptionControllerNode(QTreeWidgetItem* node, const TLEDControl& control);
    void ExpandTree(bool value) override;
    void StoreTreeExpansion();
    void ShowPortEnd(bool first);
    // The tree's drop of source on target.
    void DropNode(QTreeWidgetItem* source, QTreeWidgetItem* target);
    TLayoutObject ObjectOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* NodeOfPort(const TCom* port) const { return m_portNodes.value(port, nullptr); }
    void ShowStatus();

    // ILineFrameView
    void ContentSizeChanged(int32_t width, int32_t height) override;
    void CursorChanged(TLineCursor cursor) override;
    void Repaint() override;
    void RebuildTree() override { RebuildTree(false); }
    void UpdatePortLabels() override;
    void ResetZoom() override;
    void ModelButtonsChanged() override;
    void ShowError(const QString& caption, const QString& text) override;
    void UndoActionsChanged() override;
    void PortLimitChanged() override;
    // A value typed into se1.
    void PortLimitTyped(int value);

    // The chip, order, white and pattern commands of the node and point menus.
    TLineChips& Chips() { return m_chips; }
    // The user-interface language, for the chip table of the "IC" menu (1: English).
    std::function<int()> LanguageIndex;
    // A text the form shows in the interface's language; the text itself without a translator.
    std::function<QString(const QString&)> Translate;
    QString Tr(const QString& text) const { return Translate ? Translate(text) : text; }
    // The controller or port menu of a tree node; false (menu left empty) for any other node.
    bool BuildNodeMenu(QMenu& menu, const TLayoutObject& object);
    // The view's point menu, opened by a right press with Ctrl in select mode.
    void BuildPointMenu(QMenu& menu);
    void PopupPointMenu(const QPoint& viewPos);

private:
    void ApplyRefresh(TTreeRefresh refresh);
    void AddChipMenu(QMenu& menu, const TLayoutObject& object);
    void AddPortCommands(QMenu& menu, TCom* port);

    void BuildItems(const std::vector<TLineTreeNode>& nodes, QTreeWidgetItem* parent);
    void ApplyExpansion(QTreeWidgetItem* item, const TLineTreeNode& node);
    void AttachTreeEvents(bool attach);
    void TreeSelectionChanged();
    void TreeItemChanged(QTreeWidgetItem* item, int column);
    void TreeExpansion(QTreeWidgetItem* item, bool expanded);
    void TreeDoubleClick(Qt::KeyboardModifiers modifiers);
    void TreeContextMenu(QTreeWidgetItem* item, const QPoint& globalPos);
    void ViewMouseMove(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

    TLineFrame& m_frame;
    TLineTree m_tree;
    TQtTreeTimer m_highlightTimer;
    TLineChips m_chips{m_frame};
    std::unordered_map<const QTreeWidgetItem*, TLayoutObject> m_objects;
    // Port -> its node, for re-captioning; filled by every rebuild.
    QHash<const TCom*, QTreeWidgetItem*> m_portNodes;
    QSplitter* m_splitter = nullptr;
    bool m_treeEventsAttached = false;
};

// The tree widget: a Ctrl-drag moves nodes, a right press on the selected node asks for its menu.
class TLineTreeWidget : public QTreeWidget {
public:
    explicit TLineTreeWidget(TLineFrameForm& form, QWidget* parent = nullptr);

    std::function<void(Qt::KeyboardModifiers)> OnDoubleClick;
    std::function<void(QTreeWidgetItem*, const QPoint&)> OnItemMenu;
    // The tree's own menu, where no node menu was shown.
    std::function<void(const QPoint&)> OnTreeMenu;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TLineFrameForm& m_form;
    QTreeWidgetItem* m_dragItem = nullptr;
    QPoint m_pressPos;
    bool m_itemMenuShown = false;
};
