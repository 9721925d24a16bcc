/*
 * Shows the screen's programs, windows and contents as a tree, lets the user edit them, and hosts
 * the property frame of the selected node beside it. Editor changes the content; RebuildTree then
 * draws the tree anew from the view, and FollowSelection brings the frame in line. A click takes
 * the other path, through tv1Change, which shows a frame at once and, while playing, also decides
 * what happens to playback. SelectedNode is the selection, CurrentItem the program worked on or
 * played, and ItemPrepared is cleared whenever either or their content may have changed. The
 * selected mark on the content nodes has to be set before RebuildTree, because the tree takes its
 * current item from it.
 */
#include "ProgramTree.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ContentFrames.h"
#include "DebugUtils.h"
#include "FileDialogs.h"
#include "ItemFrame.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "LEDWindowFrame.h"
#include "LanguageManager.h"
#include "Playback.h"
#include "TextEdit.h"
#include "ViewFrame.h"
#include "ResourceStrings.h"

namespace {

// A tree node carrying its content node.
class TNodeItem : public QTreeWidgetItem {
public:
    // The tree item shares ownership of its content node, so the node outlives its removal from
    // the program for as long as the item, or a local copy of the pointer, exists.
    explicit TNodeItem(ILEDDrawPtr data) : Data(std::move(data)) {}
    ILEDDrawPtr Data;
};

// Clears a flag for the lifetime of the object and sets it again on the way out, also on errors.
class TFlagOff {
public:
    // The flag comes back as true, not as the value it had before. When guards nest, as when a
    // caller holding one calls RebuildTree, the end of the inner guard already turns the events on
    // again.
    explicit TFlagOff(bool& flag) : m_flag(flag) { m_flag = false; }
    ~TFlagOff() { m_flag = true; }
    TFlagOff(const TFlagOff&) = delete;
    TFlagOff& operator=(const TFlagOff&) = delete;

private:
    bool& m_flag;
};

// The screen label reacts to clicks.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QLabel::mousePressEvent(event);
        if (event->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
};

// The menu button opens its menu on the press, 12 pixels under its bottom edge.
class TMenuButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void()> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && OnMouseDown) {
            // The press is not passed on to QPushButton, so with a handler set a left press
            // neither sinks the button nor leads to its clicked signal. Other buttons take the
            // normal path.
            OnMouseDown();
            return;
        }
        QPushButton::mousePressEvent(event);
    }
};

// Taking a node out of the tree collapses it and its children.
void ExpandAll(QTreeWidgetItem* node)
{
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i)
        ExpandAll(node->child(i));
}

}  // namespace

// The level is tested first and the cast second, so a window or content node is turned down
// without looking at its content. A program counts as playable only when HasValidContent agrees.
bool CanPlay(const ILEDDrawPtr& node)
{
    if (NodeLevel(node) != TLEDLevel::Item)
        return false;
    auto* program = dynamic_cast<TLEDItem*>(node.get());
    return program && program->HasValidContent();
}

