/*
 * Checks how frame pixels become the byte stream sent to the controllers. The usual path is
 * SetMapping, which lays out a region of three bytes per pixel for each port, then the port codes,
 * node codes or channel maps, then ConvertFrame, and last ApplyGamma, which reworks the finished
 * stream. The mapped converter follows point lists and codes, the raster converter takes the frame
 * row by row, and the old-net variant adds copy pixels from elsewhere on the canvas. The helpers
 * for codes, regions, scaling and gamma are also tested on their own.
 */
#include "Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OutputTestUtil.h"

namespace {

// A frame of one row holding the given pixels.
TBitmap32 Row(std::initializer_list<TColor32> pixels)
{
    TBitmap32 f(static_cast<int>(pixels.size()), 1);
    int x = 0;
    for (TColor32 p : pixels)
        f.SetPixel(x++, 0, p);
    return f;
}

std::vector<uint8_t> StreamBytes(const TConvertData& c)
{
    // Returns a copy, so a later ConvertFrame on the same converter does not change bytes already
    // taken.
    return std::vector<uint8_t>(c.Stream().Memory(), c.Stream().Memory() + c.Stream().Size());
}

// Point i reads pixel (i, 0). With more points than the frame is wide, the surplus ones fall
// outside the canvas.
TPointList RowPoints(int n)
{
    TPointList p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(i, 0);
    return p;
}

// The stream starts with Prefix and is zero after it.
void ExpectPrefixThenZero(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix, const char* name)
{
    // The size is checked before the prefix is compared. A failed ASSERT leaves this helper but
    // not the test that called it. An empty prefix demands a stream of zeros.
    ASSERT_GE(bytes.size(), prefix.size()) << name;
    EXPECT_EQ(Head(bytes, prefix.size()), prefix) << name;
    for (size_t i = prefix.size(); i < bytes.size(); ++i)
        if (bytes[i] != 0) {
            ADD_FAILURE() << name << ": byte " << i << " is " << int(bytes[i]);
            return;
        }
}

}  // namespace

TEST(PixelWriters, EveryEntryWritesItsOrder)
{
    // The smallest channel, 100, becomes the white byte and is taken off the others, leaving (100,
    // 50, 0). Entries 0 to 5 write three bytes without white, 6 to 11 put white last and 12 to 17
    // put it first, with the same six channel orders in each group.
    const TColor32 p = Color32(200, 150, 100);
    const std::vector<std::vector<uint8_t>> expected = {
        {200, 150, 100}, {200, 100, 150}, {150, 200, 100}, {150, 100, 200}, {100, 200, 150}, {100, 150, 200},
        {100, 50, 0, 100}, {100, 0, 50, 100}, {50, 100, 0, 100}, {50, 0, 100, 100}, {0, 100, 50, 100},
        {0, 50, 100, 100}, {100, 100, 50, 0}, {100, 100, 0, 50}, {100, 50, 100, 0}, {100, 50, 0, 100},
        {100, 0, 100, 50}, {100, 0, 50, 100},
    };
    for (int e = 0; e < PixelWriterCount; ++e) {
        // The widest entry writes four bytes, so a fifth one remains to show an overrun.
        std::vector<uint8_t> out(5, 0xEE);
        PixelWriters[e](p, out.data());
        EXPECT_EQ(Head(out, PixelWriterWidth(e)), expected[e]) << "entry " << e;
        EXPECT_EQ(out[PixelWriterWidth(e)], 0xEE) << "entry " << e << " wrote past its width";
    }
}

