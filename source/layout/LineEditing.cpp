/*
 * Turns mouse, key and tool-bar input into edits of the wiring nodes held by the frame's document.
 * A press passes through pan, pending resize and pending paste or block before the edit mode
 * decides what it does; moves and releases then carry on from state kept in the frame. Rectangles
 * are closed by a second press rather than by the release, and converted from screen to grid
 * before they fill, select or deselect. Undo is pushed before nodes change, and placing and
 * clipboard work goes to Place and Ports. Labels, the occupancy map and the view are refreshed
 * after the edit.
 */
#include "LineEditing.h"

#include <algorithm>
#include <cmath>

#include "Numbers.h"

namespace {

// Reach in content units, tested per axis with the edge included, so the pick area is a 4 by 4
// square around the node, not a circle.
constexpr float kPickRadius = 2.0f;

// Compares the drawn position (ViewX, ViewY), which runs ahead of Column and Row while a selection
// is being moved. Picking therefore follows what the user sees.
bool Near(const TLnfData& n, const TFloatPoint& p)
{
    return std::fabs(n.ViewX - p.X) <= kPickRadius && std::fabs(n.ViewY - p.Y) <= kPickRadius;
}

int32_t Ceil(double v) { return static_cast<int32_t>(std::ceil(v)); }
int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }

}  // namespace

// Place and Ports share this one Undo object, so what they push lands beside the entries pushed
// here.
TLineEditor::TLineEditor(TLineFrame& frame)
    : Undo(frame), Place(frame, Undo), Ports(frame, Undo, Place), m_frame(frame)
{
}

TFloatPoint TLineEditor::ToContent(const QPoint& s) const
{
    const TFloatPoint p{static_cast<float>(s.x()), static_cast<float>(s.y())};
    // With no view attached, screen and content coordinates are taken as equal.
    return m_view ? m_view->ToContent(p) : p;
}

QPoint TLineEditor::ToScreen(const TFloatPoint& c) const
{
    if (m_view)
        return m_view->ToScreenRounded(c);
    return {static_cast<int>(glimora::DelphiRound(c.X)), static_cast<int>(glimora::DelphiRound(c.Y))};
}

bool TLineEditor::GridNode(const TFloatPoint& content, QPoint& node) const
{
    int32_t row = 0, col = 0;
    const QPoint p(static_cast<int>(glimora::DelphiRound(content.X)), static_cast<int>(glimora::DelphiRound(content.Y)));
    if (!m_frame.HitGridNode(p, row, col))
        return false;
    // HitGridNode counts rows and columns from 1, while nodes store them from 0.
    node = QPoint(col - 1, row - 1);
    return true;
}

// Searches backwards, so where nodes overlap the last one of the last enabled port wins. Disabled
// ports cannot be picked this way; PortAt uses the same order but includes them. The result is a
// plain pointer, which Shared turns into the owning one that the selection stores.
TLnfData* TLineEditor::PointAt(const TFloatPoint& p) const
{
    const TComList& coms = m_frame.FDocument->GetComs();
    for (size_t i = coms.size(); i-- > 0;) {
        if (!coms[i]->Enabled)
            continue;
        for (int32_t k = coms[i]->Count(); k-- > 0;)
            if (Near(*coms[i]->GetItem(k), p))
                return coms[i]->GetItem(k).get();
    }
    return nullptr;
}

TCom* TLineEditor::PortAt(const TFloatPoint& p) const
{
    const TComList& coms = m_frame.FDocument->GetComs();
    for (size_t i = coms.size(); i-- > 0;)
        for (int32_t k = coms[i]->Count(); k-- > 0;)
            if (Near(*coms[i]->GetItem(k), p))
                return coms[i];
    return nullptr;
}

// Finds the owning pointer for a node by asking the ports in turn; null when no port holds it.
TLnfDataPtr TLineEditor::Shared(const TLnfData* node) const
{
    for (TCom* port : m_frame.FDocument->GetComs())
        if (const int32_t i = port->IndexOf(node); i >= 0)
            return port->GetItem(i);
    return nullptr;
}

void TLineEditor::RebuildTree()
{
    if (ILineFrameView* v = m_frame.View())
        v->RebuildTree();
}

void TLineEditor::ClearSelection()
{
    // The flags live on the nodes, so they must be reset before the list that leads to them is
    // emptied.
    for (const TLnfDataPtr& n : m_frame.FSelection)
        n->Selected = 0;
    m_frame.FSelection.Clear();
}

void TLineEditor::EnsureCurrentPort()
{
    if (!m_frame.FCurrentPort)
        Place.SelectNextPort();
}

// ---------------------------------------------------------------------------------------------
// Press

