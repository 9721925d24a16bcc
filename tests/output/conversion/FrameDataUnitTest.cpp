#include "FrameDataUnit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "OutputTestUtil.h"
#include "TestSupport.h"

namespace {

std::vector<uint8_t> Pixel(const TFrameData& f, int row, int col)
{
    uint8_t p[3];
    f.GetPixelBytes(row, col, p);
    return {p[0], p[1], p[2]};
}

// ---- frames ----

TEST(FrameData, ArgumentOrdersOfCreateAndSetSize)
{
    TFrameData f(2, 5);  // height first
    EXPECT_EQ(f.Width(), 5);
    EXPECT_EQ(f.Height(), 2);
    EXPECT_EQ(f.ByteCount(), 30u);
    f.SetSize(7, 3);  // width first
    EXPECT_EQ(f.Width(), 7);
    EXPECT_EQ(f.Height(), 3);
    EXPECT_EQ(f.ByteCount(), 63u);
    f.SetSize(-4, 3);
    EXPECT_EQ(f.Width(), 0);
    EXPECT_EQ(f.ByteCount(), 0u);
    TFrameData neg(-1, -1);
    EXPECT_EQ(neg.Width(), 0);
    EXPECT_EQ(neg.Height(), 0);
    // No pixels, no rows: a side of 0 makes the other 0 too.
    TFrameData tall(INT32_MAX, 0);
    EXPECT_EQ(tall.Height(), 0);
    f.SetSize(INT32_MAX, 0);
    EXPECT_EQ(f.Width(), 0);
}

TEST(FrameData, PixelStorageAndBounds)
{
    TFrameData f(2, 3);
    f.SetPixel(0, 0, 0x000000FF);  // pure red
    EXPECT_EQ(Pixel(f, 0, 0), Bytes({0, 0, 255}));
    EXPECT_EQ(f.GetColor(0, 0), 0x000000FFu);
    f.SetPixelValue(1, 2, 0x112233);  // stored unchanged: B, G, R
    EXPECT_EQ(Pixel(f, 1, 2), Bytes({0x33, 0x22, 0x11}));
    EXPECT_EQ(f.GetColor(1, 2), 0x00332211u);

    const std::vector<uint8_t> before(f.Bits(), f.Bits() + f.ByteCount());
    const int outside[][2] = {{0, 3}, {2, 0}, {-1, 0}, {0, -1}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 1}};
    for (const auto& rc : outside) {
        f.SetPixel(rc[0], rc[1], 0xFFFFFF);
        f.SetPixelValue(rc[0], rc[1], 0xFFFFFF);
        EXPECT_EQ(f.GetColor(rc[0], rc[1]), 0u) << rc[0] << "," << rc[1];
        EXPECT_EQ(Pixel(f, rc[0], rc[1]), Bytes({0, 0, 0}));
    }
    EXPECT_EQ(std::vector<uint8_t>(f.Bits(), f.Bits() + f.ByteCount()), before);
}

