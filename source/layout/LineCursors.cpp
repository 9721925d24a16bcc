/*
 * Draws the editor's cursors with a painter and hands them out by id from a table built once. Each
 * shape is a function that draws with the pen it is given. MakeCursor runs it twice, for the mask
 * and for the picture, so a shape must not set a pen of its own.
 */
#include "LineCursors.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <functional>

namespace {

constexpr int kSize = 32;

// Draws shape in black on white (the cursor) and, widened, into the mask, so the shape keeps a
// light rim on any background.
QCursor MakeCursor(const std::function<void(QPainter&)>& shape, int hotX, int hotY)
{
    QBitmap picture(kSize, kSize), mask(kSize, kSize);
    picture.fill(Qt::color0);
    mask.fill(Qt::color0);
    {
        // A mask pixel without a picture pixel shows white, one with it black, and the rest is
        // transparent. A vertical line at x 11 covers 10 to 12 in the mask and 11 in the picture,
        // which leaves one light pixel on either side.
        QPainter p(&mask);
        p.setPen(QPen(Qt::color1, 3));
        p.setBrush(Qt::NoBrush);
        shape(p);
    }
    {
        QPainter p(&picture);
        p.setPen(QPen(Qt::color1, 1));
        p.setBrush(Qt::NoBrush);
        shape(p);
    }
    return QCursor(picture, mask, hotX, hotY);
}

// The hot spots given in BuildCursors, (11, 29) and (11, 2), are the tips drawn here and must move
// with them.
void Arrow(QPainter& p, bool down)
{
    const int tip = down ? 29 : 2, base = down ? 19 : 12;
    p.drawLine(11, 2, 11, 29);
    p.drawLine(11, tip, 5, base);
    p.drawLine(11, tip, 17, base);
}

void Hand(QPainter& p)
{
    p.drawRoundedRect(8, 12, 16, 12, 4, 4);
    for (int x = 10; x <= 20; x += 4)
        p.drawLine(x, 12, x, 9);
}

std::array<QCursor, LineCursorCount> BuildCursors()
{
    std::array<QCursor, LineCursorCount> c;
    c[crLineDelete] = MakeCursor(
        [](QPainter& p) {
            p.drawLine(4, 4, 20, 20);
            p.drawLine(20, 4, 4, 20);
            p.drawLine(0, 0, 4, 0);
            p.drawLine(0, 0, 0, 4);
        },
        0, 0);
    // The hot spot (15, 15) is where the two lines cross.
    c[crLineAdd] = MakeCursor(
        [](QPainter& p) {
            p.drawLine(15, 0, 15, 31);
            p.drawLine(0, 15, 31, 15);
        },
        15, 15);
    c[crLineDown] = MakeCursor([](QPainter& p) { Arrow(p, true); }, 11, 29);
    c[crLineBlock] = MakeCursor(
        [](QPainter& p) {
            p.drawRect(0, 0, 14, 10);
            p.drawRect(0, 14, 14, 10);
        },
        0, 0);
    c[crLineGrab] = MakeCursor(Hand, 15, 16);
    c[crLineUp] = MakeCursor([](QPainter& p) { Arrow(p, false); }, 11, 2);
    c[crLinePencil] = MakeCursor(
        [](QPainter& p) {
            p.drawLine(1, 14, 14, 1);
            p.drawLine(4, 17, 17, 4);
            p.drawLine(1, 14, 4, 17);
        },
        1, 14);
    c[crLineHandBar] = MakeCursor(
        [](QPainter& p) {
            Hand(p);
            p.drawLine(12, 27, 20, 27);
        },
        16, 12);
    c[crLinePenCross] = MakeCursor(
        [](QPainter& p) {
            p.drawLine(8, 10, 8, 22);
            p.drawLine(2, 16, 14, 16);
            p.drawLine(14, 10, 26, 0);
        },
        8, 16);
    return c;
}

}  // namespace

const QCursor& LineCursor(TLineCursorId id)
{
    // Built on first use: cursors need the application's platform, which exists only after start-up.
    static const std::array<QCursor, LineCursorCount> cursors = BuildCursors();
    // An id from LineCursorCount upwards gets the crLineAdd cursor instead of reading past the
    // array.
    return cursors[id < LineCursorCount ? id : crLineAdd];
}
