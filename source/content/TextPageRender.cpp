#include "TextPageRender.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <vector>

namespace glimora {

namespace {

int32_t Luma(TColor32 c) { return (61 * RedComponent(c) + 174 * GreenComponent(c) + 21 * BlueComponent(c)) >> 8; }

bool RowBlank(const TBitmap32& bitmap, int32_t y)
{
    const TColor32* row = bitmap.ScanLine(y);
    return std::all_of(row, row + bitmap.Width(), [](TColor32 c) { return c == clBlack32; });
}

// The search behind FindBlackRun, on any test of whether a row is blank, so that the page renderer
// can ask flags it gathered while drawing instead of scanning the rows again.
template <class IsBlank>
bool NextBlankRun(int32_t height, IsBlank blank, int32_t fromRow, int32_t& start, int32_t& length)
{
    int32_t y = std::max(fromRow, 0);
    while (y < height && !blank(y))
        ++y;
    if (y >= height) {
        start = height;
        length = 0;
        return true;
    }
    start = y;
    while (y < height && blank(y))
        ++y;
    // A run down to the last row still has its length, so a caller never works with a stale one.
    length = y - start;
    return y < height;
}

// Rows From..To-1 go up to Dest onwards.
struct TRowMove {
    int32_t From, To, Dest;
};

// The row moves that narrow the gaps, top to bottom; false when nothing moves at all.
template <class IsBlank>
bool GapMoves(int32_t height, IsBlank blank, int32_t lines, int32_t n, std::vector<TRowMove>& moves)
{
    struct Gap {
        int32_t Start, Length;
    };
    std::vector<Gap> gaps;
    int32_t start = 0, length = 0;
    if (!NextBlankRun(height, blank, 0, start, length)) {
        // Blank from the first gap to the bottom: no block moves.
        return false;
    }
    gaps.push_back({start, length});
    for (int32_t i = 0; i < lines && start < height; ++i) {
        const bool more = NextBlankRun(height, blank, start + length + 1, start, length);
        gaps.push_back({start, length});
        if (!more)
            break;
    }
    moves.clear();
    moves.push_back({0, gaps.front().Start, 0});
    int32_t acc = 0;
    for (size_t i = 0; i + 1 < gaps.size(); ++i) {
        acc += std::min(n, gaps[i].Length);
        const int32_t e = gaps[i].Start + gaps[i].Length;
        if (e >= height || e - acc >= height)
            continue;
        moves.push_back({e, gaps[i + 1].Start, e - acc});
    }
    return true;
}

// Applies the moves in place. A block only ever moves up, and never above the rows the block
// before it went to, so writing top-down reads every row before anything lands on it; this spares
// a copy of the whole bitmap. Rows that no move writes get fill.
void MoveRowsUp(TBitmap32& bitmap, const std::vector<TRowMove>& moves, TColor32 fill)
{
    const int32_t height = bitmap.Height();
    const size_t width = static_cast<size_t>(bitmap.Width());
    int32_t done = 0;  // rows above are final
    for (const TRowMove& m : moves)
        for (int32_t y = m.From; y < m.To && y < height; ++y) {
            const int32_t d = m.Dest + (y - m.From);
            if (d < 0 || d >= height)
                continue;
            for (; done < d; ++done)
                std::fill_n(bitmap.ScanLine(done), width, fill);
            if (d != y)
                std::copy_n(bitmap.ScanLine(y), width, bitmap.ScanLine(d));
            done = std::max(done, d + 1);
        }
    for (; done < height; ++done)
        std::fill_n(bitmap.ScanLine(done), width, fill);
}

}  // namespace

void ThresholdText(TBitmap32& bitmap, TColor32 textColor)
{
    const int32_t limit = Luma(textColor) >> 1;
    TColor32* p = bitmap.Bits();
    const size_t count = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
    for (size_t i = 0; i < count; ++i)
        p[i] = Luma(p[i]) < limit ? clBlack32 : textColor;
}

bool FindBlackRun(const TBitmap32& bitmap, int32_t fromRow, int32_t& start, int32_t& length)
{
    return NextBlankRun(
        bitmap.Height(), [&bitmap](int32_t y) { return RowBlank(bitmap, y); }, fromRow, start, length);
}

void CompressLineGaps(TBitmap32& bitmap, int32_t lines, int32_t n)
{
    if (n <= 0 || bitmap.Empty())
        return;
    std::vector<TRowMove> moves;
    if (GapMoves(bitmap.Height(), [&bitmap](int32_t y) { return RowBlank(bitmap, y); }, lines, n, moves))
        MoveRowsUp(bitmap, moves, clBlack32);
}

int32_t DocumentLineCount(QTextDocument& doc)
{
    doc.documentLayout();  // lays the document out when it has not been
    int32_t lines = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (const QTextLayout* layout = b.layout())
            lines += layout->lineCount();
    return lines;
}

void RenderTextPage(QTextDocument& doc, qreal textWidth, int32_t width, int32_t height, TColor32 background,
                    TColor32 textColor, int32_t gapReduce, TBitmap32& image)
{
    if (width <= 0 || height <= 0) {
        image.SetSize(0, 0);
        image.OuterColor = background;
        return;
    }
    doc.setTextWidth(textWidth > 0 ? textWidth : width);
    // The page is drawn straight into the picture and every later step works on it in place: the
    // picture keeps its buffer from one close to the next, and no other page-sized bitmap is
    // allocated, cleared or copied.
    if (image.Width() != width || image.Height() != height)
        image.SetSize(width, height);
    const TColor32 key = background | 0xFF000000u;
    image.Clear(key);
    {
        QImage view = image.Image();
        QPainter painter(&view);
        painter.setClipRect(0, 0, width, height);
        // Text without a colour of its own takes the text colour, as in the editor.
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text,
                                 QColor(RedComponent(textColor), GreenComponent(textColor), BlueComponent(textColor)));
        context.clip = QRectF(0, 0, width, height);
        doc.documentLayout()->draw(&painter, context);
    }
    // In one pass: the background keyed out to black, what is left brought to the text colour when
    // bright enough (ThresholdText), and black shown as the background. A keyed-out pixel is black,
    // so it counts as text only for a text colour too dark to have a threshold. Black text makes
    // nothing text, as the black it becomes is the key.
    const int32_t limit = Luma(textColor) >> 1;
    const bool textShows = textColor != clBlack32;
    const bool keyedIsText = textShows && limit <= 0;
    std::vector<uint8_t> blankRow(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        TColor32* row = image.ScanLine(y);
        bool blank = true;
        for (int32_t x = 0; x < width; ++x) {
            const TColor32 p = row[x] | 0xFF000000u;
            const bool text = p == key ? keyedIsText : textShows && Luma(p) >= limit;
            row[x] = text ? textColor : background;
            blank = blank && !text;
        }
        blankRow[static_cast<size_t>(y)] = blank;
    }
    if (gapReduce > 0) {
        std::vector<TRowMove> moves;
        if (GapMoves(
                height, [&blankRow](int32_t y) { return blankRow[static_cast<size_t>(y)] != 0; },
                DocumentLineCount(doc), gapReduce, moves))
            MoveRowsUp(image, moves, background);
    }
    image.OuterColor = background;
}

}  // namespace glimora