TProgramTree::TProgramTree(IProgramTreeHost* host, QWidget* parent)
    : QWidget(parent), Editor(*host), m_host(host)
{
    // The file dialog sits behind a replaceable function, so the choice of files can come from
    // elsewhere. An empty function makes AddMediaFiles return without doing anything.
    ChooseFiles = [this](const QString& filter) {
        return QFileDialog::getOpenFileNames(this, QString(), QString(), filter);
    };
    // TextEdit has to exist before the factory is made, because its pointer is handed over by
    // value in the next statement.
    TextEdit = new TTextEdit(host, this);
    DisplayFrameFactory =
        MakeDisplayFrameFactory(TextEdit, [this](const QString& fileName, TMediaLengthProbe::TAnswer answer) {
            Editor.RequestMediaLength(fileName, std::move(answer));
        });

    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* label = new TClickLabel(QStringLiteral("显示屏"), this);
    // The screen has no item in the tree, whose top level holds the programs, so this label is the
    // way to select it with the mouse.
    label->OnClick = [this] { ShowScreenFrame(ViewNode()); };
    lbl1 = label;
    left->addWidget(lbl1);
    tv1 = new QTreeWidget(this);
    tv1->setHeaderHidden(true);
    tv1->setRootIsDecorated(false);
    // Several nodes can be highlighted at once, but the commands work on the current item or on
    // SelectedNode, not on the whole highlighted set.
    tv1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(tv1);

    auto* buttons = new QHBoxLayout;
    btcptnpnl13 = new QPushButton(QStringLiteral("新建节目"), this);
    auto* menuButton = new TMenuButton(QStringLiteral("新建窗口"), this);
    NewWindow = menuButton;
    bcpCopy = new QPushButton(QStringLiteral("C"), this);
    bcpCopy->setToolTip(QStringLiteral("复制"));
    bcpPaste = new QPushButton(QStringLiteral("V"), this);
    bcpPaste->setToolTip(QStringLiteral("粘贴"));
    bcpdel = new QPushButton(QStringLiteral("X"), this);
    bcpdel->setToolTip(QStringLiteral("删除"));
    bcpUp = new QPushButton(QStringLiteral("↑"), this);
    bcpUp->setToolTip(QStringLiteral("向上"));
    bcpDown = new QPushButton(QStringLiteral("↓"), this);
    for (auto* b : {btcptnpnl13, NewWindow, bcpCopy, bcpPaste, bcpdel, bcpUp, bcpDown})
        buttons->addWidget(b);
    left->addLayout(buttons);
    row->addLayout(left, 1);

    pnl13 = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(pnl13);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // At least 300 wide, and as wide as the frame it holds needs: a fixed minimum on the panel
    // itself would squeeze a frame whose texts are longer in another language.
    panelLayout->addSpacerItem(new QSpacerItem(300, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    row->addWidget(pnl13, 1);

    pm1 = new QMenu(this);
    NFile = pm1->addAction(QStringLiteral("文件窗"));
    SWF1 = pm1->addAction(QStringLiteral("SWF文件"));
    N9 = pm1->addAction(QStringLiteral("图片"));
    N10 = pm1->addAction(QStringLiteral("网络摄像头"));
    N11 = pm1->addAction(QStringLiteral("字"));
    N22 = pm1->addAction(QStringLiteral("文本"));
    N23 = pm1->addAction(QStringLiteral("时间"));
    pm5 = new QMenu(this);

    connect(btcptnpnl13, &QPushButton::clicked, this, &TProgramTree::btcptnpnl13Click);
    menuButton->OnMouseDown = [this] { NewWindowMouseDown(); };
    connect(NFile, &QAction::triggered, this, [this] { AddMediaFilesCommand(0); });
    connect(SWF1, &QAction::triggered, this, [this] { AddMediaFilesCommand(1); });
    connect(N9, &QAction::triggered, this, [this] { AddMediaFilesCommand(2); });
    connect(N10, &QAction::triggered, this, &TProgramTree::NewCameraCommand);
    connect(N11, &QAction::triggered, this, &TProgramTree::NewFontItem);
    connect(N22, &QAction::triggered, this, &TProgramTree::NewTextItem);
    connect(N23, &QAction::triggered, this, &TProgramTree::NewTimeItem);
    connect(bcpCopy, &QPushButton::clicked, this, &TProgramTree::bcpCopyClick);
    connect(bcpPaste, &QPushButton::clicked, this, &TProgramTree::bcpPasteClick);
    connect(bcpdel, &QPushButton::clicked, this, &TProgramTree::bcpdelClick);
    connect(bcpUp, &QPushButton::clicked, this, &TProgramTree::bcpUpClick);
    connect(bcpDown, &QPushButton::clicked, this, &TProgramTree::bcpDownClick);
    // Qt sends this signal for changes made by code as well as by the user. Code that moves the
    // current item without wanting a reaction has to hold a TFlagOff on TreeEventsEnabled.
    connect(tv1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { tv1Change(current); });
    connect(tv1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* node = tv1->itemAt(pos);
        // A right click on empty space or on a node outside the selection opens no menu, since the
        // commands in it act on the current selection and not on the node under the mouse.
        if (!node || !node->isSelected())
            return;
        FillContextMenu(NodeData(node));
        // The position arrives in the coordinates of the viewport, so the viewport does the
        // mapping; the tree widget's own origin can differ by its border.
        pm5->popup(tv1->viewport()->mapToGlobal(pos));
    });
}

TProgramTree::~TProgramTree()
{
    // The panel would delete the frame as its child too, but only in the base destructor, when the
    // members of this class are already gone. Deleting it here lets the frame go while everything
    // it may call still exists.
    delete PropertyFrame;
    PropertyFrame = nullptr;
}

ILEDDrawPtr TProgramTree::ViewNode() const
{
    TLEDView* view = View();
    if (!view)
        return nullptr;
    // shared_from_this needs a view that is already owned by a shared pointer. The result shares
    // that ownership, so it can be compared with and stored like the other nodes.
    return std::dynamic_pointer_cast<ILEDDraw>(view->shared_from_this());
}

// Returns true when the command must not go on, after the warning has been shown. Callers return
// at once on true and have changed nothing by then.
bool TProgramTree::RefuseWhilePlaying()
{
    if (Editor.MayEdit())
        return false;
    const QString stoppedOnly = TProgramEditor::StoppedOnlyText();
    m_host->MessageBox(glimora::ResString(rs::SWarning),
                       TLanguageManager::Text(QStringLiteral("TMainFrm.#") + stoppedOnly, stoppedOnly));
    return true;
}

// --- tree maintenance ---------------------------------------------------------------------------

ILEDDrawPtr TProgramTree::NodeData(const QTreeWidgetItem* node)
{
    // The cast gives null for a null item as well as for one of another class, so callers can pass
    // the result of currentItem or itemAt without a check.
    auto* item = dynamic_cast<const TNodeItem*>(node);
    return item ? item->Data : nullptr;
}

ILEDDrawPtr TProgramTree::SelectedTreeData() const { return NodeData(tv1->currentItem()); }

QTreeWidgetItem* TProgramTree::AddTreeNode(QTreeWidgetItem* parent, const ILEDDrawPtr& data, int image)
{
    auto* node = new TNodeItem(data);
    node->setText(0, data->GetName());
    // The image index is kept as item data: 0 for programs and windows, 1 for contents. Without a
    // parent the node goes to the top level; in both cases the tree takes ownership of it.
    node->setData(0, Qt::UserRole, image);
    if (parent)
        parent->addChild(node);
    else
        tv1->addTopLevelItem(node);
    return node;
}

// Walks programs, windows and contents and makes one item for each node found, skipping empty
// slots. All earlier items are deleted, so a QTreeWidgetItem pointer taken before the call must
// not be used after it; content pointers stay good and can be looked up with FindTreeNode.
void TProgramTree::RebuildTree()
{
    // Clearing and refilling moves the current item several times. With events on, each move would
    // run tv1Change, which changes the marks this walk is reading.
    TFlagOff events(TreeEventsEnabled);
    tv1->clear();
    TLEDView* view = View();
    if (!view)
        return;
    tv1->setUpdatesEnabled(false);
    tv1->clearSelection();
    lbl1->setText(view->Rec.Name);
    QTreeWidgetItem* selected = nullptr;
    // Each marked node is highlighted, and the last one met becomes the current item. If a program
    // and a window inside it both carry the mark, the window wins, because it comes later in the
    // walk.
    auto place = [&selected](QTreeWidgetItem* node, const ILEDDrawPtr& data) {
        if (data->GetSelected()) {
            node->setSelected(true);
            selected = node;
        }
    };
    auto programs = view->GetItems();
    for (int32_t i = 0; i < programs->GetCount(); ++i) {
        ILEDDrawPtr program = programs->Get(i);
        if (!program)
            continue;
        QTreeWidgetItem* programNode = AddTreeNode(nullptr, program, 0);
        place(programNode, program);
        auto windows = TProgramEditor::ChildList(program);
        for (int32_t j = 0; windows && j < windows->GetCount(); ++j) {
            ILEDDrawPtr window = windows->Get(j);
            if (!window)
                continue;
            QTreeWidgetItem* windowNode = AddTreeNode(programNode, window, 0);
            place(windowNode, window);
            auto contents = TProgramEditor::ChildList(window);
            for (int32_t k = 0; contents && k < contents->GetCount(); ++k)
                if (ILEDDrawPtr content = contents->Get(k))
                    place(AddTreeNode(windowNode, content, 1), content);
        }
    }
    tv1->setUpdatesEnabled(true);
    if (selected) {
        // NoUpdate keeps the highlights set during the walk; the plain call would reduce them to
        // this one item. SelectedNode then follows the mark, so after a rebuild the mark decides
        // and not the old value.
        tv1->setCurrentItem(selected, 0, QItemSelectionModel::NoUpdate);
        SelectedNode = NodeData(selected);
    } else if (QTreeWidgetItem* shown = FindTreeNode(SelectedNode)) {
        // No node carries the mark (a file saved with none): the selection is shown as it is.
        tv1->setCurrentItem(shown);
    }
    tv1->expandAll();
}

// Compares by identity of the content object, so a copy with equal values is not found. Null data
// gives null at once, which also keeps it from matching an item without data.
QTreeWidgetItem* TProgramTree::FindTreeNode(const ILEDDrawPtr& data) const
{
    if (!data)
        return nullptr;
    for (QTreeWidgetItemIterator it(tv1); *it; ++it)
        if (NodeData(*it) == data)
            return *it;
    return nullptr;
}

// Runs with tree events as they are, so a found node goes through tv1Change like a click: it is
// marked, its frame is shown and playback may switch. ViewDisplayChanged is the silent
// counterpart.
void TProgramTree::SelectTreeNode(const ILEDDrawPtr& data)
{
    if (QTreeWidgetItem* node = FindTreeNode(data))
        tv1->setCurrentItem(node);
}

void TProgramTree::MarkSelectedNode()
{
    if (SelectedNode)
        SelectedNode->SetSelected(true);
}

ILEDDrawPtr TProgramTree::FindSelectedProgram()
{
    TLEDView* view = View();
    if (!view || !SelectedNode)
        return nullptr;
    return view->FindOwnerItem(SelectedNode);
}

void TProgramTree::SelectProgramInView(const ILEDDrawPtr& node)
{
    TLEDView* view = View();
    if (!view)
        return;
    // A node without an owning program in the view gives a negative index, and the view then keeps
    // the program it has.
    int32_t index = view->IndexOfOwnerItem(node);
    if (index >= 0)
        view->SetItemIndex(index);
}

TLEDItem* TProgramTree::GetCurrentItem() const { return NodeObject<TLEDItem>(CurrentItem); }

// Lets the highlight follow what the view shows without treating it as a choice by the user:
// SelectedNode, the marks and the frame stay. When the content is not in the tree the highlight
// goes off, but Qt keeps the current item.
void TProgramTree::ViewDisplayChanged(const ILEDDrawPtr& display)
{
    TFlagOff events(TreeEventsEnabled);
    if (QTreeWidgetItem* node = FindTreeNode(display))
        tv1->setCurrentItem(node);
    else
        tv1->clearSelection();
}

void TProgramTree::SetSelectedNodeText(const QString& text)
{
    // The screen's name lives in the label, not in the tree. Without this case the text would be
    // written over whichever tree item happens to be current.
    if (NodeLevel(SelectedNode) == TLEDLevel::View) {
        lbl1->setText(text);
        return;
    }
    if (QTreeWidgetItem* node = tv1->currentItem())
        node->setText(0, text);
}

// Takes the mark off the old node before setting it on the new one, so passing the node already
// selected leaves it marked. Null leaves SelectedNode empty and marks nothing.
void TProgramTree::SetMarkedSelection(const ILEDDrawPtr& node)
{
    if (SelectedNode)
        SelectedNode->SetSelected(false);
    SelectedNode = node;
    MarkSelectedNode();
}

// --- selection ----------------------------------------------------------------------------------

void TProgramTree::tv1Change(QTreeWidgetItem* treeNode)
{
    if (!TreeEventsEnabled)
        return;
    ILEDDrawPtr node = NodeData(treeNode);
    if (!node)
        return;
    // The selection moves even while playing; whether the program played moves too is decided
    // further down from CurrentItem.
    SetMarkedSelection(node);
    TLEDView* view = View();
    ILEDDrawPtr program = view ? view->FindOwnerItem(node) : nullptr;
    const TLEDLevel level = NodeLevel(node);
    if (Editor.MayEdit()) {
        switch (level) {
        case TLEDLevel::View:
            ShowScreenFrame(node);
            break;
        case TLEDLevel::Item:
            // This case needs no assignment of CurrentItem, since ShowProgramFrame makes it when
            // select is true. The window and content cases set it to their owning program
            // themselves.
            ShowProgramFrame(node, true);
            break;
        case TLEDLevel::Window:
            ShowWindowFrame(node, true);
            CurrentItem = program;
            break;
        case TLEDLevel::Display:
            ShowDisplayFrame(node, true);
            CurrentItem = program;
            break;
        default:
            break;
        }
        return;
    }
    // While playing, the frames are shown with select false, so CurrentItem still names the
    // program being played. SelectionPlay needs that: with A playing and a window of B clicked, it
    // is given B as the node's program and A as the current one.
    switch (level) {
    case TLEDLevel::Item:
        ShowProgramFrame(node, false);
        break;
    case TLEDLevel::Window:
        ShowWindowFrame(node, false);
        break;
    case TLEDLevel::Display:
        ShowDisplayFrame(node, false);
        break;
    default:
        return;
    }
    const ILEDDrawPtr played = level == TLEDLevel::Item ? node : program;
    switch (TPlaybackControl::SelectionPlay(level, played, CurrentItem)) {
    case TSelectionPlay::Switch:
        SwitchPlayingProgram(played, node);
        break;
    case TSelectionPlay::Stop:
        StopPlayingAt(played, node);
        break;
    case TSelectionPlay::StopAndDeactivate:
        StopPlayingAt(played, node);
        DeactivateNode(node);
        break;
    case TSelectionPlay::Reload:
        if (view)
            view->ReloadItem(CurrentItem);
        break;
    case TSelectionPlay::Keep:
        break;
    }
}

void TProgramTree::StopPlayingAt(const ILEDDrawPtr& program, const ILEDDrawPtr& node)
{
    // The stop comes first, while CurrentItem still names the program that was playing. The third
    // argument is true here, unlike in SwitchPlayingProgram, so the output goes off as well.
    m_host->SetPlaying(false, true, true, false);
    SelectedNode = node;
    CurrentItem = program;
    ItemPrepared = false;
    m_host->SetPlayButtonState(1);
}

void TProgramTree::SwitchPlayingProgram(const ILEDDrawPtr& program, const ILEDDrawPtr& node)
{
    if (!m_host->Playing())
        return;
    m_host->SetPlayingFlag(true);
    // Quick stop covers the whole restart, from before the stop until after the new start.
    // Everything that names the program, CurrentItem, SelectedNode and the view's item index,
    // moves between the two, while the player is stopped.
    m_host->SetQuickStop(true);
    try {
        // The player restarts; the output threads and the peripherals keep running.
        m_host->SetPlaying(false, true, false, false);
        DeactivateNode(node);
        CurrentItem = program;
        SelectedNode = node;
        SelectProgramInView(node);
        ItemPrepared = false;
        m_host->SetPlayingFlag(false);
    } catch (...) {
        // The switch is dropped half-way (the selection may not have moved); playback starts
        // again below all the same, so the output never stays stopped.
        XwLogger().SendCaught(QStringLiteral("SwitchPlayingProgram"));
    }
    m_host->SetPlaying(true, true, false, false);
    m_host->SetQuickStop(false);
}

void TProgramTree::DeactivateNode(const ILEDDrawPtr& node)
{
    if (!node)
        return;
    node->SetActive(false);
    node->SetState(0);
}

// --- property frames ----------------------------------------------------------------------------

template <typename Frame>
Frame* TProgramTree::CreatePropertyFrame()
{
    // A frame of the same kind is reused; one of another kind is replaced.
    if (auto* same = dynamic_cast<Frame*>(PropertyFrame))
        return same;
    // Qt takes a deleted widget out of its parent's layout, so no separate removal is needed.
    // m_frameNode still names the old node at this point; the callers set it after attaching the
    // new one.
    delete PropertyFrame;
    auto* frame = new Frame(m_host, pnl13);
    frame->setAutoFillBackground(true);
    frame->setPalette(pnl13->palette());
    PropertyFrame = frame;
    return frame;
}

void TProgramTree::HostFrame(TCustomLEDForm* frame)
{
    if (!frame)
        return;
    auto* layout = pnl13->layout();
    // Runs from the end because a removal shifts the items behind it. With the spacer at 0 and an
    // old frame at 1, the frame goes first; the spacer has no widget, is passed over and keeps the
    // panel's minimum width.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget* w = layout->itemAt(i)->widget();
        if (w && w != frame) {
            layout->removeWidget(w);
            w->hide();
        }
    }
    // A reused frame is already in the layout and must not be added a second time.
    if (layout->indexOf(frame) < 0)
        layout->addWidget(frame);
    frame->show();
}

