// How the layout editor draws its document into the view's buffer, and the texts it shows about
// the point under the pointer.
#include <algorithm>
#include <cmath>

#include "CacheGraphic.h"
#include "Line.h"
#include "Numbers.h"
#include "ResourceStrings.h"

namespace {

// PortColor hands these out by position and starts over after four, so ports 1 and 5 look alike.
constexpr TColor32 kPortColours[4] = {Color32(200, 0, 0), Color32(0, 200, 0), Color32(0, 0, 200), Color32(200, 0, 200)};
constexpr TColor32 kGridGrey = Color32(128, 128, 128);
constexpr TColor32 kHotMagenta = Color32(255, 0, 255);
constexpr TColor32 kMarkRed = Color32(255, 0, 0);
// The pointer counts as on a node within this many view units of it, per axis.
constexpr float kStatusNodeTolerance = 4.0f;
// Points within half of this square around the pointer are listed in the status bar.
constexpr float kStatusPointSquare = 4.0f;
// Below this many screen pixels per grid step, showing a port's end zooms in first.
constexpr float kShowEndStepPixels = 50.0f;

int Round(double v) { return static_cast<int>(glimora::DelphiRound(v)); }

// Drops pixels outside the bitmap, so shape code can pass any coordinates.
inline void PutPixel(TBitmap32& b, int x, int y, TColor32 c)
{
    if (x >= 0 && y >= 0 && x < b.Width() && y < b.Height())
        b.SetPixel(x, y, c);
}

// Both ends are included. The row is checked before ScanLine is asked for it, and a range that is
// reversed or wholly outside draws nothing.
void HLine(TBitmap32& b, int x1, int x2, int y, TColor32 c)
{
    if (y < 0 || y >= b.Height())
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, b.Width() - 1);
    TColor32* line = b.ScanLine(y);
    for (int x = x1; x <= x2; ++x)
        line[x] = c;
}

void VLine(TBitmap32& b, int x, int y1, int y2, TColor32 c)
{
    if (x < 0 || x >= b.Width())
        return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, b.Height() - 1);
    for (int y = y1; y <= y2; ++y)
        b.SetPixel(x, y, c);
}

// Outline of the rectangle whose right and bottom edges lie one pixel inside (x2, y2).
void FrameRect(TBitmap32& b, int x1, int y1, int x2, int y2, TColor32 c)
{
    // An empty or reversed rectangle draws nothing. From (2, 2) to (5, 5) the outline covers
    // columns and rows 2 to 4.
    if (x2 <= x1 || y2 <= y1)
        return;
    HLine(b, x1, x2 - 1, y1, c);
    HLine(b, x1, x2 - 1, y2 - 1, c);
    VLine(b, x1, y1, y2 - 1, c);
    VLine(b, x2 - 1, y1, y2 - 1, c);
}

void FillRect(TBitmap32& b, int x1, int y1, int x2, int y2, TColor32 c)
{
    for (int y = std::max(y1, 0); y < std::min(y2, b.Height()); ++y)
        HLine(b, x1, x2 - 1, y, c);
}

// Clips the segment to the rectangle [0, w) x [0, h) (Liang-Barsky); false when nothing is left.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, int w, int h)
{
    // t0 and t1 bound the part of the segment that is still inside, as fractions of its length.
    // From x = -50 to 150 in a bitmap 100 wide, t0 is 50 / 200 = 0.25 and t1 is 149 / 200 = 0.745,
    // which gives x from 0 to 99.
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1, w - 1 - x1, y1, h - 1 - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it lies either wholly outside or unaffected, and
        // dividing by p would fail.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The end is worked out first, because both ends are measured from the old start, which the
    // next two lines overwrite.
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = x1 + t0 * dx;
    y1 = y1 + t0 * dy;
    return true;
}

void Line(TBitmap32& b, const TFloatPoint& a, const TFloatPoint& e, TColor32 c)
{
    double x1 = a.X, y1 = a.Y, x2 = e.X, y2 = e.Y;
    // Clipping happens before the conversion to int, so points far outside at a high zoom cannot
    // overflow, and the loop below never runs longer than the bitmap is wide or high.
    if (b.Empty() || !ClipSegment(x1, y1, x2, y2, b.Width(), b.Height()))
        return;
    int ix = Round(x1), iy = Round(y1);
    const int ex = Round(x2), ey = Round(y2);
    const int dx = std::abs(ex - ix), dy = -std::abs(ey - iy);
    const int sx = ix < ex ? 1 : -1, sy = iy < ey ? 1 : -1;
    // Integer line stepping: dy is kept negative, so one error value serves both axes, and a step
    // may move along x, y or both.
    int err = dx + dy;
    for (;;) {
        PutPixel(b, ix, iy, c);
        // Tested after drawing, so a segment of no length still leaves one pixel.
        if (ix == ex && iy == ey)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ix += sx;
        }
        if (e2 <= dx) {
            err += dx;
            iy += sy;
        }
    }
}

