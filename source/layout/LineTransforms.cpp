/*
 * Edits the points of a layout frame in place: ports trade points, the selection is stretched,
 * spread, moved or scaled, and the canvas gets a new size. Selection and size edits push an undo
 * snapshot before they touch a point; port exchanges and the sub-controller mirror take none here.
 * A point carries its place three times, as Column/Row, as X/Y and as ViewX/ViewY, so each edit
 * updates all three before AfterMove or Renew refreshes what is derived from them. TLabelPick
 * turns presses on port labels into DropLabel or SwapPortsByNumber calls, and drops its mark when
 * the marked port has left the document.
 */
#include "LineTransforms.h"

#include <algorithm>
#include <cmath>

#include "LineUndo.h"
#include "Numbers.h"
#include "VrLEDChipControls.h"

const QString TLineTransforms::SCannotSwap = QStringLiteral("端口不能交换");
const QString TLineTransforms::SNoSuchPort = QStringLiteral("没有此端口号");
const QString TLineTransforms::SPortHidden = QStringLiteral("此端口是隐藏状态不能交换");
const QString TLineTransforms::SBadSize = QStringLiteral("'%1' is not a valid integer value");

namespace {

int32_t RoundToInt(double v) { return static_cast<int32_t>(glimora::DelphiRound(v)); }

// The nodes of the list, kept alive while the list is emptied and refilled.
std::vector<TLnfDataPtr> NodesOf(const TLnfDataList& list) { return {list.begin(), list.end()}; }

}  // namespace

TLineTransforms::TLineTransforms(TLineFrame& frame, TLineUndo& undo) : m_frame(frame), m_undo(undo) {}

// The view leaves a margin of one pitch before the first cell: with a pitch of 10, column 0 is
// drawn at 10 and column 3 at 40.
void TLineTransforms::PlaceView(TLnfData& n) const
{
    n.ViewX = static_cast<float>((n.Column + 1) * m_frame.FGridPitch);
    n.ViewY = static_cast<float>((n.Row + 1) * m_frame.FGridPitch);
}

// X and Y are overwritten only on an axis that had to be clamped, so a fractional position inside
// the canvas survives. The size is taken as at least 1 because std::clamp needs its lower bound
// not above its upper one.
void TLineTransforms::KeepOnCanvas(TLnfData& n) const
{
    // A point pushed past the edge would be invisible, unreachable by the pointer and cut away by
    // the next crop; it stays on the last column or row instead.
    const int32_t w = std::max(m_frame.FCanvasWidth, 1), h = std::max(m_frame.FCanvasHeight, 1);
    if (n.Column < 0 || n.Column >= w) {
        n.Column = std::clamp(n.Column, 0, w - 1);
        n.X = static_cast<float>(n.Column);
    }
    if (n.Row < 0 || n.Row >= h) {
        n.Row = std::clamp(n.Row, 0, h - 1);
        n.Y = static_cast<float>(n.Row);
    }
    PlaceView(n);
}

// Call it once after the whole batch of points has been changed, not per point, since labels and
// occupancy map are worked out anew for the frame.
void TLineTransforms::AfterMove()
{
    m_frame.UpdatePortLabels();
    m_frame.RebuildOccupancyMap();
    m_frame.RepaintView();
}

// ---------------------------------------------------------------------------------------------
// Ports

void TLineTransforms::ExchangePortPoints(TCom& a, TCom& b)
{
    // With one port on both sides the two copies below would both be added back to it and double
    // its points.
    if (&a == &b)
        return;
    // Both lists are copied before either is cleared. The order of the points within each list is
    // kept, so the wiring order moves over unchanged.
    const std::vector<TLnfDataPtr> na = NodesOf(a), nb = NodesOf(b);
    a.Clear();
    b.Clear();
    for (const TLnfDataPtr& n : nb)
        a.Add(n);
    for (const TLnfDataPtr& n : na)
        b.Add(n);
    // The captions show the point counts.
    if (ILineFrameView* v = m_frame.View(); v && m_frame.FTreeRebuild)
        v->RebuildTree();
}

