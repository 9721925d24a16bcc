#include "FontMovie.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

#include "FontNames.h"
#include "LEDDisplay.h"
#include "Numbers.h"

namespace {

// Logical sizes stay far from the 32-bit range, whatever a text holds.
constexpr int64_t kMaxLogical = int64_t(1) << 30;

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxLogical, kMaxLogical)); }

void PreparePainter(QPainter& painter, const QFont& font, TColor32 color)
{
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(color));
    // The glyphs are not antialiased, so every glyph pixel gets exactly the item's colour, also
    // when that colour is not opaque.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
}

// Long lines are measured and drawn in pieces: the glyphs of a large face are filled as one path
// per call, which costs in proportion to the path's length, and a tail cut off the strip need not
// be shaped at all. Kerning across a piece's end is lost, a pixel or two at most.
constexpr qsizetype kShortLine = 64;
constexpr qsizetype kPiece = 32;

// Where a piece of a long line ends without splitting a surrogate pair.
qsizetype PieceEnd(const QString& line, qsizetype from)
{
    qsizetype end = std::min(line.size(), from + kPiece);
    if (end < line.size() && line[end].isLowSurrogate())
        ++end;
    return end;
}

// The width of a line, measured no further than just past limit.
int64_t LineWidth(const QString& line, const QFontMetrics& fm, int64_t limit)
{
    if (line.size() <= kShortLine)
        return fm.horizontalAdvance(line);
    int64_t w = 0;
    for (qsizetype i = 0; i < line.size() && w <= limit;) {
        const qsizetype end = PieceEnd(line, i);
        w += fm.horizontalAdvance(line.mid(i, end - i));
        i = end;
    }
    return w;
}

// Draws a line with its top-left at (0, top), as far as width pixels.
void DrawLine(QPainter& painter, const QFontMetrics& fm, int top, const QString& line, int width)
{
    const int baseline = top + fm.ascent();
    if (line.size() <= kShortLine) {
        painter.drawText(0, baseline, line);
        return;
    }
    int64_t x = 0;
    for (qsizetype i = 0; i < line.size() && x < width;) {
        const qsizetype end = PieceEnd(line, i);
        const QString piece = line.mid(i, end - i);
        painter.drawText(static_cast<int>(x), baseline, piece);
        x += fm.horizontalAdvance(piece);
        i = end;
    }
}

}  // namespace

QStringList TFontMovie::SplitLines(const QString& text, bool reverse)
{
    // A break at the very end starts no further line, and an empty text has no line at all.
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(kBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (reverse) {
        for (QString& line : lines) {
            // Whole code points, so characters outside the basic plane keep their surrogate pairs.
            QList<uint> codes = line.toUcs4();
            std::reverse(codes.begin(), codes.end());
            line = QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), codes.size());
        }
    }
    return lines;
}

void TFontMovie::Setup(const std::shared_ptr<TLEDFont>& item)
{
    Item = item;
    if (!Strip)
        Strip = std::make_unique<TBitmap32>();
    if (!item)
        return;
    const QFont font = StoredFont(item->FontName, item->FontSize, item->FontStyle, false);
    Direction = item->Direction;
    Reverse = item->Reverse;
    Transparent = item->Transparent;

    const QStringList lines = SplitLines(item->Text, Reverse);
    if (Direction == 0 || Direction == 1 || Direction == 2 || Direction == 3) {
        if (lines.isEmpty()) {
            // Nothing to show: an empty strip, so the pass lasts as long as the output is wide
            // (or tall) and an earlier item's text does not reappear.
            m_stripWidth = m_stripHeight = m_stripLeft = m_stripTop = 0;
            Strip->SetSize(0, 0);
            if (Direction <= 1) {
                Length = Output.Width();
                StripY = Output.Height() / 2;
            } else {
                Length = Output.Height();
                StripX = Output.Width() / 2;
            }
        } else if (Direction <= 1) {
            BuildHorizontal(lines, font);
        } else {
            BuildVertical(lines, font);
        }
    }
    Speed = item->Speed != 0 ? item->Speed : 25;
}

