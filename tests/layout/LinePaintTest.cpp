#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ImgViewEx.h"
#include "Line.h"

namespace {

// A frame with a 64 x 32 canvas and one controller of eight 1024-point ports, painted through a
// transform whose shift is zero: content point (x, y) lands on screen pixel (x, y) x scale.
struct PaintFixture {
    TLineFrame f;
    TImgViewTransform view;
    TBitmap32 bmp{400, 300};

    explicit PaintFixture(float scale = 1.0f)
    {
        f.FLoaded = true;
        f.SetCanvasSize(64, 32, false);
        auto c = std::make_unique<TSDControl>();
        c->SetModel(6);
        f.FDocument->AddControl(std::move(c));
        SetScale(scale);
    }
    void SetScale(float scale)
    {
        view.SetScale(scale);
        view.SetContentSize(f.FContentWidth, f.FContentHeight);
        view.SetBufferSize(bmp.Width(), bmp.Height());
        view.SetCentre(QPointF(f.FContentWidth * 0.5 * scale, f.FContentHeight * 0.5 * scale));
    }
    TCom* Port(int i) { return f.FDocument->GetComs()[static_cast<size_t>(i)]; }
    TLnfData& Add(int port, float vx, float vy, int32_t code = -1)
    {
        auto n = TLnfData::Create();
        n->ViewX = vx;
        n->ViewY = vy;
        n->Column = static_cast<int32_t>(vx / 10) - 1;
        n->Row = static_cast<int32_t>(vy / 10) - 1;
        n->PixelCode = code;
        Port(port)->Add(n);
        return *n;
    }
    TColor32 Paint(int x, int y)
    {
        bmp.Clear(clBlack32);
        f.PaintLayer(bmp, view);
        return bmp.Pixel(x, y);
    }
    TColor32 At(int x, int y) const { return bmp.Pixel(x, y) | 0xFF000000u; }
};

}  // namespace

TEST(LinePaint, PortsTakeTheirColourByIndexModFourAndSelectedPointsAreWhite)
{
    PaintFixture p;
    // Two points per port: the second, at R = 2, is a 2 x 2 frame in the port's colour.
    for (int i = 0; i < 5; ++i) {
        p.Add(i, 20, 20 + 30.0f * i);
        p.Add(i, 100, 20 + 30.0f * i);
    }
    p.Paint(0, 0);
    const TColor32 expected[5] = {Color32(200, 0, 0), Color32(0, 200, 0), Color32(0, 0, 200), Color32(200, 0, 200),
                                  Color32(200, 0, 0)};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.At(99, 19 + 30 * i), expected[i]);
        EXPECT_EQ(p.At(100, 20 + 30 * i), expected[i]);
        EXPECT_EQ(p.At(101, 21 + 30 * i), clBlack32);  // outside the frame
    }
    // A selected point and its mark square are white; the wire to it keeps the port colour.
    p.Port(0)->GetItem(1)->Selected = 1;
    p.Paint(0, 0);
    EXPECT_EQ(p.At(100, 20), clWhite32);
    EXPECT_EQ(p.At(98, 18), clWhite32);
    EXPECT_EQ(p.At(60, 20), Color32(200, 0, 0));
    // The grid: a white dot at every node in sight, a grey frame around the content.
    EXPECT_EQ(p.At(10, 290), clWhite32);
    EXPECT_EQ(p.At(15, 290), clBlack32);
    EXPECT_EQ(p.At(0, 100), Color32(128, 128, 128));
}

