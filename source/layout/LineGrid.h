#pragma once
// Where new lamp points of the layout editor go: single grid points in wiring order, generated
// blocks that follow the pointer until clicks place copies of them, and the point chains of an
// imported drawing. A full port hands over to the next one; past the last port a controller of
// the editor's current model is added.
#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

#include "Line.h"

class TLineUndo;

enum class TPlaceResult {
    Placed,
    Skipped,  // refused quietly: off the canvas, no current port, or the cell is taken
    NoPort,   // no port can take the point; the user has been told
};

enum class TNextPort {
    Moved,   // the next existing port became current
    Added,   // a controller (or sub-controller) was added and its first port became current
    Failed,  // no controller could be added
};

// Appends a controller (or a sub-controller of the current master) of the frame's family, port
// format and size mode, and makes its first port current (TLineFrame::AddDefaultController).
void AddControllerOfCurrentModel(TLineFrame& frame);

class TLinePlacement {
public:
    static const QString SPointsOverPortPixels;  // "放置点数%d大于端口内像素点数%d"
    static const QString SPointsOverPortLimit;   // "放置点数%d大于端口限制像素点数%d"
    static const QString SPortOver512;
    static const QString SPortOver1024;
    static const QString SNoPortForPoints;

    TLinePlacement(TLineFrame& frame, TLineUndo& undo);

    // Adds one controller of the current model; AddControllerOfCurrentModel unless replaced.
    std::function<void(TLineFrame&)> AddController;

    // Points a port takes from the pointer tools: its point limit, tripled by placement step 7 of
    // the layout header, and never more than the limit box while that is positive.
    int32_t PortCapacity(const TCom& port) const;

    TLnfDataPtr NewGridPoint(int32_t col, int32_t row);
    TLnfDataPtr NewPointAt(const TFloatPoint& p);
    TPlaceResult PlaceGridPoint(int32_t col, int32_t row);
    TNextPort SelectNextPort();
    void AddDefaultController();

    // The wiring order of a Cols x Rows grid starting in Corner (0 top-left, 1 top-right,
    // 2 bottom-left, 3 bottom-right).
    static std::vector<QPoint> GridOrder(int32_t cols, int32_t rows, bool snake, bool byRows, int32_t corner);
    void FillGrid(int32_t cols, int32_t rows, bool snake, bool byRows, int32_t corner);
    // A left press while the block is pending: one copy at the grid node nearest to the view
    // position, when it lies wholly on the canvas.
    void PlaceBlockAt(const TFloatPoint& viewPos);
    void PlaceBlock(int32_t left, int32_t top, const std::vector<QPoint>& path);
    // True when the points were placed.
    bool PlaceBlockPoints(const std::vector<QPoint>& path, int32_t dx, int32_t dy, TLnfDataList* collect);
    void TurnBlock();
    // One clockwise quarter turn of a pending block's points, bounds and paths; the turn count
    // goes on by one. Afterwards the block is moved by inset less than its right or bottom edge,
    // depending on the count, so that the node first at the pointer stays near it.
    void TurnQuarter(TLnfDataList& points, TRect& bounds, const std::vector<std::vector<QPoint>*>& paths,
                     int32_t& turns, int32_t inset) const;
    // Top-left corner of a block with bounds placed at the grid node nearest to the view position;
    // false when the block would not lie wholly on the canvas.
    bool TargetAt(const TRect& bounds, const TFloatPoint& viewPos, int32_t& left, int32_t& top) const;
    void CancelBlock();
    void AssignChainsToPorts(const std::vector<std::vector<TFloatPoint>>& chains);

    // Moves the points so that their smallest column and row are 0, with view positions on the
    // grid from the origin; bounds receive the moved grid bounds.
    void NormalizePoints(TLnfDataList& points, TRect& bounds) const;
    // The ports SelectNextPort walks for port: its master's ports, else the document's.
    const TComList& PortListOf(const TCom* port) const;

    void Warn(const QString& text);

private:
    // Makes current the first port from the current one on (in the flat list) that takes n more
    // points within limit and its own point limit; past the last port controllers are added.
    // False, after telling the user, when an added controller has no port that can take them.
    bool AdvanceToFreshPort(int32_t n, int32_t limit);
    int32_t FlatIndexOf(const TCom* port) const;

    TLineFrame& m_frame;
    TLineUndo& m_undo;
};