QString TLineTransforms::LabelNameOf(const QString& typed)
{
    // "1.2" gives "C1-P2" and "1.2.3" gives "C1-2-P3". The parts are not checked for being
    // numbers; a wrong one simply matches no label later. The arg call with several strings
    // replaces in one pass, so a "%2" typed by the user is not expanded again.
    const QStringList parts = typed.split(QLatin1Char('.'));
    if (parts.size() == 2)
        return QStringLiteral("C%1-P%2").arg(parts[0], parts[1]);
    if (parts.size() == 3)
        return QStringLiteral("C%1-%2-P%3").arg(parts[0], parts[1], parts[2]);
    return typed;
}

TLineTransforms::TSwapResult TLineTransforms::SwapPortsByNumber(TCom& marked, const QString& typed)
{
    TLineFrame& f = m_frame;
    const TTextPos* label = f.FindLabelByText(LabelNameOf(typed));
    // A label keeps a plain pointer to its port, so the port is looked up in the document before
    // it is dereferenced.
    if (!label || !label->Port || !f.IsDocumentPort(label->Port)) {
        if (ILineFrameView* v = f.View())
            v->ShowError(TLineFrame::SWarning, SNoSuchPort);
        return TSwapResult::NoSuchPort;
    }
    TCom& other = *label->Port;
    if (!other.Enabled) {
        if (ILineFrameView* v = f.View())
            v->ShowError(TLineFrame::SWarning, SPortHidden);
        return TSwapResult::Hidden;
    }
    // This refusal shows no message from here, unlike the two above; the caller learns of it
    // through the result alone.
    if (!TLineFrame::CanSwapPorts(&marked, &other))
        return TSwapResult::CannotSwap;
    ExchangePortPoints(marked, other);
    f.UpdatePortLabels();
    f.RepaintView();
    return TSwapResult::Swapped;
}

// The first port in document order wins where ends overlap. Within a port the first point is
// tested before the last, so a port with a single point reports last as false. last is left
// untouched when null is returned.
TCom* TLineTransforms::PortEndAt(const TFloatPoint& p, bool& last) const
{
    // FPointSize is used as the distance to each side: with a size of 5 the square reaches from 5
    // before the point to 5 after it, edges included.
    const float half = m_frame.FPointSize;
    const auto hit = [&](const TLnfData& n) { return std::fabs(n.ViewX - p.X) <= half && std::fabs(n.ViewY - p.Y) <= half; };
    for (TCom* port : m_frame.FDocument->GetComs()) {
        if (port->IsEmpty())
            continue;
        if (hit(*port->GetItem(0))) {
            last = false;
            return port;
        }
        if (hit(*port->GetItem(port->Count() - 1))) {
            last = true;
            return port;
        }
    }
    return nullptr;
}

bool TLineTransforms::DropLabel(TCom& a, const TFloatPoint& p)
{
    TLineFrame& f = m_frame;
    bool last = false;
    TCom* b = PortEndAt(p, last);
    bool changed = false;
    if (b && b != &a) {
        if (TLineFrame::CanSwapPorts(&a, b)) {
            // The point that was hit has to become the start of port a. If b holds b1, b2, b3 and
            // the drop is on b3, b is turned to b3, b2, b1 first, and a then receives the points
            // in that order.
            if (last)
                b->Reverse();
            ExchangePortPoints(a, *b);
            changed = true;
        } else if (ILineFrameView* v = f.View()) {
            v->ShowError(TLineFrame::SWarning, SCannotSwap);
        }
    } else if (b == &a && last) {
        // A drop on the first point of the label's own port changes nothing, as the port already
        // starts there.
        a.Reverse();
        changed = true;
    }
    // Also needed when nothing was exchanged, because dragging has moved the label away from its
    // port.
    f.UpdatePortLabels();
    f.RepaintView();
    return changed;
}

void TLineTransforms::ReversePortOrder(TLEDControl* sub)
{
    TLineFrame& f = m_frame;
    if (dynamic_cast<TSDFenControl*>(sub)) {
        const TComList coms = sub->GetComs();
        const size_t n = coms.size();
        // Only the first half is walked, since each step settles two ports; going on to n would
        // undo the exchanges. With five ports 0 trades with 4 and 1 with 3, while 2 keeps its
        // points.
        for (size_t i = 0; i < n / 2; ++i)
            ExchangePortPoints(*coms[i], *coms[n - 1 - i]);
    }
    if (ILineFrameView* v = f.View())
        v->RebuildTree();
    f.UpdatePortLabels();
    f.RepaintView();
}

