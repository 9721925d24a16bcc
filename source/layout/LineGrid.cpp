/*
 * Decides which port receives new points and builds the points themselves, from grid cells or
 * imported coordinates. A generated block is first held in the frame as pending points, bounds and
 * path; a click is turned into a target cell, and the path is then stamped into one port with room
 * for all of it. The frame's current port is the shared cursor of single points and blocks: their
 * searches move it on and append controllers through AddController when the list runs out. Such an
 * addition rebuilds the port list, so the code asks for the list again afterwards.
 */
#include "LineGrid.h"

#include <algorithm>
#include <cmath>

#include "LineUndo.h"
#include "Numbers.h"

// The texts with %d are asprintf formats, so a changed text must keep the number and order of its
// placeholders: the point count first, then the limit it exceeds. asprintf takes UTF-8, hence the
// toUtf8 at each use.
const QString TLinePlacement::SPointsOverPortPixels = QStringLiteral("放置点数%d大于端口内像素点数%d");
const QString TLinePlacement::SPointsOverPortLimit = QStringLiteral("放置点数%d大于端口限制像素点数%d");
const QString TLinePlacement::SPortOver512 = QStringLiteral("端口点数大于512");
const QString TLinePlacement::SPortOver1024 = QStringLiteral("端口点数大于1024");
const QString TLinePlacement::SNoPortForPoints = QStringLiteral("没有能放下%d个点的端口");

namespace {

constexpr uint8_t kTripledPlacement = 7;

// Searches the port lists of the master controllers only; the cast passes over other controllers.
// Null means that no master holds the port, and PortListOf then falls back to the document's flat
// list.
TMasterControl* MasterHolding(const TLEDControlHelper& doc, const TCom* port)
{
    if (!port)
        return nullptr;
    for (int32_t i = 0; i < doc.GetControlCount(); ++i)
        if (auto* m = dynamic_cast<TMasterControl*>(doc.GetControl(i))) {
            const TComList& coms = m->AllComs();
            if (std::find(coms.begin(), coms.end(), port) != coms.end())
                return m;
        }
    return nullptr;
}

}  // namespace

void AddControllerOfCurrentModel(TLineFrame& f) { f.AddDefaultController(); }

// ---------------------------------------------------------------------------------------------

TLinePlacement::TLinePlacement(TLineFrame& frame, TLineUndo& undo)
    : AddController(AddControllerOfCurrentModel), m_frame(frame), m_undo(undo)
{
}

// Without a view the text is dropped, so callers report failure through their return value as
// well.
void TLinePlacement::Warn(const QString& text)
{
    if (ILineFrameView* v = m_frame.View())
        v->ShowError(TLineFrame::SWarning, text);
}

int32_t TLinePlacement::PortCapacity(const TCom& port) const
{
    // Example: a PixelCount of 512 becomes 1536 when tripled, and a port limit of 600 then brings
    // it down to 600. The limit is applied last, so tripling never lifts a port above it; 64 bits
    // keep the product from overflowing.
    int64_t capacity = port.PixelCount;
    if (m_frame.FLayoutHeader.Bytes[TLayoutHeader::Placement] == kTripledPlacement)
        capacity *= 3;
    if (m_frame.FPortLimit > 0)
        capacity = std::min<int64_t>(capacity, m_frame.FPortLimit);
    return static_cast<int32_t>(capacity);
}

// Marks the cell as occupied at once, before the point belongs to a port, so callers finish their
// checks first. The view position leaves a margin of one pitch: column 2 at pitch 10 gives ViewX
// 30.
TLnfDataPtr TLinePlacement::NewGridPoint(int32_t col, int32_t row)
{
    auto n = TLnfData::Create();
    const int32_t pitch = m_frame.FGridPitch;
    n->Column = col;
    n->Row = row;
    n->X = static_cast<float>(col);
    n->Y = static_cast<float>(row);
    n->ViewX = static_cast<float>((col + 1) * pitch);
    n->ViewY = static_cast<float>((row + 1) * pitch);
    m_frame.FOccupancy.SetClippedValue(col, row, 255);
    return n;
}