void TFontMovie::SizeStrip(int64_t w, int64_t h, bool horizontal)
{
    w = std::min(w, kMaxLogical);
    h = std::min(h, kMaxLogical);
    // Across the movement only the band the output shows is ever seen; along it the strip is cut
    // where it would outgrow kMaxStripPixels.
    if (horizontal) {
        StripY = Clamp32(glimora::DivTrunc(Output.Height() - h, 2));
        const int64_t top = std::max<int64_t>(0, -StripY);
        const int64_t bandH = std::min<int64_t>(h, Output.Height());
        w = std::min<int64_t>(w, kMaxStripPixels / std::max<int64_t>(bandH, 1));
        m_stripLeft = 0;
        m_stripTop = static_cast<int32_t>(top);
        Strip->SetSize(static_cast<int>(w), static_cast<int>(bandH));
        Length = Clamp32(Output.Width() + w);
    } else {
        StripX = Clamp32(glimora::DivTrunc(Output.Width() - w, 2));
        const int64_t left = std::max<int64_t>(0, -StripX);
        const int64_t bandW = std::min<int64_t>(w, Output.Width());
        h = std::min<int64_t>(h, kMaxStripPixels / std::max<int64_t>(bandW, 1));
        m_stripLeft = static_cast<int32_t>(left);
        m_stripTop = 0;
        Strip->SetSize(static_cast<int>(bandW), static_cast<int>(h));
        Length = Clamp32(Output.Height() + h);
    }
    m_stripWidth = static_cast<int32_t>(w);
    m_stripHeight = static_cast<int32_t>(h);
    Strip->Clear(Item->BackColor);
}

void TFontMovie::BuildHorizontal(const QStringList& lines, const QFont& font)
{
    const QFontMetrics fm(font);
    const int64_t lineH = fm.height();
    const int64_t bandH = std::clamp<int64_t>(lineH * lines.size(), 1, std::max(Output.Height(), 1));
    const int64_t limit = kMaxStripPixels / bandH;
    int64_t w = 0;
    for (const QString& line : lines)
        w = std::max<int64_t>(w, LineWidth(line, fm, limit));
    SizeStrip(w, lineH * lines.size(), true);
    if (Strip->Empty())
        return;

    QImage image = Strip->Image();
    QPainter painter(&image);
    PreparePainter(painter, font, Item->Color);
    const int64_t bandTop = m_stripTop;
    const int64_t bandBottom = bandTop + Strip->Height();
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const int64_t y = lineH * k;
        if (y + lineH <= bandTop || y >= bandBottom)
            continue;
        DrawLine(painter, fm, static_cast<int>(y - bandTop), lines[k], Strip->Width());
    }
}

void TFontMovie::BuildVertical(const QStringList& lines, const QFont& font)
{
    const QFontMetrics fm(font);
    const int64_t charH = fm.height();
    struct TColumn {
        QList<uint> Codes;
        int64_t Width = 0;
        int64_t Height = 0;
    };
    std::vector<TColumn> columns(static_cast<size_t>(lines.size()));
    int64_t w = 0;
    int64_t h = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        TColumn& c = columns[static_cast<size_t>(k)];
        c.Codes = lines[k].toUcs4();
        for (uint code : c.Codes)
            c.Width = std::max<int64_t>(c.Width, fm.horizontalAdvance(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)));
        c.Height = charH * c.Codes.size();
        w += c.Width;
        h = std::max(h, c.Height);
    }
    const int64_t fullH = std::min(h, kMaxLogical);
    SizeStrip(w, h, false);
    if (Strip->Empty())
        return;

    QImage image = Strip->Image();
    QPainter painter(&image);
    PreparePainter(painter, font, Item->Color);
    const int64_t bandLeft = m_stripLeft;
    const int64_t bandRight = bandLeft + Strip->Width();
    int64_t left = 0;
    for (const TColumn& c : columns) {
        const int64_t colLeft = left;
        left += c.Width;
        if (colLeft + c.Width <= bandLeft || colLeft >= bandRight)
            continue;
        // Columns stand on the strip's bottom; a cut strip keeps its top part.
        int64_t y = fullH - c.Height;
        for (uint code : c.Codes) {
            if (y >= Strip->Height())
                break;
            if (y + charH > 0) {
                const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                const int64_t x = colLeft + glimora::DivTrunc(c.Width - fm.horizontalAdvance(ch), 2);
                painter.drawText(static_cast<int>(x - bandLeft), static_cast<int>(y) + fm.ascent(), ch);
            }
            y += charH;
        }
    }
}

void TFontMovie::RenderFrame(int32_t frame)
{
    Output.Clear(Item ? Item->BackColor : 0);
    if (!Strip || Strip->Empty())
        return;
    int64_t x = 0;
    int64_t y = 0;
    switch (Direction) {
    case 0:
        x = int64_t(Output.Width()) - frame;
        y = StripY;
        break;
    case 1:
        x = int64_t(frame) - m_stripWidth;
        y = StripY;
        break;
    case 2:
        x = StripX;
        y = int64_t(Output.Height()) - frame;
        break;
    case 3:
        x = StripX;
        y = int64_t(frame) - m_stripHeight;
        break;
    default:
        return;
    }
    x += m_stripLeft;
    y += m_stripTop;
    if (x >= Output.Width() || y >= Output.Height() || x + Strip->Width() <= 0 || y + Strip->Height() <= 0)
        return;
    Strip->DrawMode = dmOpaque;
    Output.Draw(static_cast<int>(x), static_cast<int>(y), *Strip);
}
