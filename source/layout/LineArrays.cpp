/*
 * Turns values confirmed in the placement dialogs into blocks and rectangles on the editor's
 * frame, and moves those values in and out of an ini file. For an array, ArrayOrder gives the
 * sequence of block positions, BuildArray stamps the selection at them, and AdvanceToFreshPort may
 * switch ports in between. For a rectangle, LineSizeRect encodes the wiring direction in the order
 * of the sides and FillRectAt reads it back through RectDirection, so nothing between them may
 * sort the sides. Both builders push an undo step only after their checks and rebuild the tree
 * once, at the end.
 */
#include "LineArrays.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>

#include "AppPaths.h"
#include "IniFiles.h"

const QString TPlacementSettings::SFileName = QStringLiteral("Glimora.ini");
const QString TPlacementSettings::SArraySection = QStringLiteral("Array");
const QString TPlacementSettings::SPlaceSection = QStringLiteral("place");

namespace {

// Load and Save share these keys for both sections; after a rename, values stored under the old
// key are no longer found.
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kPosition = QStringLiteral("position");
const QString kRcType = QStringLiteral("rcType");

}  // namespace

TPlacementSettings::TPlacementSettings(const QString& fileName) : m_file(fileName) {}

TPlacementSettings::TPlacementSettings() : m_file(glimora::BesideProgram(SFileName)) {}

bool TPlacementSettings::Load(const QString& section, TPlacementValues& v) const
{
    if (!QFileInfo(FileName()).isFile())
        return false;
    const TIniFile ini(FileName());
    // The default 0 marks a missing key, so a key that is absent or not positive leaves the
    // caller's value alone: with v.Width at 64 and no Width key, it stays 64.
    const int w = ini.ReadInteger(section, kWidth, 0);
    const int h = ini.ReadInteger(section, kHeight, 0);
    const int p = ini.ReadInteger(section, kPosition, 0);
    const int t = ini.ReadInteger(section, kRcType, 0);
    if (w > 0)
        v.Width = w;
    if (h > 0)
        v.Height = h;
    // Only the corners and styles the dialogs can show.
    if (p > 0 && p <= 3)
        v.Position = p;
    if (t > 0 && t <= 3)
        v.RcType = t;
    // True only says that the file exists; v may still be unchanged.
    return true;
}

bool TPlacementSettings::Save(const QString& section, const TPlacementValues& v)
{
    if (!QFileInfo(FileName()).isFile())
        return false;
    TIniFile ini(FileName());
    // Registered before the writes, so that KeepPrevious is in place by the time ini stores.
    ini.SetBeforeStore([this] { return m_file.KeepPrevious(); });
    ini.BeginUpdate();
    ini.WriteInteger(section, kWidth, v.Width);
    ini.WriteInteger(section, kHeight, v.Height);
    ini.WriteInteger(section, kPosition, v.Position);
    ini.WriteInteger(section, kRcType, v.RcType);
    ini.EndUpdate();
    // Read only after EndUpdate has closed the group of writes; values still pending at that point
    // count as a failed save.
    return !ini.Dirty();
}

// ---------------------------------------------------------------------------------------------

TLineArrays::TLineArrays(TLineEditor& editor) : m_editor(editor) {}