// ---------------------------------------------------------------------------------------------
// The selection

void TLineTransforms::Stretch(bool horizontal, bool centred)
{
    // Horizontal stretching works on one row at a time and moves columns; vertical stretching
    // swaps the two roles. Right and Bottom of the bounds lie one past the last point, so span
    // counts cells and the loop below stops before end.
    TLineFrame& f = m_frame;
    if (f.FSelection.IsEmpty())
        return;
    std::vector<TLnfDataPtr> work = NodesOf(f.FSelection);
    const TRect b = f.FSelection.CalcBoundsRect();
    const int32_t span = horizontal ? b.Right - b.Left : b.Bottom - b.Top;
    m_undo.Push();
    const int32_t first = horizontal ? b.Top : b.Left, end = horizontal ? b.Bottom : b.Right;
    const int32_t origin = horizontal ? b.Left : b.Top;
    for (int32_t line = first; line < end; ++line) {
        std::vector<TLnfDataPtr> points;
        // Points are taken out of work as they are collected, so no point is handled twice and
        // later lines have fewer to scan.
        std::erase_if(work, [&](const TLnfDataPtr& n) {
            if ((horizontal ? n->Row : n->Column) != line)
                return false;
            points.push_back(n);
            return true;
        });
        // The order along the line is kept by the stretch. Points sharing a cell stay in selection
        // order and are then given places of their own.
        std::stable_sort(points.begin(), points.end(), [horizontal](const TLnfDataPtr& x, const TLnfDataPtr& y) {
            return horizontal ? x->Column < y->Column : x->Row < y->Row;
        });
        // A line with fewer than two points has no gap to even out, and a single point would make
        // the divisor n - 1 zero.
        const auto n = static_cast<int32_t>(points.size());
        // A full column keeps its points; a row is left alone only with one point more than the
        // span, as it always was.
        if (n < 2 || (horizontal ? n == span + 1 : n == span))
            continue;
        // Centred spacing gives each point an equal share of the span and puts it in the middle:
        // span 12 with 3 points has s = 4 and offsets 2, 6, 10. Otherwise the first point stays at
        // the origin and s = 6 gives 0, 6, 12, the last offset being the exclusive edge of the
        // bounds.
        const float s = centred ? static_cast<float>(span) / static_cast<float>(n)
                                : static_cast<float>(span) / static_cast<float>(n - 1);
        for (int32_t k = 0; k < n; ++k) {
            const float along = centred ? static_cast<float>(k) * s + s / 2.0f : static_cast<float>(k) * s;
            TLnfData& node = *points[static_cast<size_t>(k)];
            const int32_t to = origin + RoundToInt(along);
            if (horizontal)
                node.Column = to;
            else
                node.Row = to;
            // Both axes are set to the whole cell, so a fraction left by an earlier scaling is
            // dropped even on the axis that did not move.
            node.X = static_cast<float>(node.Column);
            node.Y = static_cast<float>(node.Row);
            KeepOnCanvas(node);
        }
    }
    AfterMove();
}

bool TLineTransforms::MoveSelectionBy(int32_t dx, int32_t dy)
{
    TLineFrame& f = m_frame;
    if (f.FSelection.IsEmpty())
        return false;
    const TRect b = f.FSelection.CalcBoundsRect();
    // The move is all or nothing, tested on the bounds before any point changes. On a canvas 20
    // wide, a selection with Right at 20 cannot go one step right, as 21 > 20. The sums are done
    // in 64 bits so that a large step cannot overflow and pass the test.
    if (int64_t{b.Left} + dx < 0 || int64_t{b.Top} + dy < 0 || int64_t{b.Right} + dx > f.FCanvasWidth ||
        int64_t{b.Bottom} + dy > f.FCanvasHeight)
        return false;
    m_undo.Push();
    for (const TLnfDataPtr& n : f.FSelection) {
        n->Column += dx;
        n->Row += dy;
        // X and Y are shifted rather than set from the cell, which keeps their fractions. No
        // clamping is needed after the bounds test.
        n->X += static_cast<float>(dx);
        n->Y += static_cast<float>(dy);
        PlaceView(*n);
    }
    AfterMove();
    return true;
}

