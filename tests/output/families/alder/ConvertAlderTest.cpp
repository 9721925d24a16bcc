#include <algorithm>
#include <gtest/gtest.h>

#include "Convert.h"
#include "ConvertTestUtil.h"

// One controller with one port of 512 pixels, per-port conversion.
TEST(ConvertAlder, PortCodeTable)
{
    const TColor32 red = Color32(255, 0, 0), green = Color32(0, 255, 0), blue = Color32(0, 0, 255);
    const TColor32 warm = Color32(200, 150, 100), copy = Color32(77, 1, 2);
    TChannelMap bgr0{1, {2, 1, 0, 255}, false};
    TChannelMap wrgb{1, {3, 0, 1, 2}, true};
    struct Case {
        const char* name;
        TBitmap32 frame;
        TPointList points;
        int32_t code;
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {
        {"plain GRB", Row({red, green, blue}), RowPoints(3), 0x02, Bytes({0, 255, 0, 255, 0, 0, 0, 0, 255})},
        {"plain RGB", Row({warm}), RowPoints(1), 0x00, Bytes({200, 150, 100})},
        {"order above 5 is RGB", Row({warm}), RowPoints(1), 0x07, Bytes({200, 150, 100})},
        {"white last", Row({warm}), RowPoints(1), 0x10, Bytes({100, 50, 0, 100})},
        {"white last BGR", Row({warm}), RowPoints(1), 0x15, Bytes({0, 50, 100, 100})},
        {"white first", Row({warm}), RowPoints(1), 0x100, Bytes({100, 100, 50, 0})},
        {"copy white last", Row({warm, copy}), RowPoints(2), 0x40, Bytes({200, 150, 100, 77})},
        {"copy vertical, GRB", Row({warm, copy}), RowPoints(2), 0x82, Bytes({150, 200, 100, 77})},
        {"copy white first", Row({warm, copy}), RowPoints(2), 0x140, Bytes({77, 200, 150, 100})},
        {"copy pair cut short reads black", Row({warm}), RowPoints(1), 0x40, Bytes({200, 150, 100, 0})},
        {"two-channel", Row({warm, copy}), RowPoints(2), 0x200, Bytes({200, 150, 77, 1})},
        {"channel map 0", Row({warm}), RowPoints(1), 0x20, Bytes({100, 150, 200, 0})},
        {"channel map 1 with white", Row({warm}), RowPoints(1), 0x21, Bytes({100, 100, 50, 0})},
        {"channel map past the list", Row({warm}), RowPoints(1), 0x22, {}},
        {"unknown code", Row({warm}), RowPoints(1), 0x30, {}},
        {"point outside the canvas", Row({warm}), TPointList{QPoint(5, 0), QPoint(0, 3), QPoint(-1, 0), QPoint(0, 0)},
         0x00, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 150, 100})},
    };
    for (const Case& c : cases) {
        TConvertDataAlder conv;
        ASSERT_TRUE(conv.SetMapping({{c.points}}, {{512}}, false));
        conv.PortCodes = {{c.code}};
        conv.ChannelMaps = {bgr0, wrgb};
        conv.ConvertFrame(c.frame);
        ASSERT_EQ(conv.Stream().Size(), 1536) << c.name;
        ExpectPrefixThenZero(StreamBytes(conv), c.prefix, c.name);
    }
}

