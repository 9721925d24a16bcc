/*
 * Connects the layout document to the tree of controllers, sub-controllers and ports. Build
 * describes the tree as plain nodes, each carrying its document object; those objects come back
 * through Drop, SelectionChanged, CheckChanged and ExpansionChanged, which write the user's action
 * into the document. Selected marks in the document carry the selection across a rebuild: Build
 * turns them into a path to select. The menu states are computed on request from the document, and
 * a timer switches the tree highlight off again.
 */
#include "LineTree.h"

#include <exception>

#include "ResourceStrings.h"
#include "SendMode.h"

const QString TLineTree::SHiddenPort = QStringLiteral("此端口是隐藏状态不能交换");

namespace {

constexpr uint8_t kAlderModel = 8;

// Gives null when the variant holds the other kind of pointer or when the controller is not a T,
// so callers can use it as a type test.
template <typename T>
T* As(const TLayoutObject& o)
{
    if constexpr (std::is_same_v<T, TCom>) {
        const auto* p = std::get_if<TCom*>(&o);
        return p ? *p : nullptr;
    } else {
        const auto* p = std::get_if<TLEDControl*>(&o);
        return p ? dynamic_cast<T*>(*p) : nullptr;
    }
}

}  // namespace

// Unlike the member function of TLineTransforms, this one neither rebuilds the tree nor tests for
// equal arguments. a and b must be two different ports, as a port exchanged with itself would get
// its points twice.
void ExchangePortPoints(TCom& a, TCom& b)
{
    std::vector<TLnfDataPtr> fromA(a.begin(), a.end()), fromB(b.begin(), b.end());
    a.Clear();
    b.Clear();
    for (auto& n : fromB)
        a.Add(std::move(n));
    for (auto& n : fromA)
        b.Add(std::move(n));
}

QString TLineTree::ControllerCaption(const TLEDControl& control, int32_t number)
{
    // The number is filled in before the caption, so a "%" sequence inside the caption is not
    // taken for a placeholder.
    const QString pattern = glimora::ResString(dynamic_cast<const TMasterControl*>(&control) ? rs::SMasterNodeCaption
                                                                                                 : rs::SControlNodeCaption);
    return pattern.arg(number).arg(control.GetCaptionText());
}

QString TLineTree::SubControlCaption(const TMasterControl& master, int32_t index)
{
    // For index 2 the caption number is 3 with most models but 2 with kAlderModel, whose index 0
    // shows its text without a number. A missing sub-controller gives an empty text.
    const TSDFenControl* sub = master.Sub(index);
    const QString text = sub ? sub->GetCaptionText() : QString();
    if (master.ModelCode != kAlderModel)
        return glimora::ResString(rs::SFenNodeCaption).arg(index + 1).arg(text);
    // The first unit of this family is the master's own board; the others count from 1.
    if (index == 0)
        return text;
    return glimora::ResString(rs::SFenNodeCaption).arg(index).arg(text);
}

void TLineTree::BuildPortNodes(TCustomSDControl& unit, TLineTreeNode& parent, std::vector<int> path,
                               std::vector<int>& select)
{
    bool anyEnabled = false;
    const TComList& coms = unit.Coms().Items();
    for (size_t i = 0; i < coms.size(); ++i) {
        TCom* port = coms[i];
        TLineTreeNode node;
        node.Caption = port->GetCaptionText();
        node.Object = port;
        node.Checked = port->Enabled != 0;
        anyEnabled = anyEnabled || port->Enabled;
        // Building the nodes also restores the frame's current port. If several ports are marked,
        // the last one visited decides both the current port and the path.
        if (port->Selected) {
            m_frame.SetCurrentPort(port);
            select = path;
            select.push_back(static_cast<int>(i));
        }
        parent.Children.push_back(std::move(node));
    }
    // A unit with no ports, or with all of them off, is switched off. It is never switched on
    // here.
    if (!anyEnabled)
        unit.Enabled = 0;
}