// Hides the frame but keeps the object, so CreatePropertyFrame can reuse it. Clearing m_frameNode
// is what lets FollowSelection show the same node again later; otherwise it would take the hidden
// frame for the current one.
void TProgramTree::UnhostFrame()
{
    if (!PropertyFrame)
        return;
    pnl13->layout()->removeWidget(PropertyFrame);
    PropertyFrame->hide();
    m_frameNode = nullptr;
}

// Meant for the end of a command: the tree was changed with events off, so tv1Change has shown no
// frame. Does nothing when the frame already belongs to the selection, and hides it when there is
// no selection or no view.
void TProgramTree::FollowSelection()
{
    if (!SelectedNode || !View()) {
        UnhostFrame();
        return;
    }
    if (FrameNode() == SelectedNode)
        return;
    ShowSelectedFrame();
}

void TProgramTree::ShowSelectedFrame()
{
    const ILEDDrawPtr node = SelectedNode;
    // While playing the frame is only shown; the program played does not change here.
    const bool select = Editor.MayEdit();
    switch (NodeLevel(node)) {
    case TLEDLevel::Item:
        // Returns instead of leaving the switch, because ShowProgramFrame has already set
        // CurrentItem when select is true.
        ShowProgramFrame(node, select);
        return;
    case TLEDLevel::Window:
        ShowWindowFrame(node, select);
        break;
    case TLEDLevel::Display:
        ShowDisplayFrame(node, select);
        // A kind without a frame of its own shows none rather than another node's.
        if (m_frameNode != node)
            UnhostFrame();
        break;
    default:
        // The screen's frame comes with its label; a command that ends on the screen shows none.
        UnhostFrame();
        return;
    }
    if (select)
        if (TLEDView* view = View())
            CurrentItem = view->FindOwnerItem(node);
}