TEST(FrameData, FlipsKeepTheMiddle)
{
    TFrameData f(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            f.SetPixelValue(r, c, uint32_t(r * 16 + c));
    f.FlipVertical().FlipHorizontal();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(ColorToValue(f.GetColor(r, c)), uint32_t((2 - r) * 16 + (2 - c)));
}

TEST(FrameData, CopyFromTakesTheCommonRegion)
{
    TFrameData small(1, 2);
    small.SetPixelValue(0, 0, 0x010101);
    small.SetPixelValue(0, 1, 0x020202);
    TFrameData big(2, 3);
    big.SetPixelValue(0, 2, 0x090909);
    big.SetPixelValue(1, 0, 0x080808);
    big.CopyFrom(small);
    EXPECT_EQ(ColorToValue(big.GetColor(0, 0)), 0x010101u);
    EXPECT_EQ(ColorToValue(big.GetColor(0, 1)), 0x020202u);
    EXPECT_EQ(ColorToValue(big.GetColor(0, 2)), 0x090909u);
    EXPECT_EQ(ColorToValue(big.GetColor(1, 0)), 0x080808u);
    small.CopyFrom(big);  // smaller destination: no overrun
    EXPECT_EQ(ColorToValue(small.GetColor(0, 1)), 0x020202u);
}

TEST(FrameData, CopyToBitmap32Converters)
{
    TFrameData f(1, 1);
    f.SetPixelValue(0, 0, 0x102030);  // R 0x10, G 0x20, B 0x30
    const struct {
        TPixelRGBType type;
        TColor32 expected;
    } cases[] = {
        {ptRGB, 0x00102030}, {ptRGBW, 0x00102030}, {ptRW, 0x00101010}, {ptRY, 0x00101000},
    };
    for (const auto& c : cases) {
        TBitmap32 bmp(4, 4);
        f.CopyToBitmap32(bmp, c.type);
        ASSERT_EQ(bmp.Width(), 1);
        EXPECT_EQ(bmp.Pixel(0, 0), c.expected) << int(c.type);
    }
    TFrameData empty(0, 0);
    TBitmap32 bmp(3, 3);
    empty.CopyToBitmap32(bmp, ptRGB);
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(bmp.Height(), 0);
}

TEST(FrameData, BitmapTransfersKeepAlpha)
{
    TFrameData f(1, 2);
    f.SetPixelValue(0, 1, 0xA0B0C0);
    TBitmap32 bmp(2, 1);
    bmp.Clear(0x7F000000);
    FrameDataToBitmap32(bmp, f);
    EXPECT_EQ(bmp.Pixel(1, 0), 0x7FA0B0C0u);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x7F000000u);

    TBitmap32 src(3, 2);
    src.SetPixel(2, 1, 0xFF010203);
    TFrameData g(0, 0);
    Bitmap32ToFrameData(src, g);
    EXPECT_EQ(g.Width(), 3);
    EXPECT_EQ(g.Height(), 2);
    EXPECT_EQ(ColorToValue(g.GetColor(1, 2)), 0x010203u);
}

// A 2 x 2 source with values 1 2 / 3 4 drawn at (1,1) of a 3 x 3 frame.
TEST(FrameData, DrawOrientations)
{
    TFrameData src(2, 2);
    src.SetPixelValue(0, 0, 1);
    src.SetPixelValue(0, 1, 2);
    src.SetPixelValue(1, 0, 3);
    src.SetPixelValue(1, 1, 4);
    const struct {
        int orientation;
        uint32_t tl, tr, bl, br;
    } cases[] = {{0, 1, 2, 3, 4}, {1, 2, 1, 4, 3}, {2, 3, 4, 1, 2}, {3, 1, 2, 3, 4}};
    for (const auto& c : cases) {
        TFrameData dst(3, 3);
        dst.Draw(src, TRect{1, 1, 3, 3}, c.orientation);
        EXPECT_EQ(ColorToValue(dst.GetColor(1, 1)), c.tl) << c.orientation;
        EXPECT_EQ(ColorToValue(dst.GetColor(1, 2)), c.tr) << c.orientation;
        EXPECT_EQ(ColorToValue(dst.GetColor(2, 1)), c.bl) << c.orientation;
        EXPECT_EQ(ColorToValue(dst.GetColor(2, 2)), c.br) << c.orientation;
        EXPECT_EQ(dst.GetColor(0, 0), 0u);
    }
}

TEST(FrameData, DrawClipsAndReadsBlackOutsideTheSource)
{
    TFrameData src(1, 1);
    src.SetPixelValue(0, 0, 0x555555);
    TFrameData dst(2, 2);
    dst.SetPixelValue(0, 1, 0x777777);
    dst.Draw(src, TRect{0, 0, 2, 1}, 0);  // wider than the source: its right part reads black
    EXPECT_EQ(ColorToValue(dst.GetColor(0, 0)), 0x555555u);
    EXPECT_EQ(dst.GetColor(0, 1), 0u);

    TFrameData d2(2, 2);
    d2.Draw(src, TRect{-5, -5, INT32_MAX, INT32_MAX}, 0);  // far outside: no overrun, no work
    d2.Draw(src, TRect{1, 1, 2, 2}, 0);
    EXPECT_EQ(ColorToValue(d2.GetColor(1, 1)), 0x555555u);

    TFrameData d3(2, 2);
    d3.Draw(src, TRect{0, 0, 2, 2}, 1);  // mirrored draw needs the exact size
    EXPECT_EQ(d3.GetColor(0, 0), 0u);
    EXPECT_EQ(d3.GetColor(0, 1), 0u);
}

