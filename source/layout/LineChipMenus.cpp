// The controller, port and point menus of the layout editor frame: the entries and their ticks
// come from the document, the commands from TLineChips.
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>

#include "LineEditing.h"
#include "LineForm.h"
#include "LineModelBar.h"
#include "ResourceStrings.h"

namespace {

// Caption is UTF-8 and Tag is the value handed to the command. TicksItself makes the entry
// checkable; without it the entry never shows a tick, even when its tag is the current one.
struct TMenuEntry {
    const char* Caption;
    int32_t Tag;
    bool TicksItself;
};

// These tags belong to ports and controllers. The point entries below number the same captions
// differently: RGB is 6 here but 0 there, and the default is 0 here but -1 there, so the tables
// can't be exchanged.
constexpr TMenuEntry kOrderEntries[] = {{"RGB", 6, true}, {"RBG", 1, true}, {"GRB", 2, true}, {"GBR", 3, true},
                                        {"BRG", 4, true}, {"BGR", 5, true}, {"默认", 0, true}};
constexpr TMenuEntry kCopyEntries[] = {{"无", 0, true}, {"水平复制", 1, true}, {"竖直复制", 2, true}};
constexpr TMenuEntry kControllerWhiteEntries[] = {{"无", 0, true}, {"W模式", 1, true}, {"W在前", 2, false}, {"WY", 3, false}};
// Differs from the controller table only in that "W在前" can show its tick.
constexpr TMenuEntry kPortWhiteEntries[] = {{"无", 0, true}, {"W模式", 1, true}, {"W在前", 2, true}, {"WY", 3, false}};
constexpr TMenuEntry kPointOrderEntries[] = {{"RGB", 0, false}, {"RBG", 1, false}, {"GRB", 2, false}, {"GBR", 3, false},
                                             {"BRG", 4, false}, {"BGR", 5, false}, {"default", -1, false}};
// WY is 2 here, not 3 as for ports and controllers.
constexpr TMenuEntry kPointWhiteEntries[] = {{"无", 0, false}, {"W", 1, false}, {"WY", 2, false}};

// A submenu of tagged entries; those that tick themselves form one radio group, and the entry
// whose tag is checkedTag shows ticked.
template <size_t N, class F>
QMenu* AddTaggedMenu(QMenu& menu, const QString& caption, const TMenuEntry (&entries)[N], int checkedTag, F onClick)
{
    QMenu* sub = menu.addMenu(caption);
    // Owned by the submenu, so it goes away with it. The group is exclusive by default, which
    // gives the radio behaviour.
    auto* group = new QActionGroup(sub);
    for (const TMenuEntry& e : entries) {
        QAction* a = sub->addAction(QString::fromUtf8(e.Caption));
        a->setData(e.Tag);
        if (e.TicksItself) {
            a->setCheckable(true);
            // A checkedTag that matches no entry leaves the whole group without a tick.
            a->setChecked(e.Tag == checkedTag);
            group->addAction(a);
        }
        const int32_t tag = e.Tag;
        // Connected to triggered, which setChecked does not emit, so preparing the ticks never
        // runs a command.
        QObject::connect(a, &QAction::triggered, sub, [onClick, tag] { onClick(tag); });
    }
    return sub;
}

}  // namespace

// Chip commands return how much of the tree they made out of date, and this does just that much
// work; None leaves the tree as it is.
void TLineFrameForm::ApplyRefresh(TTreeRefresh refresh)
{
    switch (refresh) {
    case TTreeRefresh::Rebuild: RebuildTree(false); break;
    case TTreeRefresh::NodeText: RefreshSelectedNodeText(); break;
    case TTreeRefresh::None: break;
    }
}

void TLineFrameForm::AddChipMenu(QMenu& menu, const TLayoutObject& object)
{
    QMenu* ic = menu.addMenu(QStringLiteral("IC"));
    bool reread = false;
    // LanguageIndex is an optional callback; without it language 0 is used.
    const TChipMenuTable& table = m_chips.ChipMenu(LanguageIndex ? LanguageIndex() : 0, &reread);
    // The error is shown only when this call reread the table, so a lasting error does not bring
    // up a message at each right click.
    if (reread && !table.Error.isEmpty())
        ShowError(glimora::ResString(rs::SWarning), table.Error);
    for (const TChipMenuGroup& group : table.Groups) {
        QMenu* sub = ic->addMenu(group.Caption);
        for (const auto& [chipCaption, tag] : group.Chips) {
            // Lambdas may not capture a structured binding before C++20 in every compiler.
            const QString caption = chipCaption;
            QAction* a = sub->addAction(caption);
            a->setData(tag);
            // The chip is passed on by caption; the tag is only kept on the action. The object and
            // caption are captured by value, as the handler runs after this method has returned.
            connect(a, &QAction::triggered, this, [this, object, caption] { ApplyRefresh(m_chips.ChipClick(object, caption)); });
        }
    }
    ic->menuAction()->setEnabled(!ic->isEmpty());
}

void TLineFrameForm::AddPortCommands(QMenu& menu, TCom* port)
{
    // The whole-port commands stand in every layout, also where the chip entries are hidden.
    TLineEditor* editor = Editor;
    // The lambdas hold plain pointers, so the menu must not be used once the port is gone. Paste
    // alone ignores the port and goes through the editor's general paste action.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"端口插入", [editor, port] { editor->Ports.PortInsert(port); }},
        {"端口删除", [editor, port] { editor->Ports.PortDelete(port); }},
        {"端口复制", [editor, port] { editor->Ports.PortCopy(port); }},
        {"端口剪切", [editor, port] { editor->Ports.PortCut(port); }},
        {"端口粘贴", [editor] { editor->ActionPaste(); }},
        {"端口反向", [editor, port] { editor->Ports.ReversePort(port); }},
    };
    for (const auto& [caption, run] : commands) {
        QAction* a = menu.addAction(QString::fromUtf8(caption));
        // Without an editor the entries stay visible but disabled, which keeps a click from
        // reaching a null pointer in the lambdas.
        a->setEnabled(editor != nullptr);
        connect(a, &QAction::triggered, this, run);
    }
    menu.addSeparator();
}