TEST(ConvertAlder, PortsNeverWritePastTheirRegion)
{
    TBitmap32 frame(700, 1);
    frame.Clear(Color32(9, 9, 9));
    struct Case {
        const char* name;
        int32_t code;
        int points;
        int32_t count;
        int64_t written;  // bytes from the region's start that are not zero
    };
    const Case cases[] = {
        {"plain, more nodes than pixels", 0x00, 600, 512, 1536},
        {"plain, full port", 0x00, 512, 512, 1536},
        {"white last, 3/4 of the pixels", 0x10, 600, 512, 1536},
        {"copy, 256 pairs", 0x40, 600, 512, 1024},
        {"two-channel", 0x200, 600, 512, 1024},
        {"white last on a one-pixel port", 0x10, 5, 1, 0},
        {"copy on a one-pixel port", 0x40, 5, 1, 0},
    };
    for (const Case& c : cases) {
        TConvertDataAlder conv;
        // Exact regions, so the next port starts right after this one.
        ASSERT_TRUE(conv.SetMapping({{RowPoints(c.points), {}}}, {{c.count, 4}}, true));
        conv.PortCodes = {{c.code, 0}};
        conv.ConvertFrame(frame);
        const std::vector<uint8_t> bytes = StreamBytes(conv);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(c.count + 4) * 3) << c.name;
        int64_t last = -1;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != 0)
                last = static_cast<int64_t>(i);
        // The white byte of a grey pixel is its whole value, so white kinds leave zeros inside.
        EXPECT_LT(last, c.written) << c.name;
        EXPECT_LE(last + 1, static_cast<int64_t>(c.count) * 3) << c.name;
        if (c.written > 0) {
            EXPECT_GE(last + 1, c.written - 3) << c.name;
        }
    }
}

TEST(ConvertAlder, ChannelMapTakesWholeGroups)
{
    TBitmap32 frame(400, 1);
    frame.Clear(Color32(1, 2, 3));
    TConvertDataAlder conv;
    ASSERT_TRUE(conv.SetMapping({{RowPoints(10)}}, {{512}}, false));
    conv.PortCodes = {{0x20}};
    conv.ChannelMaps = {TChannelMap{1, {0, 1, 2, 0}, false}};
    conv.ConvertFrame(frame);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 384; ++i)  // (512 * 3 div 4) * 1 source pixels, 4 bytes each
        expected = Cat(expected, i < 10 ? Bytes({1, 2, 3, 1}) : Bytes({0, 0, 0, 0}));
    EXPECT_EQ(StreamBytes(conv), expected);

    // A map without channels or without pixels per group leaves the port black.
    for (TChannelMap bad : {TChannelMap{0, {0, 1, 2}, false}, TChannelMap{1, {}, false}, TChannelMap{-3, {0}, false}}) {
        conv.ChannelMaps = {bad};
        conv.ConvertFrame(frame);
        ExpectPrefixThenZero(StreamBytes(conv), {}, "bad map");
    }
}

