/*
 * Paints an analog clock for one moment, back to front: background, caption, date block, minute
 * marks, quarter marks, then the hour, minute and second hands. Draw reads the time once and
 * places everything from the centre and radius it derives from the area. Text and hands go through
 * a QPainter on the bitmap's image, while the marks are drawn through the bitmap itself. DateLines
 * and HandPolygon supply the text and hand outlines from their arguments alone. Radius is the one
 * member Draw changes: it is set anew for each clock drawn and shortened before the second hand,
 * so the order of steps matters.
 */
#include "TimeMovie.h"

#include <QDate>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "FontNames.h"
#include "G32_Interface.h"
#include "Injectables.h"
#include "LEDText.h"
#include "Numbers.h"
#include "ResourceStrings.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

int32_t Nearest(double v) { return static_cast<int32_t>(glimora::DelphiRound(v)); }

// Clock areas are placed by stored offsets and may lie far outside the bitmap: text positions are
// worked out in 64 bits and handed to the painter within the int range.
int Coord(int64_t v)
{
    // The limit of 2^30 leaves the painter room to add text widths and heights to a position
    // without overflowing int.
    constexpr int64_t kFar = int64_t(1) << 30;
    return static_cast<int>(std::clamp<int64_t>(v, -kFar, kFar));
}

QFont ClockFont(const TFont& f, bool antialiased)
{
    return StoredFont(f.Name, f.Size, f.Style, antialiased);
}

// Centres a w by h mark on (x, y). Halving in floating point keeps marks of odd size centred too.
void DrawMark(TBitmap32& bitmap, double x, double y, int32_t w, int32_t h, int32_t shape, TColor32 color)
{
    constexpr int kMode = 15;
    const double m = std::min(w, h);
    const TFixedPoint tl{Fixed(x - w / 2.0), Fixed(y - h / 2.0)};
    const TFixedPoint br{Fixed(x + w / 2.0), Fixed(y + h / 2.0)};
    switch (shape) {
    case 1:
        DrawRoundRect(bitmap, tl, br, Fixed(m / 3.0), kMode, color);
        break;
    case 2:
        DrawPolygon(bitmap, {tl, {br.X, tl.Y}, br, {tl.X, br.Y}}, color, 0, true, kMode);
        break;
    // Any other shape value lands here and takes its size from the smaller side alone: w 10 and h
    // 6 give a radius of 3.
    default:
        DrawShape(bitmap, {Fixed(x), Fixed(y)}, 0, kMode, color, Fixed(m / 2.0));
        break;
    }
}

}  // namespace

std::array<QString, 7> TTimeMovie::WeekdayNames()
{
    // The resource strings: the clock speaks the interface language.
    std::array<QString, 7> names;
    // Needs the seven weekday identifiers to be consecutive, starting at SWeek1.
    for (int day = 0; day < 7; ++day)
        names[static_cast<size_t>(day)] = glimora::ResString(static_cast<rs::TResString>(rs::SWeek1 + day));
    return names;
}

// Builds the outline from a unit vector u along the hand and its normal n. At angle 0 around (0,
// 0) with tip 2, middle 6, end 4, length 50 and tail 10, the points run (0, -3), (50, -1), (50,
// 1), (0, 3), (-10, 2), (-10, -2). They must stay in this order, or the outline crosses itself.
std::array<QPointF, 6> TTimeMovie::HandPolygon(QPointF c, double angleDeg, int32_t tipWidth, int32_t midWidth,
                                               int32_t endWidth, int32_t length, int32_t tail)
{
    const double a = angleDeg * kDegToRad;
    const QPointF u(std::cos(a), std::sin(a));
    // The normal at a - 90 degrees.
    const QPointF n(std::sin(a), -std::cos(a));
    return {c + n * (midWidth / 2.0),
            c + u * length + n * (tipWidth / 2.0),
            c + u * length - n * (tipWidth / 2.0),
            c - n * (midWidth / 2.0),
            c - u * tail - n * (endWidth / 2.0),
            c - u * tail + n * (endWidth / 2.0)};
}

QStringList TTimeMovie::DateLines(const TLEDTime& item, const QDate& date)
{
    QStringList lines;
    if (item.ShowDate)
        lines << glimora::ResString(rs::SDateFormat).arg(date.month()).arg(date.day());
    if (item.ShowLunar)
        lines << glimora::ResString(rs::SLunarFormat).arg(date.month()).arg(date.day());
    // QDate counts Monday as 1 and Sunday as 7, hence the minus one. The date must be valid,
    // because an invalid one reports day 0.
    if (item.ShowWeekday)
        lines << WeekdayNames()[static_cast<size_t>(date.dayOfWeek() - 1)];
    return lines;
}