// Fills the menu for a port or a controller. Any other object, or a null pointer, returns false
// with nothing added, and this happens before rgb and white are used, so both are set from there
// on.
bool TLineFrameForm::BuildNodeMenu(QMenu& menu, const TLayoutObject& object)
{
    TTreeMenuState state;
    QMenu* rgb = nullptr;
    QMenu* white = nullptr;
    if (const auto* port = std::get_if<TCom*>(&object); port && *port) {
        state = TLineTree::PortMenu(*m_frame.FDocument, **port);
        AddPortCommands(menu, *port);
        rgb = AddTaggedMenu(menu, QStringLiteral("RGB"), kOrderEntries, state.ColorOrderChecked,
                            [this, object](int32_t tag) { ApplyRefresh(m_chips.PortColorOrder(object, tag)); });
        white = AddTaggedMenu(menu, QStringLiteral("W模式"), kPortWhiteEntries, state.WhiteModeChecked,
                              [this, object](int32_t tag) { ApplyRefresh(m_chips.PortWhiteMode(object, tag)); });
    } else if (const auto* unit = std::get_if<TLEDControl*>(&object); unit && *unit) {
        state = TLineTree::ControllerMenu(*m_frame.FDocument, **unit);
        rgb = AddTaggedMenu(menu, QStringLiteral("RGB"), kOrderEntries, state.ColorOrderChecked,
                            [this, object](int32_t tag) { ApplyRefresh(m_chips.ControllerColorOrder(object, tag)); });
        AddTaggedMenu(menu, QStringLiteral("复制模式"), kCopyEntries, state.CopyModeChecked,
                      [this, object](int32_t tag) { ApplyRefresh(m_chips.ControllerCopyMode(object, tag)); });
        white = AddTaggedMenu(menu, QStringLiteral("W模式"), kControllerWhiteEntries, state.WhiteModeChecked,
                              [this, object](int32_t tag) { ApplyRefresh(m_chips.ControllerWhiteMode(object, tag)); });
        QAction* hdmi = menu.addAction(QStringLiteral("HDMI"));
        hdmi->setCheckable(true);
        // Set before the connection below, because toggled also fires on setChecked and would
        // otherwise call SetHdmi while the menu is being built.
        hdmi->setChecked(state.HdmiChecked);
        hdmi->setVisible(state.HdmiVisible);
        connect(hdmi, &QAction::toggled, this, [this](bool on) { m_chips.SetHdmi(on); });
        AddChipMenu(menu, object);
        QAction* clear = menu.addAction(QStringLiteral("清除 IC"));
        connect(clear, &QAction::triggered, this, [this] { ApplyRefresh(m_chips.ClearChips()); });
        // AddChipMenu does not return its submenu, so it is found again by its caption; a change
        // of "IC" there has to be made here too.
        for (QAction* a : menu.actions())
            if (a->text() == QStringLiteral("IC") || a == clear)
                a->setVisible(state.ChipEntriesVisible);
    } else {
        return false;
    }
    // ChipEntriesVisible governs the colour order, white mode, IC, clear and pattern entries. The
    // copy mode stays visible regardless, and HDMI has its own flag.
    rgb->menuAction()->setVisible(state.ChipEntriesVisible);
    white->menuAction()->setVisible(state.ChipEntriesVisible);
    // Rebuilt at every right click: the names follow the document's pattern list.
    QMenu* custom = menu.addMenu(QStringLiteral("RGB自定义"));
    // Other kinds of object have already returned, so not being a port means being a controller
    // from here on.
    const bool onPort = std::holds_alternative<TCom*>(object);
    for (const auto& [name, tag] : TLineChips::PatternMenu(*m_frame.FDocument)) {
        QAction* a = custom->addAction(name);
        a->setData(tag);
        const int32_t t = tag;
        connect(a, &QAction::triggered, this, [this, object, onPort, t] {
            ApplyRefresh(onPort ? m_chips.PortPattern(object, t) : m_chips.ControllerPattern(object, t));
        });
    }
    custom->menuAction()->setVisible(state.ChipEntriesVisible);
    if (!onPort)
        AddControllerModelEntries(menu, *this, object);
    return true;
}

void TLineFrameForm::BuildPointMenu(QMenu& menu)
{
    // -2 is a tag no entry has, and the point entries are not checkable anyway, so this menu shows
    // no current value.
    AddTaggedMenu(menu, QStringLiteral("RGB"), kPointOrderEntries, -2, [this](int32_t tag) { m_chips.PointsColorOrder(tag); });
    AddTaggedMenu(menu, QStringLiteral("W 模式"), kPointWhiteEntries, -2, [this](int32_t tag) { m_chips.PointsWhiteMode(tag); });
}

void TLineFrameForm::PopupPointMenu(const QPoint& viewPos)
{
    QMenu menu(this);
    BuildPointMenu(menu);
    // exec blocks until the menu closes, so the local menu outlives the handlers it starts.
    // viewPos is relative to ImgView321 and must be mapped, since exec expects screen coordinates.
    menu.exec(ImgView321->mapToGlobal(viewPos));
}
