/*
 * Checks the byte-level steps that turn a frame into output bytes, against tables of expected
 * values or a plain reference loop. Pixel writers, point gathering and run searching are tested on
 * their own; later tests lay out port regions and drive TConvertDataAlder through SetMapping,
 * PortCodes, ConvertFrame and ApplyGamma, in that order, then read back its stream. Each test
 * builds its own objects, and the pseudo-random ones start from fixed seeds, so a failure repeats.
 * Several buffers hold 0xEE beyond the expected data so that a write too far shows up.
 */
#include "Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "ConvertPixels.h"
#include "ConvertTestUtil.h"
#include "FindRun.h"

TEST(PixelWriters, EveryEntryWritesItsOrder)
{
    const TColor32 p = Color32(200, 150, 100);
    // Entries 0 to 5 are the six channel orders in three bytes. The rest add a white byte equal to
    // the smallest channel and subtract it from all three: 200, 150, 100 has white 100 and leaves
    // 100, 50, 0. White comes last in entries 6 to 11 and first in 12 to 17.
    const std::vector<std::vector<uint8_t>> expected = {
        {200, 150, 100}, {200, 100, 150}, {150, 200, 100}, {150, 100, 200}, {100, 200, 150}, {100, 150, 200},
        {100, 50, 0, 100}, {100, 0, 50, 100}, {50, 100, 0, 100}, {50, 0, 100, 100}, {0, 100, 50, 100},
        {0, 50, 100, 100}, {100, 100, 50, 0}, {100, 100, 0, 50}, {100, 50, 100, 0}, {100, 50, 0, 100},
        {100, 0, 100, 50}, {100, 0, 50, 100},
    };
    for (int e = 0; e < PixelWriterCount; ++e) {
        // The widest entry takes four bytes, so five leave at least one guard byte behind it.
        std::vector<uint8_t> out(5, 0xEE);
        PixelWriters[e](p, out.data());
        EXPECT_EQ(Head(out, PixelWriterWidth(e)), expected[e]) << "entry " << e;
        EXPECT_EQ(out[PixelWriterWidth(e)], 0xEE) << "entry " << e << " wrote past its width";
    }
}

// The run writers, vector and plain, give every entry's bytes exactly as the per-pixel writer
// does: colours with ties, zeros and full bytes, any alpha, every length of tail, and nothing
// written past the run.
TEST(PixelWriters, RunsMatchThePixelWriterByteForByte)
{
    std::vector<TColor32> pixels = {Color32(0, 0, 0), Color32(255, 255, 255), Color32(7, 7, 9), Color32(255, 0, 255),
                                    Color32(9, 7, 7), Color32(1, 254, 128)};
    // x is pushed whole, so the alpha byte varies along with the colours.
    uint32_t x = 12345;
    while (pixels.size() < 1000) {
        x = x * 1664525u + 1013904223u;
        pixels.push_back(x);
    }
    // Lengths 0 to 40 cover the empty run and the remainders a vector loop leaves to its tail; the
    // full 1000 pixels add a long run.
    std::vector<size_t> lengths(41);
    std::iota(lengths.begin(), lengths.end(), size_t{0});
    lengths.push_back(pixels.size());
    for (int e = 0; e < PixelWriterCount; ++e) {
        const size_t width = static_cast<size_t>(PixelWriterWidth(e));
        std::vector<uint8_t> expected(pixels.size() * width);
        for (size_t i = 0; i < pixels.size(); ++i)
            PixelWriters[e](pixels[i], expected.data() + i * width);
        for (const auto* table : {&convert::PixelsWriters, &convert::PortablePixelsWriters})
            for (size_t n : lengths) {
                std::vector<uint8_t> out(n * width + 16, 0xEE);
                (*table)[e](pixels.data(), n, out.data());
                std::vector<uint8_t> want(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n * width));
                // Padding with the same 0xEE as out lets one comparison check both the run and the
                // 16 bytes after it.
                want.resize(out.size(), 0xEE);
                ASSERT_EQ(out, want) << "entry " << e << ", " << n << " pixels"
                                     << (table == &convert::PixelsWriters ? "" : ", plain loop");
            }
    }
}

