/*
 * Builds the layout frame's widgets and keeps the tree, the drawing view and the status panels in
 * step with the frame's data. Tree items carry no data of their own: m_objects maps each item to
 * its layout object, and both maps are refilled whenever RebuildTree recreates the items. Tree
 * events go through ObjectOf to m_tree, which decides what they mean, while pointer events update
 * the frame first and then reach the optional hooks. The frame calls back through SetView, so the
 * form registers once its widgets exist and withdraws in its destructor.
 */
#include "LineForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "LineCursors.h"
#include "LineDetectBinding.h"
#include "LineImportBar.h"
#include "LineModelBar.h"

namespace {

constexpr QRgb kPanelColour = 0xE4E4E4;  // Windows colour 15000804
// In pixels; a splitter handle dragged further left than this is put back here, so the left column
// cannot vanish.
constexpr int kSplitterMinimum = 5;
// Only marks the drag; its data stays empty because the tree widget remembers the dragged item in
// m_dragItem.
const char* const kDragMime = "application/x-glimora-tree-node";

// Paints controller nodes on their link-state colour while the highlight is on.
class TLinkStateDelegate : public QStyledItemDelegate {
public:
    TLinkStateDelegate(TLineFrameForm& form, QObject* parent) : QStyledItemDelegate(parent), m_form(form) {}

    // Three cases fall back to the normal look: highlight off, a node that is not a controller,
    // and a null controller pointer. The highlight is read at each paint, so switching it needs
    // only a viewport update.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* item = m_form.tv1->itemFromIndex(index);
        const TLayoutObject object = m_form.ObjectOf(item);
        const auto* unit = std::get_if<TLEDControl*>(&object);
        if (!m_form.Tree().Highlight() || !unit || !*unit) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QColor colour = TLineTree::LinkStateColor((*unit)->LinkState);
        // Filled before the base class draws, so that the check box and the caption land on top of
        // the colour.
        painter->fillRect(o.rect, colour);
        // The selection shows the link colour too, with the caption over it.
        o.backgroundBrush = colour;
        // Without this the style would draw its selection bar over the link colour.
        o.state &= ~QStyle::State_Selected;
        o.palette.setColor(QPalette::Text, Qt::black);
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    TLineFrameForm& m_form;
};

QCursor CursorOf(TLineCursor c)
{
    switch (c) {
    case TLineCursor::Cross: return LineCursor(crLineAdd);
    case TLineCursor::Arrow: return QCursor(Qt::ArrowCursor);
    case TLineCursor::ArrowDown: return LineCursor(crLineDown);
    case TLineCursor::ArrowUp: return LineCursor(crLineUp);
    case TLineCursor::HandPoint: return QCursor(Qt::PointingHandCursor);
    case TLineCursor::CrossOut: return LineCursor(crLineDelete);
    case TLineCursor::StackedFrames: return LineCursor(crLineBlock);
    }
    // Reached only for a value outside the enumerators; each listed cursor has returned above.
    return QCursor(Qt::ArrowCursor);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TQtTreeTimer::TQtTreeTimer(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    // OnTimer is looked up at each timeout, so it can be set or replaced while the timer is
    // running.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (OnTimer)
            OnTimer();
    });
}