TEST(ConvertAlder, PerNodeCodes)
{
    const TColor32 a = Color32(10, 20, 30), b = Color32(40, 50, 60), copy = Color32(77, 0, 0);
    struct Case {
        const char* name;
        std::vector<int32_t> codes;
        TBitmap32 frame;
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {
        {"plain and white first", {0x00, 0x105}, Row({a, b}), Bytes({10, 20, 30, 40, 20, 10, 0})},
        {"channel-map code moves nothing", {0x20, 0x02}, Row({a, b}), Bytes({20, 10, 30})},
        {"copy takes two points, eight bytes", {0x40, 0x00}, Row({a, copy, b}), Bytes({10, 20, 30, 77, 0, 0, 0, 0, 40, 50, 60})},
        {"two-channel", {0x200, 0x200}, Row({a, b}), Bytes({10, 20, 40, 50})},
        {"cursor past the points reads black", {0x00, 0x00, 0x01}, Row({a, b}), Bytes({10, 20, 30, 40, 50, 60})},
    };
    for (const Case& c : cases) {
        TConvertDataAlder conv;
        ASSERT_TRUE(conv.SetMapping({{RowPoints(c.frame.Width())}}, {{512}}, false));
        conv.PortCodes = {{0}};
        conv.NodeCodes = {{c.codes}};
        conv.ConvertFrame(c.frame);
        ExpectPrefixThenZero(StreamBytes(conv), c.prefix, c.name);
    }
}

// A node is sent when its bytes end inside the region: a full port sends every pixel.
TEST(ConvertAlder, PerNodeFullPortSendsAllPixels)
{
    TBitmap32 frame(512, 1);
    frame.Clear(Color32(1, 2, 3));
    TConvertDataAlder conv;
    ASSERT_TRUE(conv.SetMapping({{RowPoints(512), {}}}, {{512, 512}}, false));
    conv.PortCodes = {{0, 0}};
    conv.NodeCodes = {{std::vector<int32_t>(513, 0), {}}};
    conv.ConvertFrame(frame);
    const std::vector<uint8_t> bytes = StreamBytes(conv);
    ASSERT_EQ(bytes.size(), 3072u);
    EXPECT_EQ(bytes[1533], 1);
    EXPECT_EQ(bytes[1534], 2);
    EXPECT_EQ(bytes[1535], 3);
    EXPECT_EQ(bytes[1536], 0) << "the 513th node spilled into the next port";
}

namespace {

// Node-by-node model of the per-node conversion: every code kind, the bytes a node takes, and
// which nodes fit their region, one node at a time.
void ModelNode(int32_t code, const TBitmap32& frame, const TPointList& pts, size_t& cursor, int64_t& o, int64_t limit,
               std::vector<uint8_t>& out, size_t base)
{
    auto pixel = [&](size_t i) {
        if (i >= pts.size() || pts[i].x() < 0 || pts[i].y() < 0 || pts[i].x() >= frame.Width() || pts[i].y() >= frame.Height())
            return TColor32(0);
        return frame.Bits()[pts[i].y() * frame.Width() + pts[i].x()];
    };
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    auto put = [&](TColor32 p, int64_t at, bool white, bool whiteFirst) {
        int rgb[3] = {RedComponent(p), GreenComponent(p), BlueComponent(p)};
        const int w = white ? std::min({rgb[0], rgb[1], rgb[2]}) : 0;
        for (int& v : rgb)
            v -= w;
        const int* order = orders[PixelCodeOrder(code)];
        const int64_t shift = white && whiteFirst ? 1 : 0;
        for (int k = 0; k < 3; ++k)
            out[base + at + shift + k] = static_cast<uint8_t>(rgb[order[k]]);
        if (white)
            out[base + at + (whiteFirst ? 0 : 3)] = static_cast<uint8_t>(w);
    };
    switch (PixelCodeKind(code)) {
    case TCodeKind::Plain:
        if (o + 3 <= limit)
            put(pixel(cursor), o, false, false);
        o += 3;
        ++cursor;
        break;
    case TCodeKind::WhiteLast:
    case TCodeKind::WhiteFirst:
        if (o + 4 <= limit)
            put(pixel(cursor), o, true, PixelCodeKind(code) == TCodeKind::WhiteFirst);
        o += 4;
        ++cursor;
        break;
    case TCodeKind::CopyWhiteLast:
    case TCodeKind::CopyWhiteFirst:
        if (o + 8 <= limit) {
            const bool first = PixelCodeKind(code) == TCodeKind::CopyWhiteFirst;
            put(pixel(cursor), o + (first ? 1 : 0), false, false);
            out[base + o + (first ? 0 : 3)] = RedComponent(pixel(cursor + 1));
            cursor += 2;
        }
        o += 8;
        break;
    case TCodeKind::TwoChannel:
        if (o + 2 <= limit) {
            out[base + o] = RedComponent(pixel(cursor));
            out[base + o + 1] = GreenComponent(pixel(cursor));
        }
        o += 2;
        ++cursor;
        break;
    default:
        break;
    }
}

}  // namespace

// Runs of every code kind and order, mixed, on ports that run out of points, out of region or
// reach outside the frame: the converter's stream equals the node-by-node model byte for byte.
TEST(ConvertAlder, PerNodeRunsMatchTheNodeByNodeModel)
{
    const int32_t kinds[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x10, 0x13, 0x15, 0x100, 0x102, 0x105,
                             0x40, 0x43, 0x80, 0x140, 0x144, 0x200, 0x20, 0x30};
    TBitmap32 frame(37, 11);
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            frame.SetPixel(x, y, Color32((x * 7 + y) & 0xFF, (y * 23 + x * 3) & 0xFF, (x * y + 90) & 0xFF));
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Three ports; regions exact, so a write past one lands in the next and shows.
        std::vector<TPointList> points(3);
        std::vector<std::vector<int32_t>> codes(3);
        std::vector<int32_t> counts(3);
        for (size_t p = 0; p < 3; ++p) {
            const int runs = 1 + static_cast<int>(next(8));
            for (int r = 0; r < runs; ++r) {
                const int32_t code = round == 0 ? kinds[p] : kinds[next(std::size(kinds))];
                codes[p].insert(codes[p].end(), 1 + next(round < 6 ? 40 : 3), code);
            }
            // Fewer points than nodes, as many, or more; some outside the frame.
            const size_t n = codes[p].size() * (1 + next(3)) / 2;
            for (size_t i = 0; i < n; ++i)
                points[p].emplace_back(static_cast<int>(next(42)) - 2, static_cast<int>(next(13)) - 1);
            // A region too small for the nodes, about right, or larger.
            counts[p] = static_cast<int32_t>(1 + next(static_cast<uint32_t>(codes[p].size() * 2)));
        }
        TConvertDataAlder conv;
        ASSERT_TRUE(conv.SetMapping({points}, {counts}, true));
        conv.PortCodes = {{0, 0, 0}};
        conv.NodeCodes = {codes};
        conv.ConvertFrame(frame);
        const std::vector<uint8_t> bytes = StreamBytes(conv);

        std::vector<uint8_t> expected(bytes.size(), 0);
        size_t base = 0;
        for (size_t p = 0; p < 3; ++p) {
            size_t cursor = 0;
            int64_t o = 0;
            for (int32_t code : codes[p])
                ModelNode(code, frame, points[p], cursor, o, static_cast<int64_t>(counts[p]) * 3, expected, base);
            base += static_cast<size_t>(counts[p]) * 3;
        }
        ASSERT_EQ(base, bytes.size());
        EXPECT_EQ(bytes, expected);
    }
}