// Keeps the exact imported position in X and Y, while the cell and the view position come from the
// rounded values. The view spacing here is a fixed 10, not the frame's grid pitch.
TLnfDataPtr TLinePlacement::NewPointAt(const TFloatPoint& p)
{
    auto n = TLnfData::Create();
    n->Column = static_cast<int32_t>(glimora::DelphiRound(p.X));
    n->Row = static_cast<int32_t>(glimora::DelphiRound(p.Y));
    n->X = p.X;
    n->Y = p.Y;
    n->ViewX = static_cast<float>(n->Column * 10 + 10);
    n->ViewY = static_cast<float>(n->Row * 10 + 10);
    m_frame.FOccupancy.SetClippedValue(n->Column, n->Row, 255);
    return n;
}

const TComList& TLinePlacement::PortListOf(const TCom* port) const
{
    if (TMasterControl* m = MasterHolding(*m_frame.FDocument, port))
        return m->AllComs();
    return m_frame.FDocument->GetComs();
}

// Returns -1 for null or a port outside the flat list; AdvanceToFreshPort turns that into a start
// at index 0.
int32_t TLinePlacement::FlatIndexOf(const TCom* port) const
{
    const TComList& coms = m_frame.FDocument->GetComs();
    const auto it = std::find(coms.begin(), coms.end(), port);
    return it == coms.end() ? -1 : static_cast<int32_t>(it - coms.begin());
}

void TLinePlacement::AddDefaultController()
{
    if (AddController)
        AddController(m_frame);
    // Must follow the hook: callers compare the size of the flat list before and after this call
    // to learn whether ports were added.
    m_frame.FDocument->RebuildComList();
    // The tree shows the new controller; bulk edits hold the rebuild back and rebuild once.
    if (ILineFrameView* v = m_frame.View(); v && m_frame.FTreeRebuild)
        v->RebuildTree();
}

// Steps once within the list of PortListOf and does not look at free room; that is the caller's
// check. At the end of a master's list it adds a controller rather than going on to the next one
// in the document.
TNextPort TLinePlacement::SelectNextPort()
{
    TCom* current = m_frame.FCurrentPort;
    if (current) {
        const TComList& list = PortListOf(current);
        const auto it = std::find(list.begin(), list.end(), current);
        if (it != list.end() && it + 1 != list.end()) {
            m_frame.SetCurrentPort(*(it + 1));
            return TNextPort::Moved;
        }
    }
    // The list has to grow and the current port has to change. A replaced AddController that does
    // not make a new port current is therefore reported as Failed, which also stops the callers'
    // loops.
    const size_t before = m_frame.FDocument->GetComs().size();
    AddDefaultController();
    if (m_frame.FDocument->GetComs().size() == before || !m_frame.FCurrentPort || m_frame.FCurrentPort == current)
        return TNextPort::Failed;
    return TNextPort::Added;
}

TPlaceResult TLinePlacement::PlaceGridPoint(int32_t col, int32_t row)
{
    TLineFrame& f = m_frame;
    if (col < 0 || row < 0 || !f.FCurrentPort)
        return TPlaceResult::Skipped;
    // Occupied cells are refused only while unique points are asked for; otherwise several points
    // may share a cell.
    if (f.FUniquePoints && f.FOccupancy.GetClippedValue(col, row) != 0)
        return TPlaceResult::Skipped;
    // Bounded: existing ports are walked once, and a port just added that has no room means
    // that no port of this model ever will.
    while (f.FCurrentPort->Count() >= PortCapacity(*f.FCurrentPort)) {
        const TNextPort step = SelectNextPort();
        if (step == TNextPort::Failed ||
            (step == TNextPort::Added && f.FCurrentPort->Count() >= PortCapacity(*f.FCurrentPort))) {
            Warn(QString::asprintf(SNoPortForPoints.toUtf8().constData(), 1));
            return TPlaceResult::NoPort;
        }
    }
    // The point is created only after a port with room was found, so a refused point leaves no
    // mark in the occupancy.
    f.FCurrentPort->Add(NewGridPoint(col, row));
    f.UpdatePortLabels();
    return TPlaceResult::Placed;
}

// ---------------------------------------------------------------------------------------------
// Generated blocks