void TLineEditor::MouseDown(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    TLineFrame& f = m_frame;
    if (Hooks.IsPanMode && Hooks.IsPanMode())
        return;
    // A pending canvas resize takes the whole press: it is applied or refused, and nothing is
    // edited. Without a ConfirmResize hook it counts as refused, and the size texts go back to the
    // current canvas.
    if (f.FResizePending) {
        if (Hooks.ConfirmResize && Hooks.ConfirmResize()) {
            Call(Hooks.ApplyResize);
        } else {
            f.FWidthText = QString::number(f.FCanvasWidth);
            f.FHeightText = QString::number(f.FCanvasHeight);
        }
        f.FResizePending = false;
        f.RepaintView();
        return;
    }
    // While a paste or block hangs on the pointer, the left button puts it down and another button
    // cancels it. Cancelling a paste keeps the edit mode; cancelling a block with the right button
    // also returns to add mode.
    if (f.FPastePending || f.FBlockPending) {
        if (button == Qt::LeftButton) {
            const TFloatPoint at = ToContent(p);
            if (f.FPastePending)
                Ports.PasteAtPointer(at);
            else
                Place.PlaceBlockAt(at);
        } else if (f.FPastePending) {
            Ports.CancelPaste();
        } else {
            Place.CancelBlock();
            if (button == Qt::RightButton)
                ReturnToAddMode();
        }
        f.RepaintView();
        return;
    }
    // The modes below may add to or compare with the current port, so one is chosen first if none
    // is set.
    EnsureCurrentPort();
    switch (f.FEditMode) {
    case emReverse:
    case emLink:
        if (!PickPress(p) && button == Qt::RightButton)
            ReturnToAddMode();
        return;
    case emSelect:
        // SelectPress returns false when the press hit nothing it handles, and the press then
        // starts or closes a rectangle.
        if (!SelectPress(p, button, mods))
            BandPress(p, button, mods);
        return;
    case emAdd:
        BandPress(p, button, mods);
        return;
    case emDelete:
    case emArraySelect:
        if (button == Qt::RightButton)
            ReturnToAddMode();
        else if (!PickPoint(p, mods))
            BandPress(p, button, mods);
        return;
    default:
        return;
    }
}

// Handles presses that hit no node: in add mode the right button drops an open band or wires up to
// the node under the pointer; otherwise an open band is committed, Alt or Ctrl act on what lies
// below, and a plain press opens a new band.
void TLineEditor::BandPress(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    TLineFrame& f = m_frame;
    const TFloatPoint at = ToContent(p);
    QPoint node;
    if (button == Qt::RightButton && f.FEditMode == emAdd) {
        if (f.FRubberBand) {
            f.FRubberBand = false;
        } else if (GridNode(at, node)) {
            Undo.Push();
            // m_checked can differ from the edit mode, because ActionLineSelect changes it alone.
            if (m_checked == emAdd) {
                // With unique points a node may not be passed twice, so the search for an existing
                // one is skipped and AddRun decides.
                TCom* port = f.FUniquePoints ? nullptr : PortAt(at);
                int32_t index = -1;
                // Counts down to find the last pass of this port over the node. With port null the
                // loop starts at 0 and does not run, leaving index at -1.
                for (int32_t k = port ? port->Count() : 0; k-- > 0;)
                    if (port->GetItem(k)->IsAt(node.x(), node.y())) {
                        index = k;
                        break;
                    }
                // The cable passes the node twice.
                if (index >= 0)
                    port->Insert(index, port->GetItem(index)->Clone());
                else
                    AddRun(node.x(), node.y());
            }
            Call(Hooks.RefreshSelectedNodeText);
        }
        f.RepaintView();
        return;
    }
    // Second press of a rectangle. The corners were kept in content coordinates and are turned
    // back into screen points here, so a view that moved in between does not shift them. This also
    // replaces the FDownPoint that PickPoint has just overwritten on its way here.
    if (f.FRubberBand) {
        f.FDownPoint = ToScreen(f.FBandStart);
        f.FUpPoint = ToScreen(f.FBandEnd);
        CommitRectangle(mods);
        Call(Hooks.FocusView);
        f.FRubberBand = false;
        f.RepaintView();
        return;
    }
    // Alt makes the port under the pointer current, disabled ports included. When there is none,
    // the press goes on as if Alt were not held.
    if (mods & Qt::AltModifier) {
        if (TCom* port = PortAt(at)) {
            f.SetCurrentPort(port);
            RebuildTree();
            Call(Hooks.FocusView);
            return;
        }
    }
    if ((mods & Qt::ControlModifier) && GridNode(at, node)) {
        // The marked node is kept counting from 1, while the OpenLineSize hook gets the numbers
        // counting from 0.
        f.FMarkedNode = node + QPoint(1, 1);
        f.RepaintView();
        if (Hooks.OpenLineSize)
            Hooks.OpenLineSize(node.x(), node.y());
        return;
    }
    f.FRubberBand = true;
    f.FBandStart = f.FBandEnd = at;
    // MouseUp compares the release with this point to tell a click from a drag.
    f.FDownPoint = p;
}

// The right button undoes one state per press, in this order: label editor, band, move, label
// drag. Only when none is active does it open the chip menu (with Ctrl, for model family 2) or
// leave for add mode. The left button is offered to the label hook before the nodes.
bool TLineEditor::SelectPress(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    TLineFrame& f = m_frame;
    if (button == Qt::RightButton) {
        if (Hooks.HideLabelEditor && Hooks.HideLabelEditor())
            return true;
        if (f.FRubberBand)
            f.FRubberBand = false;
        else if (f.FMovingSelection)
            DropSelection();
        else if (f.FDraggingLabel)
            f.FDraggingLabel = false;
        else if ((mods & Qt::ControlModifier) && f.FModelFamily == 2 && Hooks.PopupChipMenu)
            Hooks.PopupChipMenu(p);
        else
            ReturnToAddMode();
        f.RepaintView();
        return true;
    }
    if (button != Qt::LeftButton)
        return false;
    if (Hooks.LabelPress && Hooks.LabelPress(p, mods))
        return true;
    return PickPoint(p, mods);
}