void TLineTransforms::SpreadRowsAcrossCanvas()
{
    TLineFrame& f = m_frame;
    if (f.FSelection.IsEmpty())
        return;
    m_undo.Push();
    const TRect b = f.FSelection.CalcBoundsRect();
    const double w = f.FCanvasWidth;
    std::vector<TLnfDataPtr> all = NodesOf(f.FSelection);
    for (int32_t r = b.Top; r < b.Bottom; ++r) {
        std::vector<TLnfDataPtr> row;
        for (const TLnfDataPtr& n : all)
            if (n->Row == r)
                row.push_back(n);
        if (row.empty())
            continue;
        std::stable_sort(row.begin(), row.end(), [](const TLnfDataPtr& x, const TLnfDataPtr& y) { return x->Column < y->Column; });
        // The distinct columns of the row, in ascending order. Points in the same column get the
        // same index below and therefore stay together.
        std::vector<int32_t> columns;
        for (const TLnfDataPtr& n : row)
            if (columns.empty() || columns.back() != n->Column)
                columns.push_back(n->Column);
        const double d = static_cast<double>(columns.size());
        const double s = w / d;
        for (const TLnfDataPtr& n : row) {
            const auto k = static_cast<double>(std::lower_bound(columns.begin(), columns.end(), n->Column) - columns.begin());
            // The places lie symmetrically about the canvas centre, with the lowest column sent
            // furthest right. For a width of 9 and three columns s is 3 and the centre is 4, so k
            // = 0, 1, 2 give columns 7, 4, 1.
            n->Column = RoundToInt(((d - 1) / 2 - k) * s + (w - 1) / 2);
            n->X = static_cast<float>(n->Column);
            KeepOnCanvas(*n);
        }
    }
    AfterMove();
}

void TLineTransforms::MirrorSubControllersVertical()
{
    TLineFrame& f = m_frame;
    for (int32_t i = 0; i < f.FDocument->GetControlCount(); ++i) {
        auto* master = dynamic_cast<TMasterControl*>(f.FDocument->GetControl(i));
        if (!master)
            continue;
        for (TSDFenControl* sub : master->Subs()) {
            // The extent is taken over all ports of one sub-controller, so they turn over as a
            // block about a common axis. The start values are the wrong way round on purpose: a
            // sub-controller without points keeps top > bottom and is passed over.
            int32_t top = INT32_MAX, bottom = INT32_MIN;
            for (const TCom* port : sub->GetComs())
                for (const TLnfDataPtr& n : *port) {
                    top = std::min(top, n->Row);
                    bottom = std::max(bottom, n->Row + 1);
                }
            if (top > bottom)
                continue;
            for (const TCom* port : sub->GetComs())
                for (const TLnfDataPtr& n : *port) {
                    // bottom is one past the last row, hence the - 1. With rows 2 to 5, top is 2
                    // and bottom 6, so row 2 becomes 5 and row 5 becomes 2. The result stays
                    // within the old extent and needs no clamping.
                    n->Row = top + bottom - n->Row - 1;
                    n->Y = static_cast<float>(top + bottom) - n->Y - 1.0f;
                    PlaceView(*n);
                }
        }
    }
    AfterMove();
}

// ---------------------------------------------------------------------------------------------
// Canvas size

void TLineTransforms::SizeTyped(bool width, const QString& text, bool scaleTicked)
{
    // The text is stored before any test, because ConfirmResize reads the stored texts and not the
    // pending numbers.
    TLineFrame& f = m_frame;
    (width ? f.FWidthText : f.FHeightText) = text;
    // With scaling ticked and points selected the size is meant for the selection, so no pending
    // canvas frame is shown.
    if (!f.FEditsEnabled || (scaleTicked && !f.FSelection.IsEmpty()))
        return;
    bool ok = false;
    // Text that is no number, or one too large for an int, leaves the last pending value as it
    // was. Zero and negative numbers do become pending here and are turned down only on
    // confirming.
    const int32_t v = text.trimmed().toInt(&ok);
    if (!ok)
        return;
    f.FResizePending = true;
    (width ? f.FPendingWidth : f.FPendingHeight) = v;
    f.RepaintView();
}