std::vector<QPoint> TLinePlacement::GridOrder(int32_t cols, int32_t rows, bool snake, bool byRows, int32_t corner)
{
    std::vector<QPoint> order;
    if (cols <= 0 || rows <= 0)
        return order;
    // Widened before multiplying, so a large grid does not overflow 32 bits.
    order.reserve(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    const bool fromRight = corner == 1 || corner == 3;
    const bool fromBottom = corner == 2 || corner == 3;
    // Lines are rows (by rows) or columns; "along" runs within a line, "across" from line to line.
    const int32_t lines = byRows ? rows : cols;
    const int32_t length = byRows ? cols : rows;
    // The corner sets two independent directions, and byRows decides which one runs along a line.
    // Example: 3 columns, 2 rows, snake, by rows, corner 1 gives (2,0) (1,0) (0,0) and then (0,1)
    // (1,1) (2,1).
    const bool acrossReversed = byRows ? fromBottom : fromRight;
    bool alongReversed = byRows ? fromRight : fromBottom;
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t line = acrossReversed ? lines - 1 - l : l;
        for (int32_t k = 0; k < length; ++k) {
            const int32_t at = alongReversed ? length - 1 - k : k;
            order.push_back(byRows ? QPoint(at, line) : QPoint(line, at));
        }
        // Flipping after each line starts the next one at the end where the last one stopped.
        if (snake)
            alongReversed = !alongReversed;
    }
    return order;
}

void TLinePlacement::NormalizePoints(TLnfDataList& points, TRect& bounds) const
{
    bounds = points.CalcBoundsRect();
    // Offset needs the old corner, so the bounds are reset to the origin only after the points
    // have moved.
    points.Offset(-bounds.Left, -bounds.Top);
    points.SetViewScale(static_cast<float>(m_frame.FGridPitch));
    bounds = TRect{0, 0, bounds.Width(), bounds.Height()};
}

// Replaces any earlier pending block and resets its turn count; nothing reaches a port until the
// block is placed.
void TLinePlacement::FillGrid(int32_t cols, int32_t rows, bool snake, bool byRows, int32_t corner)
{
    TLineFrame& f = m_frame;
    f.FBlock.Clear();
    const int32_t pitch = f.FGridPitch;
    for (const QPoint& p : GridOrder(cols, rows, snake, byRows, corner)) {
        auto n = TLnfData::Create();
        n->Column = p.x();
        n->Row = p.y();
        n->X = static_cast<float>(p.x());
        n->Y = static_cast<float>(p.y());
        n->ViewX = static_cast<float>((p.x() + 1) * pitch);
        n->ViewY = static_cast<float>((p.y() + 1) * pitch);
        f.FBlock.Add(std::move(n));
    }
    f.FBlockPending = true;
    NormalizePoints(f.FBlock, f.FBlockBounds);
    f.FBlockPath.clear();
    // The path repeats the cells in wiring order, taken after normalizing so that it starts from
    // the same origin as the points. PlaceBlockPoints works from this path, not from FBlock.
    for (const TLnfDataPtr& n : f.FBlock)
        f.FBlockPath.emplace_back(n->Column, n->Row);
    f.FBlockTurns = 0;
}

// Bounds and turn count stay as they are, since FillGrid sets both for the next block.
void TLinePlacement::CancelBlock()
{
    TLineFrame& f = m_frame;
    f.FBlockPending = false;
    f.FPointerPos = {-1, -1};
    f.FBlockPath.clear();
    f.FBlock.Clear();
}

bool TLinePlacement::TargetAt(const TRect& bounds, const TFloatPoint& viewPos, int32_t& left, int32_t& top) const
{
    const double pitch = m_frame.FGridPitch;
    // Inverse of the view position in NewGridPoint. At pitch 10 a view X of 34 gives (34 - 10) /
    // 10 = 2.4, hence column 2.
    const int64_t col = glimora::DelphiRound((viewPos.X - pitch) / pitch);
    const int64_t row = glimora::DelphiRound((viewPos.Y - pitch) / pitch);
    // The offset is added to the block's own bounds, which a turn may have moved below zero. Right
    // and bottom may equal the canvas size, and empty bounds are refused; left and top are written
    // only on success.
    const int64_t l = bounds.Left + col, t = bounds.Top + row, r = bounds.Right + col, b = bounds.Bottom + row;
    if (l < 0 || t < 0 || r > m_frame.FCanvasWidth || b > m_frame.FCanvasHeight || r <= l || b <= t)
        return false;
    left = static_cast<int32_t>(l);
    top = static_cast<int32_t>(t);
    return true;
}

void TLinePlacement::PlaceBlockAt(const TFloatPoint& viewPos)
{
    TLineFrame& f = m_frame;
    int32_t left = 0, top = 0;
    if (!TargetAt(f.FBlockBounds, viewPos, left, top))
        return;
    // PlaceBlockPoints refuses to work without a current port, so an empty document gets its first
    // controller here.
    if (f.FDocument->GetControlCount() == 0)
        AddDefaultController();
    PlaceBlock(left, top, f.FBlockPath);
    // PlaceBlock leaves the new points selected; a copy placed by a click gives that selection up
    // again. The block stays pending, so further clicks place further copies.
    for (const TLnfDataPtr& n : f.FSelection)
        n->Selected = 0;
    f.FSelection.Clear();
}