void TTimeMovie::Draw(TBitmap32& bitmap, const TRect& area)
{
    if (!Item || bitmap.Empty())
        return;
    const TLEDTime& item = *Item;
    // Read once, so that the date block and all three hands show the same moment.
    const QDateTime now = glimora::WallClock().Now();
    const QTime time = now.time();

    const double cx = (double(area.Left) + area.Right) / 2.0;
    const double cy = (double(area.Top) + area.Bottom) / 2.0;
    // Half the smaller side: an area of 200 x 120 gives 60. Marks are centred on this circle and
    // so reach half their size beyond it.
    Radius = static_cast<int32_t>(glimora::DivTrunc(std::min(area.Width(), area.Height()), 2));

    if (!item.Transparent)
        bitmap.FillRect(area.Left, area.Top, area.Right, area.Bottom, item.BackColor);

    QImage image = bitmap.Image();
    {
        // The inner scope ends this painter before the marks are drawn through the bitmap.
        QPainter painter(&image);
        // Caption, antialiased.
        if (!item.FixedText.isEmpty()) {
            const QFont font = ClockFont(item.FixedTextFont, true);
            const QFontMetrics fm(font);
            const double px = cx;
            // Halfway between the centre and the top of the circle: cy 100 and Radius 60 put the
            // caption's middle at 70.
            const double py = cy - Radius / 2.0;
            const int w = fm.horizontalAdvance(item.FixedText);
            const int h = fm.height();
            painter.setFont(font);
            painter.setPen(QColor::fromRgba(item.FixedTextFont.Color32()));
            // drawText expects the baseline, so the ascent is added to the top edge.
            painter.drawText(Coord(glimora::DelphiRound(px - w / 2.0)),
                             Coord(glimora::DelphiRound(py - h / 2.0) + fm.ascent()), item.FixedText);
        }
        // Date block, not antialiased.
        const QStringList lines = DateLines(item, now.date());
        if (!lines.isEmpty()) {
            struct TLine {
                QFont Font;
                TColor32 Color;
                int W, H, Ascent;
            };
            std::vector<TLine> rows;
            int blockW = 0;
            int blockH = 0;
            // Measures every line first, since the block's total height must be known before its
            // first line can be placed.
            for (qsizetype k = 0; k < lines.size(); ++k) {
                // Relies on DateLines putting the weekday last; the other lines use the date font.
                const bool weekday = item.ShowWeekday && k == lines.size() - 1;
                const TFont& f = weekday ? item.WeekdayFont : item.DateFont;
                const QFont font = ClockFont(f, false);
                const QFontMetrics fm(font);
                rows.push_back({font, f.Color32(), fm.horizontalAdvance(lines[k]), fm.height(), fm.ascent()});
                blockW = std::max(blockW, rows.back().W);
                blockH += rows.back().H;
            }
            const double px = cx;
            const double py = cy + Radius / 2.0;
            const int64_t x0 = glimora::DelphiRound(px - blockW / 2.0);
            int64_t y = glimora::DelphiRound(py - blockH / 2.0);
            // Source mode replaces the pixels beneath the glyphs, alpha included, instead of
            // blending with them.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (size_t k = 0; k < rows.size(); ++k) {
                const TLine& r = rows[k];
                painter.setFont(r.Font);
                painter.setPen(QColor::fromRgba(r.Color));
                // Narrower lines are centred within the widest: a block of 80 and a line of 50
                // shift it right by 15.
                painter.drawText(Coord(x0 + (blockW - r.W) / 2), Coord(y + r.Ascent), lines[static_cast<qsizetype>(k)]);
                y += r.H;
            }
        }
    }

    // Marks: 56 minute marks, then the four quarter marks over them.
    for (int i = 0; i < 60; ++i) {
        if (i % 15 == 0)
            continue;
        // Six degrees a minute, less 90 because angle 0 points to 3 o'clock. Minute 5 gives -60
        // degrees, right of and above the centre as y grows downwards.
        const double a = (i * 6 - 90) * kDegToRad;
        DrawMark(bitmap, cx + Radius * std::cos(a), cy + Radius * std::sin(a), item.MinuteMarkWidth,
                 item.MinuteMarkHeight, item.MinuteMarkShape, item.MinuteMarkColor);
    }
    for (int i = 0; i < 4; ++i) {
        const double a = (i * 90 - 90) * kDegToRad;
        DrawMark(bitmap, cx + Radius * std::cos(a), cy + Radius * std::sin(a), item.HourMarkWidth,
                 item.HourMarkHeight, item.HourMarkShape, item.HourMarkColor);
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QPointF centre(cx, cy);
    auto fillHand = [&](double angle, TColor32 color, int32_t t, int32_t m, int32_t e, int32_t len, int32_t tail) {
        const auto p = HandPolygon(centre, angle, t, m, e, len, tail);
        painter.setBrush(QColor::fromRgba(color));
        painter.drawPolygon(p.data(), static_cast<int>(p.size()));
    };
    // The hour hand points at the whole hour; the minutes do not move it.
    fillHand(time.hour() * 30 - 90, item.HourHandColor, item.HourHandTipWidth, item.HourHandMidWidth,
             item.HourHandEndWidth, item.HourHandLength, item.HourHandTail);
    // Minute 20 gives 30 degrees, the 4 o'clock direction. Hours past 12 need no reduction either,
    // as 15 gives 360 degrees, the same as 0.
    fillHand(time.minute() * 6 - 90, item.MinuteHandColor, item.MinuteHandTipWidth, item.MinuteHandMidWidth,
             item.MinuteHandEndWidth, item.MinuteHandLength, item.MinuteHandTail);

    // Keeps the second hand clear of the quarter marks: Radius 60 with marks of 8 x 12 leaves 48,
    // while the marks reach inwards to 54 at most.
    Radius -= std::max(item.HourMarkWidth, item.HourMarkHeight);
    if (item.SecondHandWidth < 1)
        return;
    const double a = (time.second() * 6 - 90) * kDegToRad;
    // The offset is rounded, not the sum, so the tip lies a whole number of pixels from the centre
    // on both axes.
    const QPointF tip(cx + Nearest(Radius * std::cos(a)), cy + Nearest(Radius * std::sin(a)));
    QPen pen(QColor::fromRgba(item.SecondHandColor));
    // A wide hand is the line grown by half its width on every side: round at both ends.
    pen.setWidthF(item.SecondHandWidth);
    // At width 1 the flat cap ends the line exactly at its two points.
    pen.setCapStyle(item.SecondHandWidth == 1 ? Qt::FlatCap : Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(centre, tip);
}
