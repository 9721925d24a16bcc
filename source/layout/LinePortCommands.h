#pragma once
// Copy, cut and paste of selected points through the clipboard, and the whole-port commands of
// the tree's port menu: insert, delete, copy, cut, paste and reverse.
#include <QPoint>
#include <vector>

#include "LineClipRecord.h"
#include "LineGrid.h"

class TLinePortCommands {
public:
    static const QString SPortOver512;

    TLinePortCommands(TLineFrame& frame, TLineUndo& undo, TLinePlacement& place);

    // The pasted block waiting to be placed, beside the frame's buffer and bounds.
    std::vector<std::vector<QPoint>> FPastePaths;
    std::vector<int32_t> FPastePorts;
    int32_t FPasteTurns = 0;

    // The record of the frame's paste buffer, bounds, paths and port offsets.
    TClipRecord Record() const;
    void CopySelection();
    void PutSelectionOnClipboard();
    // False, keeping the previous block, when the clipboard holds no sound layout record.
    bool PasteFromClipboard();
    // A left press while the pasted block is pending: the block at the grid node nearest to
    // the view position, when it lies wholly on the canvas.
    void PasteAtPointer(const TFloatPoint& viewPos);
    void PasteAt(int32_t left, int32_t top);
    bool PastePaths(const std::vector<std::vector<QPoint>>& paths, int32_t dx, int32_t dy);
    void TurnPasteBlock();
    void CancelPaste();
    // Removes every marked node of the visible ports.
    void DeleteSelection();

    // The port menu, on the port chosen in the tree.
    void PortCopy(TCom* port);
    void PortCut(TCom* port);
    void ReversePort(TCom* port);
    void PortInsert(TCom* port);
    void PortDelete(TCom* port);
    void InsertPortAt(TCom* port);
    void InsertMasterPortAt(TCom* port);
    void DeletePortAt(TCom* port);
    void DeleteMasterPortAt(TCom* port);

private:
    // Port i of the flat list, making ports up to it by adding controllers; nullptr when no
    // controller could be added.
    TCom* PortOrAdd(size_t index);
    bool Takes(const TCom& port, size_t length) const;
    void PlacePath(TCom& port, const std::vector<QPoint>& path, int32_t dx, int32_t dy);
    void ClearSelection();
    // Drops a port's nodes from the selection and the occupancy map and empties it.
    void DiscardNodes(TCom& port);
    void Renew();

    TLineFrame& m_frame;
    TLineUndo& m_undo;
    TLinePlacement& m_place;
};

// Moves all nodes of from to the end of to; neither port frees them.
void MovePortNodes(TCom& from, TCom& to);