// One pixel at a fractional position, spread over the four pixels it touches.
void AntialiasedPixel(TBitmap32& b, const TFloatPoint& p, TColor32 c)
{
    // Floor instead of a plain cast keeps the fraction between 0 and 1 for negative positions too.
    // At (10.25, 20.5) the left pixels get weight 0.375 and the right ones 0.125, which become
    // alpha 96 and 32.
    const float fx = std::floor(p.X), fy = std::floor(p.Y);
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    const float ax = p.X - fx, ay = p.Y - fy;
    const float w[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    const int px[4] = {x, x + 1, x, x + 1}, py[4] = {y, y, y + 1, y + 1};
    const TColor32 rgb = c & 0x00FFFFFF;
    for (int i = 0; i < 4; ++i) {
        const auto a = static_cast<uint32_t>(std::lround(w[i] * 255));
        // Each of the four pixels is checked by itself, since a point on the edge touches some
        // inside and some outside.
        if (a == 0 || px[i] < 0 || py[i] < 0 || px[i] >= b.Width() || py[i] >= b.Height())
            continue;
        b.SetPixel(px[i], py[i], BlendColor32(rgb | (a << 24), b.Pixel(px[i], py[i])));
    }
}

// Plain (not anti-aliased) circle outline, clipped.
void CircleOutline(TBitmap32& b, const TFloatPoint& centre, float radius, TColor32 c)
{
    const int cx = Round(centre.X), cy = Round(centre.Y), r = Round(radius);
    if (r <= 0) {
        PutPixel(b, cx, cy, c);
        return;
    }
    // One eighth of the circle is walked and mirrored into the other seven; err tells when x has
    // to step inwards.
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& pt : pts)
            PutPixel(b, cx + pt[0], cy + pt[1], c);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

// A rectangle in content units. Edges count as inside, so something that only touches the border
// is still drawn.
struct TVisible {
    float Left, Top, Right, Bottom;
    bool Contains(float x, float y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
    bool Meets(float l, float t, float r, float bt) const { return l <= Right && r >= Left && t <= Bottom && bt >= Top; }
};

// One paint of the document: the state of a single PaintLayer call.
class TLinePainter {
public:
    TLinePainter(TLineFrame& frame, TBitmap32& bitmap, const TImgViewTransform& view)
        : f(frame), bmp(bitmap), v(view)
    {
        // The corners of the bitmap are taken back to content units and sorted, so later tests
        // need no conversion to screen coordinates.
        const TFloatPoint a = v.ToContent({0, 0});
        const TFloatPoint e = v.ToContent({static_cast<float>(bmp.Width()), static_cast<float>(bmp.Height())});
        vis = {std::min(a.X, e.X), std::min(a.Y, e.Y), std::max(a.X, e.X), std::max(a.Y, e.Y)};
        // Half the side of a point in whole screen pixels; it also decides how much detail is
        // drawn. A size of 6 at scale 1.5 gives 9 and so R = 4.
        R = Round(f.FPointSize * v.Scale()) / 2;
    }

    // Later steps paint over earlier ones, so the order here is the stacking order: grid at the
    // bottom, selection frame and marked node on top.
    void Run()
    {
        DrawGrid();
        const TComList& coms = f.FDocument->GetComs();
        // The colour follows the port's place in the list, and hidden or empty ports use theirs up
        // too, so hiding one does not recolour the rest.
        for (size_t i = 0; i < coms.size(); ++i)
            DrawPortPoints(coms[i], TLineFrame::PortColor(static_cast<int32_t>(i)));
        if (f.FPastePending)
            DrawBlock(f.FPasteBuffer);
        if (f.FBlockPending)
            DrawBlock(f.FBlock);
        DrawLabels();
        DrawHotPoint();
        if (f.FRubberBand) {
            // The band can be dragged in any direction, so its corners are sorted before the frame
            // is drawn.
            const TFloatPoint a = v.ToScreen(f.FBandStart), e = v.ToScreen(f.FBandEnd);
            FrameRect(bmp, Round(std::min(a.X, e.X)), Round(std::min(a.Y, e.Y)), Round(std::max(a.X, e.X)),
                      Round(std::max(a.Y, e.Y)), clWhite32);
        }
        // Nodes count from one, so a position of (0, 0) can stand for no mark.
        if (!f.FMarkedNode.isNull()) {
            const QPoint s = v.ToScreenRounded({static_cast<float>(f.FMarkedNode.x() * f.FGridPitch),
                                                static_cast<float>(f.FMarkedNode.y() * f.FGridPitch)});
            FrameRect(bmp, s.x() - R, s.y() - R, s.x() + R, s.y() + R, kMarkRed);
        }
    }

private:
    void DrawGrid()
    {
        if (bmp.Empty())
            return;
        int32_t w = f.FCanvasWidth, h = f.FCanvasHeight;
        // While a resize is pending, the grid previews the new size, provided both values are
        // positive.
        if (f.FResizePending && f.FPendingWidth > 0 && f.FPendingHeight > 0) {
            w = f.FPendingWidth;
            h = f.FPendingHeight;
        }
        const float pitch = static_cast<float>(f.FGridPitch);
        const float step = pitch * v.Scale();
        // Nodes lie at 1 to w pitches and the frame ends at w + 1, leaving one pitch of margin.
        // Three columns at pitch 10 stand at 10, 20 and 30, and the frame ends at 40.
        const TFloatPoint end{(w + 1) * pitch, (h + 1) * pitch};
        // At two pixels per step or less the nodes would run together, so only a frame around them
        // is drawn.
        if (step > 2) {
            // Only the nodes in sight: a large canvas at a high zoom has millions of nodes.
            const int c1 = std::max(0, static_cast<int>(std::ceil(vis.Left / pitch)) - 1);
            const int c2 = std::min(w - 1, static_cast<int>(std::floor(vis.Right / pitch)) - 1);
            const int r1 = std::max(0, static_cast<int>(std::ceil(vis.Top / pitch)) - 1);
            const int r2 = std::min(h - 1, static_cast<int>(std::floor(vis.Bottom / pitch)) - 1);
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c) {
                    const QPoint s = v.ToScreenRounded({(c + 1) * pitch, (r + 1) * pitch});
                    PutPixel(bmp, s.x(), s.y(), clWhite32);
                }
            Frame({0, 0}, end, kGridGrey);
        } else {
            Frame({pitch, pitch}, end, clWhite32);
        }
    }

    void Frame(const TFloatPoint& a, const TFloatPoint& e, TColor32 c)
    {
        const QPoint s = v.ToScreenRounded(a), t = v.ToScreenRounded(e);
        // FrameRect leaves out its right and bottom edges; the added pixel puts the line exactly
        // on the given corner.
        FrameRect(bmp, s.x(), s.y(), t.x() + 1, t.y() + 1, c);
    }

    bool PointVisible(const TLnfData& n) const
    {
        const float ps = f.FPointSize;
        // The second test allows a full point size on each side, so a point whose centre has left
        // the view is still drawn while part of it shows.
        return vis.Contains(n.ViewX, n.ViewY) || vis.Meets(n.ViewX - ps, n.ViewY - ps, n.ViewX + ps, n.ViewY + ps);
    }

    void DrawShape(const TFloatPoint& s, int32_t code, TColor32 c)
    {
        // A code of -1 draws a circle. Any other code draws a square whose low four bits say how
        // many small squares go inside it.
        if (code == -1) {
            circle.Color = c;
            circle.DrawAt(bmp, s, static_cast<float>(R));
            return;
        }
        const int x = Round(s.X), y = Round(s.Y);
        FrameRect(bmp, x - R, y - R, x + R, y + R, c);
        // A quarter of the side: R = 8 gives 4. At R = 1 it is 0, and the small squares are left
        // out.
        const int q = (2 * R) / 4;
        const int inner = code & 0xF;
        if (inner > 5 || q <= 0)
            return;
        const int l = x - R, t = y - R, r = x + R, b = y + R;
        // Four corners, then the centre. The side is 4q, so a square of q is centred at an offset
        // of 1.5q: with R = 8 it spans 6 to 10 of 16. A count of 2 fills the two upper corners.
        const int corners[5][2] = {{l, t}, {r - q, t}, {l, b - q}, {r - q, b - q}, {l + q * 3 / 2, t + q * 3 / 2}};
        for (int i = 0; i < inner; ++i)
            FrameRect(bmp, corners[i][0], corners[i][1], corners[i][0] + q, corners[i][1] + q, c);
    }

    void DrawPortPoints(const TCom* port, TColor32 colour)
    {
        if (!port || !port->Enabled || port->IsEmpty())
            return;
        const TColor32 glyphColour = TLineFrame::GlyphColor(colour);
        const int mark = Round(f.FMarkSize);
        // The previous point is carried along, visible or not, so that every connecting line has
        // its start.
        const TLnfData* prev = nullptr;
        bool prevVisible = false;
        TFloatPoint prevScreen;
        int32_t i = 0;
        for (const TLnfDataPtr& node : *port) {
            const TLnfData& n = *node;
            const bool visible = PointVisible(n);
            const TFloatPoint s = v.ToScreen({n.ViewX, n.ViewY});
            const TColor32 c = n.Selected ? clWhite32 : colour;
            // Two points outside the view can still have a line crossing it, so the box around
            // both is tested too. The line keeps the port's colour even when its points are
            // selected.
            if (prev && (visible || prevVisible ||
                         vis.Meets(std::min(prev->ViewX, n.ViewX), std::min(prev->ViewY, n.ViewY),
                                   std::max(prev->ViewX, n.ViewX), std::max(prev->ViewY, n.ViewY))))
                Line(bmp, prevScreen, s, colour);
            if (visible) {
                // The first point is drawn in full at every zoom, so that the start of a port can
                // be found; the others need R above 2.
                if (i == 0 || R > 2) {
                    DrawShape(s, n.PixelCode, c);
                    // For the first point this wraps to a huge value, which the test i >= 1 keeps
                    // out of use. The second point takes the first glyph.
                    const size_t glyph = static_cast<size_t>(i - 1);
                    if (i >= 1 && R > 10 && glyph < f.FNumberGlyphs.size())
                        f.FNumberGlyphs[glyph]->DrawAt(bmp, s, v.Scale(), glyphColour);
                } else if (R < 2) {
                    // At R = 0 or 1 a point is one blended pixel; R = 2 gets the two-pixel square
                    // below.
                    AntialiasedPixel(bmp, s, c);
                } else {
                    const int x = Round(s.X), y = Round(s.Y);
                    FrameRect(bmp, x - 1, y - 1, x + 1, y + 1, c);
                }
                if (n.Selected)
                    FillRect(bmp, Round(s.X) - mark, Round(s.Y) - mark, Round(s.X) + mark, Round(s.Y) + mark, c);
            }
            prev = &n;
            prevVisible = visible;
            prevScreen = s;
            ++i;
        }
    }

    void DrawBlock(const TLnfDataList& block)
    {
        // The block's nodes hold offsets from the pointer, so without a pointer in the view there
        // is nowhere to draw them.
        if (!f.FPointerInView)
            return;
        for (const TLnfDataPtr& n : block) {
            const TFloatPoint s = v.ToScreen({f.FPointerPos.X + n->ViewX, f.FPointerPos.Y + n->ViewY});
            CircleOutline(bmp, s, 2 * v.Scale(), clWhite32);
        }
    }

    void DrawLabels()
    {
        for (const auto& label : f.FLabels) {
            const TCom* port = label->Port;
            // A label may outlive its port. IsDocumentPort only compares the address, so it has to
            // come before the tests that follow the pointer.
            if (!port || !f.IsDocumentPort(port) || !port->Enabled || port->IsEmpty())
                continue;
            label->Draw(bmp, v.ToScreen({label->X, label->Y}), v.Scale(), clWhite32);
        }
    }

    void DrawHotPoint()
    {
        const TLnfData* hot = f.LiveHotPoint();
        if (!hot || !vis.Contains(hot->ViewX, hot->ViewY))
            return;
        const TFloatPoint s = v.ToScreen({hot->ViewX, hot->ViewY});
        circle.Color = clBlack32;
        // Two rings: a black one at the point's own size and a magenta one twice as wide, which
        // stays visible around the shape.
        circle.DrawAt(bmp, s, static_cast<float>(R));
        circle.Color = kHotMagenta;
        circle.DrawAt(bmp, s, static_cast<float>(2 * R));
    }

    TLineFrame& f;
    TBitmap32& bmp;
    const TImgViewTransform& v;
    TVisible vis{};
    int R = 0;
    TCacheCircle circle;
};

}  // namespace