bool TLineTransforms::ConfirmResize(bool apply, bool scale)
{
    TLineFrame& f = m_frame;
    if (apply) {
        bool okW = false, okH = false;
        const int32_t w = f.FWidthText.trimmed().toInt(&okW);
        const int32_t h = f.FHeightText.trimmed().toInt(&okH);
        // When both texts are bad the message quotes the width.
        if (!okW || !okH) {
            if (ILineFrameView* v = f.View())
                v->ShowError(TLineFrame::SWarning, SBadSize.arg(okW ? f.FHeightText : f.FWidthText));
            return false;
        }
        // A size of 0 or less, or one no editor could hold, leaves the typed size pending.
        if (w <= 0 || h <= 0 || !ResizeLayout(w, h, scale))
            return false;
    } else {
        // With the flag off, SizeTyped does not take the restored numbers for typing and start a
        // new pending resize.
        f.FEditsEnabled = false;
        f.FWidthText = QString::number(f.FCanvasWidth);
        f.FHeightText = QString::number(f.FCanvasHeight);
        f.FEditsEnabled = true;
    }
    f.FResizePending = false;
    f.RepaintView();
    return true;
}

bool TLineTransforms::ResizeLayout(int32_t w, int32_t h, bool scale)
{
    TLineFrame& f = m_frame;
    if (w <= 0 || h <= 0 || !TLEDControlHelper::PlausibleGridSize(w, h))
        return false;
    // An unchanged size counts as success without an undo step, so ConfirmResize can end the
    // pending state. This comes before the selection is looked at: typing the present canvas size
    // does not scale a selection.
    if (w == f.FCanvasWidth && h == f.FCanvasHeight)
        return true;
    // Here w and h are the new extent of the selection and the canvas keeps its size.
    // ScaleSelection pushes its own snapshot, so branching off before the Push below avoids two
    // undo steps for one edit.
    if (scale && !f.FSelection.IsEmpty()) {
        ScaleSelection(w, h);
        return true;
    }
    m_undo.Push();
    if (scale) {
        f.FDocument->ResizeGridScaled(w, h);
    } else {
        // The cropped nodes are freed: nothing may still point at them.
        f.FSelection.Clear();
        f.FDocument->SetGridSizeCropped(w, h);
    }
    // Must be set before the loop below, since KeepOnCanvas clamps against these two values.
    f.FCanvasWidth = w;
    f.FCanvasHeight = h;
    for (TCom* port : f.FDocument->GetComs())
        for (const TLnfDataPtr& n : *port)
            KeepOnCanvas(*n);
    Renew(true);
    return true;
}

void TLineTransforms::ScaleSelection(int32_t w, int32_t h)
{
    TLineFrame& f = m_frame;
    // A factor of 0 would stack the points, a negative one mirror them.
    if (f.FSelection.IsEmpty() || w <= 0 || h <= 0)
        return;
    m_undo.Push();
    // The centre comes from the exact X and Y, while the factors come from the grid bounds, which
    // are at least one cell wide and high for a selection.
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const TLnfDataPtr& n : f.FSelection) {
        minX = std::min(minX, n->X);
        maxX = std::max(maxX, n->X);
        minY = std::min(minY, n->Y);
        maxY = std::max(maxY, n->Y);
    }
    const double cx = (static_cast<double>(minX) + maxX) / 2, cy = (static_cast<double>(minY) + maxY) / 2;
    const TRect b = f.FSelection.CalcBoundsRect();
    const double sx = static_cast<double>(w) / (b.Right - b.Left), sy = static_cast<double>(h) / (b.Bottom - b.Top);
    for (const TLnfDataPtr& n : f.FSelection) {
        // Scaling is about the centre. Points at X 2, 4 and 6 have centre 4 and a grid width of 5,
        // so w = 10 doubles the distances and gives 0, 4 and 8.
        n->X = static_cast<float>(cx + (n->X - cx) * sx);
        n->Y = static_cast<float>(cy + (n->Y - cy) * sy);
        // Only the cell is rounded. X and Y keep their fractions, so repeated scaling does not add
        // up rounding errors unless a point is clamped.
        n->Column = RoundToInt(n->X);
        n->Row = RoundToInt(n->Y);
        KeepOnCanvas(*n);
    }
    AfterMove();
}