// Begins a move of the whole selection. FBandEnd serves as the last pointer position from which
// MouseMove takes its deltas, so it must start at the press.
void TLineEditor::StartMove(const TFloatPoint& at)
{
    TLineFrame& f = m_frame;
    f.FBandStart = f.FBandEnd = at;
    // The moving nodes give up their cells, otherwise DropSelection would find the selection
    // blocked by its own old places.
    if (f.FUniquePoints)
        for (const TLnfDataPtr& n : f.FSelection)
            f.FOccupancy.SetClippedValue(n->Column, n->Row, 0);
    Undo.Push();
    f.FMovingSelection = true;
}

// Selects, deselects or starts and ends a move, and returns false when no node is under the
// pointer so the caller can use the press for a rectangle. A move outlives the release: the next
// press on a selected node drops it.
bool TLineEditor::PickPoint(const QPoint& p, Qt::KeyboardModifiers mods)
{
    TLineFrame& f = m_frame;
    const TFloatPoint at = ToContent(p);
    f.FDownPoint = p;
    // For a node that this very press selected. The flag tells MouseUp that a release on the same
    // spot was a mere click, so the move is called off and the node stays selected.
    const auto startMove = [&] {
        if (!f.FMovingSelection)
            StartMove(at);
        m_pickOneShot = true;
    };
    if (f.FSelection.IsEmpty()) {
        TLnfData* node = PointAt(at);
        if (!node)
            return false;
        node->Selected = 1;
        f.FSelection.Add(Shared(node));
        startMove();
        f.RepaintView();
        return true;
    }
    const bool onSelected = std::any_of(f.FSelection.begin(), f.FSelection.end(),
                                        [&](const TLnfDataPtr& n) { return Near(*n, at); });
    // Ctrl takes the node out of the selection, Shift adds it, and a plain press on an unselected
    // node replaces the selection.
    if ((mods & Qt::ControlModifier) || !onSelected) {
        TLnfData* node = PointAt(at);
        if (!node)
            return false;
        if (mods & Qt::ControlModifier) {
            node->Selected = 0;
            f.FSelection.Remove(node);
        } else {
            if (!(mods & Qt::ShiftModifier))
                ClearSelection();
            node->Selected = 1;
            if (f.FSelection.IndexOf(node) < 0)
                f.FSelection.Add(Shared(node));
            // A move starts at once for a single node only; a group built with Shift needs a
            // further press on one of its nodes.
            if (f.FSelection.Count() == 1)
                startMove();
        }
        f.RepaintView();
        return true;
    }
    if (f.FMovingSelection)
        DropSelection();
    else
        StartMove(at);
    f.RepaintView();
    return true;
}

// Collects node picks for the link and reverse modes. Link acts on the first pick, reverse waits
// for two. It returns false when the pointer is off the grid or the second reverse pick is still
// to come.
bool TLineEditor::PickPress(const QPoint& p)
{
    TLineFrame& f = m_frame;
    QPoint node;
    if (!GridNode(ToContent(p), node))
        return false;
    if (f.FClickCount == 0)
        f.FFirstPick = node;
    else if (f.FClickCount == 1)
        f.FSecondPick = node;
    else
        f.FClickCount = 0;
    ++f.FClickCount;
    // The last port in document order that holds a node at the first pick.
    const auto sourceOf = [&f](const QPoint& at) -> TCom* {
        const TComList& coms = f.FDocument->GetComs();
        for (size_t i = coms.size(); i-- > 0;)
            for (const TLnfDataPtr& n : *coms[i])
                if (n->IsAt(at.x(), at.y()))
                    return coms[i];
        return nullptr;
    };

    if (f.FEditMode == emLink) {
        // Resetting the count makes every press in link mode a first pick.
        f.FClickCount = 0;
        TCom* source = sourceOf(f.FFirstPick);
        TCom* current = f.FCurrentPort;
        if (source && current && source != current) {
            // The last pass over the node marks where the source port is cut; that node and all
            // after it move to the end of the current port.
            int32_t b = -1;
            for (int32_t k = source->Count(); k-- > 0;)
                if (source->GetItem(k)->IsAt(f.FFirstPick.x(), f.FFirstPick.y())) {
                    b = k;
                    break;
                }
            // The link is refused as a whole if the current port lacks room. With 90 nodes there,
            // 40 in the source and b = 25, 15 nodes move and PixelCount must be at least 105. The
            // sum is made in 64 bits so it cannot overflow.
            if (current->PixelCount >= int64_t{current->Count()} + source->Count() - b) {
                Undo.Push();
                while (source->Count() > b)
                    current->Add(source->Extract(b));
                RebuildTree();
                f.UpdatePortLabels();
            }
        }
        f.RepaintView();
        return true;
    }

    // Reverse.
    if (f.FClickCount < 2) {
        f.FCursor = TLineCursor::ArrowUp;
        if (ILineFrameView* v = f.View())
            v->CursorChanged(f.FCursor);
        return false;
    }
    f.FClickCount = 0;
    f.FCursor = TLineCursor::ArrowDown;
    if (ILineFrameView* v = f.View())
        v->CursorChanged(f.FCursor);
    if (TCom* port = sourceOf(f.FFirstPick)) {
        // Both picks are looked up in the port of the first pick, taking the first pass over each
        // node. A second pick on another port leaves b at -1.
        int32_t a = -1, b = -1;
        for (int32_t k = 0; k < port->Count(); ++k) {
            const TLnfData& n = *port->GetItem(k);
            if (a < 0 && n.IsAt(f.FFirstPick.x(), f.FFirstPick.y()))
                a = k;
            if (b < 0 && n.IsAt(f.FSecondPick.x(), f.FSecondPick.y()))
                b = k;
        }
        if (a > b)
            std::swap(a, b);
        // After the swap a missing pick sits in a as -1, so this one test rejects it, as well as
        // two picks on the same node.
        if (a >= 0 && b > a) {
            Undo.Push();
            // Exchanges from both ends towards the middle: for a = 2 and b = 5 it swaps 2 with 5
            // and 3 with 4. Nodes keep their grid places; their order in the port changes, so the
            // occupancy map needs no rebuild.
            for (int32_t i = a, j = b; i < j; ++i, --j)
                port->Exchange(i, j);
            f.UpdatePortLabels();
        }
    }
    f.RepaintView();
    return true;
}