TEST(FrameData, DrawWithModes)
{
    const uint32_t below = 0x408020;
    const struct {
        int mode;
        uint32_t source, expected;
    } cases[] = {
        {0, 0x102030, 0x102030}, {1, 0x10A010, 0x40A020}, {2, 0x10A010, 0x108010},
        {3, 0x000000, 0x000000}, {3, 0x000001, below},    {4, 0x0000FF, below},  // key is pure blue
        {4, 0x0000FE, 0x0000FE},
    };
    for (const auto& c : cases) {
        TFrameData src(1, 1);
        src.SetPixelValue(0, 0, c.source);
        TFrameData dst(1, 1);
        dst.SetPixelValue(0, 0, below);
        dst.DrawWithMode(src, TRect{0, 0, 1, 1}, ValueToColor(0x0000FF), c.mode, 0);
        EXPECT_EQ(ColorToValue(dst.GetColor(0, 0)), c.expected) << c.mode << " " << std::hex << c.source;
    }
}

// ---- sections ----

// Version 1, header 12: Option1 1, Option2 0x0302, Width 2, Height 1, Option3 9; one frame of a
// red pixel and R 0x20, G 0x40, B 0x80, each byte halved, red first.
const char* kSectionFixture =
    "01 00 00 00  0C 00 00 00  01 02 03 02 00 00 00 01 00 00 00 09  01 00 00 00  7F 00 00 10 20 40";

std::unique_ptr<TSection> FixtureSection()
{
    auto s = std::make_unique<TSection>();
    s->Option2 = 0x0302;
    s->Width = 2;
    s->Height = 1;
    s->Option3 = 9;
    auto* f = new TFrameData(1, 2);
    f->SetPixel(0, 0, 0x000000FF);
    f->SetPixelValue(0, 1, 0x204080);
    s->AddFrame(f);
    return s;
}


TEST(Section, Defaults)
{
    TSection s;
    EXPECT_EQ(s.Option1, 1);
    EXPECT_EQ(s.Option2, 0);
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.Width, 0);
    EXPECT_EQ(s.Height, 0);
    EXPECT_EQ(s.Option3, 0);
    EXPECT_TRUE(SectionIsEmpty(&s));
    EXPECT_TRUE(SectionIsEmpty(nullptr));
}

TEST(Section, SaveWritesTheFixture)
{
    TMemoryStream m;
    FixtureSection()->SaveToStream(m);
    EXPECT_EQ(HexString(m.Memory(), m.Size()), HexString(HexBytes(kSectionFixture).data(), 30));
}

TEST(Section, LoadReadsTheFixtureAndLosesTheLowestBit)
{
    TMemoryStream m = StreamOf(HexBytes(kSectionFixture));
    TSection s;
    s.Version = 7;
    s.LoadFromStream(m);
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.Option1, 1);
    EXPECT_EQ(s.Option2, 0x0302);
    EXPECT_EQ(s.Width, 2);
    EXPECT_EQ(s.Height, 1);
    EXPECT_EQ(s.Option3, 9);
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(Pixel(*s.GetFrame(0), 0, 0), Bytes({0, 0, 254}));
    EXPECT_EQ(ColorToValue(s.GetFrame(0)->GetColor(0, 1)), 0x204080u);

    m.SetPosition(0);
    s.LoadFromStream(m);  // existing frames are kept
    EXPECT_EQ(s.Count(), 2);
}

TEST(Section, FramesAreWrittenAtTheHeaderSize)
{
    TSection s;
    s.Width = 2;
    s.Height = 1;
    auto* wide = new TFrameData(1, 3);
    wide->SetPixelValue(0, 0, 0x020406);
    s.AddFrame(wide);
    s.SetCount(2);  // an empty entry is written black
    TMemoryStream m;
    s.SaveToStream(m);
    EXPECT_EQ(m.Size(), 24 + 2 * 6);
    m.SetPosition(0);
    TSection back;
    back.LoadFromStream(m);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(ColorToValue(back.GetFrame(0)->GetColor(0, 0)), 0x020406u);
    EXPECT_EQ(back.GetFrame(1)->GetColor(0, 1), 0u);
}

