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
    const int32_t height = bitmap.Height();
    int32_t y = std::max(fromRow, 0);
    while (y < height && !RowBlank(bitmap, y))
        ++y;
    if (y >= height) {
        start = height;
        length = 0;
        return true;
    }
    start = y;
    while (y < height && RowBlank(bitmap, y))
        ++y;
    // A run down to the last row still has its length, so a caller never works with a stale one.
    length = y - start;
    return y < height;
}

void CompressLineGaps(TBitmap32& bitmap, int32_t lines, int32_t n)
{
    if (n <= 0 || bitmap.Empty())
        return;
    TBitmap32 copy;
    copy.Assign(bitmap);
    struct Gap {
        int32_t Start, Length;
    };
    std::vector<Gap> gaps;
    int32_t start = 0, length = 0;
    if (!FindBlackRun(copy, 0, start, length)) {
        // Blank from the first gap to the bottom: no block moves.
        return;
    }
    gaps.push_back({start, length});
    const int32_t height = copy.Height();
    for (int32_t i = 0; i < lines && start < height; ++i) {
        const bool more = FindBlackRun(copy, start + length + 1, start, length);
        gaps.push_back({start, length});
        if (!more)
            break;
    }

    bitmap.Clear(clBlack32);
    const int32_t width = copy.Width();
    auto copyRows = [&](int32_t from, int32_t to, int32_t dest) {
        for (int32_t y = from; y < to && y < height; ++y) {
            const int32_t d = dest + (y - from);
            if (d < 0 || d >= height)
                continue;
            std::copy(copy.ScanLine(y), copy.ScanLine(y) + width, bitmap.ScanLine(d));
        }
    };
    copyRows(0, gaps.front().Start, 0);
    int32_t acc = 0;
    for (size_t i = 0; i + 1 < gaps.size(); ++i) {
        acc += std::min(n, gaps[i].Length);
        const int32_t e = gaps[i].Start + gaps[i].Length;
        if (e >= height || e - acc >= height)
            continue;
        copyRows(e, gaps[i + 1].Start, e - acc);
    }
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
    // A: the page as drawn.
    TBitmap32 shown(width, height);
    shown.Clear(background | 0xFF000000u);
    {
        QImage view = shown.Image();
        QPainter painter(&view);
        painter.setClipRect(0, 0, width, height);
        // Text without a colour of its own takes the text colour, as in the editor.
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text,
                                 QColor(RedComponent(textColor), GreenComponent(textColor), BlueComponent(textColor)));
        context.clip = QRectF(0, 0, width, height);
        doc.documentLayout()->draw(&painter, context);
    }
    // B: the text pixels on black, the background keyed out.
    const TColor32 key = background | 0xFF000000u;
    TBitmap32 text(width, height);
    {
        const TColor32* src = shown.Bits();
        TColor32* dst = text.Bits();
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i)
            dst[i] = (src[i] | 0xFF000000u) == key ? clBlack32 : (src[i] | 0xFF000000u);
    }
    ThresholdText(text, textColor);
    CompressLineGaps(text, DocumentLineCount(doc), gapReduce);
    // The picture: background, and the text where B is not black.
    image.SetSize(width, height);
    const TColor32* src = text.Bits();
    TColor32* dst = image.Bits();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        dst[i] = src[i] == clBlack32 ? background : src[i];
    image.OuterColor = background;
}

}  // namespace glimora