TEST(PixelCodes, KindsAndOrders)
{
    struct Case {
        int32_t code;
        TCodeKind kind;
        int32_t order;
    };
    const Case cases[] = {
        {0x00, TCodeKind::Plain, 0},          {0x05, TCodeKind::Plain, 5},
        {0x07, TCodeKind::Plain, 0},          {0x12, TCodeKind::WhiteLast, 2},
        {0x102, TCodeKind::WhiteFirst, 2},    {0x23, TCodeKind::ChannelMap, 3},
        {0x41, TCodeKind::CopyWhiteLast, 1},  {0x84, TCodeKind::CopyWhiteLast, 4},
        {0x141, TCodeKind::CopyWhiteFirst, 1}, {0x185, TCodeKind::CopyWhiteFirst, 5},
        {0x200, TCodeKind::TwoChannel, 0},    {0x240, TCodeKind::TwoChannel, 0},
        {0x30, TCodeKind::None, 0},           {0x50, TCodeKind::None, 0},
        {0x110, TCodeKind::None, 0},          {-1, TCodeKind::None, 0},
    };
    // The low digit holds the order and the rest selects the kind: 0x12 is white last with order
    // 2. A plain order above 5 falls back to 0, as 0x07 does, while in a channel-map code the
    // digit picks the map. Codes of no known kind, -1 among them, report order 0.
    for (const Case& c : cases) {
        EXPECT_EQ(PixelCodeKind(c.code), c.kind) << std::hex << c.code;
        EXPECT_EQ(PixelCodeOrder(c.code), c.order) << std::hex << c.code;
    }
}