void TLineEditor::ReturnToAddMode()
{
    ActionInsert();
    Call(Hooks.AddModeChosen);
}

// ---------------------------------------------------------------------------------------------
// Release, move, leave

void TLineEditor::MouseUp(const QPoint& p, Qt::MouseButton, Qt::KeyboardModifiers)
{
    TLineFrame& f = m_frame;
    // Set by PickPoint when the press both selected a node and began its move. Released elsewhere,
    // the move stays active and ends with a later press.
    if (m_pickOneShot) {
        m_pickOneShot = false;
        if (p == f.FDownPoint) {
            f.FRubberBand = false;
            // Column and Row do not change until the drop, so these are the same cells StartMove
            // cleared.
            if (f.FMovingSelection && f.FUniquePoints)
                for (const TLnfDataPtr& n : f.FSelection)
                    f.FOccupancy.SetClippedValue(n->Column, n->Row, 255);
            f.FMovingSelection = false;
        }
        return;
    }
    // A release away from the press leaves the band open; the next press commits it.
    if (p != f.FDownPoint)
        return;
    if (f.FEditMode == emSelect) {
        // A click on a node was dealt with by the press. Going on would clear the selection it
        // just made.
        if (PointAt(ToContent(p)))
            return;
        ClearSelection();
        f.FDownPoint = QPoint(0, 0);
        f.FRubberBand = false;
        f.RepaintView();
        return;
    }
    QPoint node;
    if (f.FEditMode != emAdd || !NearestNode(p, node))
        return;
    Undo.Push();
    // Must run before FDownPoint is reset, since AddPointAtPointer checks that the pointer has not
    // left it. The reset then keeps a later release on the same spot from adding the node again.
    AddPointAtPointer(p);
    f.FDownPoint = QPoint(0, 0);
    f.FRubberBand = false;
    Call(Hooks.RefreshSelectedNodeText);
    f.UpdatePortLabels();
    f.RepaintView();
}

bool TLineEditor::NearestNode(const QPoint& p, QPoint& node) const
{
    // A click adds at the nearest node of the canvas, wherever between nodes it landed.
    const TFloatPoint at = ToContent(p);
    const double pitch = m_frame.FGridPitch;
    // Column c is drawn at (c + 1) * pitch, hence the -1. With a pitch of 10, a click at 34 rounds
    // to 3 and gives column 2, which is drawn at 30.
    const auto col = static_cast<int32_t>(glimora::DelphiRound(at.X / pitch)) - 1;
    const auto row = static_cast<int32_t>(glimora::DelphiRound(at.Y / pitch)) - 1;
    if (col < 0 || row < 0 || col >= m_frame.FCanvasWidth || row >= m_frame.FCanvasHeight)
        return false;
    node = QPoint(col, row);
    return true;
}

void TLineEditor::AddPointAtPointer(const QPoint& p)
{
    EnsureCurrentPort();
    QPoint node;
    if (p == m_frame.FDownPoint && NearestNode(p, node))
        Place.PlaceGridPoint(node.x(), node.y());
}

void TLineEditor::MouseMove(const QPoint& p, Qt::MouseButton, Qt::KeyboardModifiers)
{
    TLineFrame& f = m_frame;
    const TFloatPoint at = ToContent(p);
    if (f.FDraggingLabel)
        return;
    if (f.FMovingSelection) {
        // The step is measured from the previous move event and applied to the drawn position
        // alone. Column and Row wait for DropSelection, which can then still put the nodes back.
        const float dx = at.X - f.FBandEnd.X, dy = at.Y - f.FBandEnd.Y;
        for (const TLnfDataPtr& n : f.FSelection) {
            n->ViewX += dx;
            n->ViewY += dy;
        }
        f.FBandEnd = at;
        f.UpdatePortLabels();
        f.RepaintView();
        return;
    }
    if (f.FRubberBand)
        f.FBandEnd = at;
    if (f.FPastePending || f.FBlockPending) {
        f.FPointerPos = at;
        f.RepaintView();
    }
}

// Leaving the view abandons an open band, but a move or a pending paste goes on.
void TLineEditor::MouseLeave()
{
    if (!m_frame.FRubberBand)
        return;
    m_frame.FRubberBand = false;
    m_frame.RepaintView();
}