void TQtTreeTimer::SetEnabled(bool enabled)
{
    // A running timer keeps its start: a second highlight does not lengthen the first.
    if (!enabled)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

// ---------------------------------------------------------------------------------------------

TLineFrameForm::TLineFrameForm(TLineFrame& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_tree(frame), m_highlightTimer(TLineTree::HighlightMs)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(m_splitter);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    tv1 = new TLineTreeWidget(*this, left);
    tv1->setItemDelegate(new TLinkStateDelegate(*this, tv1));
    QPalette pal = tv1->palette();
    pal.setColor(QPalette::Base, QColor(kPanelColour));
    tv1->setPalette(pal);
    ImgView321 = new TImgView32Ex(m_splitter);
    ImgView321->setMinimumSize(64, 64);
    ModelBar = new TLineModelBar(*this, left);
    leftColumn->addWidget(ModelBar);
    auto* limitRow = new QHBoxLayout;
    limitRow->setContentsMargins(4, 2, 4, 2);
    // The caption's own trailing blanks are gone once it is translated.
    limitRow->setSpacing(6);
    limitRow->addWidget(new QLabel(QStringLiteral("端口限制点数       "), left));
    se1 = new QSpinBox(left);
    // The value counts once typed (Enter or leaving the box): the digits on the way to 300
    // would otherwise each convert the controllers.
    se1->setKeyboardTracking(false);
    limitRow->addWidget(se1, 1);
    leftColumn->addLayout(limitRow);
    leftColumn->addWidget(tv1, 1);
    leftColumn->addWidget(new TLineImportBar(m_frame, left));
    m_splitter->addWidget(left);
    m_splitter->addWidget(ImgView321);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 800});
    // A position of 3 in a splitter 1000 pixels wide becomes the sizes 5 and 995.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
        if (pos < kSplitterMinimum)
            m_splitter->setSizes({kSplitterMinimum, m_splitter->width() - kSplitterMinimum});
    });
    column->addWidget(m_splitter, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // The fourth panel is the widest and alone has a stretch factor, so it takes the spare width
    // of the bar.
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setMinimumWidth(i == 3 ? 300 : 110);
        StatusBar1->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    column->addWidget(StatusBar1);

    ImgView321->SetContentSize(m_frame.FContentWidth, m_frame.FContentHeight);
    // The flag is tested at each paint, so the frame can suspend its drawing without removing the
    // layer.
    ImgView321->AddLayer([this](TBitmap32& bitmap, const TImgViewTransform& view) {
        if (m_frame.FPaintEnabled)
            m_frame.PaintLayer(bitmap, view);
    });
    ImgView321->setCursor(CursorOf(m_frame.FCursor));
    ImgView321->ResetCentered = false;
    ImgView321->TimeOut = 40;
    // Moves take a detour through ViewMouseMove, which brings the frame's pointer state up to date
    // before the hook sees them.
    ImgView321->OnMouseMove = [this](const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m) { ViewMouseMove(p, b, m); };
    ImgView321->OnMouseDown = [this](const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        if (OnViewMouseDown)
            OnViewMouseDown(p, b, m);
    };
    ImgView321->OnMouseUp = [this](const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        if (OnViewMouseUp)
            OnViewMouseUp(p, b, m);
    };
    // BindLineEditor wraps this handler, so it must be set before the editor is bound or it would
    // replace the editor's.
    ImgView321->OnMouseLeave = [this] {
        m_frame.FPointerInView = false;
        ImgView321->Repaint();
    };

    tv1->OnDoubleClick = [this](Qt::KeyboardModifiers m) { TreeDoubleClick(m); };
    tv1->OnItemMenu = [this](QTreeWidgetItem* item, const QPoint& pos) { TreeContextMenu(item, pos); };
    // The menu is built anew for each opening and lives on the stack; exec returns once it has
    // closed.
    tv1->OnTreeMenu = [this](const QPoint& pos) {
        QMenu menu(this);
        BuildTreeMenu(menu, *this);
        menu.exec(pos);
    };
    m_tree.SetTimer(&m_highlightTimer);
    // The delegate reads the highlight while painting, so a change only has to repaint the
    // viewport, not rebuild the items.
    m_tree.OnHighlightChanged = [this] { tv1->viewport()->update(); };
    m_tree.OnClearSelection = nullptr;
    OnMessage = [this](const QString& caption, const QString& text) { QMessageBox::warning(this, caption, text); };
    // Callbacks such as Repaint and CursorChanged use ImgView321 without a null check, so this
    // must come after the widgets are created.
    m_frame.SetView(this);
    ShowStatus();
    // Created before the button handler below, which dereferences it.
    Detection = std::make_unique<TLineDetection>(*this);
    ModelBar->OnDetect = [this] { Detection->btn7Click(); };
    ModelBar->UpdateButtons();
    PortLimitChanged();
    connect(se1, &QSpinBox::valueChanged, this, [this](int value) { PortLimitTyped(value); });
}

// Copies the limit from the frame to the box. Signals are blocked because setRange and setValue
// can both emit valueChanged, which would come back as a typed entry through PortLimitTyped. A
// maximum of 0 still gives the valid range 1 to 1.
void TLineFrameForm::PortLimitChanged()
{
    const QSignalBlocker quiet(se1);
    se1->setRange(1, std::max(1, m_frame.FPortLimitMax));
    se1->setValue(m_frame.FPortLimit);
}