// The double remainder keeps the index in range for negative values too: -1 gives colour 3.
TColor32 TLineFrame::PortColor(int32_t index) { return kPortColours[((index % 4) + 4) % 4]; }

TColor32 TLineFrame::GlyphColor(TColor32 portColour)
{
    // Scales by 160 / 256, so 200 becomes 125. Alpha is scaled as well, from 255 to 159, which
    // makes the numbers slightly translucent.
    auto part = [](uint32_t v) { return std::min<uint32_t>((v * 160) >> 8, 255); };
    const TColor32 c = portColour | 0xFF000000u;
    return Color32(part(RedComponent(c)), part(GreenComponent(c)), part(BlueComponent(c)), part(AlphaComponent(c)));
}

QString TLineFrame::PixelCodeText(int32_t code)
{
    if (code == -1)
        return QString();
    static const char* const orders[] = {"RBG", "GRB", "GBR", "BRG", "BGR"};
    // The low four bits choose the order and bit 0x10 adds the W: 0x12 gives GRBW. A low value of
    // 0 or above 5 reads as RGB.
    const int32_t low = code & 0xF;
    QString text = QString::fromLatin1(low >= 1 && low <= 5 ? orders[low - 1] : "RGB");
    if (code & 0x10)
        text += QLatin1Char('W');
    return text;
}