// Needed before RebuildTree whenever a node may have joined with a mark of its own, since the last
// mark in the walk becomes the selection. The screen itself is not visited, so its mark is left
// alone.
void TProgramTree::ClearMarksExcept(const ILEDDrawPtr& keep)
{
    TLEDView* view = View();
    if (!view)
        return;
    const auto clear = [&keep](const ILEDDrawPtr& node) {
        if (node && node != keep && node->GetSelected())
            node->SetSelected(false);
    };
    auto programs = view->GetItems();
    for (int32_t i = 0; i < programs->GetCount(); ++i) {
        ILEDDrawPtr program = programs->Get(i);
        clear(program);
        auto windows = TProgramEditor::ChildList(program);
        for (int32_t j = 0; windows && j < windows->GetCount(); ++j) {
            ILEDDrawPtr window = windows->Get(j);
            clear(window);
            auto contents = TProgramEditor::ChildList(window);
            for (int32_t k = 0; contents && k < contents->GetCount(); ++k)
                clear(contents->Get(k));
        }
    }
}

// PropertyFrame can still point to a frame hidden by UnhostFrame. Only one found in the panel's
// layout counts as shown.
TCustomLEDForm* TProgramTree::HostedFrame() const
{
    if (!PropertyFrame || pnl13->layout()->indexOf(PropertyFrame) < 0)
        return nullptr;
    return PropertyFrame;
}