// Ends a move by snapping the drawn positions to the grid and shifting the selection as one block.
// The block is pushed back inside the canvas, and with unique points it returns to its old place
// if any target cell is taken.
void TLineEditor::DropSelection()
{
    TLineFrame& f = m_frame;
    f.FMovingSelection = false;
    if (f.FSelection.IsEmpty())
        return;
    const int32_t pitch = f.FGridPitch;
    const TRect old = f.FSelection.CalcBoundsRect();
    // Starts inverted so that the first node sets all four sides. Right and Bottom lie one past
    // the last column and row.
    TRect moved{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TLnfDataPtr& n : f.FSelection) {
        // Reverses the drawing formula: with a pitch of 10, ViewX = 57 gives 4.7 and so column 5.
        const auto c = static_cast<int32_t>(glimora::DelphiRound((n->ViewX - pitch) / pitch));
        const auto r = static_cast<int32_t>(glimora::DelphiRound((n->ViewY - pitch) / pitch));
        moved = {std::min(moved.Left, c), std::min(moved.Top, r), std::max(moved.Right, c + 1), std::max(moved.Bottom, r + 1)};
    }
    // Back inside the canvas where the block sticks out.
    const auto inside = [](int32_t lo, int32_t hi, int32_t size) {
        int32_t shift = hi > size ? size - hi : 0;
        if (lo + shift < 0)
            shift = -lo;
        return lo + shift;
    };
    // One shift for all nodes, taken from the bounds, keeps the shape of the selection.
    const int32_t dx = inside(moved.Left, moved.Right, f.FCanvasWidth) - old.Left;
    const int32_t dy = inside(moved.Top, moved.Bottom, f.FCanvasHeight) - old.Top;

    const auto placeView = [pitch](TLnfData& n) {
        n.ViewX = static_cast<float>((n.Column + 1) * pitch);
        n.ViewY = static_cast<float>((n.Row + 1) * pitch);
    };
    bool blocked = false;
    if (f.FUniquePoints)
        for (const TLnfDataPtr& n : f.FSelection)
            blocked = blocked || f.FOccupancy.GetClippedValue(n->Column + dx, n->Row + dy) != 0;
    // Back to the start: Column and Row were never touched, so the view is derived from them again
    // and the cells given up by StartMove are marked once more.
    if (blocked) {
        for (const TLnfDataPtr& n : f.FSelection) {
            placeView(*n);
            f.FOccupancy.SetClippedValue(n->Column, n->Row, 255);
        }
    } else {
        for (const TLnfDataPtr& n : f.FSelection) {
            n->Column += dx;
            n->Row += dy;
            // X and Y move by the same whole steps, so an offset they have from Column and Row is
            // kept.
            n->X += static_cast<float>(dx);
            n->Y += static_cast<float>(dy);
            placeView(*n);
        }
        f.RebuildOccupancyMap();
    }
    f.UpdatePortLabels();
    f.RepaintView();
}

// ---------------------------------------------------------------------------------------------
// Rectangles

TRect TLineEditor::ScreenRectToGrid(const QPoint& a, const QPoint& b) const
{
    const TFloatPoint ca = ToContent(a), cb = ToContent(b);
    const double pitch = m_frame.FGridPitch;
    const auto axis = [pitch](double from, double to, int32_t size, int32_t& lo, int32_t& hi) {
        from = static_cast<double>(glimora::DelphiRound(from));
        to = static_cast<double>(glimora::DelphiRound(to));
        if (from < to) {
            // With a pitch of 10, a drag from 15 to 42 gives 1 and 4, that is columns 1 to 3,
            // drawn at 20, 30 and 40. Dragged back from 42 to 15 it gives 4 and 1.
            lo = std::max(0, Ceil(from / pitch - 1));
            hi = std::min(size, Floor(to / pitch));
        } else {
            lo = std::min(size, Ceil(from / pitch - 1));
            hi = std::max(0, Floor(to / pitch));
        }
        // A rectangle that falls between two nodes still covers one: 12 to 18 gives 1 and 1,
        // widened to column 1.
        if (hi == lo)
            hi = lo + 1;
    };
    TRect r;
    axis(ca.X, cb.X, m_frame.FCanvasWidth, r.Left, r.Right);
    axis(ca.Y, cb.Y, m_frame.FCanvasHeight, r.Top, r.Bottom);
    return r;
}