TEST(ConvertAlder, BlackoutLeavesTheStreamZero)
{
    TBitmap32 frame(4, 1);
    frame.Clear(Color32(9, 9, 9));
    TConvertDataAlder conv;
    ASSERT_TRUE(conv.SetMapping({{RowPoints(4)}, {RowPoints(4)}}, {{512}, {1024}}, false));
    conv.PortCodes = {{0}, {0}};
    conv.ConvertFrame(frame);
    EXPECT_EQ(StreamBytes(conv)[1536], 9);
    conv.Blackout();
    conv.ConvertFrame(frame);
    ExpectPrefixThenZero(StreamBytes(conv), {}, "after blackout");
    EXPECT_EQ(conv.ControllerBytes(), (std::vector<int32_t>{1536, 3072}));
}

// What one frame wrote never shows in the next where that frame writes nothing: ports whose code
// writes nothing, a port without points between them, and the slot beyond a port's count.
TEST(ConvertAlder, EachFrameStartsFromAClearStream)
{
    TBitmap32 frame(4, 1);
    frame.Clear(Color32(9, 9, 9));
    for (const bool perNode : {false, true}) {
        SCOPED_TRACE(perNode ? "per node" : "per port");
        TConvertDataAlder conv;
        ASSERT_TRUE(conv.SetMapping({{RowPoints(4), {}, RowPoints(4)}}, {{4, 512, 512}}, false));
        auto setCode = [&](int32_t code) {
            conv.PortCodes = {{code, code, code}};
            if (perNode)
                conv.NodeCodes = {{std::vector<int32_t>(4, code), {}, std::vector<int32_t>(4, code)}};
        };
        setCode(0x00);
        conv.ConvertFrame(frame);
        const std::vector<uint8_t> first = StreamBytes(conv);
        ASSERT_EQ(std::count(first.begin(), first.end(), 9), 2 * 4 * 3) << "four nodes in each port with points";
        setCode(0x30);
        conv.ConvertFrame(frame);
        ExpectPrefixThenZero(StreamBytes(conv), {}, "second frame");
    }
}
