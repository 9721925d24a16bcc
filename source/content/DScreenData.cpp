/*
 * Fits a text to a row, paints it into one bitmap and keeps a position, velocity and end for each
 * rectangle. The constructor does the costly work in a fixed order: it settles the font size,
 * renders, then derives the geometry from the finished bitmap's size. After that a tick only adds
 * velocities and blits, so the geometry vectors must keep the same indices as the rectangles. The
 * list owns the lanes, advances them together and picks rows by counting the lanes on each.
 */
#include "DScreenData.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "FontNames.h"
#include "LEDControl.h"
#include "Numbers.h"
#include "Resamplers.h"

namespace {

constexpr double kTickMs = 40;
constexpr float kDefaultFontScale = 0.85f;

// The comparisons are negated so that NaN, which fails both, takes the first return; the cast then
// only sees values that fit.
int32_t RoundClamped(double value)
{
    if (!(value > -2147483648.0))
        return INT32_MIN;
    if (!(value < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(glimora::DelphiRound(value));
}

QFont LaneFont(const QString& face, int32_t size)
{
    return StoredFont(face, std::max<int32_t>(size, 1), 0, true);
}

// The text's box: the font's line, grown to the glyphs actually drawn, since glyphs taken from a
// fallback font (Chinese text in a Latin face) may reach below the face's own descent.
struct TTextExtent {
    int64_t Width = 0;
    int64_t Height = 0;
    int32_t Baseline = 0;
};

// Heights are measured from the baseline, upwards negative. With ascent 20, descent 5 and a glyph
// whose last ink row is 7, top is -20 and bottom 8 (QRect's bottom is inclusive, hence the + 1),
// giving height 28 and baseline 20.
TTextExtent MeasureText(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const QRect ink = text.isEmpty() ? QRect() : metrics.boundingRect(text);
    const int32_t top = std::min(-metrics.ascent(), ink.isEmpty() ? 0 : ink.top());
    const int32_t bottom = std::max(metrics.descent(), ink.isEmpty() ? 0 : ink.bottom() + 1);
    return {std::max<int64_t>(metrics.horizontalAdvance(text), ink.isEmpty() ? 0 : ink.right() + 1),
            int64_t(bottom) - top, -top};
}

// Draws source at (x, y) of dest with source's draw mode, only inside clip.
void DrawClipped(TBitmap32& dest, const TRect& clip, int32_t x, int32_t y, const TBitmap32& source)
{
    const QRect area = clip.ToQRect().intersected(dest.BoundsRect());
    const QRect placed = QRect(x, y, source.Width(), source.Height()).intersected(area);
    if (placed.isEmpty())
        return;
    // Shifting the visible part by (-x, -y) turns it into source coordinates: at x = -30 with the
    // clip starting at 0, reading begins at source column 30.
    dest.Draw(placed.left(), placed.top(), placed.translated(-x, -y), source);
}

}  // namespace

QString ReverseCodePoints(const QString& text)
{
    // Reversing whole code points keeps surrogate pairs in order; reversing the UTF-16 units would
    // break them.
    const QList<uint> points = text.toUcs4();
    QString reversed;
    reversed.reserve(text.size());
    for (auto it = points.crbegin(); it != points.crend(); ++it)
        reversed.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&*it), 1));
    return reversed;
}

