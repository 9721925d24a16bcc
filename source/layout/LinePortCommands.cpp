/*
 * Moves wired points between ports and the clipboard, and shifts the contents of whole ports.
 * Copying splits the selection into one path per port, with coordinates relative to the block's
 * top left corner and port numbers relative to the first port used; pasting adds an offset to
 * both. Inserting or deleting a port keeps the port objects where they are and moves their nodes
 * along by one port. A selection lives in two places: paths and deletion go by each node's
 * Selected flag, the paste buffer by the frame's FSelection list.
 */
#include "LinePortCommands.h"

#include <algorithm>

#include "LineClipboard.h"
#include "LineUndo.h"
#include "Numbers.h"

const QString TLinePortCommands::SPortOver512 = QStringLiteral("端口点数大于512");

namespace {

// Null for a null port as well as for one whose owner is not a TSDFenControl; PortInsert and
// PortDelete choose their branch by that result.
TMasterControl* MasterOfPort(const TCom* port)
{
    auto* sub = port ? dynamic_cast<TSDFenControl*>(port->Owner) : nullptr;
    return sub ? sub->Master : nullptr;
}

// Compares pointers, not contents, and gives -1 for a port outside the list, which callers test
// before they push an undo step.
int32_t IndexIn(const TComList& list, const TCom* port)
{
    const auto it = std::find(list.begin(), list.end(), port);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

}  // namespace

// The two ports must differ: with one port as both, the loop would add to the list it is reading.
void MovePortNodes(TCom& from, TCom& to)
{
    for (const TLnfDataPtr& n : from)
        to.Add(n);
    from.Clear();
}

namespace {

// Every port after index takes the nodes of the one before it; the last port must be empty.
void ShiftBack(const TComList& coms, int32_t index)
{
    // Nodes are appended to their target, so a last port still holding some would end up with two
    // ports' wiring joined. This also stops the shift when no controller could be added.
    if (coms.empty() || !coms.back()->IsEmpty())
        return;
    // Runs from the end so that each target has just been emptied. With A, B, C, empty and index
    // 1, C moves first, then B, giving A, empty, B, C.
    for (int32_t i = static_cast<int32_t>(coms.size()) - 1; i > index; --i)
        MovePortNodes(*coms[static_cast<size_t>(i - 1)], *coms[static_cast<size_t>(i)]);
}

// From index on every port takes the nodes of the one after it; the last is left empty.
void ShiftForward(const TComList& coms, int32_t index)
{
    // The port at index must already be empty, or its nodes would be joined with its neighbour's.
    // A, empty, C, D with index 1 becomes A, C, D, empty.
    for (size_t i = static_cast<size_t>(index); i + 1 < coms.size(); ++i)
        MovePortNodes(*coms[i + 1], *coms[i]);
}

}  // namespace

TLinePortCommands::TLinePortCommands(TLineFrame& frame, TLineUndo& undo, TLinePlacement& place)
    : m_frame(frame), m_undo(undo), m_place(place)
{
}

void TLinePortCommands::ClearSelection()
{
    // Flags are reset through the list, so this has to come before the list is cleared; a node
    // left marked would still be taken by DeleteSelection.
    for (const TLnfDataPtr& n : m_frame.FSelection)
        n->Selected = 0;
    m_frame.FSelection.Clear();
}

void TLinePortCommands::Renew()
{
    if (ILineFrameView* v = m_frame.View())
        v->RebuildTree();
    m_frame.UpdatePortLabels();
    m_frame.RepaintView();
}

// ---------------------------------------------------------------------------------------------
// Copy and paste

TClipRecord TLinePortCommands::Record() const
{
    TClipRecord r;
    r.Bounds = m_frame.FPasteBounds;
    r.Paths = FPastePaths;
    r.Ports = FPastePorts;
    r.Points.assign(m_frame.FPasteBuffer.begin(), m_frame.FPasteBuffer.end());
    return r;
}

void TLinePortCommands::CopySelection()
{
    TLineFrame& f = m_frame;
    f.FPasteBuffer.Clear();
    // With nothing selected only the buffer is emptied; the paths, the port offsets and the
    // clipboard keep their earlier contents.
    if (f.FSelection.IsEmpty())
        return;
    f.FPasteBuffer.AppendList(f.FSelection, true);
    m_place.NormalizePoints(f.FPasteBuffer, f.FPasteBounds);

    FPastePaths.clear();
    FPastePorts.clear();
    // One corner is shared by all paths, which keeps their positions relative to each other. Nodes
    // at (7,4) and (9,5) become (0,0) and (2,1), and pasting at (20,10) puts them at (20,10) and
    // (22,11).
    QPoint least(INT32_MAX, INT32_MAX);
    const TComList& coms = f.FDocument->GetComs();
    for (size_t i = 0; i < coms.size(); ++i) {
        if (!coms[i]->Enabled)
            continue;
        std::vector<QPoint> path;
        for (const TLnfDataPtr& n : *coms[i])
            if (n->Selected) {
                path.emplace_back(n->Column, n->Row);
                least = QPoint(std::min(least.x(), n->Column), std::min(least.y(), n->Row));
            }
        if (path.empty())
            continue;
        FPastePaths.push_back(std::move(path));
        FPastePorts.push_back(static_cast<int32_t>(i));
    }
    for (auto& path : FPastePaths)
        for (QPoint& p : path)
            p -= least;
    // Goes downwards so that entry 0, the value being subtracted, changes last. Ports 2, 3, 5
    // become 0, 1, 3; going upwards, entry 0 would turn to 0 first and the others would stay as
    // they were.
    for (size_t i = FPastePorts.size(); i-- > 0;)
        FPastePorts[i] -= FPastePorts[0];
    FPasteTurns = 0;
    PutSelectionOnClipboard();
}

void TLinePortCommands::PutSelectionOnClipboard() { PutClipboardBuffer(TClipRecord::LayoutKind, Record().Write()); }

bool TLinePortCommands::PasteFromClipboard()
{
    std::vector<uint8_t> data;
    TClipRecord r;
    // Decoding goes into a local record, so a failed read leaves the current block untouched.
    if (!GetClipboardData(TClipRecord::LayoutKind, data) || !r.Read(data.data(), data.size()))
        return false;
    TLineFrame& f = m_frame;
    f.FPasteBounds = r.Bounds;
    FPastePaths = std::move(r.Paths);
    FPastePorts = std::move(r.Ports);
    f.FPasteBuffer.Clear();
    for (TLnfDataPtr& n : r.Points)
        f.FPasteBuffer.Add(std::move(n));
    return true;
}

void TLinePortCommands::CancelPaste()
{
    // Only the pending state ends here; the buffer, paths and port offsets stay.
    m_frame.FPastePending = false;
    m_frame.FPointerPos = {-1, -1};
}

void TLinePortCommands::PasteAtPointer(const TFloatPoint& viewPos)
{
    int32_t left = 0, top = 0;
    if (m_place.TargetAt(m_frame.FPasteBounds, viewPos, left, top))
        PasteAt(left, top);
}

void TLinePortCommands::PasteAt(int32_t left, int32_t top)
{
    // Pushed ahead of PastePaths, which pushes nothing itself and may add controllers as well as
    // nodes.
    m_undo.Push();
    ClearSelection();
    PastePaths(FPastePaths, left, top);
    Renew();
}

// With a limit of 1024, a 512-point port holding 500 nodes has room for 12: a path of 12 fits, one
// of 13 does not. The signed type lets an overfull port give a negative room, which refuses every
// path.
bool TLinePortCommands::Takes(const TCom& port, size_t length) const
{
    // Each port's own limit counts as well as the limit box: a 512-point port never takes more.
    const int64_t room = std::min<int64_t>(m_frame.FPortLimit, port.PixelCount) - port.Count();
    return static_cast<int64_t>(length) <= room;
}

TCom* TLinePortCommands::PortOrAdd(size_t index)
{
    for (;;) {
        // The list is read again on each turn because adding a controller changes it. One
        // controller may not reach index, so the loop goes on until it does or the list stops
        // growing.
        const TComList& coms = m_frame.FDocument->GetComs();
        if (index < coms.size())
            return coms[index];
        const size_t before = coms.size();
        m_place.AddDefaultController();
        if (m_frame.FDocument->GetComs().size() == before)
            return nullptr;
    }
}

void TLinePortCommands::PlacePath(TCom& port, const std::vector<QPoint>& path, int32_t dx, int32_t dy)
{
    for (const QPoint& p : path)
        port.Add(m_place.NewGridPoint(p.x() + dx, p.y() + dy));
}

// Places each path on the port at its offset from a start port s, moving s along until all paths
// fit and adding controllers when the list is too short. Returns false when nothing was placed.
// Direct callers push their own undo step.
bool TLinePortCommands::PastePaths(const std::vector<std::vector<QPoint>>& paths, int32_t dx, int32_t dy)
{
    TLineFrame& f = m_frame;
    TLEDControlHelper& doc = *f.FDocument;
    if (!f.FCurrentPort)
        f.SetCurrentPort(doc.GetSelectedCom());
    if (!f.FCurrentPort || FPastePorts.empty() || paths.size() != FPastePorts.size())
        return false;
    // A single occupied target cell refuses the whole block, before any controller is added or
    // node placed.
    if (f.FUniquePoints)
        for (const auto& path : paths)
            for (const QPoint& p : path)
                if (f.FOccupancy.GetClippedValue(p.x() + dx, p.y() + dy) != 0)
                    return false;
    const TComList& coms = doc.GetComs();
    // With no port selected, s ends at the list's size, so the paste starts on a newly added port.
    size_t s = 0;
    while (s < coms.size() && !coms[s]->Selected)
        ++s;
    const auto noPort = [&](size_t length) {
        m_place.Warn(QString::asprintf(TLinePlacement::SNoPortForPoints.toUtf8().constData(), static_cast<int>(length)));
        return false;
    };

    if (paths.size() == 1) {
        const size_t length = paths[0].size();
        if (f.FPortLimit < static_cast<int64_t>(length)) {
            m_place.Warn(QString::asprintf(TLinePlacement::SPointsOverPortLimit.toUtf8().constData(),
                                           static_cast<int>(length), f.FPortLimit));
            return false;
        }
        ClearSelection();
        for (;;) {
            const size_t before = doc.GetComs().size();
            const size_t at = static_cast<size_t>(FPastePorts[0]) + s;
            TCom* port = PortOrAdd(at);
            if (!port)
                return noPort(length);
            if (Takes(*port, length)) {
                PlacePath(*port, paths[0], dx, dy);
                return true;
            }
            // A port just added that cannot take the path means no port of this model can.
            if (at >= before)
                return noPort(length);
            ++s;
            // Skipped once s has passed the end; the next turn then adds a controller through
            // PortOrAdd.
            if (s < doc.GetComs().size())
                f.SetCurrentPort(doc.GetComs()[s]);
        }
    }

    size_t longest = 0;
    for (const auto& path : paths)
        longest = std::max(longest, path.size());
    const bool wide = std::any_of(coms.begin(), coms.end(), [](const TCom* c) { return c->PixelCount > 512; });
    // A first check on the longest path: 600 points are refused when every port has 512 or fewer,
    // but go on if one port is larger. The room in each target port is still tested by fitsAt.
    if (longest > (wide ? 1024u : 512u)) {
        m_place.Warn(wide ? TLinePlacement::SPortOver1024 : SPortOver512);
        return false;
    }
    // Positions past the end count as fitting, because their ports do not exist yet; hence the
    // second test after PortOrAdd has made them.
    const auto fitsAt = [&](size_t start) {
        const TComList& now = doc.GetComs();
        for (size_t i = 0; i < paths.size(); ++i) {
            const size_t at = start + static_cast<size_t>(FPastePorts[i]);
            if (at < now.size() && !Takes(*now[at], paths[i].size()))
                return false;
        }
        return true;
    };
    for (;;) {
        while (!fitsAt(s))
            ++s;  // ends: past the list every position fits
        // CopySelection gathers ports in list order, so the last offset is the largest and making
        // that port makes all the others. Offsets 0, 1, 3 with s = 2 use ports 2, 3 and 5.
        const size_t last = s + static_cast<size_t>(FPastePorts.back());
        const size_t before = doc.GetComs().size();
        if (!PortOrAdd(last))
            return noPort(longest);
        if (fitsAt(s))
            break;
        // The ports just added cannot take their paths: more of them would not either.
        if (doc.GetComs().size() > before)
            return noPort(longest);
    }
    ClearSelection();
    f.SetCurrentPort(doc.GetComs()[s]);
    for (size_t i = 0; i < paths.size(); ++i)
        PlacePath(*doc.GetComs()[s + static_cast<size_t>(FPastePorts[i])], paths[i], dx, dy);
    return true;
}

void TLinePortCommands::TurnPasteBlock()
{
    TLineFrame& f = m_frame;
    if (f.FPasteBuffer.IsEmpty())
        return;
    // Pointers are passed so that the stored paths turn in place together with the buffer. Port
    // offsets do not depend on direction and stay as they are.
    std::vector<std::vector<QPoint>*> paths;
    for (auto& path : FPastePaths)
        paths.push_back(&path);
    // The clipboard block moves by its whole width and height, not one less as a generated one.
    m_place.TurnQuarter(f.FPasteBuffer, f.FPasteBounds, paths, FPasteTurns, 0);
    PutSelectionOnClipboard();
}

void TLinePortCommands::DeleteSelection()
{
    TLineFrame& f = m_frame;
    m_undo.Push();
    const TComList& coms = f.FDocument->GetComs();
    for (size_t i = coms.size(); i-- > 0;) {
        TCom& port = *coms[i];
        if (!port.Enabled)
            continue;
        port.RemoveIf([&f](const TLnfData& n) {
            if (!n.Selected)
                return false;
            // The cell is freed while the node's position is still at hand; left occupied, it
            // would block later pastes there.
            if (f.FUniquePoints)
                f.FOccupancy.SetClippedValue(n.Column, n.Row, 0);
            return true;
        });
    }
    f.FSelection.Clear();
    Renew();
}

// ---------------------------------------------------------------------------------------------
// Port menu

void TLinePortCommands::PortCopy(TCom* port)
{
    if (!port || port->IsEmpty())
        return;
    // CopySelection takes the buffer from the list and the paths from the flags, so both must
    // describe exactly this port.
    ClearSelection();
    for (const TLnfDataPtr& n : *port) {
        n->Selected = 1;
        m_frame.FSelection.Add(n);
    }
    CopySelection();
    for (const TLnfDataPtr& n : *port)
        n->Selected = 0;
}

void TLinePortCommands::PortCut(TCom* port)
{
    if (!port || port->IsEmpty())
        return;
    PortCopy(port);
    // The delete removes marked nodes: the port's nodes are marked again for it.
    for (const TLnfDataPtr& n : *port)
        n->Selected = 1;
    DeleteSelection();
}

void TLinePortCommands::ReversePort(TCom* port)
{
    if (!port)
        return;
    // Undoable like every other change of the wiring.
    m_undo.Push();
    // Nodes change order but not port, so labels and view are refreshed without the tree rebuild
    // that Renew does.
    port->Reverse();
    m_frame.UpdatePortLabels();
    m_frame.RepaintView();
}

void TLinePortCommands::PortInsert(TCom* port)
{
    // A port under a master shifts only within that master; any other port is handled only in a
    // uniform document, and otherwise nothing happens.
    if (MasterOfPort(port))
        InsertMasterPortAt(port);
    else if (m_frame.IsUniformDocument())
        InsertPortAt(port);
}

void TLinePortCommands::PortDelete(TCom* port)
{
    if (MasterOfPort(port))
        DeleteMasterPortAt(port);
    else if (m_frame.IsUniformDocument())
        DeletePortAt(port);
}

void TLinePortCommands::InsertPortAt(TCom* port)
{
    TLEDControlHelper& doc = *m_frame.FDocument;
    if (IndexIn(doc.GetComs(), port) < 0)
        return;
    m_undo.Push();
    if (!doc.GetComs().back()->IsEmpty())
        m_place.AddDefaultController();
    // The index is looked up afresh, since adding a controller may have changed the list.
    ShiftBack(doc.GetComs(), IndexIn(doc.GetComs(), port));
    Renew();
}

void TLinePortCommands::InsertMasterPortAt(TCom* port)
{
    TMasterControl* master = MasterOfPort(port);
    if (!master || IndexIn(master->AllComs(), port) < 0)
        return;
    m_undo.Push();
    if (!master->AllComs().back()->IsEmpty()) {
        // The new sub-controller goes to this master, whose port is made current for it.
        m_frame.SetCurrentPort(port);
        m_place.AddDefaultController();
    }
    // The shift stays inside the master, whatever lies before it in the document.
    ShiftBack(master->AllComs(), IndexIn(master->AllComs(), port));
    Renew();
}

void TLinePortCommands::DiscardNodes(TCom& port)
{
    TLineFrame& f = m_frame;
    for (const TLnfDataPtr& n : port) {
        // Nodes leave the selection before the port is cleared, or the list would go on holding
        // nodes that belong to no port.
        f.FSelection.Remove(n.get());
        if (f.FUniquePoints)
            f.FOccupancy.SetClippedValue(n->Column, n->Row, 0);
    }
    port.Clear();
}

void TLinePortCommands::DeletePortAt(TCom* port)
{
    const TComList& coms = m_frame.FDocument->GetComs();
    const int32_t at = IndexIn(coms, port);
    if (at < 0)
        return;
    m_undo.Push();
    // Emptying comes before the shift, as ShiftForward appends the next port's nodes here. The
    // number of ports stays the same, with the free one now at the end.
    DiscardNodes(*port);
    ShiftForward(coms, at);
    Renew();
}

void TLinePortCommands::DeleteMasterPortAt(TCom* port)
{
    TMasterControl* master = MasterOfPort(port);
    if (!master)
        return;
    const TComList& coms = master->AllComs();
    const int32_t at = IndexIn(coms, port);
    if (at < 0)
        return;
    // The master's first unit has 512-point ports: what would move onto them must fit.
    if (at < 4 && coms.size() > 4)
        for (int32_t k = 4; k <= 4 + (3 - at); ++k)
            if (k < static_cast<int32_t>(coms.size()) && coms[static_cast<size_t>(k)]->Count() > 512)
                return;
    // Reached only after every refusal, so a refused delete leaves no undo step.
    m_undo.Push();
    DiscardNodes(*port);
    ShiftForward(coms, at);
    Renew();
}