void TLineTransforms::WrapLayoutColumns(int32_t cols)
{
    TLineFrame& f = m_frame;
    if (cols <= 0)
        return;
    m_undo.Push();
    f.FSelection.Clear();
    f.FDocument->WrapColumns(cols);
    // The canvas size is read back from the document because wrapping determines the new grid, not
    // cols alone.
    f.FCanvasWidth = f.FDocument->GridWidth;
    f.FCanvasHeight = f.FDocument->GridHeight;
    Renew(false);
}

// Expects the document to hold its new size and points already, since everything here is derived
// from it. The labels and the current port are dropped before the tree is rebuilt, and the port
// labels are made after it.
void TLineTransforms::Renew(bool full)
{
    TLineFrame& f = m_frame;
    const int32_t w = f.FDocument->GridWidth, h = f.FDocument->GridHeight;
    f.SetCanvasSize(w, h, false);
    ILineFrameView* v = f.View();
    if (v) {
        v->CanvasSizeChanged(w, h);
        v->ResetZoom();
    }
    // The port keeps its current mark: the tree rebuild makes it current again.
    f.FCurrentPort = nullptr;
    f.FLabels.clear();
    for (const TLnfDataPtr& n : f.FSelection)
        n->Selected = 0;
    f.FSelection.Clear();
    // The selection may have been emptied beforehand without resetting the marks on its points, as
    // WrapLayoutColumns does, so the marks are cleared across the whole document too.
    for (TCom* port : f.FDocument->GetComs())
        for (const TLnfDataPtr& n : *port)
            n->Selected = 0;
    f.ResetMarkers();
    m_undo.UpdateUndoActions();
    if (v) {
        v->RebuildTree();
        v->ExpandTree(true);
    }
    f.UpdatePortLabels();
    f.RebuildOccupancyMap();
    if (f.FMovie)
        f.FMovie->PlayData().Clear();
    f.RepaintView();
    if (full) {
        if (OnHideLabelEditor)
            OnHideLabelEditor();
        if (f.OnScreenSize)
            f.OnScreenSize(w, h);
    }
}

// ---------------------------------------------------------------------------------------------
// Port labels

TLabelPick::TLabelPick(TLineFrame& frame, TLineTransforms& transforms) : m_frame(frame), m_transforms(transforms) {}

TTextPos* TLabelPick::LabelAt(const TFloatPoint& p) const
{
    // Going backwards lets the later label win where boxes overlap. The index is tested before it
    // is decremented, so the unsigned counter is fine with an empty list.
    for (size_t i = m_frame.FLabels.size(); i-- > 0;) {
        TTextPos& label = *m_frame.FLabels[i];
        const TFloatRect& r = label.BoundsRect;
        if (label.Port && label.Port->Enabled && p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom)
            return &label;
    }
    return nullptr;
}

void TLabelPick::Unmark()
{
    m_marked = nullptr;
    m_frame.FDraggingLabel = false;
    m_frame.FHotPoint.reset();
}

void TLabelPick::Drop(const TFloatPoint& p)
{
    // Unmark sets m_marked to null, so the port is saved first. Unmarking before the drop also
    // means the labels are rebuilt with the drag already over.
    TCom* port = m_marked;
    Unmark();
    if (port && m_frame.IsDocumentPort(port))
        m_transforms.DropLabel(*port, p);
    else
        m_frame.UpdatePortLabels();
    m_frame.RepaintView();
}