// Not a pure read: it can change the frame's current port and the Enabled state of units in the
// document.
TLineTreeBuild TLineTree::Build()
{
    TLineTreeBuild result;
    TLEDControlHelper& doc = *m_frame.FDocument;
    for (int32_t ci = 0; ci < doc.GetControlCount(); ++ci) {
        TLEDControl* control = doc.GetControl(ci);
        TLineTreeNode top;
        top.Caption = ControllerCaption(*control, ci + 1);
        top.Object = control;
        top.Checked = control->Enabled != 0;
        top.Expanded = control->Expanded != 0;
        if (auto* master = dynamic_cast<TMasterControl*>(control)) {
            for (int32_t s = 0; s < master->SubCount(); ++s) {
                TSDFenControl* sub = master->Sub(s);
                TLineTreeNode node;
                node.Caption = SubControlCaption(*master, s);
                node.Object = static_cast<TLEDControl*>(sub);
                node.Checked = true;
                // Switched on first so that the ports decide: BuildPortNodes sets it back to 0
                // unless at least one port is enabled.
                sub->Enabled = 1;
                node.Expanded = sub->Expanded != 0;
                BuildPortNodes(*sub, node, {ci, s}, result.SelectPath);
                // After its ports, so that a marked unit wins over a current port below it.
                if (sub->Selected)
                    result.SelectPath = {ci, s};
                top.Children.push_back(std::move(node));
            }
        } else if (auto* plain = dynamic_cast<TCustomSDControl*>(control)) {
            BuildPortNodes(*plain, top, {ci}, result.SelectPath);
        }
        result.Roots.push_back(std::move(top));
    }
    return result;
}

bool TLineTree::CanDragOver(const TLayoutObject& s, const TLayoutObject& t) { return TLineFrame::isOneTypeControlOrCom(s, t); }

TDropAction TLineTree::DecideDrop(const TLayoutObject& s, const TLayoutObject& t)
{
    if (!TLineFrame::isLEDControlOrCom(s) || !TLineFrame::isLEDControlOrCom(t))
        return TDropAction::None;
    // Only the target's state is looked at; a hidden port can still be the dragged one.
    if (TLineFrame::isCom(s, t))
        return As<TCom>(t)->Enabled ? TDropAction::SwapPorts : TDropAction::HiddenPort;
    // On this answer Drop uses both objects as TSDFenControl without a null test, so
    // isMasterControl must hold only for two sub-controllers.
    if (TLineFrame::isMasterControl(s, t))
        return TDropAction::SwapSubControls;
    // Controllers trade places only with their own kind; a plain one dropped on a master does
    // nothing.
    const bool plainS = As<TSDControl>(s) != nullptr, plainT = As<TSDControl>(t) != nullptr;
    const bool masterS = As<TMasterControl>(s) != nullptr, masterT = As<TMasterControl>(t) != nullptr;
    if ((plainS && plainT) || (masterS && masterT))
        return TDropAction::SwapControls;
    return TDropAction::None;
}

// The snapshot is taken inside the branches that change something, and before the change, so a
// refused drop leaves no empty undo step. The action is returned so that the caller can tell the
// user about a hidden port.
TDropAction TLineTree::Drop(const TLayoutObject& s, const TLayoutObject& t)
{
    const TDropAction action = DecideDrop(s, t);
    switch (action) {
    case TDropAction::SwapPorts:
        Snapshot();
        ExchangePortPoints(*As<TCom>(s), *As<TCom>(t));
        break;
    case TDropAction::SwapSubControls: {
        Snapshot();
        auto* a = As<TSDFenControl>(s);
        a->Master->ExchangeSubControls(a, As<TSDFenControl>(t));
        break;
    }
    case TDropAction::SwapControls:
        Snapshot();
        m_frame.FDocument->ExchangeControls(As<TLEDControl>(s), As<TLEDControl>(t));
        break;
    case TDropAction::HiddenPort:
    case TDropAction::None:
        break;
    }
    return action;
}

void TLineTree::Snapshot()
{
    if (OnSnapshot)
        OnSnapshot();
}

void TLineTree::ClearSelection()
{
    // A handler replaces the default clearing entirely, so it has to reset the marks of the points
    // as well as empty the list.
    if (OnClearSelection) {
        OnClearSelection();
        return;
    }
    for (const TLnfDataPtr& n : m_frame.FSelection)
        n->Selected = 0;
    m_frame.FSelection.Clear();
}

bool TLineTree::SelectionTouches(const TCom& port) const
{
    // Compares nodes by identity, not by position: a selected point of another port in the same
    // cell does not count.
    for (const TLnfDataPtr& n : m_frame.FSelection)
        if (port.IndexOf(n.get()) >= 0)
            return true;
    return false;
}