void TLineFrameForm::PortLimitTyped(int value)
{
    // The entry may convert the controllers to the other port size, which resets the limit;
    // the box then shows what was typed, within the range the port size allows.
    const int32_t shown = m_frame.PortLimitEntered(value);
    // The maximum is read only after PortLimitEntered has returned, since a conversion can change
    // it. With a maximum of 512, a returned 900 is stored as 512 and a returned 0 as 1.
    m_frame.FPortLimit = std::clamp(shown, 1, std::max(1, m_frame.FPortLimitMax));
    PortLimitChanged();
}

void TLineFrameForm::UndoActionsChanged()
{
    if (OnUndoActionsChanged)
        OnUndoActionsChanged();
}

TLineFrameForm::~TLineFrameForm()
{
    // Detection reaches into the tree and the frame: it goes first.
    Detection.reset();
    // The tree widget is a child and is destroyed by the QWidget base after m_objects is gone, so
    // its signals must stop reaching this form now.
    AttachTreeEvents(false);
    // The frame is only referenced here and may live on; it must not keep a pointer to a destroyed
    // view.
    m_frame.SetView(nullptr);
}

// Looks the item up by address and never dereferences it, so a null item is allowed and gives the
// default, empty object. Callers rely on this for clicks on blank space and for a tree without a
// current item.
TLayoutObject TLineFrameForm::ObjectOf(const QTreeWidgetItem* item) const
{
    const auto it = m_objects.find(item);
    return it == m_objects.end() ? TLayoutObject{} : it->second;
}

void TLineFrameForm::AttachTreeEvents(bool attach)
{
    // Connecting twice would run each handler twice per event, so a repeated request does nothing.
    if (attach == m_treeEventsAttached)
        return;
    m_treeEventsAttached = attach;
    if (!attach) {
        // Removes each connection from the tree to this form. The double click and menu callbacks
        // are plain function members, so they keep working.
        disconnect(tv1, nullptr, this, nullptr);
        return;
    }
    connect(tv1, &QTreeWidget::itemSelectionChanged, this, &TLineFrameForm::TreeSelectionChanged);
    connect(tv1, &QTreeWidget::itemChanged, this, &TLineFrameForm::TreeItemChanged);
    connect(tv1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { TreeExpansion(i, true); });
    connect(tv1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { TreeExpansion(i, false); });
}

// Creates the items depth first and in the order of the nodes, so child i of an item matches
// Children[i] of its node; ApplyExpansion and the selection path depend on that. The tree events
// must be detached, because setting text and check state emits itemChanged.
void TLineFrameForm::BuildItems(const std::vector<TLineTreeNode>& nodes, QTreeWidgetItem* parent)
{
    for (const TLineTreeNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tv1);
        item->setText(0, node.Caption);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setCheckState(0, node.Checked ? Qt::Checked : Qt::Unchecked);
        m_objects[item] = node.Object;
        if (const auto* port = std::get_if<TCom*>(&node.Object))
            m_portNodes.insert(*port, item);
        BuildItems(node.Children, item);
    }
}

// Runs after the items exist and walks both trees side by side, children before their parent. Only
// controller nodes take a stored state; other items keep the one they were created with.
void TLineFrameForm::ApplyExpansion(QTreeWidgetItem* item, const TLineTreeNode& node)
{
    for (int i = 0; i < item->childCount() && i < static_cast<int>(node.Children.size()); ++i)
        ApplyExpansion(item->child(i), node.Children[static_cast<size_t>(i)]);
    if (std::holds_alternative<TLEDControl*>(node.Object))
        item->setExpanded(node.Expanded);
}