TDScreenData::TDScreenData(int32_t row, const std::vector<TRect>& rects, const TTextDataRec& rec, int32_t fontSize)
    : m_rects(rects), m_row(row), m_rec(rec)
{
    m_speed = std::isfinite(rec.FontSpeed) && rec.FontSpeed > MinSpeed ? rec.FontSpeed : MinSpeed;
    int64_t size = int64_t(rec.SizeClass) * fontSize;
    const float fontScale = rec.FontScale > 0 && rec.FontScale <= 1 ? rec.FontScale : kDefaultFontScale;
    const float topScale = rec.TopScale > 0 && rec.TopScale < 1 ? rec.TopScale : 0.f;
    QString text = rec.Text;
    if (text.size() > MaxTextChars) {
        text.truncate(MaxTextChars);
        // The cut counts UTF-16 units and may fall inside a surrogate pair, so a leading half left
        // at the end is dropped too.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    m_shownText = rec.Roll == 2 ? ReverseCodePoints(text) : text;

    const int32_t rowCount = rec.FontCount > 0 ? rec.FontCount : 1;
    if (!m_rects.empty()) {
        // The text fills the share of a row the font scale allows.
        const double rowHeight =
            glimora::DelphiRound(double(m_rects[0].Height()) * fontScale * (1.0 - topScale) / rowCount);
        const int64_t textHeight =
            MeasureText(LaneFont(rec.FontName, int32_t(std::clamp<int64_t>(size, 0, 4096))), m_shownText).Height;
        // Scales the size by wanted over measured height: size 40 measuring 50 pixels in a row
        // share of 85 becomes 68.
        size = textHeight != 0 ? glimora::DelphiRound(double(size) * rowHeight / textHeight) : 0;
    }
    m_fontSize = int32_t(std::clamp<int64_t>(size, 0, 4096));
    RenderText(m_shownText, m_fontSize, rec.Color);

    const int32_t textW = m_text.Width();
    const int32_t textH = m_text.Height();
    const double firstWidth = m_rects.empty() ? 0 : m_rects[0].Width();
    for (const TRect& r : m_rects) {
        const int32_t h = r.Height();
        TFloatPoint32 pos;
        if (row < 0) {
            pos = {0.f, float(int64_t(r.Top) + (int64_t(h) - textH) / 2)};
        } else {
            // For height 100, top scale 0.2 and two rows, each row is 40 high and row 1 starts at
            // 20 + 40 = 60; a text 30 high is centred 5 lower, at 65.
            const int64_t rowH = glimora::DelphiRound((1.0 - topScale) * h) / rowCount;
            pos = {float(r.Right), float(int64_t(r.Top) + glimora::DelphiRound(h * double(topScale)) +
                                         int64_t(row) * rowH + (rowH - textH) / 2)};
        }
        m_positions.push_back(pos);
        // A wider rectangle moves its copy faster, so all copies leave together. A first
        // rectangle without width gives nothing to compare with: every copy moves at the speed.
        const double scale = firstWidth != 0 ? r.Width() / firstWidth : 1.0;
        m_velocities.push_back({float(-m_speed * scale), 0.f});
        // The end is where the copy's right edge meets the rectangle's left edge, so the bitmap
        // must have its final width by now.
        m_ends.push_back({float(int64_t(r.Left) - textW), pos.Y});
    }
}

void TDScreenData::RenderText(const QString& text, int32_t fontSize, uint32_t color)
{
    const QFont font = LaneFont(m_rec.FontName, fontSize);
    const TTextExtent extent = MeasureText(font, text);
    int64_t w = fontSize > 0 ? extent.Width : 0;
    int64_t h = fontSize > 0 && !text.isEmpty() ? extent.Height : 0;
    h = std::min<int64_t>(h, MaxTextHeight);
    // The height is capped first because the pixel budget is divided by it: at height 2048 the
    // width stops at 4096. A zero height forces a zero width, which leaves the bitmap empty.
    w = std::min<int64_t>({w, MaxTextWidth, h > 0 ? MaxTextPixels / h : 0});
    m_text.SetSize(int(w), int(h));
    m_text.Clear(0);
    m_text.DrawMode = dmBlend;
    m_text.OuterColor = clBlack32;
    if (m_text.Empty())
        return;
    QImage image = m_text.Image();
    QPainter painter(&image);
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QColor::fromRgba(WinColorToColor32(color)));
    // drawText takes the baseline as y, so this offset puts the top of the measured box on the
    // bitmap's first row.
    painter.drawText(QPointF(0, extent.Baseline), text);
}