TEST(LinePaint, CodeSquaresFrameAsManyInnerSquaresAsTheLowBitsSay)
{
    // At scale 4 the point radius R is 8: a square of half-size 8 split into quarters of 4.
    struct Case {
        int32_t code;
        bool tl, tr, bl, br, centre;
    } cases[] = {
        {0x13, true, true, true, false, false},
        {6, false, false, false, false, false},
        {4, true, true, true, true, false},
        {0x15, true, true, true, true, true},
        {0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PaintFixture p(4.0f);
        p.Add(0, 20, 20, c.code);  // alone in its port: no wire
        p.Paint(0, 0);
        const int x = 80, y = 80;
        const TColor32 red = Color32(200, 0, 0);
        EXPECT_EQ(p.At(x - 8, y), red);  // the outer frame
        EXPECT_EQ(p.At(x - 5, y - 6) == red, c.tl);
        EXPECT_EQ(p.At(x + 4, y - 6) == red, c.tr);
        EXPECT_EQ(p.At(x - 5, y + 5) == red, c.bl);
        EXPECT_EQ(p.At(x + 4, y + 5) == red, c.br);
        EXPECT_EQ(p.At(x - 2, y - 1) == red, c.centre);
    }
}

TEST(LinePaint, NumberGlyphsAreDarkTranslucentPortColourAndStopAtIndex1024)
{
    EXPECT_EQ(TLineFrame::GlyphColor(Color32(200, 0, 0)), Color32(125, 0, 0, 159));
    EXPECT_EQ(TLineFrame::GlyphColor(Color32(200, 0, 200)), Color32(125, 0, 125, 159));

    PaintFixture p(8.0f);  // R = 16: numbers are drawn
    p.f.BuildNumberGlyphs();
    ASSERT_EQ(p.f.FNumberGlyphs.size(), 1023u);
    // Points 0..1022 far off to the left on one row, 1023 and 1024 in sight on that row, so the
    // wires run along the row and stay out of the rows looked at.
    for (int i = 0; i < 1023; ++i)
        p.Add(6, -1000.0f - i, 20);
    p.Add(6, 10, 20);
    p.Add(6, 30, 20);
    p.Port(6)->PixelCount = 2048;
    p.Paint(0, 0);
    auto glyphPixels = [&](int cx, int cy, uint8_t& maxRed) {
        int n = 0;
        maxRed = 0;
        for (int y = cy - 7; y <= cy + 7; ++y)
            for (int x = cx - 8; x <= cx + 8; ++x) {
                if (std::abs(y - cy) <= 1)
                    continue;
                const TColor32 c = p.At(x, y);
                EXPECT_EQ(GreenComponent(c), 0);
                if (RedComponent(c) != 0) {
                    ++n;
                    maxRed = std::max(maxRed, RedComponent(c));
                }
            }
        return n;
    };
    uint8_t maxRed = 0;
    // Port 6 is drawn in blue (6 mod 4 = 2): the glyph is (0, 0, 125) at alpha 159.
    const TColor32 blueGlyph = TLineFrame::GlyphColor(Color32(0, 0, 200));
    EXPECT_EQ(blueGlyph, Color32(0, 0, 125, 159));
    int withGlyph = 0, maxBlue = 0;
    for (int y = 160 - 7; y <= 160 + 7; ++y)
        for (int x = 80 - 8; x <= 80 + 8; ++x)
            if (std::abs(y - 160) > 1 && BlueComponent(p.At(x, y)) != 0) {
                ++withGlyph;
                maxBlue = std::max<int>(maxBlue, BlueComponent(p.At(x, y)));
            }
    EXPECT_GT(withGlyph, 0);                        // index 1023: the number 1024
    EXPECT_LE(maxBlue, (125 * 159 + 254) / 255);    // never brighter than the translucent glyph
    int atLast = 0;
    for (int y = 160 - 7; y <= 160 + 7; ++y)
        for (int x = 240 - 8; x <= 240 + 8; ++x)
            if (std::abs(y - 160) > 1 && BlueComponent(p.At(x, y)) != 0)
                ++atLast;
    EXPECT_EQ(atLast, 0);  // index 1024: no glyph
    EXPECT_EQ(glyphPixels(80, 160, maxRed), 0);
}

TEST(LinePaint, HiddenAndEmptyPortsAreNotDrawnNorLabelled)
{
    PaintFixture p;
    p.Add(1, 20, 20);
    p.Add(1, 100, 20);
    p.Port(1)->Enabled = 0;
    p.f.UpdatePortLabels();
    ASSERT_EQ(p.f.FLabels.size(), 8u);
    EXPECT_EQ(p.f.FLabels[0]->Text, QStringLiteral("C1-P1"));
    EXPECT_EQ(p.f.FLabels[0]->X, 0.0f);  // empty port: label at (0, 0)
    EXPECT_EQ(p.f.FindLabelOfPort(p.Port(1)), p.f.FLabels[1].get());
    EXPECT_EQ(p.f.FindLabelByText(QStringLiteral("c1-p2")), p.f.FLabels[1].get());  // looked up in upper case
    p.Paint(0, 0);
    for (int y = 1; y < 40; ++y)  // row 0: the grey frame
        for (int x = 12; x < 120; ++x)
            if (x % 10 != 0 || y % 10 != 0)  // grid dots
                ASSERT_EQ(p.At(x, y), clBlack32) << x << "," << y;
    // The hidden port's points still show in the status bar.
    p.f.UpdateStatusText(QPoint(100, 20), p.view);
    EXPECT_EQ(p.f.FStatusPoints, QStringLiteral("[第C1-P2端口-第2点]"));
}

TEST(LinePaint, StatusTextNamesNodePointsAndColourOrder)
{
    PaintFixture p;
    p.Add(0, 30, 40, 0x13);
    p.Add(1, 50, 40, 6);
    p.Add(2, 70, 40);
    p.f.UpdatePortLabels();
    struct Case {
        QPoint at;
        QString node, colour, points;
    } cases[] = {
        {{31, 41}, "[X:3,Y:4]", "GBRW", "[第C1-P1端口-第1点]"},
        {{50, 40}, "[X:5,Y:4]", "RGB", "[第C1-P2端口-第1点]"},
        {{70, 40}, "[X:7,Y:4]", "", "[第C1-P3端口-第1点]"},
        {{90, 40}, "[X:9,Y:4]", "", ""},
        {{4, 4}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x());
        p.f.UpdateStatusText(c.at, p.view);
        EXPECT_EQ(p.f.FStatusNode, c.node);
        EXPECT_EQ(p.f.FStatusColour, c.colour);
        EXPECT_EQ(p.f.FStatusPoints, c.points);
    }
    // Off a node the panels keep their texts.
    p.f.UpdateStatusText(QPoint(31, 41), p.view);
    p.f.UpdateStatusText(QPoint(35, 45), p.view);
    EXPECT_EQ(p.f.FStatusColour, QStringLiteral("GBRW"));
    // A dragged rectangle counts the nodes it covers on each side.
    p.f.FBandStart = {20, 20};
    p.f.FBandEnd = {60, 30};
    p.f.UpdateStatusText(QPoint(35, 45), p.view);
    EXPECT_EQ(p.f.FStatusText, QStringLiteral("W:5,H:2 = 10"));

    EXPECT_EQ(TLineFrame::PixelCodeText(-1), QString());
    EXPECT_EQ(TLineFrame::PixelCodeText(1), QStringLiteral("RBG"));
    EXPECT_EQ(TLineFrame::PixelCodeText(5), QStringLiteral("BGR"));
    EXPECT_EQ(TLineFrame::PixelCodeText(0x10), QStringLiteral("RGBW"));
}

TEST(LinePaint, NothingDanglingIsDrawnAfterPointsOrPortsWent)
{
    PaintFixture p;
    TLnfData& first = p.Add(0, 20, 20);
    p.Add(0, 40, 20);
    p.f.UpdatePortLabels();
    p.f.FHotPoint = p.Port(0)->GetItem(0);
    EXPECT_EQ(p.f.LiveHotPoint(), &first);
    // Deleted from its port but still held elsewhere (an undo list, the selection): not drawn.
    const TLnfDataPtr kept = p.Port(0)->GetItem(0);
    p.Port(0)->Delete(0);
    EXPECT_EQ(p.f.LiveHotPoint(), nullptr);
    // The document loses its controllers while the labels still name the old ports.
    p.f.FDocument->Clear();
    p.Paint(0, 0);
    EXPECT_EQ(p.f.LiveHotPoint(), nullptr);
    EXPECT_FALSE(p.f.IsDocumentPort(nullptr));
}

TEST(LinePaint, NothingIsPaintedBeforeTheWiringWasLoaded)
{
    PaintFixture p;
    p.f.FLoaded = false;
    p.Add(0, 20, 20);
    p.Paint(0, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(p.At(x, y), clBlack32);
}

TEST(ImgViewTransform, ScaleClampsAndTheWheelStopsAt200Pixels)
{
    TImgViewTransform t;
    t.SetScale(20.0f);
    EXPECT_EQ(t.Scale(), 16.0f);
    t.SetScale(0.001f);
    EXPECT_EQ(t.Scale(), 0.01f);

    t.SetBufferSize(800, 600);
    t.SetContentSize(100, 200);
    t.SetScale(1.5f);
    t.CenterView();
    // The content point under the pointer stays under it.
    const TFloatPoint before = t.ToContent({300, 200});
    ASSERT_TRUE(t.Wheel({300, 200}, 120, false));
    const TFloatPoint after = t.ToScreen(before);
    EXPECT_NEAR(after.X, 300, 1e-3);
    EXPECT_NEAR(after.Y, 200, 1e-3);
    // Zooming out stops once the larger side (200) would be drawn at 200 pixels or less.
    int steps = 0;
    while (t.Wheel({300, 200}, -120, false))
        ++steps;
    EXPECT_GT(steps, 0);
    EXPECT_LE(t.Scale() * 200, 222.3f);
    EXPECT_GT(t.Scale() * 200, 200.0f * 0.9f);
    EXPECT_FALSE(t.Wheel({300, 200}, 120, true));  // not while panning
    // The zoom buttons go on down to the minimum.
    for (int i = 0; i < 100; ++i)
        t.ZoomAt({400, 300}, false);
    EXPECT_EQ(t.Scale(), 0.01f);
    for (int i = 0; i < 100; ++i)
        t.ZoomAt({400, 300}, true);
    EXPECT_EQ(t.Scale(), 16.0f);

    t.SetScale(1.0f);
    t.ZoomToFit();
    EXPECT_FLOAT_EQ(t.Scale(), 590.0f / 200.0f);
}

TEST(ImgViewEx, ThrottledRepaintsPaintOncePerTimeOut)
{
    TImgView32Ex view;
    view.resize(100, 80);
    int64_t now = 1000;
    view.Clock = [&] { return now; };
    view.TimeOut = 40;
    int layerPaints = 0;
    view.AddLayer([&](TBitmap32& b, const TImgViewTransform&) {
        ++layerPaints;
        EXPECT_EQ(b.Pixel(0, 0), clBlack32);  // cleared to BufferColor first
    });
    view.Repaint();
    QCoreApplication::processEvents();
    now += 10;
    view.Repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.BufferPaints(), 1);
    now += 40;
    view.Repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.BufferPaints(), 2);
    EXPECT_EQ(layerPaints, 2);
    view.TimeOut = 0;
    view.Repaint();
    EXPECT_EQ(view.BufferPaints(), 3);
}