// Recreates the items from m_tree.Build and then restores expansion, scroll position and
// selection. It does nothing while the frame has FTreeRebuild switched off. Item pointers held
// from before the call are invalid afterwards.
void TLineFrameForm::RebuildTree(bool focus)
{
    if (!m_frame.FTreeRebuild)
        return;
    tv1->setUpdatesEnabled(false);
    // Remembers the object at the top of the visible area, not its item, because clear deletes the
    // items.
    const TLayoutObject top = ObjectOf(tv1->itemAt(0, 0));
    AttachTreeEvents(false);
    tv1->clear();
    // The keys of m_objects and the values of m_portNodes now point to deleted items, so both maps
    // go with them.
    m_objects.clear();
    m_portNodes.clear();

    const TLineTreeBuild build = m_tree.Build();
    BuildItems(build.Roots, nullptr);
    for (int i = 0; i < tv1->topLevelItemCount(); ++i)
        ApplyExpansion(tv1->topLevelItem(i), build.Roots[static_cast<size_t>(i)]);

    AttachTreeEvents(true);
    tv1->setUpdatesEnabled(true);
    if (!std::holds_alternative<std::monostate>(top))
        for (const auto& [item, object] : m_objects)
            if (object == top) {
                // Brings the remembered object's new item back to the top edge; if the object is
                // no longer in the tree, no scrolling happens here.
                tv1->scrollToItem(item, QAbstractItemView::PositionAtTop);
                break;
            }
    if (tv1->topLevelItemCount() == 0)
        return;
    if (focus)
        tv1->setFocus();
    if (!build.SelectPath.empty()) {
        QTreeWidgetItem* item = tv1->topLevelItem(build.SelectPath[0]);
        // The first index picks a root and each later one a child: {1, 0, 2} is the third child of
        // the first child of the second root. An index out of range gives null and ends the walk.
        for (size_t i = 1; item && i < build.SelectPath.size(); ++i)
            item = item->child(build.SelectPath[i]);
        if (item) {
            // The tree events are attached again by now, so without the blocker this would be
            // handled as a selection made by the user.
            const QSignalBlocker quiet(tv1);
            tv1->setCurrentItem(item);
        }
    }
}

// Updates captions in place, which keeps the items and thus the selection and scroll position. A
// controller also renews its ports' captions, found through NodeOfPort; ports without an item are
// skipped.
void TLineFrameForm::RefreshNodeText(QTreeWidgetItem* node)
{
    const TLayoutObject object = ObjectOf(node);
    if (const auto* port = std::get_if<TCom*>(&object); port && *port) {
        node->setText(0, (*port)->GetCaptionText());
    } else if (const auto* unit = std::get_if<TLEDControl*>(&object); unit && *unit) {
        // Holds back itemChanged for the controller and for the port captions below. The model's
        // own signals are not blocked, so the view still redraws.
        const QSignalBlocker quiet(tv1);
        if (dynamic_cast<TMasterControl*>(*unit))
            node->setText(0, (*unit)->DisplayName);
        else if (node->text(0).contains(QLatin1Char('[')))
            RecaptionControllerNode(node, **unit);
        else  // a master's own board is captioned by its name alone, as the tree builds it
            node->setText(0, (*unit)->GetCaptionText());
        for (TCom* port : (*unit)->GetComs())
            if (QTreeWidgetItem* item = NodeOfPort(port))
                item->setText(0, port->GetCaptionText());
    }
}

void TLineFrameForm::RefreshSelectedNodeText()
{
    if (QTreeWidgetItem* item = tv1->currentItem())
        RefreshNodeText(item);
}

void TLineFrameForm::RefreshPortNodeText(const TCom* port)
{
    if (QTreeWidgetItem* item = NodeOfPort(port))
        item->setText(0, port->GetCaptionText());
}

// Replaces the part from the first bracket on and keeps the head: "3[Old]" with the display name
// "New" becomes "3[New]". Both parts go into one arg call, so a "%1" inside a name is not
// substituted.
void TLineFrameForm::RecaptionControllerNode(QTreeWidgetItem* node, const TLEDControl& control)
{
    const QString text = node->text(0);
    const qsizetype bracket = text.indexOf(QLatin1Char('['));
    const QString head = bracket < 0 ? QString() : text.left(bracket);
    node->setText(0, QStringLiteral("%1[%2]").arg(head, control.DisplayName));
}

void TLineFrameForm::ExpandTree(bool value)
{
    if (tv1->topLevelItemCount() == 0)
        return;
    // Everything is opened even when collapsing is asked for. The loop below then closes only the
    // upper level, so a node opened later shows its whole subtree.
    tv1->expandAll();
    if (value)
        return;
    tv1->setUpdatesEnabled(false);
    for (int i = 0; i < tv1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tv1->topLevelItem(i);
        const TLayoutObject object = ObjectOf(top);
        const auto* unit = std::get_if<TLEDControl*>(&object);
        if (unit && dynamic_cast<TMasterControl*>(*unit)) {
            // A master stays open and its direct children are closed; any other root is closed
            // itself.
            for (int s = 0; s < top->childCount(); ++s)
                top->child(s)->setExpanded(false);
        } else {
            top->setExpanded(false);
        }
    }
    tv1->setUpdatesEnabled(true);
}