TEST(Section, HeaderSizesOtherThanTwelve)
{
    // S = 3 sets Option1 and Option2 only; S = 14 skips the two extra bytes; S <= 0 reads none.
    const struct {
        const char* hex;
        uint16_t option2;
        int32_t width;
        int frames;
    } cases[] = {
        {"01 00 00 00 03 00 00 00 05 AA BB 00 00 00 00", 0xBBAA, 4, 0},
        {"01 00 00 00 0E 00 00 00 05 01 00 01 00 00 00 01 00 00 00 00 EE EE 01 00 00 00 10 20 30", 1, 1, 1},
        {"01 00 00 00 00 00 00 00 FF FF FF FF", 0, 4, 0},
        {"01 00 00 00 F6 FF FF FF 00 00 00 00", 0, 4, 0},
    };
    for (const auto& c : cases) {
        TMemoryStream m = StreamOf(HexBytes(c.hex));
        TSection s;
        s.Width = 4;
        s.Height = 0;
        s.LoadFromStream(m);
        EXPECT_EQ(s.Option2, c.option2) << c.hex;
        EXPECT_EQ(s.Width, c.width) << c.hex;
        EXPECT_EQ(s.Count(), c.frames) << c.hex;
    }
}

TEST(Section, TruncatedAtEveryOffset)
{
    const std::vector<uint8_t> full = HexBytes(kSectionFixture);
    for (size_t len = 0; len < full.size(); ++len) {
        TMemoryStream m = StreamOf(std::vector<uint8_t>(full.begin(), full.begin() + len));
        TSection s;
        if (len < 24) {
            EXPECT_THROW(s.LoadFromStream(m), EReadError) << len;
            EXPECT_EQ(s.Count(), 0);
            continue;
        }
        ASSERT_NO_THROW(s.LoadFromStream(m)) << len;
        // A frame cut off by the end of the file is left out, never shown half black.
        EXPECT_EQ(s.Count(), 0) << len;
    }
}