// Lists the nodes of a grid rectangle in wiring order, starting at the corner where the drag
// began.
std::vector<QPoint> TLineEditor::FillOrder(TRect r, int32_t direction, int32_t w, int32_t h, bool byRows, bool snake)
{
    // Directions are 0 right and down, 1 left and down, 2 left and up, 3 right and up. The
    // exclusive side is the larger one, so each case lowers that side to make both ends inclusive:
    // for 1, Left 4 and Right 1 become the columns 3, 2, 1.
    switch (direction) {
    case 0:
        if (r.Left >= w)
            --r.Left;
        if (r.Top >= h)
            --r.Top;
        if (r.Right > 0)
            --r.Right;
        if (r.Bottom > 0)
            --r.Bottom;
        break;
    case 1: --r.Left, --r.Bottom; break;
    case 2: --r.Left, --r.Top; break;
    case 3: --r.Top, --r.Right; break;
    default: break;
    }
    const int32_t stepX = r.Right > r.Left ? 1 : r.Right < r.Left ? -1 : 0;
    const int32_t stepY = r.Bottom > r.Top ? 1 : r.Bottom < r.Top ? -1 : 0;
    const int32_t nx = std::abs(r.Right - r.Left) + 1, ny = std::abs(r.Bottom - r.Top) + 1;
    std::vector<QPoint> order;
    order.reserve(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    const int32_t lines = byRows ? ny : nx, length = byRows ? nx : ny;
    bool reversed = false;
    for (int32_t l = 0; l < lines; ++l) {
        for (int32_t k = 0; k < length; ++k) {
            const int32_t along = reversed ? length - 1 - k : k;
            order.push_back(byRows ? QPoint(r.Left + along * stepX, r.Top + l * stepY)
                                   : QPoint(r.Left + l * stepX, r.Top + along * stepY));
        }
        // Turning every other line round keeps neighbours in the list next to each other on the
        // grid. Three columns by two rows give (0,0) (1,0) (2,0) (2,1) (1,1) (0,1).
        if (snake)
            reversed = !reversed;
    }
    return order;
}

void TLineEditor::FillRect(const TRect& r, int32_t direction)
{
    TLineFrame& f = m_frame;
    // Labels and tree events are switched off during the loop and set back to what they were, so a
    // large fill updates the labels once at the end and not per node.
    const bool labels = f.FLabelsShown;
    const bool events = f.FTreeEvents;
    f.FLabelsShown = false;
    f.FTreeEvents = false;
    for (const QPoint& node : FillOrder(r, direction, f.FCanvasWidth, f.FCanvasHeight, f.FByRows, f.FSnake))
        if (node.x() < f.FCanvasWidth && node.y() < f.FCanvasHeight &&
            Place.PlaceGridPoint(node.x(), node.y()) == TPlaceResult::NoPort)
            break;
    f.FLabelsShown = labels;
    f.FTreeEvents = events;
    f.UpdatePortLabels();
}

// Extends the current port from its last node to the given one. A slanted run gets its
// intermediate nodes in any case; a straight one gets them only with FSnake set, otherwise just
// the target is placed.
void TLineEditor::AddRun(int32_t col, int32_t row)
{
    TLineFrame& f = m_frame;
    EnsureCurrentPort();
    if (!f.FCurrentPort)
        return;
    const TCom& port = *f.FCurrentPort;
    if (port.IsEmpty()) {
        Place.PlaceGridPoint(col, row);
        return;
    }
    const TLnfData& last = *port.GetItem(port.Count() - 1);
    // Copied before placing starts, so the run keeps its origin while the port grows.
    const int32_t c0 = last.Column, r0 = last.Row;
    const int32_t dc = col - c0, dr = row - r0;
    if (dc == 0 && dr == 0) {
        Place.PlaceGridPoint(col, row);
        return;
    }
    if (dc != 0 && dr != 0) {
        // The longer axis advances one node per step and the other is interpolated: from (0,0) to
        // (3,1) the nodes are (1,0), (2,1) and (3,1). Counting starts at 1 because the origin
        // already has its node.
        const int32_t steps = std::max(std::abs(dc), std::abs(dr));
        for (int32_t i = 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const auto c = static_cast<int32_t>(std::abs(dc) >= std::abs(dr) ? c0 + (dc > 0 ? i : -i)
                                                                            : c0 + glimora::DelphiRound(dc * t));
            const auto r = static_cast<int32_t>(std::abs(dr) > std::abs(dc) ? r0 + (dr > 0 ? i : -i)
                                                                           : r0 + glimora::DelphiRound(dr * t));
            if (Place.PlaceGridPoint(c, r) == TPlaceResult::NoPort)
                return;
        }
        return;
    }
    if (!f.FSnake) {
        Place.PlaceGridPoint(col, row);
        return;
    }
    const int32_t steps = std::max(std::abs(dc), std::abs(dr));
    for (int32_t i = 1; i <= steps; ++i)
        if (Place.PlaceGridPoint(c0 + (dc > 0 ? i : dc < 0 ? -i : 0), r0 + (dr > 0 ? i : dr < 0 ? -i : 0)) ==
            TPlaceResult::NoPort)
            return;
}

// Adds the nodes in the rectangle to the selection and runs whatever command waits for one.
// FShiftDown, set by the key handlers, widens the search to disabled ports and keeps the backward
// order in which nodes were found.
bool TLineEditor::SelectInRect(const TRect& r)
{
    TLineFrame& f = m_frame;
    if (!f.FCurrentPort)
        return false;
    // A rectangle dragged backwards comes with its sides exchanged.
    const int32_t l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
    const int32_t t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
    const auto inside = [&](const TLnfData& n) { return n.Column >= l && n.Column < rr && n.Row >= t && n.Row < b; };
    std::vector<TLnfDataPtr> collected;
    const TComList& coms = f.FDocument->GetComs();
    for (size_t i = coms.size(); i-- > 0;) {
        if (!f.FShiftDown && !coms[i]->Enabled)
            continue;
        for (int32_t k = coms[i]->Count(); k-- > 0;) {
            const TLnfDataPtr& n = coms[i]->GetItem(k);
            if (inside(*n)) {
                n->Selected = 1;
                collected.push_back(n);
            }
        }
    }
    // Without Shift the selection follows the document's order.
    if (!f.FShiftDown)
        std::reverse(collected.begin(), collected.end());
    // Nodes selected earlier are still in the list and must not enter it twice.
    for (TLnfDataPtr& n : collected)
        if (f.FSelection.IndexOf(n.get()) < 0)
            f.FSelection.Add(n);
    AfterSelection();
    f.RepaintView();
    // Judged by what was found, since AfterSelection may already have deleted the selection.
    return !collected.empty();
}

// Finishes a delete, copy or cut that was chosen before anything was selected. Copy and cut are
// good for one rectangle and then restore the earlier edit mode; a pending delete takes precedence
// over both.
void TLineEditor::AfterSelection()
{
    TLineFrame& f = m_frame;
    if (f.FSelection.IsEmpty())
        return;
    if (f.FTempDelete) {
        Ports.DeleteSelection();
        return;
    }
    if (m_copyOnRect || m_cutOnRect) {
        // Remembered because both flags are cleared before the work is done.
        const bool cut = m_cutOnRect;
        m_copyOnRect = m_cutOnRect = false;
        Ports.CopySelection();
        if (cut)
            Ports.DeleteSelection();
        f.SetEditMode(f.FPrevEditMode);
    }
}

bool TLineEditor::DeselectInRect(const TRect& r)
{
    TLineFrame& f = m_frame;
    const int32_t l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
    const int32_t t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
    bool any = false;
    // The test also resets the node's flag, so flag and list change together.
    f.FSelection.RemoveIf([&](TLnfData& n) {
        if (n.Column < l || n.Column >= rr || n.Row < t || n.Row >= b)
            return false;
        n.Selected = 0;
        any = true;
        return true;
    });
    return any;
}

// Applies the rectangle between FDownPoint and FUpPoint. The modifiers are those of the press that
// closed it: Ctrl deselects, Shift adds to the selection, and without them the edit mode decides.
void TLineEditor::CommitRectangle(Qt::KeyboardModifiers mods)
{
    TLineFrame& f = m_frame;
    const QPoint a = f.FDownPoint, b = f.FUpPoint;
    if (f.FEditMode == emAdd && a == b) {
        Undo.Push();
        AddPointAtPointer(b);
    }
    if (a.x() != b.x() && a.y() != b.y()) {
        const TRect r = ScreenRectToGrid(a, b);
        const int32_t direction = b.x() >= a.x() ? (b.y() >= a.y() ? 0 : 3) : (b.y() >= a.y() ? 1 : 2);
        // Sorted and clamped copies serve to detect a rectangle that lies wholly off the canvas.
        // The unsorted r goes on to the fill, which needs its direction.
        const int32_t l = std::clamp(std::min(r.Left, r.Right), 0, f.FCanvasWidth);
        const int32_t rr = std::clamp(std::max(r.Left, r.Right), 0, f.FCanvasWidth);
        const int32_t t = std::clamp(std::min(r.Top, r.Bottom), 0, f.FCanvasHeight);
        const int32_t bb = std::clamp(std::max(r.Top, r.Bottom), 0, f.FCanvasHeight);
        if (rr <= l || bb <= t) {
            if (f.FEditMode == emSelect)
                ClearSelection();
            f.RepaintView();
        } else if (mods & Qt::ControlModifier) {
            if (DeselectInRect(r))
                f.RepaintView();
        } else if (mods & Qt::ShiftModifier) {
            if (!SelectInRect(r))
                ClearSelection();
        } else if (f.FEditMode == emAdd) {
            Undo.Push();
            // Holds back tree rebuilds while the nodes are placed; one rebuild follows when the
            // fill is done.
            f.FTreeRebuild = false;
            FillRect(r, direction);
            f.FTreeRebuild = true;
            RebuildTree();
        } else if (f.FEditMode == emSelect || f.FEditMode == emDelete || f.FEditMode == emArraySelect) {
            // Cleared first, so the rectangle replaces the old selection instead of adding to it.
            ClearSelection();
            SelectInRect(r);
            if (f.FEditMode == emArraySelect && !f.FSelection.IsEmpty())
                Call(Hooks.OpenArray);
        }
    } else if ((a.x() != b.x() || a.y() != b.y()) && (mods & Qt::ShiftModifier)) {
        ClearSelection();
    }
    Call(Hooks.RefreshSelectedNodeText);
    f.RepaintView();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TLineEditor::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    TLineFrame& f = m_frame;
    if (key == Qt::Key_Delete) {
        DeleteKey();
        return true;
    }
    if (!f.FCurrentPort)
        return false;
    // Recorded even when the key itself is not handled, because SelectInRect reads it later.
    if (mods & Qt::ShiftModifier)
        f.FShiftDown = true;
    if (key == Qt::Key_H) {
        MirrorSelection(true);
        return true;
    }
    // V mirrors only without modifiers, which leaves combinations such as Ctrl+V to the caller.
    if (key == Qt::Key_V && !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        MirrorSelection(false);
        return true;
    }
    if (mods & Qt::ShiftModifier)
        return false;
    if (key == Qt::Key_Space) {
        if (f.FBlockPending)
            Place.TurnBlock();
        else
            Ports.TurnPasteBlock();
        f.RepaintView();
        return true;
    }
    return false;
}

// Releasing any key ends the Shift state, not just Shift itself.
void TLineEditor::KeyUp(int, Qt::KeyboardModifiers) { m_frame.FShiftDown = false; }

void TLineEditor::DeleteKey()
{
    // The key and the tool bar's "删除" are one command: the whole selection goes, whichever
    // ports it spans; with nothing selected deleting by rectangle starts.
    ActionDelete();
}

void TLineEditor::MirrorSelection(bool leftToRight)
{
    TLineFrame& f = m_frame;
    if (f.FSelection.IsEmpty())
        return;
    Undo.Push();
    // Taken once before the loop, as the bounds would shift while nodes are being mirrored.
    const TRect b = f.FSelection.CalcBoundsRect();
    const int32_t pitch = f.FGridPitch;
    for (const TLnfDataPtr& n : f.FSelection) {
        if (leftToRight) {
            // The right side is exclusive, hence the -1: for columns 2 to 5 the sides are 2 and 6,
            // so 2 becomes 5 and 3 becomes 4.
            n->Column = b.Left + b.Right - n->Column - 1;
            n->X = static_cast<float>(b.Left + b.Right) - n->X - 1.0f;
        } else {
            n->Row = b.Top + b.Bottom - n->Row - 1;
            n->Y = static_cast<float>(b.Top + b.Bottom) - n->Y - 1.0f;
        }
        n->ViewX = static_cast<float>((n->Column + 1) * pitch);
        n->ViewY = static_cast<float>((n->Row + 1) * pitch);
    }
    f.UpdatePortLabels();
    f.RebuildOccupancyMap();
    f.RepaintView();
}

// ---------------------------------------------------------------------------------------------
// Actions

void TLineEditor::CancelPendingEdits()
{
    Ports.CancelPaste();
    Place.CancelBlock();
    if (Hooks.HideLabelEditor)
        Hooks.HideLabelEditor();
    m_frame.FHotPoint.reset();
    m_frame.RepaintView();
}

// Common path for switching tools. It drops unfinished work of the old mode, including a half-made
// pair of picks, and keeps the selection only when the new mode is emSelect.
void TLineEditor::ChooseMode(uint8_t mode, uint8_t checked)
{
    TLineFrame& f = m_frame;
    m_checked = checked;
    f.SetEditMode(mode);
    CancelPendingEdits();
    f.FRubberBand = false;
    f.FMovingSelection = false;
    m_pickOneShot = false;
    if (mode == emReverse || mode == emLink)
        f.FClickCount = 0;
    if (mode != emSelect)
        ClearSelection();
    f.RepaintView();
}

void TLineEditor::ActionInsert() { ChooseMode(emAdd, emAdd); }
void TLineEditor::ActionSelect() { ChooseMode(emSelect, emSelect); }
// Changes m_checked alone, which BandPress compares with emAdd before a right press adds nodes.
// Edit mode, selection and pending work stay as they are.
void TLineEditor::ActionLineSelect() { m_checked = 2; }
void TLineEditor::ActionReverse() { ChooseMode(emReverse, emReverse); }
void TLineEditor::ActionLink() { ChooseMode(emLink, emLink); }

void TLineEditor::ActionAll()
{
    TLineFrame& f = m_frame;
    CancelPendingEdits();
    // The flags need no reset here, since every node of every port, disabled ones included, is
    // flagged again below.
    f.FSelection.Clear();
    for (TCom* port : f.FDocument->GetComs())
        for (const TLnfDataPtr& n : *port) {
            n->Selected = 1;
            f.FSelection.Add(n);
        }
    Call(Hooks.SelectAllPorts);
    f.RepaintView();
}

void TLineEditor::ActionCopy()
{
    TLineFrame& f = m_frame;
    // Copies what is selected now and also arms a copy for the next rectangle, which
    // AfterSelection carries out.
    Ports.CopySelection();
    m_copyOnRect = true;
    m_cutOnRect = false;
    // Saved before the switch to emSelect, so AfterSelection can return to it. ActionCut does the
    // same.
    f.FPrevEditMode = f.FEditMode;
    f.SetEditMode(emSelect);
    CancelPendingEdits();
}

void TLineEditor::ActionCut()
{
    TLineFrame& f = m_frame;
    CancelPendingEdits();
    Ports.CopySelection();
    if (!f.FSelection.IsEmpty())
        Ports.DeleteSelection();
    m_cutOnRect = true;
    m_copyOnRect = false;
    f.FPrevEditMode = f.FEditMode;
    f.SetEditMode(emSelect);
    f.RepaintView();
}

void TLineEditor::ActionPaste()
{
    // Comes first, because CancelPaste would otherwise end the paste being set up here.
    CancelPendingEdits();
    Ports.PasteFromClipboard();
    m_frame.FPastePending = true;
}

void TLineEditor::ActionDelete()
{
    TLineFrame& f = m_frame;
    if (!f.FSelection.IsEmpty()) {
        Ports.DeleteSelection();
        return;
    }
    f.FPrevEditMode = f.FEditMode;
    f.SetEditMode(emDelete);
    // Makes AfterSelection delete whatever the next rectangle selects.
    f.FTempDelete = true;
}

void TLineEditor::ActionArrayTool()
{
    TLineFrame& f = m_frame;
    if (!f.FSelection.IsEmpty()) {
        Call(Hooks.OpenArray);
        return;
    }
    // With nothing selected yet, CommitRectangle calls OpenArray once a rectangle has caught some
    // nodes.
    f.FPrevEditMode = f.FEditMode;
    f.SetEditMode(emArraySelect);
}