// Works in two stages. With nothing marked, only a left press on a label is taken: it marks the
// port and starts a drag or opens the editor. With a port marked, every press is taken, and one
// outside the labels ends the mark, swapping first if a left press finds typed text.
bool TLabelPick::Press(const TFloatPoint& p, Qt::MouseButton button, bool doubleClick)
{
    TLineFrame& f = m_frame;
    // A load or an undo may have taken the marked port away.
    if (m_marked && !f.IsDocumentPort(m_marked))
        Unmark();
    TTextPos* hit = LabelAt(p);
    if (!m_marked) {
        if (!hit || button != Qt::LeftButton)
            return false;
        m_marked = hit->Port;
        if (doubleClick) {
            if (ShowEditor)
                ShowEditor(p, hit->Text);
        } else if (!f.FMovingSelection) {
            f.FDraggingLabel = true;
        }
        f.RepaintView();
        return true;
    }
    if (!hit) {
        if (button == Qt::LeftButton) {
            const QString typed = EditorText ? EditorText() : QString();
            TCom* marked = m_marked;
            if (!typed.isEmpty())
                m_transforms.SwapPortsByNumber(*marked, typed);
        } else if (button == Qt::RightButton && HideEditor) {
            HideEditor();
        }
        Unmark();
        f.UpdatePortLabels();
        f.RepaintView();
        return true;
    }
    if (hit->Port == m_marked && doubleClick) {
        // The first press of a double click has already started a drag; it is ended so that
        // pointer moves no longer carry the label along while its name is edited.
        f.FDraggingLabel = false;
        if (ShowEditor)
            ShowEditor(p, hit->Text);
        return true;
    }
    // A dragged label is centred on the pointer by Move, so the dropping press normally hits the
    // label itself. The hit label must not be used after this, as Drop updates the labels.
    if (f.FDraggingLabel)
        Drop(p);
    return true;
}

void TLabelPick::Move(const TFloatPoint& p)
{
    if (!m_frame.FDraggingLabel || !m_marked)
        return;
    // The port end under the pointer is where a drop would land: its rings show it.
    bool last = false;
    TLnfDataPtr hot;
    // PortEndAt passes over empty ports, so the index is valid. With no end near the pointer hot
    // stays null and the earlier highlight goes out.
    if (TCom* port = m_transforms.PortEndAt(p, last))
        hot = port->GetItem(last ? port->Count() - 1 : 0);
    m_frame.FHotPoint = hot;
    if (TTextPos* label = m_frame.FindLabelOfPort(m_marked))
        label->SetCentre(p);
    m_frame.RepaintView();
}

void TLabelPick::NumberUnderCaret(const QString& text, int caret, int& start, int& length)
{
    // For "C1-2-P3" and caret 3 the first part ends at 2, so at moves to 3 and the middle part "2"
    // is chosen: start 3, length 1. Caret 6 falls into "P3" and gives start 6, length 1, leaving
    // out the letter. A caret right before a "-" belongs to the part on its left.
    const QStringList parts = text.split(QLatin1Char('-'));
    int at = 0;
    int index = static_cast<int>(parts.size()) - 1;
    for (int i = 0; i < parts.size(); ++i) {
        const int end = at + static_cast<int>(parts[i].size());
        if (caret <= end) {
            index = i;
            break;
        }
        at = end + 1;
    }
    // A caret beyond the text matches no part and leaves at past the end, so both are set back to
    // the last part.
    if (caret > text.size()) {
        index = static_cast<int>(parts.size()) - 1;
        at = static_cast<int>(text.size() - parts.back().size());
    }
    const auto n = static_cast<int>(parts.size());
    // The middle part of three is a bare number. With one part, or more than three, the whole part
    // is selected.
    const bool lettered = n == 2 || (n == 3 && index != 1);
    const int size = static_cast<int>(parts[index].size());
    start = lettered && size > 0 ? at + 1 : at;
    length = lettered && size > 0 ? size - 1 : size;
}

TLineTransforms::TSwapResult TLabelPick::EditorEnter()
{
    // The marked port may have left the document while the editor was open.
    if (!m_marked || !m_frame.IsDocumentPort(m_marked))
        return TLineTransforms::TSwapResult::NoSuchPort;
    const auto result = m_transforms.SwapPortsByNumber(*m_marked, EditorText ? EditorText() : QString());
    // A name that matches no label leaves the label marked for another try.
    if (result != TLineTransforms::TSwapResult::NoSuchPort) {
        if (HideEditor)
            HideEditor();
        Unmark();
        m_frame.RepaintView();
    }
    return result;
}