// Rounding happens only here; the stored positions stay fractional, so a speed of 0.1 still adds
// up over ticks.
void TDScreenData::Draw(TBitmap32& bitmap) const
{
    for (size_t i = 0; i < m_rects.size(); ++i)
        DrawClipped(bitmap, m_rects[i], RoundClamped(m_positions[i].X), RoundClamped(m_positions[i].Y), m_text);
}

void TDScreenData::DrawFitted(TBitmap32& bitmap) const
{
    if (m_text.Empty() || bitmap.Empty())
        return;
    const TRect fit = AspectFitRect(TRect{0, 0, bitmap.Width(), bitmap.Height()}, m_text.Width(), m_text.Height());
    StretchTransfer(bitmap, fit.ToQRect(), m_text, m_text.BoundsRect());
}

void TDScreenData::Move()
{
    for (size_t i = 0; i < m_positions.size(); ++i) {
        m_positions[i].X += m_velocities[i].X;
        m_positions[i].Y += m_velocities[i].Y;
    }
}

// One copy past its end is enough for false; standing exactly on the end still counts as inside.
// Without rectangles the result is true, so Advance keeps such a lane.
bool TDScreenData::IsInside() const
{
    for (size_t i = 0; i < m_positions.size(); ++i)
        if (m_positions[i].X < m_ends[i].X)
            return false;
    return true;
}

int32_t TDScreenData::TravelValue() const
{
    if (m_rects.empty())
        return -1;
    return TravelMs(m_rects[0].Width(), m_text.Width(), m_speed);
}

int32_t TDScreenData::TravelMs(int32_t firstWidth, int32_t textWidth, float speed)
{
    // Distance over speed gives ticks: widths 200 and 100 at speed 2 take 150 ticks, or 6000 ms.
    return RoundClamped((double(firstWidth) + textWidth) / speed * kTickMs);
}

int32_t TDScreenData::EntryMs(int32_t textWidth, float speed)
{
    const int32_t v = RoundClamped((double(textWidth) + 10) / speed * kTickMs);
    return v == -1 ? 2 : v;
}

int32_t TDScreenData::EntryValue() const
{
    if (m_rects.empty())
        return 2;
    return EntryMs(m_text.Width(), m_speed);
}

void TDScreenDataList::Draw(TBitmap32& bitmap) const
{
    for (const auto& lane : m_lanes)
        lane->Draw(bitmap);
}

void TDScreenDataList::Advance()
{
    // Runs backwards because erasing shifts only the later lanes, which have already moved this
    // tick.
    for (size_t i = m_lanes.size(); i-- > 0;) {
        m_lanes[i]->Move();
        if (!m_lanes[i]->IsInside())
            m_lanes.erase(m_lanes.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool TDScreenDataList::UsesRow(int32_t row) const
{
    return std::any_of(m_lanes.begin(), m_lanes.end(), [row](const auto& l) { return l->Row() == row; });
}

int32_t TDScreenDataList::CountRow(int32_t row) const
{
    return int32_t(std::count_if(m_lanes.begin(), m_lanes.end(), [row](const auto& l) { return l->Row() == row; }));
}

int32_t TDScreenDataList::ChooseRow() const
{
    for (int32_t row = 0; row < MaxRows; ++row)
        if (!UsesRow(row))
            return row;
    if (m_lanes.empty())
        return 0;
    int32_t best = 0;
    int32_t fewest = INT32_MAX;
    for (int32_t row = 0; row < MaxRows; ++row) {
        const int32_t n = CountRow(row);
        // The strict comparison keeps the lowest row on a tie: counts 2, 1, 1 choose row 1.
        if (n < fewest) {
            fewest = n;
            best = row;
        }
    }
    return best;
}

int32_t TDScreenDataList::FirstLaneValue() const { return m_lanes.empty() ? 2 : m_lanes.front()->EntryValue(); }