// With select false just the frame changes: CurrentItem and the play mode belong to the running
// playback and stay. ItemPrepared is cleared in both cases.
void TProgramTree::ShowProgramFrame(const ILEDDrawPtr& node, bool select)
{
    auto* frame = CreatePropertyFrame<TItemFrame>();
    frame->Attach(node);
    HostFrame(frame);
    m_frameNode = node;
    m_host->EnsurePlayWindow();
    if (select) {
        CurrentItem = node;
        m_host->SetPlayMode(0);
    }
    ItemPrepared = false;
}

void TProgramTree::ShowWindowFrame(const ILEDDrawPtr& node, bool select)
{
    auto* frame = CreatePropertyFrame<TLEDWindowFrame>();
    // Set before Attach, so the frame knows from the start whether it may edit on the play window.
    // While playing it may not, and the code below also leaves the play window alone.
    frame->EditOnPlayWindow = select;
    frame->Attach(node);
    HostFrame(frame);
    m_frameNode = node;
    if (!select)
        return;
    auto window = Supports<ILEDWindow>(node);
    if (!window)
        return;
    m_host->SetPlayMode(2);
    m_host->SetPlayWindowRec(window->GetWindowRec());
    m_host->ClearPlayBitmap();
    m_host->RedrawCrop();
}