// One controller with one port of 512 pixels, per-port conversion.
TEST(ConvertAlder, PortCodeTable)
{
    const TColor32 red = Color32(255, 0, 0), green = Color32(0, 255, 0), blue = Color32(0, 0, 255);
    const TColor32 warm = Color32(200, 150, 100), copy = Color32(77, 1, 2);
    // The list names a source channel for each output byte. For (200, 150, 100) the first map
    // gives 100, 150, 200, and its 255 names no channel and writes 0. The second map splits off
    // white first, so index 3 reads 100 and the rest come from (100, 50, 0).
    TChannelMap bgr0{1, {2, 1, 0, 255}, false};
    TChannelMap wrgb{1, {3, 0, 1, 2}, true};
    struct Case {
        const char* name;
        TBitmap32 frame;
        TPointList points;
        int32_t code;
        std::vector<uint8_t> prefix;
    };
    // Copy codes use two points per node and add the second pixel's first channel, 77, as a fourth
    // byte. Two-channel codes send the first two channels of a pixel. A point outside the canvas
    // still takes its three bytes, as black, so later pixels keep their place.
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
        // The region is 512 * 3 bytes whatever the code; a node width of two or four bytes changes
        // how many nodes fit, not the size.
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
    // A port of 512 pixels has 1536 bytes, which hold 384 nodes of four bytes. Copy stops at 256
    // pairs, 256 * 4 = 1024 bytes, and two-channel at 512 * 2 = 1024. A one-pixel port has three
    // bytes, too few for a four-byte node, so nothing is written.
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
        // Stays -1 when the stream is black, which is what the one-pixel cases need to pass the
        // first check below.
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
    // Ten points feed 384 groups; the groups after the tenth still take their four bytes, as
    // black.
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
        // The frame before left bytes in the stream, so a black result also shows that
        // ConvertFrame clears old data.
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
    // Node codes let widths vary within a port. Under 0x105 the pixel (40, 50, 60) gives white 40
    // and the rest (0, 10, 20), written in reverse as 40, 20, 10, 0. The code 0x20 consumes
    // neither a point nor bytes, so the next node gets the first pixel. A copy node fills eight
    // bytes, four of them zero, and the next node starts at offset 8.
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
    // The last of the 512 nodes ends at byte 1536, exactly the region's end, and must still be
    // sent. Its bytes are 1533 to 1535.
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

TEST(ConvertAlder, BlackoutLeavesTheStreamZero)
{
    TBitmap32 frame(4, 1);
    frame.Clear(Color32(9, 9, 9));
    TConvertDataAlder conv;
    ASSERT_TRUE(conv.SetMapping({{RowPoints(4)}, {RowPoints(4)}}, {{512}, {1024}}, false));
    conv.PortCodes = {{0}, {0}};
    conv.ConvertFrame(frame);
    // The first controller takes 512 * 3 bytes, so 1536 is the first byte of the second one.
    EXPECT_EQ(StreamBytes(conv)[1536], 9);
    conv.Blackout();
    // Blackout holds through a following ConvertFrame, and the mapping with its region sizes
    // stays.
    conv.ConvertFrame(frame);
    ExpectPrefixThenZero(StreamBytes(conv), {}, "after blackout");
    EXPECT_EQ(conv.ControllerBytes(), (std::vector<int32_t>{1536, 3072}));
}

TEST(Regions, SlotsAndRefusedCounts)
{
    struct Case {
        int32_t count;
        bool exact;
        int32_t slot;
    };
    // Without exact, a count from 0 to 512 gets a slot of 512, 1024 gets its own, and other counts
    // are refused with -1. With exact, a count is its own slot unless it is negative.
    const Case cases[] = {{512, false, 512}, {1024, false, 1024}, {300, false, 512}, {0, false, 512},
                          {700, false, -1},  {1023, false, -1},   {2048, false, -1}, {-1, false, -1},
                          {700, true, 700},  {0, true, 0},        {-5, true, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(PortSlotPixels(c.count, c.exact), c.slot) << c.count << " exact " << c.exact;

    TOutputRegions r;
    ASSERT_TRUE(r.Build({{300, 1024}, {512}}, false));
    // Offsets are in bytes and run on across controllers. The port of 300 pixels occupies 512 * 3
    // = 1536 bytes, so its neighbour starts there, and the second controller starts at 1536 + 3072
    // = 4608.
    EXPECT_EQ(r.Ports(0)[1].Offset, 1536);
    EXPECT_EQ(r.Ports(0)[1].Count, 1024);
    EXPECT_EQ(r.Ports(1)[0].Offset, 1536 + 3072);
    EXPECT_EQ(r.ControllerBytes(), (std::vector<int32_t>{4608, 1536}));
    EXPECT_EQ(r.TotalBytes(), 6144);

    QString message;
    TConvertDataAlder conv;
    // One refused port fails the whole mapping: the message names its count and the stream stays
    // empty, although the first port was valid.
    EXPECT_FALSE(conv.SetMapping({{RowPoints(3), RowPoints(3)}}, {{512, 700}}, false, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("700"))) << message.toStdString();
    EXPECT_EQ(conv.Stream().Size(), 0);
    conv.PortCodes = {{0, 0}};
    conv.ConvertFrame(Row({Color32(1, 1, 1)}));  // nothing to write into, nothing overrun
    EXPECT_EQ(conv.Stream().Size(), 0);
}

TEST(ConvertBirch, RasterSizesAndOrder)
{
    struct Case {
        int w, h;
        int64_t size;
    };
    // The size is rounded up to whole blocks of 6144 bytes, or 2048 pixels: 64 x 32 fills one
    // exactly, 65 x 32 needs 6240 bytes and so two, and an empty frame needs none.
    for (const Case c : {Case{64, 32, 6144}, Case{65, 32, 12288}, Case{0, 0, 0}, Case{3, 1, 6144}, Case{23, 3, 6144}}) {
        TBitmap32 frame(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                frame.SetPixel(x, y, Color32(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0xAB));
        // No mapping is set here, so the frame alone decides the size.
        TConvertDataBirch conv;
        conv.ConvertFrame(frame);
        ASSERT_EQ(conv.Stream().Size(), c.size) << c.w << "x" << c.h;
        const std::vector<uint8_t> bytes = StreamBytes(conv);
        const int64_t n = static_cast<int64_t>(c.w) * c.h;
        // Red holds x and green holds y, so a pixel out of raster order shows up at once.
        for (int64_t p = 0; p < n; ++p) {
            const int x = static_cast<int>(p % c.w), y = static_cast<int>(p / c.w);
            ASSERT_EQ(bytes[3 * p], x);
            ASSERT_EQ(bytes[3 * p + 1], y);
            ASSERT_EQ(bytes[3 * p + 2], 0xAB);
        }
        for (int64_t i = 3 * n; i < c.size; ++i)
            ASSERT_EQ(bytes[i], 0) << "tail byte " << i;
    }
}

TEST(ConvertBirch, SizedByMappingAndBlackout)
{
    TBitmap32 frame(3000, 1);  // more pixels than the mapping holds
    frame.Clear(Color32(5, 6, 7));
    TConvertDataBirch conv;
    // The point list is empty, since this converter reads in raster order. Four ports of 512
    // pixels give 6144 bytes and room for 2048 of the 3000 pixels; bytes 6141 to 6143 belong to
    // pixel 2047.
    ASSERT_TRUE(conv.SetMapping({}, {std::vector<int32_t>(4, 512)}, false));
    conv.ConvertFrame(frame);
    const std::vector<uint8_t> bytes = StreamBytes(conv);
    ASSERT_EQ(bytes.size(), 6144u);
    EXPECT_EQ(bytes[6141], 5);
    EXPECT_EQ(bytes[6143], 7);
    conv.Blackout();
    conv.ConvertFrame(frame);
    ExpectPrefixThenZero(StreamBytes(conv), {}, "blackout");
}

TEST(ConvertBirchOldNet, KindsAndCopyPixels)
{
    // 4 x 2 canvas; copy pixels lie half the canvas further on.
    TBitmap32 frame(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            frame.SetPixel(x, y, Color32(static_cast<uint8_t>(10 * x + y), 0, 0));
    struct Case {
        const char* name;
        int32_t code;
        std::vector<uint8_t> prefix;
    };
    // Red is 10 * x + y, so a value names its source. The mapped points are (0, 0) and (1, 0). A
    // horizontal copy of the first reads (2, 0), which is 20, and a vertical one reads (0, 1),
    // which is 1. The copy is sent as a whole pixel right after its original.
    const Case cases[] = {
        {"plain", 0x00, Bytes({0, 0, 0, 10, 0, 0})},
        {"horizontal copy", 0x40, Bytes({0, 0, 0, 20, 0, 0, 10, 0, 0, 30, 0, 0})},
        {"horizontal copy, white first", 0x140, Bytes({0, 0, 0, 20, 0, 0, 10, 0, 0, 30, 0, 0})},
        {"vertical copy", 0x80, Bytes({0, 0, 0, 1, 0, 0, 10, 0, 0, 11, 0, 0})},
        {"white port writes nothing", 0x10, {}},
    };
    for (const Case& c : cases) {
        TConvertDataBirchOldNet conv;
        ASSERT_TRUE(conv.SetMapping({{RowPoints(2)}}, {{512}}, false));
        conv.PortCodes = {{c.code}};
        conv.ConvertFrame(frame);
        ExpectPrefixThenZero(StreamBytes(conv), c.prefix, c.name);
    }
}

TEST(ConvertHelpers, ScaleAndCopyCoordinates)
{
    // The result is coord * scale plus size / (1 + scale), each rounded. At 1000 per mille that is
    // 10 + 32 = 42, and at 500 it is 5 + 43 = 48. At -1000 the divisor is zero.
    EXPECT_EQ(ScalePerMille(10, 64, 1000), 42);
    EXPECT_EQ(ScalePerMille(10, 64, 500), 48);
    EXPECT_EQ(ScalePerMille(10, 64, -1000), -1 - 10);  // a zero divisor gives -1, never a trap

    struct Case {
        int32_t coord, size;
        float scale;
        bool ok;
        int32_t result;
    };
    // Here the scale is a float, and a zero divisor, a NaN, an infinity or a result too large for
    // 32 bits is refused instead: 1000000 * 1e6 is far out of range.
    const Case cases[] = {
        {10, 64, 1.0f, true, 42},  {1, 64, 0.5f, true, 43},  // Round(0.5) = 0, Round(42.67) = 43
        {3, 64, 0.5f, true, 45},   // Round(1.5) = 2
        {5, 10, -1.0f, false, 0},  {5, 10, std::numeric_limits<float>::quiet_NaN(), false, 0},
        {5, 10, std::numeric_limits<float>::infinity(), false, 0}, {1000000, 10, 1e6f, false, 0},
    };
    for (const Case& c : cases) {
        int32_t r = 0;
        EXPECT_EQ(CopyCoordinate(c.coord, c.size, c.scale, r), c.ok) << c.coord << " " << c.scale;
        if (c.ok) {
            EXPECT_EQ(r, c.result) << c.coord << " " << c.scale;
        }
    }

    TChannelMap map{1, {0, 5, 255, 2}, false};
    const std::vector<uint8_t> src = Bytes({7, 8, 9});
    std::vector<uint8_t> out(6, 0xEE);
    uint8_t* d = out.data();
    // Indexes 5 and 255 lie past the three source bytes and write 0. The pointer moves on by the
    // four bytes written, and the two behind them keep their filler.
    MapPixelChannels(src, d, map);
    EXPECT_EQ(d - out.data(), 4);
    EXPECT_EQ(out, Bytes({7, 0, 0, 9, 0xEE, 0xEE}));
}

TEST(ConvertHelpers, GammaTables)
{
    TGammaTable16 t;
    // Gamma 1 gives i * 256, so entry 255 is 65280, whereas the curves below reach 65535.
    BuildGammaTable(t, 1.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i * 256);
    BuildGammaTable(t, 2.2f);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[128], 14386);
    EXPECT_EQ(t[255], 65535);
    // Values read from a file are held to a sane range.
    BuildGammaTable(t, std::numeric_limits<float>::quiet_NaN());
    // A NaN is treated as gamma 1.
    EXPECT_EQ(t[128], 128 * 256);
    BuildGammaTable(t, 1e30f);
    EXPECT_EQ(t[250], 53762);  // as for gamma 10

    // Entry 0 stays 0 and the curve runs from the floor to 65535: entry 128 is 1280 + 64255 * (128
    // / 255)^2, about 17470.
    BuildFloorGammaTable(0x0500, t, 2.0f);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0x0500);
    EXPECT_EQ(t[2], 1284);
    EXPECT_EQ(t[128], 17470);
    EXPECT_EQ(t[255], 65535);
    // With gamma 1 the floor replaces entry 1 but not entry 2, which keeps 2 * 256. A floor of 0
    // leaves entry 1 at 256.
    BuildFloorGammaTable(0x0500, t, 1.0f);
    EXPECT_EQ(t[1], 0x0500);
    EXPECT_EQ(t[2], 512);
    BuildFloorGammaTable(0, t, 1.0f);
    EXPECT_EQ(t[1], 256);
}

TEST(ConvertHelpers, OutputGammaAppliedOnlyWhenOn)
{
    TBitmap32 frame = Row({Color32(128, 64, 255), Color32(16, 15, 0)});
    TConvertDataAlder conv;
    ASSERT_TRUE(conv.SetMapping({{RowPoints(2)}}, {{512}}, false));
    conv.PortCodes = {{0}};
    conv.ConvertFrame(frame);
    conv.ApplyGamma();
    ExpectPrefixThenZero(StreamBytes(conv), Bytes({128, 64, 255, 16, 15}), "gamma off");
    conv.Gamma = true;
    // ApplyGamma changes the stream in place, so the frame is not converted again. Both 16 and 15
    // end up as 2, and 0 and 255 keep their values.
    conv.ApplyGamma();
    ExpectPrefixThenZero(StreamBytes(conv), Bytes({42, 9, 255, 2, 2}), "gamma on");
}

TEST(ConvertHelpers, BitmapToRGBStream)
{
    TBitmap32 frame = Row({Color32(1, 2, 3), Color32(4, 5, 6)});
    TMemoryStream s;
    BitmapToRGBStream(&frame, &s);
    std::vector<uint8_t> expected = Bytes({1, 2, 3, 4, 5, 6});
    // Six bytes of pixels are padded with zeros to one full block.
    expected.resize(6144, 0);
    EXPECT_EQ(std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()), expected);

    TMemoryStream none;
    // A null frame, a null stream and an empty bitmap are accepted, and nothing is written for
    // them.
    BitmapToRGBStream(nullptr, &none);
    BitmapToRGBStream(&frame, nullptr);
    TBitmap32 empty;
    BitmapToRGBStream(&empty, &none);
    EXPECT_EQ(none.Size(), 0);
}