TEST(Section, HostileSizes)
{
    // built: the frame objects the load makes. Frames without pixels hold no bytes in the file
    // and get no object of their own, so a count claimed by a few bytes costs no frame per entry.
    const struct {
        const char* what;
        const char* hex;
        bool throws;
        int frames;
        int built;
    } cases[] = {
        {"negative width", "01000000 0C000000 01 0000 FFFFFFFF 01000000 00 01000000 00", true, 0, 0},
        {"huge frame", "01000000 0C000000 01 0000 FFFFFF7F FFFFFF7F 00 01000000 00", true, 0, 0},
        {"header past the end", "01000000 FFFFFF7F 01", true, 0, 0},
        {"count of empty frames", "01000000 0C000000 01 0000 00000000 00000000 00 FFFFFF7F", true, 0, 0},
        {"count beyond the data", "01000000 0C000000 01 0000 01000000 01000000 00 FFFFFF7F 010203 040506", false, 2, 2},
        {"negative count", "01000000 0C000000 01 0000 01000000 01000000 00 00000080 010203", false, 0, 0},
        {"a few empty frames", "01000000 0C000000 01 0000 00000000 05000000 00 03000000", false, 3, 0},
        // Found by fuzzing: empty frames of any height used to carry two billion empty rows.
        {"empty frames of any height", "01000000 0C000000 01 0000 00000000 FFFFFF7F 00 00001000", false, 1048576, 0},
        {"empty frames of any width", "01000000 0C000000 01 0000 FFFFFF7F 00000000 00 02000000", false, 2, 0},
        // Found by fuzzing: the smallest file that claims the most empty frames (no header, so
        // the section's own 0 x 0 size stands) used to build and free a million frames per load.
        {"most empty frames in 12 bytes", "01000000 00000000 00001000", false, 1048576, 0},
    };
    for (const auto& c : cases) {
        TMemoryStream m = StreamOf(HexBytes(c.hex));
        TSection s;
        if (c.throws) {
            EXPECT_THROW(s.LoadFromStream(m), EReadError) << c.what;
            EXPECT_EQ(s.Width, 0) << c.what;  // fields unchanged
        } else {
            EXPECT_NO_THROW(s.LoadFromStream(m)) << c.what;
        }
        EXPECT_EQ(s.Count(), c.frames) << c.what;
        EXPECT_EQ(std::count_if(s.GetList().begin(), s.GetList().end(), [](TFrameData* f) { return f != nullptr; }),
                  c.built)
            << c.what;
        for (int32_t i = 0; i < s.Count(); i += std::max(1, s.Count() / 4)) {
            ASSERT_NE(s.GetFrame(i), nullptr) << c.what;
            if (s.GetFrame(i)->ByteCount() != 0)
                continue;
            EXPECT_EQ(s.GetFrame(i)->Width(), 0) << c.what;
            EXPECT_EQ(s.GetFrame(i)->Height(), 0) << c.what;
            TBitmap32 b;
            s.GetFrame(i)->CopyToBitmap32(b, ptRGB);
            EXPECT_TRUE(b.Empty()) << c.what;
        }
    }

    // Empty frames still count: saved, the million entries give the header and the count only.
    TMemoryStream m = StreamOf(HexBytes("01000000 00000000 00001000"));
    TSection s;
    s.LoadFromStream(m);
    TMemoryStream saved;
    s.SaveToStream(saved);
    EXPECT_EQ(saved.Size(), 24);
    saved.SetPosition(20);
    int32_t count = 0;
    saved.ReadBuffer(&count, 4);
    EXPECT_EQ(count, 1 << 20);
}

// Section files are made for the LED canvas and can be large: frames up to 8192 x 8192 pixels
// (2^26, 192 MiB each, far above a 4K canvas) are read, as many as the file holds. A frame is
// made only when all of its bytes are in the file, so what a load allocates never exceeds the
// file's own size, whatever its header claims. A pixel more per frame is damage and refused.
TEST(Section, LargestFrame)
{
    const struct {
        const char* what;
        const char* hex;
        bool throws;
    } claims[] = {
        {"8192 x 8192 claimed by three bytes", "01000000 0C000000 01 0000 00200000 00200000 00 02000000 102030", false},
        {"8193 x 8192", "01000000 0C000000 01 0000 01200000 00200000 00 01000000 102030", true},
    };
    for (const auto& c : claims) {
        TMemoryStream m = StreamOf(HexBytes(c.hex));
        TSection s;
        if (c.throws) {
            EXPECT_THROW(s.LoadFromStream(m), EReadError) << c.what;
        } else {
            ASSERT_NO_THROW(s.LoadFromStream(m)) << c.what;
            EXPECT_EQ(s.Width, 8192) << c.what;
        }
        EXPECT_EQ(s.Count(), 0) << c.what;
    }

    // Two whole 1920 x 1080 frames and a few bytes of a third.
    std::vector<uint8_t> file = HexBytes("01000000 0C000000 01 0000 80070000 38040000 00 03000000");
    const size_t frameBytes = size_t(1920) * 1080 * 3;
    file.resize(file.size() + 2 * frameBytes + 5, 0x11);
    TMemoryStream m = StreamOf(file);
    TSection s;
    ASSERT_NO_THROW(s.LoadFromStream(m));
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.GetFrame(1)->ByteCount(), frameBytes);
    EXPECT_EQ(s.GetFrame(1)->Bits()[frameBytes - 1], 0x22);
}