void TProgramTree::ShowDisplayFrame(const ILEDDrawPtr& node, bool select)
{
    const uint8_t kind = ContentKind(node);
    // A kind outside 2 to 8 returns with the previous frame and m_frameNode untouched.
    // ShowSelectedFrame relies on this: it sees that m_frameNode is not the node and hides the
    // frame.
    if (kind < 2 || kind > 8 || !DisplayFrameFactory)
        return;
    if (PropertyFrame) {
        // Content frames are made by the factory each time; the old one goes.
        UnhostFrame();
        delete PropertyFrame;
        PropertyFrame = nullptr;
    }
    TCustomLEDForm* frame = DisplayFrameFactory(kind, m_host, pnl13);
    if (!frame)
        return;
    PropertyFrame = frame;
    // For these kinds a change in the frame restarts the view's players. The view is asked for at
    // the time of the change, not captured here, because it can be another one or none by then.
    if (kind == 4 || kind == 7 || kind == 8)
        frame->OnChange = [this] {
            if (TLEDView* view = View())
                view->RestartPlayers();
        };
    frame->Attach(node);
    HostFrame(frame);
    m_frameNode = node;
    if (select && (kind == 2 || kind == 5 || kind == 6))
        m_host->SetPlayMode(0);
}

void TProgramTree::ShowScreenFrame(const ILEDDrawPtr& node)
{
    if (!node || !m_host->PlayWindowExists())
        return;
    // While playing, a click on the screen label only sets the play mode back to 0; the selection,
    // the marks and the frame stay as they are.
    if (!Editor.MayEdit()) {
        m_host->SetPlayMode(0);
        return;
    }
    auto* view = dynamic_cast<TLEDView*>(node.get());
    if (!view)
        return;
    SetMarkedSelection(node);
    m_host->SetPlayControlsVisible(false);
    auto* frame = CreatePropertyFrame<TViewFrame>();
    frame->Attach(node);
    HostFrame(frame);
    m_frameNode = node;
    m_host->SetPlayMode(1);
    m_host->SetPlayBackground(view->Rec.BackgroundFile, Color32ToWinColor(view->Rec.BackgroundColor),
                              view->Rec.BackgroundFit, true);
    view->SetState(0);
    ItemPrepared = false;
    m_host->ShowPlayWindow();
    m_host->PaintPlayBackground();
}

// --- editing ------------------------------------------------------------------------------------

void TProgramTree::NewProgram(bool rebuild)
{
    // With rebuild false the new program becomes SelectedNode and CurrentItem, but the mark, the
    // tree and the frame are left to the caller, as AddFileAsProgram needs. When the editor gives
    // no program, nothing changes.
    ILEDDrawPtr program = Editor.NewProgram();
    if (!program)
        return;
    SelectNewProgram(program, rebuild);
    if (rebuild)
        FollowSelection();
}

void TProgramTree::SelectNewProgram(const ILEDDrawPtr& program, bool rebuild)
{
    if (SelectedNode)
        SelectedNode->SetSelected(false);
    SelectedNode = program;
    CurrentItem = program;
    if (rebuild) {
        // The mark goes on before the rebuild, because RebuildTree sets SelectedNode from it. In
        // the other order the tree would come up without the new program as its current item.
        MarkSelectedNode();
        RebuildTree();
    }
}

ILEDDrawPtr TProgramTree::NewWindowIn(const ILEDDrawPtr& node, bool rebuild)
{
    // The new window does not become the selection: no mark is moved, so a rebuild puts the
    // current item back on the node that had it.
    ILEDDrawPtr window = Editor.NewWindowIn(node);
    if (window && rebuild)
        RebuildTree();
    return window;
}

void TProgramTree::AddMediaFiles(int kind)
{
    static const QString kFilters[3] = {
        QStringLiteral("视频文件(*.avi,*.mp4,*.dat,*.wmv) (*.avi *.mp4 *.wmv *.flv *.swf *.jpg *.mov)"),
        QStringLiteral("SWF file (*.swf)"),
        QStringLiteral("bmp file (*.bmp *.jpg)"),
    };
    if (kind < 0 || kind > 2 || !ChooseFiles)
        return;
    // The files are asked for before a place is looked for, so a cancelled dialog leaves no new
    // program or window behind.
    const QStringList files = ChooseFiles(glimora::DialogFilters(kFilters[kind]));
    if (files.isEmpty())
        return;
    ILEDDrawPtr node = SelectedTreeData();
    const TContentPlace place = Editor.PlaceForContent(node);
    if (place.NewProgram)
        SelectNewProgram(place.NewProgram, true);
    ILEDDrawPtr last = Editor.AddMediaFileList(place.Window, files);
    // Only the last file added is selected. When none could be added the selection stays, but the
    // tree is still rebuilt, since finding the place may have added nodes.
    if (last)
        SetMarkedSelection(last);
    ItemPrepared = false;
    RebuildTree();
    // The new item is the selection: its frame is shown, and its program is the current one.
    FollowSelection();
}