// The four-at-a-time fetch against the plain loop: random points on and off frames of several
// shapes, among them an empty frame and frames too wide or too tall for the vector path.
TEST(PixelWriters, GatherMatchesThePlainLoop)
{
    uint32_t seed = 2024;
    // Gives 0 to n - 1. The low eight bits are dropped because the low bits of such a generator
    // repeat after short periods. n must not be 0, hence std::max(w, 1) and std::max(h, 1) below
    // for empty frames.
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % n);
    };
    // Widths 32767 and 32768 lie on either side of the signed 16-bit limit, and height 32768 is
    // just above it. 0 x 0 and 5 x 0 hold no pixel, so every point misses.
    for (auto [w, h] : {std::pair{37, 11}, std::pair{1, 1}, std::pair{0, 0}, std::pair{5, 0}, std::pair{1920, 1080},
                        std::pair{32767, 2}, std::pair{32768, 2}, std::pair{3, 32768}}) {
        TBitmap32 frame(w, h);
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x)
                frame.SetPixel(x, y, Color32(x & 0xFF, y & 0xFF, (x * 7 + y) & 0xFF));
        for (size_t n : {0, 1, 3, 4, 5, 8, 61, 257}) {
            TPointList pts;
            for (size_t i = 0; i < n; ++i) {
                // Mostly on the frame, some just off each edge, some far off either way.
                const int pick = next(10);
                // Picks 0 to 2 move x off the frame and picks 3 and 4 move y, so about half of the
                // points hit a frame that has pixels. Values near the smallest int would expose
                // arithmetic that wraps.
                const int x = pick == 0 ? -1 - next(3) : pick == 1 ? w + next(3) : pick == 2 ? std::numeric_limits<int>::min() + next(9)
                                                                                            : next(static_cast<uint32_t>(std::max(w, 1)));
                const int y = pick == 3 ? -1 : pick == 4 ? h + next(70000) : next(static_cast<uint32_t>(std::max(h, 1)));
                pts.emplace_back(x, y);
            }
            // The element after the n results stays 0xEEEEEEEE, so the comparison also fails if
            // just one of the two functions writes past n.
            std::vector<TColor32> fast(n + 1, 0xEEEEEEEE), plain(n + 1, 0xEEEEEEEE);
            convert::GatherPixels(frame, pts.data(), n, fast.data());
            convert::GatherPixelsPortable(frame, pts.data(), n, plain.data());
            ASSERT_EQ(fast, plain) << w << "x" << h << ", " << n << " points";
        }
    }
}

// Where a run of one value ends and where the next of a value begins, against a plain search:
// runs of every length around the sixteen values a step takes, from every start.
TEST(FindRun, MatchesAPlainSearch)
{
    uint32_t seed = 77;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 40; ++round) {
        // Runs are 1 to 40 values long in the first 20 rounds and 1 to 5 in the rest, so steps of
        // sixteen meet both uniform and mixed blocks. Neighbouring runs may draw the same value
        // and merge.
        std::vector<uint32_t> v;
        while (v.size() < 100)
            v.insert(v.end(), 1 + next(round < 20 ? 40 : 5), next(3));
        // For n of 17, 16 and 0 the vector goes on past n, so the search must stop at n and not
        // report a match beyond it.
        for (size_t n : {v.size(), size_t{17}, size_t{16}, size_t{0}})
            for (size_t from = 0; from <= n; ++from)
                for (uint32_t value : {0u, 1u, 2u}) {
                    // FindFrom<true> looks for the first element equal to value, FindFrom<false>
                    // for the first that differs. Both return n when there is none, which includes
                    // from == n.
                    size_t equal = from, unequal = from;
                    while (equal < n && v[equal] != value)
                        ++equal;
                    while (unequal < n && v[unequal] == value)
                        ++unequal;
                    ASSERT_EQ(FindFrom<true>(v.data(), from, n, value), equal) << round << " from " << from;
                    ASSERT_EQ(FindFrom<false>(v.data(), from, n, value), unequal) << round << " from " << from;
                }
    }
}

