#pragma once
// The generators of the layout editor besides point-by-point drawing: the array that repeats the
// selected points as blocks across and down the canvas, the module block that follows the
// pointer, and the rectangle filled from a marked grid node; with the settings file the array and
// module dialogs keep their last values in. No widgets: the dialogs confirm through here.
#include <QString>
#include <vector>

#include "LineEditing.h"
#include "UserFile.h"

// Wiring styles as the dialogs store them: 0 snake by rows, 1 snake by columns, 2 one way by
// rows, 3 one way by columns.
inline bool StyleByRows(int32_t style) { return style == 0 || style == 2; }
inline bool StyleSnake(int32_t style) { return style == 0 || style == 1; }

// What a placement dialog shows and stores: the two sizes, the start corner (0 top-left,
// 1 top-right, 2 bottom-left, 3 bottom-right) and the wiring style.
struct TPlacementValues {
    int32_t Width = 1;
    int32_t Height = 1;
    int32_t Position = 0;
    int32_t RcType = 0;
};

// "Glimora.ini" beside the program, used only when it is there: nothing here creates it.
class TPlacementSettings {
public:
    static const QString SFileName;      // "Glimora.ini"
    static const QString SArraySection;  // "Array"
    static const QString SPlaceSection;  // "place"

    explicit TPlacementSettings(const QString& fileName);
    // The file beside the program.
    TPlacementSettings();

    const QString& FileName() const { return m_file.FileName(); }
    // The values the file holds in section overwrite those of v; a stored corner or style of 0,
    // or a value out of range, is not read back. False when there is no file.
    bool Load(const QString& section, TPlacementValues& v) const;
    // False when there is no file (it is not created) or it could not be written.
    bool Save(const QString& section, const TPlacementValues& v);

private:
    TUserFile m_file;
};

class TLineArrays {
public:
    explicit TLineArrays(TLineEditor& editor);

    // Every copy of the array starts a port of its own ("一块一个端口").
    bool OnePortPerBlock = false;

    // The block positions (i, j) of an array of nx x ny blocks in the order they are visited;
    // the first is the source block (0, 0).
    static std::vector<QPoint> ArrayOrder(int32_t nx, int32_t ny, bool byRows, bool snake);
    // Repeats the selection as a grid of blocks that never leaves the canvas.
    void BuildArray(int32_t corner, int32_t across, int32_t down, bool byRows, bool snake);
    // Moves to a port after the current one that has more than n points of room.
    void AdvanceToFreshPort(int32_t n);
    // "确定" of the array dialog: false (nothing built) for a single block.
    bool ConfirmArray(int32_t across, int32_t down, int32_t corner, int32_t style, bool onePortPerBlock);
    // "确定" of the module dialog: the block that follows the pointer.
    void ConfirmModule(int32_t width, int32_t height, int32_t corner, int32_t style, bool onePortPerBlock);

    // The rectangle of the rectangle dialog for the marked node (col, row).
    static TRect LineSizeRect(int32_t col, int32_t row, int32_t w, int32_t h, int32_t corner, bool mirrorH, bool mirrorV);
    // 0, or 1 leftwards and down, 2 leftwards and up, 3 rightwards and up.
    static int32_t RectDirection(const TRect& r);
    void FillRectAt(const TRect& r);
    // Closing the rectangle dialog in any way.
    void ClearMarkedNode();
    // "取消" of the array dialog: nothing stays selected.
    void ClearSelection();

private:
    TLineEditor& m_editor;
};