ILEDDrawPtr TProgramTree::WindowForNewItem()
{
    // Without a current tree item the screen can stand in, if it is the selection. This makes
    // adding content possible in a view that has no programs yet; with neither, the result is
    // null.
    ILEDDrawPtr node = SelectedTreeData();
    if (!node && NodeLevel(SelectedNode) == TLEDLevel::View)
        node = SelectedNode;
    if (!node)
        return nullptr;
    const TContentPlace place = Editor.PlaceForContent(node);
    if (place.NewProgram)
        SelectNewProgram(place.NewProgram, true);
    else if (place.Window && NodeLevel(node) == TLEDLevel::Item)
        RebuildTree();
    return place.Window;
}

void TProgramTree::AddContentItem(const ILEDDrawPtr& item, bool save)
{
    // WindowForNewItem runs first and may itself change the selection and rebuild the tree. Once
    // the item is added the mark moves to it before the save and before the rebuild, so both see
    // the new selection.
    const bool added = Editor.AddContent(WindowForNewItem(), item);
    if (added) {
        SetMarkedSelection(item);
        ItemPrepared = false;
        if (save)
            m_host->SaveProgramFile();
    }
    RebuildTree();
    if (added)
        FollowSelection();
}

void TProgramTree::NewFontItem()
{
    if (!Editor.MayEdit())
        return;
    AddContentItem(std::make_shared<TLEDFont>(), true);
}

void TProgramTree::NewTextItem()
{
    if (!Editor.MayEdit())
        return;
    AddContentItem(std::make_shared<TLEDText>(), true);
}

void TProgramTree::NewTimeItem()
{
    if (!Editor.MayEdit())
        return;
    auto clock = std::make_shared<TLEDTime>();
    // A new clock's fixed text, a city's name, is written in the interface language.
    clock->FixedText = TLanguageManager::Text(QStringLiteral("TTimeFrame.#") + clock->FixedText, clock->FixedText);
    AddContentItem(clock, true);
}

void TProgramTree::NewCameraItem()
{
    AddContentItem(Editor.NewCamera(), false);
}

void TProgramTree::AddFileAsProgram(const QString& fileName)
{
    if (!View())
        return;
    // Keeps the tree quiet while program, window and content are put together. NewProgram(false)
    // returns nothing, so the new program is picked up from CurrentItem; it is marked only when
    // its content is in, and one rebuild then shows it all.
    TFlagOff events(TreeEventsEnabled);
    if (SelectedNode)
        SelectedNode->SetSelected(false);
    NewProgram(false);
    ILEDDrawPtr program = CurrentItem;
    Editor.AddMediaFile(Editor.NewWindowIn(program), fileName, false);
    SelectedNode = program;
    MarkSelectedNode();
    RebuildTree();
    FollowSelection();
}

// --- commands -----------------------------------------------------------------------------------

void TProgramTree::btcptnpnl13Click()
{
    if (RefuseWhilePlaying())
        return;
    NewProgram(true);
}

void TProgramTree::NewWindowMouseDown()
{
    if (RefuseWhilePlaying())
        return;
    pm1->popup(NewWindow->mapToGlobal(QPoint(0, NewWindow->height() + 12)));
}

void TProgramTree::AddMediaFilesCommand(int kind)
{
    if (RefuseWhilePlaying())
        return;
    AddMediaFiles(kind);
}

void TProgramTree::NewCameraCommand()
{
    if (RefuseWhilePlaying())
        return;
    NewCameraItem();
}

void TProgramTree::bcpCopyClick()
{
    if (RefuseWhilePlaying())
        return;
    Editor.Copy(SelectedNode);
}

void TProgramTree::bcpPasteClick()
{
    if (RefuseWhilePlaying())
        return;
    if (!SelectedNode || !tv1->currentItem() || !Editor.CanPaste(SelectedNode))
        return;
    try {
        if (!Editor.Paste(SelectedNode))
            return;
        ItemPrepared = false;
        // The copy comes with the mark of the node it was copied from; the selection stays where
        // it was.
        ClearMarksExcept(SelectedNode);
        RebuildTree();
        FollowSelection();
    } catch (const std::exception& e) {
        // The node is read whole before it joins the tree, so a failed read leaves the tree as it was.
        XwLogger().Send(QStringLiteral("Paste"), QString::fromLocal8Bit(e.what()));
    }
}