// Reads the state from the items themselves, so it also covers changes made while the tree events
// were detached.
void TLineFrameForm::StoreTreeExpansion()
{
    for (const auto& [item, object] : m_objects)
        if (const auto* unit = std::get_if<TLEDControl*>(&object); unit && *unit)
            (*unit)->Expanded = item->isExpanded() ? 1 : 0;
}

void TLineFrameForm::ShowPortEnd(bool first)
{
    if (m_frame.ShowPortEnd(first, ImgView321->View()))
        ImgView321->PaintBuffer();
}

void TLineFrameForm::DropNode(QTreeWidgetItem* source, QTreeWidgetItem* target)
{
    // Both objects are taken before anything changes, because RebuildTree deletes the two items;
    // source and target must not be used after it.
    const TLayoutObject s = ObjectOf(source), t = ObjectOf(target);
    switch (m_tree.Drop(s, t)) {
    case TDropAction::HiddenPort:
        if (OnMessage)
            OnMessage(TLineFrame::SWarning, TLineTree::SHiddenPort);
        return;
    case TDropAction::SwapPorts:
    case TDropAction::SwapSubControls:
    case TDropAction::SwapControls:
        RebuildTree(false);
        m_frame.UpdatePortLabels();
        Repaint();
        return;
    case TDropAction::None:
        return;
    }
}

void TLineFrameForm::TreeSelectionChanged()
{
    QTreeWidgetItem* item = tv1->currentItem();
    // The hook, when set, has priority over the frame's edit mode in telling whether selecting is
    // active.
    m_tree.SelectionChanged(ObjectOf(item), SelectActionChecked ? SelectActionChecked() : m_frame.FEditMode == emSelect);
}

// Compares the box with the object's Enabled state and passes on only a difference. For a node
// without a port or controller the comparison value stays true, so only clearing its box is
// reported.
void TLineFrameForm::TreeItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != 0)
        return;
    const TLayoutObject object = ObjectOf(item);
    const bool checked = item->checkState(0) == Qt::Checked;
    // Only a change of the box itself counts; a caption change arrives here too.
    bool current = true;
    if (const auto* port = std::get_if<TCom*>(&object); port && *port)
        current = (*port)->Enabled != 0;
    else if (const auto* unit = std::get_if<TLEDControl*>(&object); unit && *unit)
        current = (*unit)->Enabled != 0;
    if (current != checked)
        m_tree.CheckChanged(object, checked);
}

void TLineFrameForm::TreeExpansion(QTreeWidgetItem* item, bool expanded) { TLineTree::ExpansionChanged(ObjectOf(item), expanded); }

// A plain double click asks for the first end of the port, one with Ctrl for the other.
void TLineFrameForm::TreeDoubleClick(Qt::KeyboardModifiers modifiers) { ShowPortEnd(!(modifiers & Qt::ControlModifier)); }

void TLineFrameForm::TreeContextMenu(QTreeWidgetItem* item, const QPoint& globalPos)
{
    QMenu menu(this);
    if (BuildNodeMenu(menu, ObjectOf(item)))
        menu.exec(globalPos);
}

void TLineFrameForm::ViewMouseMove(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // The pointer state is stored before the hook runs, so code called from the hook reads this
    // move's position and not the previous one.
    m_frame.FPointerPos = ImgView321->View().ToContent({static_cast<float>(p.x()), static_cast<float>(p.y())});
    // During a drag the view holds the mouse and still receives moves from outside its area, hence
    // the test against its rectangle.
    m_frame.FPointerInView = ImgView321->rect().contains(p);
    m_frame.UpdateStatusText(p, ImgView321->View());
    ShowStatus();
    if (OnViewMouseMove)
        OnViewMouseMove(p, button, modifiers);
    // Repainted last, after the hook may have changed the pending state, so a pending paste or
    // block is drawn for the new pointer position.
    if (m_frame.FPastePending || m_frame.FBlockPending)
        ImgView321->Repaint();
}