void TLineFrame::PaintLayer(TBitmap32& bitmap, const TImgViewTransform& view)
{
    if (!FLoaded || bitmap.Empty())
        return;
    TLinePainter(*this, bitmap, view).Run();
}

bool TLineFrame::IsDocumentPort(const TCom* port) const
{
    const TComList& coms = FDocument->GetComs();
    // Compares addresses only, so it may be asked about a port that has already been freed.
    return std::find(coms.begin(), coms.end(), port) != coms.end();
}

TLnfData* TLineFrame::LiveHotPoint() const
{
    const TLnfDataPtr hot = FHotPoint.lock();
    if (!hot)
        return nullptr;
    // A live node is not enough: something else may still hold it after it left its port, or its
    // port may be hidden. Only a node found in an enabled port is returned, and that port keeps it
    // alive for the caller.
    for (const TCom* com : FDocument->GetComs())
        if (com->Enabled && com->IndexOf(hot.get()) >= 0)
            return hot.get();
    return nullptr;
}

void TLineFrame::UpdatePortLabels()
{
    // With labels switched off the existing ones are left as they are, not cleared.
    if (!FLabelsShown)
        return;
    FLabels.clear();
    const std::unique_ptr<QStringList> names = FDocument->GetPortNames();
    const TComList& coms = FDocument->GetComs();
    for (size_t i = 0; i < coms.size(); ++i) {
        TCom* port = coms[i];
        const QString text = names && static_cast<qsizetype>(i) < names->size() ? names->at(static_cast<qsizetype>(i)) : QString();
        TFloatPoint p{0, 0};
        if (!port->IsEmpty())
            p = {port->GetItem(0)->ViewX, port->GetItem(0)->ViewY};
        // AddPortLabel adds nothing for an empty text and does not say so. The count shows whether
        // it did; otherwise the port would be written into the previous port's label.
        const size_t before = FLabels.size();
        AddPortLabel(text, p, PortLabelSize);
        if (FLabels.size() > before)
            FLabels.back()->Port = port;
    }
}