void TProgramTree::bcpdelClick()
{
    if (RefuseWhilePlaying())
        return;
    QTreeWidgetItem* treeNode = tv1->currentItem();
    ILEDDrawPtr node = NodeData(treeNode);
    TLEDView* view = View();
    if (!node || !view)
        return;
    {
        // Deleting the current item makes Qt move to another one, which with events on would run
        // tv1Change in the middle of the removal. The guard ends before FollowSelection, which
        // shows the frame for the final selection.
        TFlagOff events(TreeEventsEnabled);
        QTreeWidgetItem* parentNode = treeNode->parent();
        switch (NodeLevel(node)) {
        case TLEDLevel::Item: {
            // The item's children go with it. The local node pointer keeps the program itself
            // alive until Editor.Remove has used it.
            delete treeNode;
            Editor.Remove(node);
            // CurrentItem must not keep naming the removed program. FollowSelection sets it again
            // from the neighbour selected below; if none is left, SelectedNode is null too and the
            // frame is hidden.
            CurrentItem = nullptr;
            if (SelectedNode == node)
                SelectedNode = nullptr;
            // The tree moved on to a neighbour of the deleted program: that node is the selection.
            QTreeWidgetItem* next = tv1->currentItem();
            if (next) {
                tv1->setCurrentItem(next);
                SetMarkedSelection(NodeData(next));
            }
            break;
        }
        case TLEDLevel::Window:
        case TLEDLevel::Display:
            // The parent is made current before the item is deleted, so Qt does not pick a
            // neighbour: a deleted content leaves its window selected, a deleted window its
            // program.
            tv1->setCurrentItem(parentNode);
            SetMarkedSelection(NodeData(parentNode));
            delete treeNode;
            Editor.Remove(node);
            break;
        default:
            break;
        }
        ItemPrepared = false;
    }
    FollowSelection();
}

void TProgramTree::MoveSibling(int delta)
{
    QTreeWidgetItem* node = tv1->currentItem();
    if (!node)
        return;
    QTreeWidgetItem* parent = node->parent();
    const int index = parent ? parent->indexOfChild(node) : tv1->indexOfTopLevelItem(node);
    const int count = parent ? parent->childCount() : tv1->topLevelItemCount();
    // The first node moved up gives -1 and the last moved down gives count; both are out of range
    // and nothing happens. Nodes move only among their siblings, so a window cannot leave its
    // program this way.
    const int other = index + delta;
    if (other < 0 || other >= count)
        return;
    // Fetched before the node is taken out, because the indexes shift then. Moving index 1 down
    // among three: the sibling at 2 slides to 1, and inserting at 2 puts the node behind it.
    QTreeWidgetItem* sibling = parent ? parent->child(other) : tv1->topLevelItem(other);
    {
        TFlagOff events(TreeEventsEnabled);
        QTreeWidgetItem* taken = parent ? parent->takeChild(index) : tv1->takeTopLevelItem(index);
        if (parent)
            parent->insertChild(other, taken);
        else
            tv1->insertTopLevelItem(other, taken);
        // Only possible after the insertion, since the expanded state belongs to the tree and not
        // to the detached item.
        ExpandAll(taken);
        tv1->setCurrentItem(taken);
    }
    // The content order follows the tree order through the same pair of nodes. Both items are
    // still valid here, as taking and inserting keeps the objects and there is no rebuild.
    Editor.Exchange(NodeData(node), NodeData(sibling));
    ItemPrepared = false;
    // The two can differ, for example when the screen was selected through its label while the
    // tree kept its current item. The moved node then becomes the selection.
    if (SelectedNode != NodeData(node))
        SetMarkedSelection(NodeData(node));
    FollowSelection();
}

void TProgramTree::bcpUpClick()
{
    if (RefuseWhilePlaying())
        return;
    MoveSibling(-1);
}

void TProgramTree::bcpDownClick()
{
    if (RefuseWhilePlaying())
        return;
    MoveSibling(1);
    tv1->setFocus();
}

void TProgramTree::FillContextMenu(const ILEDDrawPtr& node)
{
    // Deletes the actions of the previous opening together with their connections, so each opening
    // starts from nothing. A null node leaves the menu empty.
    pm5->clear();
    if (!node)
        return;
    const TLEDLevel level = NodeLevel(node);
    if (level == TLEDLevel::View) {
        connect(pm5->addAction(glimora::ResString(rs::SNewItem)), &QAction::triggered, this,
                &TProgramTree::btcptnpnl13Click);
        return;
    }
    // Programs and windows can take new content, so they get these four entries and a separator
    // ahead of the five common ones. A content node gets the common ones alone.
    if (level == TLEDLevel::Item || level == TLEDLevel::Window) {
        connect(pm5->addAction(glimora::ResString(rs::SNewFileWindow)), &QAction::triggered, this,
                [this] { AddMediaFilesCommand(0); });
        connect(pm5->addAction(glimora::ResString(rs::SNewSWF)), &QAction::triggered, this,
                [this] { AddMediaFilesCommand(1); });
        connect(pm5->addAction(glimora::ResString(rs::SNewPic)), &QAction::triggered, this,
                [this] { AddMediaFilesCommand(2); });
        connect(pm5->addAction(glimora::ResString(rs::SFont)), &QAction::triggered, this, &TProgramTree::NewFontItem);
        pm5->addSeparator();
    }
    connect(pm5->addAction(glimora::ResString(rs::SCopy)), &QAction::triggered, this, &TProgramTree::bcpCopyClick);
    connect(pm5->addAction(glimora::ResString(rs::SPaste)), &QAction::triggered, this, &TProgramTree::bcpPasteClick);
    connect(pm5->addAction(glimora::ResString(rs::SDel)), &QAction::triggered, this, &TProgramTree::bcpdelClick);
    connect(pm5->addAction(glimora::ResString(rs::SUp)), &QAction::triggered, this, &TProgramTree::bcpUpClick);
    connect(pm5->addAction(glimora::ResString(rs::SDown)), &QAction::triggered, this, &TProgramTree::bcpDownClick);
}
