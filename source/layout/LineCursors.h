#pragma once
// The editor's own cursors, drawn at start-up as 32 x 32 monochrome pictures.
#include <QCursor>

enum TLineCursorId {
    crLineDelete,
    crLineAdd,
    crLineDown,
    crLineBlock,
    crLineGrab,
    crLineUp,
    crLinePencil,
    crLineHandBar,
    crLinePenCross,
    LineCursorCount
};

const QCursor& LineCursor(TLineCursorId id);