void TLineTree::SelectionChanged(const TLayoutObject& object, bool selectChecked)
{
    // With FTreeEvents off, selection changes are ignored.
    if (!m_frame.FTreeEvents || !TLineFrame::isLEDControlOrCom(object))
        return;
    try {
        if (selectChecked)
            ClearSelection();
        if (TCom* port = As<TCom>(object)) {
            m_frame.SetCurrentPort(port);
        } else if (TLEDControl* unit = As<TLEDControl>(object)) {
            // Build reads this mark to select the unit again after a rebuild.
            unit->Selected = 1;
            const TComList& coms = unit->GetComs();
            if (!coms.empty()) {
                m_frame.SetCurrentPort(coms.front());
                // New points go to it, but the tree keeps showing the unit as selected.
                coms.front()->Selected = 0;
            } else {
                m_frame.FCurrentPort = nullptr;
            }
        }
    } catch (const std::exception&) {
        // A failed selection leaves the tree usable; the view still repaints.
    }
    m_frame.RepaintView();
}

void TLineTree::CheckChanged(const TLayoutObject& object, bool checked)
{
    const uint8_t value = checked ? 1 : 0;
    bool touched = false;
    if (TCom* port = As<TCom>(object)) {
        port->Enabled = value;
        touched = SelectionTouches(*port);
    } else if (TLEDControl* unit = As<TLEDControl>(object)) {
        unit->SetEnabled(value);
        // The ports must follow the unit, since the next Build works out a sub-controller's state
        // from its ports alone.
        for (TCom* port : unit->GetComs()) {
            port->Enabled = value;
            touched = touched || SelectionTouches(*port);
        }
    } else {
        return;
    }
    // Points of a hidden port must not stay selected. The whole selection goes, even if only one
    // of its points belonged to the port.
    if (!checked && touched)
        ClearSelection();
    m_frame.RepaintView();
}

void TLineTree::ExpansionChanged(const TLayoutObject& object, bool expanded)
{
    // Ports have no expansion state, so for them nothing is stored.
    if (TLEDControl* unit = As<TLEDControl>(object))
        unit->SetExpanded(expanded ? 1 : 0);
}

TTreeMenuState TLineTree::ControllerMenu(const TLEDControlHelper& document, const TLEDControl& control)
{
    TTreeMenuState m;
    // The HDMI entry is offered only for a master whose SubsFromZero is off; otherwise its fields
    // keep their defaults.
    if (const auto* master = dynamic_cast<const TMasterControl*>(&control); master && !master->SubsFromZero) {
        m.HdmiVisible = true;
        m.HdmiChecked = document.Hdmi != 0;
    }
    m.ChipEntriesVisible = !TSendMode(document.GetOutputMode()).IsBirch();
    // -1 stands for no ticked entry and covers values outside the fixed choices: a CopyMode of 2
    // is ticked as 2, while 3 gives -1.
    m.CopyModeChecked = control.CopyMode <= 2 ? control.CopyMode : -1;
    m.WhiteModeChecked = control.WhiteMode <= 3 ? control.WhiteMode : -1;
    m.ColorOrderChecked = control.ColorOrder >= 0 && control.ColorOrder <= 6 ? control.ColorOrder : -1;
    m.CustomOrders = document.RGBDatas.GetNames();
    return m;
}

TTreeMenuState TLineTree::PortMenu(const TLEDControlHelper& document, const TCom& port)
{
    TTreeMenuState m;
    m.ChipEntriesVisible = !TSendMode(document.GetOutputMode()).IsBirch();
    m.WhiteModeChecked = port.WhiteMode <= 3 ? port.WhiteMode : -1;
    m.ColorOrderChecked = port.ColorOrder >= 0 && port.ColorOrder <= 6 ? port.ColorOrder : -1;
    m.CustomOrders = document.RGBDatas.GetNames();
    return m;
}

QColor TLineTree::LinkStateColor(uint8_t state)
{
    switch (state) {
    case 1: return QColor(0, 255, 0);
    case 2: return QColor(255, 0, 0);
    default: return QColor(228, 228, 228);
    }
}

void TLineTree::SetTimer(ITreeTimer* timer)
{
    // The timer is not owned and may be null. Its callback captures this, so it must not fire
    // after the tree object is gone.
    m_timer = timer;
    if (m_timer)
        m_timer->OnTimer = [this] { SetTreeHighlight(false); };
}

// Switching on starts the timer, whose tick calls back with false and thereby stops it, so the
// highlight lasts one interval. Without a timer it stays until the caller switches it off. The
// handler is told on each call, even if the value is the same.
void TLineTree::SetTreeHighlight(bool value)
{
    m_highlight = value;
    if (m_timer)
        m_timer->SetEnabled(value);
    if (OnHighlightChanged)
        OnHighlightChanged();
}