void TLineFrame::AddPortLabel(const QString& text, const TFloatPoint& p, float size)
{
    if (text.isEmpty() || size <= 0)
        return;
    auto label = std::make_unique<TTextPos>();
    label->SetText(text, FLabelFactory, size);
    // The half sizes are known only after SetText. Adding them makes p the upper left corner of
    // the text, so the label of a port starts at its first point.
    label->SetCentre({p.X + label->HalfWidth, p.Y + label->HalfHeight});
    FLabels.push_back(std::move(label));
}

TTextPos* TLineFrame::FindLabelOfPort(const TCom* port) const
{
    for (const auto& label : FLabels)
        if (label->Port == port)
            return label.get();
    return nullptr;
}

TTextPos* TLineFrame::FindLabelByText(const QString& text) const
{
    // Only the searched text is raised to upper case, so a label is found only if its own text is
    // stored that way.
    const QString upper = text.toUpper();
    for (const auto& label : FLabels)
        if (label->Text == upper)
            return label.get();
    return nullptr;
}

void TLineFrame::BuildNumberGlyphs()
{
    // The outlines are built once and kept; the painter scales them at each draw, so a zoom needs
    // no rebuild.
    if (FNumberGlyphs.empty()) {
        FNumberGlyphs.reserve(LastGlyphNumber - FirstGlyphNumber + 1);
        for (int32_t n = FirstGlyphNumber; n <= LastGlyphNumber; ++n) {
            auto glyph = std::make_unique<TTextDatas>();
            glyph->BuildOutlines(QString::number(n), NumberGlyphSize);
            FNumberGlyphs.push_back(std::move(glyph));
        }
    }
    FIPButtonShown = FModelFamily == 2;
}