TEST(PixelCodes, KindsAndOrders)
{
    struct Case {
        int32_t code;
        TCodeKind kind;
        int32_t order;
    };
    // The low hex digit is the colour order; 7 is above the orders 0 to 5 and falls back to 0. The
    // higher bits choose the kind: 0x102 is white first with order 2, and 0x141 adds the copy bit
    // 0x40 to white first with order 1. Combinations such as 0x30, and negative codes, give None
    // and order 0.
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
    for (const Case& c : cases) {
        EXPECT_EQ(PixelCodeKind(c.code), c.kind) << std::hex << c.code;
        EXPECT_EQ(PixelCodeOrder(c.code), c.order) << std::hex << c.code;
    }
}

TEST(Regions, SlotsAndRefusedCounts)
{
    struct Case {
        int32_t count;
        bool exact;
        int32_t slot;
    };
    // Without exact, the counts 0, 300 and 512 take a slot of 512 pixels, 1024 keeps its own, and
    // 700 or 2048 is refused with -1. With exact the count itself is the slot, 0 included, and a
    // negative one is still refused.
    const Case cases[] = {{512, false, 512}, {1024, false, 1024}, {300, false, 512}, {0, false, 512},
                          {700, false, -1},  {1023, false, -1},   {2048, false, -1}, {-1, false, -1},
                          {700, true, 700},  {0, true, 0},        {-5, true, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(PortSlotPixels(c.count, c.exact), c.slot) << c.count << " exact " << c.exact;

    TOutputRegions r;
    // A pixel takes three bytes. The 300 pixels occupy a slot of 512, or 1536 bytes, so the second
    // port starts there; its 1024 pixels add 3072, and the next controller starts at 4608. Its own
    // 1536 bytes bring the total to 6144.
    ASSERT_TRUE(r.Build({{300, 1024}, {512}}, false));
    EXPECT_EQ(r.Ports(0)[1].Offset, 1536);
    EXPECT_EQ(r.Ports(0)[1].Count, 1024);
    EXPECT_EQ(r.Ports(1)[0].Offset, 1536 + 3072);
    EXPECT_EQ(r.ControllerBytes(), (std::vector<int32_t>{4608, 1536}));
    EXPECT_EQ(r.TotalBytes(), 6144);

    QString message;
    TConvertDataAlder conv;
    // One refused count fails the whole mapping, although 512 alone would be valid, and the stream
    // stays empty.
    EXPECT_FALSE(conv.SetMapping({{RowPoints(3), RowPoints(3)}}, {{512, 700}}, false, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("700"))) << message.toStdString();
    EXPECT_EQ(conv.Stream().Size(), 0);
    conv.PortCodes = {{0, 0}};
    conv.ConvertFrame(Row({Color32(1, 1, 1)}));  // nothing to write into, nothing overrun
    EXPECT_EQ(conv.Stream().Size(), 0);
}

TEST(ConvertHelpers, ScaleAndCopyCoordinates)
{
    // The result is coord * scale / 1000 plus size * 1000 / (1000 + scale). Scale 1000 gives 10 +
    // 32 = 42, and 500 gives 5 + 43 = 48, with 42.67 rounded up.
    EXPECT_EQ(ScalePerMille(10, 64, 1000), 42);
    EXPECT_EQ(ScalePerMille(10, 64, 500), 48);
    EXPECT_EQ(ScalePerMille(10, 64, -1000), -1 - 10);  // a zero divisor gives -1, never a trap

    struct Case {
        int32_t coord, size;
        float scale;
        bool ok;
        int32_t result;
    };
    // The same sum with a plain factor, where halves round to even. It is refused when scale -1
    // makes the divisor 1 + scale zero, when scale is not finite, or when the product, here 1e12,
    // does not fit int32_t.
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

    // Each pin byte names the source byte to copy: 0 reads 7 and 2 reads 9, while 5 and 255 lie
    // beyond the three source bytes and give 0. d is advanced past the four bytes written.
    TChannelMap map{1, {0, 5, 255, 2}, false};
    const std::vector<uint8_t> src = Bytes({7, 8, 9});
    std::vector<uint8_t> out(6, 0xEE);
    uint8_t* d = out.data();
    MapPixelChannels(src, d, map);
    EXPECT_EQ(d - out.data(), 4);
    EXPECT_EQ(out, Bytes({7, 0, 0, 9, 0xEE, 0xEE}));
}

TEST(ConvertHelpers, GammaTables)
{
    TGammaTable16 t;
    BuildGammaTable(t, 1.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i * 256);
    // Here an entry is about 65535 * (i / 255)^2.2, so entry 1, about 0.33, becomes 0 and entry
    // 255 reaches 65535. Gamma 1 is the linear i * 256 instead, which ends at 65280.
    BuildGammaTable(t, 2.2f);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[128], 14386);
    EXPECT_EQ(t[255], 65535);
    // Values read from a file are held to a sane range.
    BuildGammaTable(t, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(t[128], 128 * 256);
    BuildGammaTable(t, 1e30f);
    EXPECT_EQ(t[250], 53762);  // as for gamma 10

    // Entry 0 stays black and entry 1 is the floor itself. Higher entries rise from the floor:
    // 1280 + 64255 * (128 / 255)^2 is 17470. With gamma 1 entry 2 is the linear 512, without the
    // floor.
    BuildFloorGammaTable(0x0500, t, 2.0f);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0x0500);
    EXPECT_EQ(t[2], 1284);
    EXPECT_EQ(t[128], 17470);
    EXPECT_EQ(t[255], 65535);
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
    // ApplyGamma works in place, so this call changes the bytes already in the stream without a
    // new ConvertFrame: 128 becomes 42.
    conv.Gamma = true;
    conv.ApplyGamma();
    ExpectPrefixThenZero(StreamBytes(conv), Bytes({42, 9, 255, 2, 2}), "gamma on");

    // Every byte value, at every place within the eight bytes taken at once, goes through the table.
    TBitmap32 all(171, 1);
    // 171 pixels give 513 bytes, which count 0 to 255 twice and then 0 once more.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 171; ++i) {
        const int r = (3 * i) % 256, g = (3 * i + 1) % 256, b = (3 * i + 2) % 256;
        all.SetPixel(i, 0, Color32(r, g, b));
        for (int v : {r, g, b})
            expected.push_back(OutputGammaTable[static_cast<size_t>(v)]);
    }
    // Only the mapping is replaced; Gamma is still on and the port codes set above still apply.
    ASSERT_TRUE(conv.SetMapping({{RowPoints(171)}}, {{512}}, false));
    conv.ConvertFrame(all);
    conv.ApplyGamma();
    ExpectPrefixThenZero(StreamBytes(conv), expected, "every value");
}

TEST(ConvertHelpers, BitmapToRGBStream)
{
    TBitmap32 frame = Row({Color32(1, 2, 3), Color32(4, 5, 6)});
    TMemoryStream s;
    BitmapToRGBStream(&frame, &s);
    std::vector<uint8_t> expected = Bytes({1, 2, 3, 4, 5, 6});
    expected.resize(6144, 0);
    EXPECT_EQ(std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()), expected);

    TMemoryStream none;
    // A null bitmap, a null stream and an empty bitmap are each accepted and write nothing.
    BitmapToRGBStream(nullptr, &none);
    BitmapToRGBStream(&frame, nullptr);
    TBitmap32 empty;
    BitmapToRGBStream(&empty, &none);
    EXPECT_EQ(none.Size(), 0);
}