void TLineFrameForm::ShowStatus()
{
    StatusPanels[0]->setText(m_frame.FStatusText);
    StatusPanels[1]->setText(m_frame.FStatusNode);
    StatusPanels[2]->setText(m_frame.FStatusColour);
    StatusPanels[3]->setText(m_frame.FStatusPoints);
}

void TLineFrameForm::ContentSizeChanged(int32_t width, int32_t height)
{
    ImgView321->SetContentSize(width, height);
    ShowStatus();
}

void TLineFrameForm::CursorChanged(TLineCursor cursor) { ImgView321->setCursor(CursorOf(cursor)); }

void TLineFrameForm::Repaint() { ImgView321->Repaint(); }

void TLineFrameForm::UpdatePortLabels() { m_frame.UpdatePortLabels(); }

void TLineFrameForm::ResetZoom()
{
    // The scale is set first, so that centring works with the final zoom.
    ImgView321->SetScale(1.0f);
    ImgView321->CenterView();
    ImgView321->Repaint();
}

void TLineFrameForm::ModelButtonsChanged() { ModelBar->UpdateButtons(); }

void TLineFrameForm::ShowError(const QString& caption, const QString& text)
{
    if (OnMessage)
        OnMessage(caption, text);
}

// ---------------------------------------------------------------------------------------------

TLineTreeWidget::TLineTreeWidget(TLineFrameForm& form, QWidget* parent) : QTreeWidget(parent), m_form(form)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

// Handles two presses itself. A right press on the node that is already current opens that node's
// menu and skips the base class; on another node the base class gets the press. A left press with
// Ctrl on a controller or port only arms a drag, which mouseMoveEvent starts.
void TLineTreeWidget::mousePressEvent(QMouseEvent* e)
{
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    m_dragItem = nullptr;
    m_itemMenuShown = false;
    if (e->button() == Qt::RightButton && item && item == currentItem()) {
        // Set before the hook, because an open menu runs its own event loop and the matching
        // context menu event can arrive during it.
        m_itemMenuShown = true;
        if (OnItemMenu)
            OnItemMenu(item, e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier) && item &&
        TLineFrame::isLEDControlOrCom(m_form.ObjectOf(item))) {
        m_dragItem = item;
        m_pressPos = e->position().toPoint();
    }
    QTreeWidget::mousePressEvent(e);
}

// The base class is not called, so a double click does not fold or unfold the node. A right double
// click on a node is dropped.
void TLineTreeWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton && itemAt(e->position().toPoint()))
        return;
    if (OnDoubleClick)
        OnDoubleClick(e->modifiers());
}

void TLineTreeWidget::mouseMoveEvent(QMouseEvent* e)
{
    // The distance is the sum of both axes: with a threshold of 10, a press at (20, 30) starts a
    // drag at (26, 34), since 6 + 4 = 10.
    if (m_dragItem && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kDragMime), QByteArray());
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        // exec returns only when the drag has ended. A successful drop has rebuilt the tree by
        // then and deleted this item, so the pointer is cleared.
        m_dragItem = nullptr;
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

void TLineTreeWidget::dragEnterEvent(QDragEnterEvent* e)
{
    // Accepts only a drag this widget started itself; dropEvent needs m_dragItem to know the
    // source.
    if (e->source() == this && m_dragItem)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TLineTreeWidget::dragMoveEvent(QDragMoveEvent* e)
{
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    // Asked again for each move, so the pointer shows whether the node under it is a valid target.
    if (m_dragItem && target && TLineTree::CanDragOver(m_form.ObjectOf(m_dragItem), m_form.ObjectOf(target)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TLineTreeWidget::contextMenuEvent(QContextMenuEvent* e)
{
    // A right press on the selected node has shown that node's menu already.
    if (m_itemMenuShown && e->reason() == QContextMenuEvent::Mouse) {
        // The flag swallows one event only. A menu requested from the keyboard has another reason
        // and is still shown.
        m_itemMenuShown = false;
        return;
    }
    if (OnTreeMenu)
        OnTreeMenu(e->globalPos());
}

// The base class is not called, because it would move the items itself. DropNode changes the
// layout objects instead and the tree is rebuilt from them; a drop on blank space changes nothing.
void TLineTreeWidget::dropEvent(QDropEvent* e)
{
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (m_dragItem && target)
        m_form.DropNode(m_dragItem, target);
    e->acceptProposedAction();
}