TEST(Section, InsertAfter)
{
    TSection s;
    auto* a = new TFrameData;
    auto* b = new TFrameData;
    auto* c = new TFrameData;
    auto* d = new TFrameData;
    s.InsertAfter(0, a);  // empty: appends
    s.InsertAfter(0, b);  // last index: appends
    s.InsertAfter(0, c);  // a, c, b
    s.InsertAfter(-3, d); // out of range: appends
    ASSERT_EQ(s.Count(), 4);
    EXPECT_EQ(s.GetFrame(0), a);
    EXPECT_EQ(s.GetFrame(1), c);
    EXPECT_EQ(s.GetFrame(2), b);
    EXPECT_EQ(s.GetFrame(3), d);
    EXPECT_THROW(s.InsertFrame(9, new TFrameData), EListError);  // the refused frame is freed
    EXPECT_THROW(s.GetFrame(4), EListError);
    s.MoveFrame(0, 3);
    EXPECT_EQ(s.GetFrame(3), a);
}

// After index -1 (no frame chosen) is in front of the first frame.
TEST(Section, InsertAfterMinusOneInsertsFirst)
{
    TSection s;
    auto* a = new TFrameData;
    auto* b = new TFrameData;
    s.AddFrame(a);
    s.InsertAfter(-1, b);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.GetFrame(0), b);
    EXPECT_EQ(s.GetFrame(1), a);
}

TEST(Section, RepeatFramesIsAView)
{
    auto s = std::make_unique<TSection>();
    TFrameData* frames[3] = {new TFrameData, new TFrameData, new TFrameData};
    for (auto* f : frames)
        s->AddFrame(f);
    s->Width = 5;
    {
        auto view = s->RepeatFrames(2, true);
        ASSERT_EQ(view->Count(), 6);
        const TFrameData* expected[] = {frames[2], frames[1], frames[0], frames[2], frames[1], frames[0]};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(view->GetFrame(i), expected[i]);
        EXPECT_EQ(view->Width, 0);  // header keeps its defaults
        EXPECT_FALSE(view->OwnsObjects());
        view->Clear();  // frees nothing
    }
    auto forward = s->RepeatFrames(1, false);
    EXPECT_EQ(forward->GetFrame(0), frames[0]);
    forward.reset();
    EXPECT_EQ(s->RepeatFrames(0, false)->Count(), 0);
    // The source still owns its frames; ASan reports any double free here.
    s.reset();
}

// A section that renders its frames on demand into one frame of its own.
class RenderedSection : public TSection {
public:
    int renders = 0;
    TFrameData frame{1, 1};
    TFrameData* GetFrame(int32_t Index) override
    {
        ++renders;
        frame.SetPixelValue(0, 0, uint32_t(Index + 1));
        return &frame;
    }
    void MoveFrame(int32_t, int32_t) override {}
};

TEST(Section, AssignRendersOnDemandSectionsOnce)
{
    RenderedSection r;
    r.SetCount(3);
    r.Width = 1;
    r.Height = 1;
    r.Option3 = 4;
    r.Version = 9;
    TSection s;
    s.AddFrame(new TFrameData);
    s.Assign(r);
    EXPECT_EQ(r.renders, 3);
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Option3, 4);
    EXPECT_EQ(s.Version, 1);  // not copied
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ColorToValue(s.GetFrame(i)->GetColor(0, 0)), uint32_t(i + 1));

    auto clone = s.Clone();
    EXPECT_EQ(clone->Count(), 3);
    EXPECT_NE(clone->GetFrame(0), s.GetFrame(0));
    auto empty = s.CloneEmpty();
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_EQ(empty->Option3, 4);
    EXPECT_EQ(empty->Width, 1);
}

TEST(Section, ClearRaisesOnChangeAndWorkFrameFollowsTheSize)
{
    TSection s;
    int changes = 0;
    s.OnChange = [&](TKpObjectList<TFrameData>*) { ++changes; };
    s.AddFrame(new TFrameData);
    s.Clear();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(s.Count(), 0);

    EXPECT_EQ(s.GetWorkFrame()->Width(), 0);
    s.Width = 3;
    s.Height = 2;
    TFrameData* w = s.GetWorkFrame();
    EXPECT_EQ(w->Width(), 3);
    EXPECT_EQ(w->Height(), 2);
    w->SetPixelValue(0, 0, 0xFFFFFF);
    EXPECT_EQ(ColorToValue(s.GetWorkFrame()->GetColor(0, 0)), 0xFFFFFFu);  // same size: kept
}

}  // namespace