std::vector<QPoint> TLineArrays::ArrayOrder(int32_t nx, int32_t ny, bool byRows, bool snake)
{
    std::vector<QPoint> order;
    if (nx <= 0 || ny <= 0)
        return order;
    // Each factor is widened first, since nx * ny could overflow int32_t.
    order.reserve(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    const int32_t lines = byRows ? ny : nx, length = byRows ? nx : ny;
    for (int32_t l = 0; l < lines; ++l)
        for (int32_t k = 0; k < length; ++k) {
            // A snake runs its odd lines backwards. With 3 x 2 blocks by rows the order is (0,0)
            // (1,0) (2,0) (2,1) (1,1) (0,1), so consecutive blocks are always neighbours.
            const int32_t along = snake && (l % 2) == 1 ? length - 1 - k : k;
            order.push_back(byRows ? QPoint(along, l) : QPoint(l, along));
        }
    return order;
}

// Walks the document's ports in order, from the one after the first marked port, or from index 0
// when none is current or marked, and adds a default controller when the list runs out.
void TLineArrays::AdvanceToFreshPort(int32_t n)
{
    TLineFrame& f = m_editor.Frame();
    if (n >= f.GetPortCapacity())
        return;
    size_t i = 0;
    if (f.FCurrentPort) {
        const TComList& coms = f.FDocument->GetComs();
        const auto marked = std::find_if(coms.begin(), coms.end(), [](const TCom* p) { return p->Selected != 0; });
        if (marked != coms.end())
            i = static_cast<size_t>(marked - coms.begin()) + 1;
    }
    for (;;) {
        const TComList& coms = f.FDocument->GetComs();
        if (i >= coms.size()) {
            const size_t before = coms.size();
            m_editor.Place.AddDefaultController();
            const TComList& grown = f.FDocument->GetComs();
            // A model whose ports never take the block would be added without end.
            if (std::none_of(grown.begin() + static_cast<std::ptrdiff_t>(std::min(before, grown.size())), grown.end(),
                             [n](const TCom* p) { return p->PixelCount > n; }))
                return;
            // i is not advanced: it equals the old list size and so now points at the first added
            // port.
            continue;
        }
        if (coms[i]->PixelCount > n) {
            f.SetCurrentPort(coms[i]);
            return;
        }
        ++i;
    }
}

void TLineArrays::BuildArray(int32_t corner, int32_t across, int32_t down, bool byRows, bool snake)
{
    TLineFrame& f = m_editor.Frame();
    // A block larger than one port's capacity is refused before anything changes, undo included.
    if (f.FSelection.IsEmpty() || f.FSelection.Count() > f.GetPortCapacity())
        return;
    m_editor.Undo.Push();
    f.SetEditMode(emArraySelect);
    f.FTreeEvents = false;

    const TRect b = f.FSelection.CalcBoundsRect();
    const int32_t bw = b.Right - b.Left, bh = b.Bottom - b.Top;
    std::vector<QPoint> path;
    path.reserve(static_cast<size_t>(f.FSelection.Count()));
    // The coordinates are copied in selection order, which is the order PlaceBlockPoints receives
    // for each copy.
    for (const TLnfDataPtr& n : f.FSelection)
        path.emplace_back(n->Column, n->Row);

    // The array grows away from the start corner: 0 right and down, 1 left and down, 2 right and
    // up, 3 left and up.
    const bool right = corner == 0 || corner == 2, downwards = corner == 0 || corner == 1;
    const int32_t sx = right ? 1 : -1, sy = downwards ? 1 : -1;
    // As many blocks as fit between the source block and the canvas edge.
    const int32_t roomX = right ? f.FCanvasWidth - b.Left : b.Right;
    const int32_t roomY = downwards ? f.FCanvasHeight - b.Top : b.Bottom;
    // The room includes the source block. On a canvas 100 wide, a block 20 wide at Left 10 has
    // room 90 to the right, so at most 4 blocks across; to the left its room is 30, so only 1.
    const int32_t nx = std::max(0, std::min(across, roomX / bw));
    const int32_t ny = std::max(0, std::min(down, roomY / bh));

    if (!f.FCurrentPort)
        m_editor.Place.SelectNextPort();
    TLnfDataList added{false};
    const std::vector<QPoint> order = ArrayOrder(nx, ny, byRows, snake);
    // Starts at 1 because order[0] is the source block, which already exists.
    for (size_t k = 1; k < order.size(); ++k) {
        if (OnePortPerBlock)
            AdvanceToFreshPort(static_cast<int32_t>(path.size()));
        // Block steps become grid offsets: for a 4 x 2 block and corner 3, position (1, 1) is
        // placed at offset (-4, -2).
        m_editor.Place.PlaceBlockPoints(path, sx * order[k].x() * bw, sy * order[k].y() * bh, &added);
    }

    for (const TLnfDataPtr& n : f.FSelection)
        n->Selected = 0;
    for (const TLnfDataPtr& n : added)
        n->Selected = 0;
    f.FSelection.Clear();
    // The port that carries the current mark becomes current again, as with a tree rebuild.
    f.FCurrentPort = nullptr;
    for (TCom* port : f.FDocument->GetComs())
        if (port->Selected) {
            f.FCurrentPort = port;
            break;
        }
    // Switched back on before RebuildTree, so the rebuild runs with tree events enabled.
    f.FTreeEvents = true;
    if (ILineFrameView* v = f.View())
        v->RebuildTree();
    f.UpdatePortLabels();
    f.RepaintView();
}

bool TLineArrays::ConfirmArray(int32_t across, int32_t down, int32_t corner, int32_t style, bool onePortPerBlock)
{
    if (down <= 1 && across == 1)
        return false;
    // Stored after the single-block test, so a refused confirm keeps the old flag, and before
    // BuildArray, which reads it.
    OnePortPerBlock = onePortPerBlock;
    BuildArray(corner, across, down, StyleByRows(style), StyleSnake(style));
    return true;
}

void TLineArrays::ConfirmModule(int32_t width, int32_t height, int32_t corner, int32_t style, bool onePortPerBlock)
{
    TLineFrame& f = m_editor.Frame();
    f.FPointsPerBlock = onePortPerBlock ? width * height : 0;
    // FillGrid takes snake before byRows, the reverse of BuildArray; both are bool, so a mix-up
    // would still compile.
    m_editor.Place.FillGrid(width, height, StyleSnake(style), StyleByRows(style), corner);
    f.RepaintView();
}

TRect TLineArrays::LineSizeRect(int32_t col, int32_t row, int32_t w, int32_t h, int32_t corner, bool mirrorH, bool mirrorV)
{
    // A start corner on the right or bottom makes the size negative. INT32_MIN has no positive
    // counterpart in int32_t, hence the special case.
    if (corner == 1 || corner == 3)
        w = w == INT32_MIN ? INT32_MAX : -w;
    if (corner == 2 || corner == 3)
        h = h == INT32_MIN ? INT32_MAX : -h;
    // The edits have no limits; far sides are cut back to a distance no canvas reaches.
    static constexpr int64_t reach = int64_t{1} << 30;
    const auto side = [](int64_t v) { return static_cast<int32_t>(std::clamp(v, -reach, reach)); };
    TRect r{col, row, side(int64_t{col} + w), side(int64_t{row} + h)};
    if (mirrorH)
        std::swap(r.Left, r.Right);
    if (mirrorV)
        std::swap(r.Top, r.Bottom);
    // Sides are half-open, so a negative size needs a shift by one to keep the marked node inside.
    // Column 5 with w = -3 gives 5 and 2, then 6 and 3, which covers columns 3 to 5. Mirroring
    // swaps the sides but leaves w alone, so it causes no shift.
    if (w < 0)
        ++r.Left, ++r.Right;
    if (h < 0)
        ++r.Top, ++r.Bottom;
    return r;
}

// Reads the direction from the side order alone: Left 6, Right 3, Top 2, Bottom 5 gives 1.
int32_t TLineArrays::RectDirection(const TRect& r)
{
    if (r.Right < r.Left)
        return r.Top < r.Bottom ? 1 : 2;
    if (r.Left < r.Right && r.Bottom < r.Top)
        return 3;
    return 0;
}

void TLineArrays::ClearSelection()
{
    TLineFrame& f = m_editor.Frame();
    for (const TLnfDataPtr& n : f.FSelection)
        n->Selected = 0;
    f.FSelection.Clear();
    f.RepaintView();
}

namespace {

// Brings the sides of r that lie beyond 0 .. size in to the canvas. The wiring starts at Left
// (Top) in either direction: that side moves by whole pairs of lines only, so that a snake keeps
// the turn it would have had on the lines cut away.
void ClipAxis(int32_t& start, int32_t& end, int32_t size)
{
    if (start <= end) {
        // Clearing the lowest bit rounds down to an even count: -4 becomes 0, but -3 becomes -1,
        // so start can stay one line outside the canvas.
        if (start < 0)
            start += (-start) & ~1;
        end = std::min(end, size);
    } else {
        // The same for a backwards run, where start is the exclusive upper side: with size 10, 13
        // becomes 11.
        if (start > size)
            start -= (start - size) & ~1;
        end = std::max(end, 0);
    }
}

}  // namespace

void TLineArrays::ClearMarkedNode()
{
    TLineFrame& f = m_editor.Frame();
    f.FMarkedNode = QPoint();
    f.RepaintView();
}

void TLineArrays::FillRectAt(const TRect& r)
{
    TLineFrame& f = m_editor.Frame();
    const int32_t direction = RectDirection(r);
    const int32_t l = std::clamp(std::min(r.Left, r.Right), 0, f.FCanvasWidth);
    const int32_t rr = std::clamp(std::max(r.Left, r.Right), 0, f.FCanvasWidth);
    const int32_t t = std::clamp(std::min(r.Top, r.Bottom), 0, f.FCanvasHeight);
    const int32_t bb = std::clamp(std::max(r.Top, r.Bottom), 0, f.FCanvasHeight);
    // The sorted and clamped sides serve only this test; a rectangle without any canvas area just
    // drops the mark and adds no undo step.
    if (rr <= l || bb <= t) {
        ClearMarkedNode();
        return;
    }
    m_editor.Undo.Push();
    f.FTreeRebuild = false;
    // Clipped from r and not from the sorted sides, which would lose the direction.
    TRect clipped = r;
    ClipAxis(clipped.Left, clipped.Right, f.FCanvasWidth);
    ClipAxis(clipped.Top, clipped.Bottom, f.FCanvasHeight);
    m_editor.FillRect(clipped, direction);
    f.FTreeRebuild = true;
    if (ILineFrameView* v = f.View())
        v->RebuildTree();
    if (m_editor.Hooks.RefreshSelectedNodeText)
        m_editor.Hooks.RefreshSelectedNodeText();
    f.FMarkedNode = QPoint();
    f.RebuildOccupancyMap();
    f.RepaintView();
}