void TLinePlacement::PlaceBlock(int32_t left, int32_t top, const std::vector<QPoint>& path)
{
    TLineFrame& f = m_frame;
    // Pushed before the selection and the points change, so that the undo list meets the state
    // before the placement.
    m_undo.Push();
    for (const TLnfDataPtr& n : f.FSelection)
        n->Selected = 0;
    f.FSelection.Clear();
    PlaceBlockPoints(path, left, top, &f.FSelection);
    if (ILineFrameView* v = f.View())
        v->RebuildTree();
    f.UpdatePortLabels();
    f.RepaintView();
}

bool TLinePlacement::AdvanceToFreshPort(int32_t n, int32_t limit)
{
    TLineFrame& f = m_frame;
    // Room for the whole block, as one block is not split over ports. With limit 500, PixelCount
    // 512 and 480 points present, 30 more make 510 and do not fit.
    const auto fits = [&](const TCom& port) {
        return int64_t{port.Count()} + n <= std::min<int64_t>(limit, port.PixelCount);
    };
    int32_t i = std::max(FlatIndexOf(f.FCurrentPort), 0);
    for (;;) {
        // Fetched in every round because an added controller rebuilds the list. Ports tried on the
        // way become current even when they do not fit.
        const TComList& coms = f.FDocument->GetComs();
        if (i < static_cast<int32_t>(coms.size())) {
            f.SetCurrentPort(coms[static_cast<size_t>(i)]);
            if (fits(*coms[static_cast<size_t>(i)]))
                return true;
            ++i;
            continue;
        }
        const size_t before = coms.size();
        AddDefaultController();
        const TComList& grown = f.FDocument->GetComs();
        // Looks only at the ports just added. If none can take the block, another controller of
        // the same model would not help, and the loop would go on without end.
        const bool freshFits = std::any_of(grown.begin() + static_cast<std::ptrdiff_t>(std::min(before, grown.size())),
                                           grown.end(), [&](const TCom* p) { return fits(*p); });
        if (!freshFits) {
            Warn(QString::asprintf(SNoPortForPoints.toUtf8().constData(), n));
            return false;
        }
    }
}

// All checks come before the first point is created, so the block goes in completely or not at
// all. A refusal can still leave another port current or a controller added.
bool TLinePlacement::PlaceBlockPoints(const std::vector<QPoint>& path, int32_t dx, int32_t dy, TLnfDataList* collect)
{
    TLineFrame& f = m_frame;
    if (!f.FCurrentPort)
        return false;
    if (f.FUniquePoints)
        for (const QPoint& p : path)
            if (f.FOccupancy.GetClippedValue(p.x() + dx, p.y() + dy) != 0)
                return false;
    const auto n = static_cast<int32_t>(path.size());
    if (f.FCurrentPort->PixelCount < n) {
        Warn(QString::asprintf(SPointsOverPortPixels.toUtf8().constData(), n, f.FCurrentPort->PixelCount));
        return false;
    }
    while (f.FCurrentPort->PixelCount < int64_t{n} + f.FCurrentPort->Count()) {
        const TNextPort step = SelectNextPort();
        if (step == TNextPort::Failed ||
            (step == TNextPort::Added && f.FCurrentPort->PixelCount < int64_t{n} + f.FCurrentPort->Count())) {
            Warn(QString::asprintf(SNoPortForPoints.toUtf8().constData(), n));
            return false;
        }
    }
    // A positive FPointsPerBlock replaces the port limit for blocks.
    const int32_t limit = f.FPointsPerBlock > 0 ? f.FPointsPerBlock : f.FPortLimit;
    if (limit < n) {
        Warn(QString::asprintf(SPointsOverPortLimit.toUtf8().constData(), n, limit));
        return false;
    }
    if (!AdvanceToFreshPort(n, limit))
        return false;
    TCom& port = *f.FCurrentPort;
    for (const QPoint& p : path) {
        TLnfDataPtr node = NewGridPoint(p.x() + dx, p.y() + dy);
        node->Selected = 1;
        port.Add(node);
        if (collect)
            collect->Add(node);
    }
    return true;
}