void TLineFrame::UpdateStatusText(const QPoint& p, const TImgViewTransform& view)
{
    const float pitch = static_cast<float>(FGridPitch);
    // A band start of 0 on either axis counts as no band, and the size text is cleared.
    if (FBandStart.X != 0 && FBandStart.Y != 0) {
        auto steps = [pitch](float a, float b, int32_t most) {
            // Counts the nodes at both ends: from 20 to 50 at a pitch of 10 there are 3 steps and
            // 4 nodes. The inner max keeps the clamp's bounds in order when the canvas size is 0.
            const int32_t n = Round(std::fabs(b - a) / pitch) + 1;
            return std::clamp(n, 1, std::max(most, 1));
        };
        const int32_t w = steps(FBandStart.X, FBandEnd.X, FCanvasWidth);
        const int32_t h = steps(FBandStart.Y, FBandEnd.Y, FCanvasHeight);
        FStatusText = QString::asprintf("W:%d,H:%d = %d", w, h, w * h);
    } else {
        FStatusText.clear();
    }
    const TFloatPoint c = view.ToContent({static_cast<float>(p.x()), static_cast<float>(p.y())});
    const int col = Round(c.X / pitch), row = Round(c.Y / pitch);
    // Away from a node the function stops here, so the node, colour and points last shown stay
    // until the pointer reaches another node.
    if (std::fabs(c.X - col * pitch) > kStatusNodeTolerance || std::fabs(c.Y - row * pitch) > kStatusNodeTolerance)
        return;
    FStatusNode = col >= 1 && row >= 1 ? QString::asprintf("[X:%d,Y:%d]", col, row) : QString();
    FStatusColour.clear();
    FStatusPoints.clear();
    const TComList& coms = FDocument->GetComs();
    const float half = kStatusPointSquare / 2;
    for (size_t i = 0; i < coms.size(); ++i) {
        // A hidden port's points are listed too: the operator may look for them.
        const QString name = i < FLabels.size() ? FLabels[i]->Text : QString();
        int32_t number = 0;
        for (const TLnfDataPtr& n : *coms[i]) {
            ++number;
            const double x = glimora::DelphiRound(n->ViewX), y = glimora::DelphiRound(n->ViewY);
            // Points count within two units of the pointer on each axis, measured from their
            // rounded position.
            if (std::fabs(x - c.X) > half || std::fabs(y - c.Y) > half)
                continue;
            // Points lying on top of each other are all listed, while the colour text is replaced
            // each time, so the last one found is shown.
            FStatusPoints += QStringLiteral("[%1]").arg(glimora::ResString(rs::SPointPlace).arg(name).arg(number));
            FStatusColour = PixelCodeText(n->PixelCode);
        }
    }
}

bool TLineFrame::ShowPortEnd(bool first, TImgViewTransform& view)
{
    if (!FCurrentPort || FCurrentPort->IsEmpty())
        return false;
    const float step = FGridPitch * view.Scale();
    // Only zooms in, never out. A pitch of 10 at scale 1 gives a step of 10 pixels, so the scale
    // becomes 1 * 50 / 10 = 5.
    if (step < kShowEndStepPixels) {
        view.SetScale(view.Scale() * kShowEndStepPixels / step);
        view.CenterView();
    }
    const TLnfData& n = *FCurrentPort->GetItem(first ? 0 : FCurrentPort->Count() - 1);
    // Centres after any zoom, so the point ends up in the middle at the final scale.
    view.CenterOn({n.ViewX, n.ViewY});
    return true;
}