void TLinePlacement::TurnQuarter(TLnfDataList& points, TRect& bounds, const std::vector<std::vector<QPoint>*>& paths,
                                 int32_t& turns, int32_t inset) const
{
    const int32_t a = bounds.Right;
    for (const TLnfDataPtr& n : points) {
        const int32_t c = n->Column, r = n->Row;
        // A clockwise turn maps (c, r) to (a - r, c). The constant a only keeps a common offset,
        // which NormalizePoints removes.
        n->Column = a - r;
        n->Row = c;
    }
    NormalizePoints(points, bounds);
    turns = (turns + 1) % 4;
    // Example: a block 3 wide and 2 high is 2 wide after its first turn, so with inset 1 it shifts
    // by -1. The point from (0,0), now at column 1, is back at column 0.
    const int32_t r = bounds.Right - inset, b = bounds.Bottom - inset;
    QPoint shift;
    switch (turns) {
    case 1: shift = {-r, 0}; break;
    case 2: shift = {-r, -b}; break;
    case 3: shift = {0, -b}; break;
    default: break;
    }
    points.Offset(shift.x(), shift.y());
    points.SetViewScale(static_cast<float>(m_frame.FGridPitch));
    bounds = TRect{shift.x(), shift.y(), bounds.Right + shift.x(), bounds.Bottom + shift.y()};

    // One minimum over all paths keeps them in place relative to each other. The paths stay based
    // at 0 while points and bounds carry the shift, which TargetAt adds through the bounds.
    QPoint least(INT32_MAX, INT32_MAX);
    for (std::vector<QPoint>* path : paths)
        for (QPoint& p : *path) {
            p = QPoint(a - p.y(), p.x());
            least = QPoint(std::min(least.x(), p.x()), std::min(least.y(), p.y()));
        }
    for (std::vector<QPoint>* path : paths)
        for (QPoint& p : *path)
            p -= least;
}

void TLinePlacement::TurnBlock()
{
    TLineFrame& f = m_frame;
    if (!f.FBlock.IsEmpty())
        TurnQuarter(f.FBlock, f.FBlockBounds, {&f.FBlockPath}, f.FBlockTurns, 1);
}

// ---------------------------------------------------------------------------------------------
// Imported chains

void TLinePlacement::AssignChainsToPorts(const std::vector<std::vector<TFloatPoint>>& chains)
{
    TLineFrame& f = m_frame;
    size_t longest = 0;
    for (const auto& c : chains)
        longest = std::max(longest, c.size());
    if (longest == 0)
        return;
    const auto m = static_cast<int64_t>(longest);
    // Example: with family 2 in size mode 0 a longest chain of 700 switches the frame to size mode
    // 1 before any controller is added, so that the new one is created in that mode.
    if (f.FModelFamily == 2 && f.FPortSizeMode == 0) {
        if (m > 1024) {
            Warn(SPortOver512);
            return;
        }
        if (m > 512) {
            f.FPortFormat = 0;
            f.SetPortSizeMode(1);
        }
    }
    if (m > 1024) {
        Warn(SPortOver1024);
        return;
    }
    AddDefaultController();
    if (f.FPortSizeMode == 0 && m > 512)
        return;

    size_t port = 0, chain = 0;
    while (chain < chains.size()) {
        const TComList& coms = f.FDocument->GetComs();
        if (port >= coms.size()) {
            const size_t before = coms.size();
            AddDefaultController();
            const TComList& grown = f.FDocument->GetComs();
            // A controller without a port long enough would be added again and again.
            const bool usable = std::any_of(grown.begin() + static_cast<std::ptrdiff_t>(std::min(before, grown.size())),
                                             grown.end(), [&](const TCom* p) { return p->PixelCount >= m; });
            if (!usable) {
                Warn(QString::asprintf(SNoPortForPoints.toUtf8().constData(), static_cast<int>(m)));
                break;
            }
            continue;
        }
        TCom& target = *coms[port++];
        const auto& points = chains[chain];
        // Every port used must hold the longest chain, not just its own; shorter ports are passed
        // over. Each chain gets a port to itself, and an empty chain uses one up too.
        if (target.PixelCount < static_cast<int64_t>(points.size()) || target.PixelCount < m)
            continue;
        for (const TFloatPoint& p : points)
            target.Add(NewPointAt(p));
        ++chain;
    }
    if (ILineFrameView* v = f.View())
        v->RebuildTree();
    f.UpdatePortLabels();
}
