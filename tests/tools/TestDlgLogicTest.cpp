// The test dialog's widget-free logic: grid, stepping, console packing, colours, palette, effect
// menu, brightness, schedule, port rows and the pattern frames file.
#include "TestDlgLogic.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "../output/PipelineFakes.h"
#include "PatternTestUtil.h"
#include "Streams.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"

using namespace testdlg;
using namespace pattern_test;

namespace {

constexpr TColor32 kLine = 0xFFFF0000;

// The rows (or columns) of the frame that hold a lit pixel in column (row) 0.
std::vector<int> LitAlong(const TBitmap32& f, bool rows)
{
    std::vector<int> lit;
    const int n = rows ? f.Height() : f.Width();
    for (int i = 0; i < n; ++i)
        if ((rows ? f.Pixel(0, i) : f.Pixel(i, 0)) == kLine)
            lit.push_back(i);
    return lit;
}

TEST(TestDlgGrid, LineOffsetsAndWrap)
{
    struct Case {
        int spacing, phase, extent;
        std::vector<int32_t> offsets;
    };
    for (const Case& c : {Case{16, 0, 64, {0, 16, 32, 48}}, Case{16, 5, 64, {5, 21, 37, 53}},
                          Case{16, 0, 65, {0, 16, 32, 48, 64}}, Case{2000, 0, 64, {0}}, Case{1, 0, 3, {0, 1, 2}}})
        EXPECT_EQ(GridOffsets(c.spacing, c.phase, c.extent), c.offsets) << c.spacing << "/" << c.phase << "/" << c.extent;

    // Horizontal lines on 64 rows, and the grid repeats after spacing ticks.
    TBitmap32 f(8, 64);
    for (int p : {0, 15, 16}) {
        f.Clear(clBlack32);
        DrawGridLines(f, 16, p % 16, gkHorizontal, kLine);
        std::vector<int> expected;
        for (int k = 0; k < 4; ++k)
            expected.push_back(p % 16 + 16 * k);
        EXPECT_EQ(LitAlong(f, true), expected) << p;
        EXPECT_EQ(f.Pixel(7, p % 16), kLine);
    }
    f.Clear(clBlack32);
    DrawGridLines(f, 4, 1, gkVertical, kLine);
    EXPECT_EQ(LitAlong(f, false), (std::vector<int>{1, 5}));
}

TEST(TestDlgGrid, Diagonals)
{
    // 6 x 4, spacing 4, phase 1: left lines from (0, e) to (e, 0), right ones from (W, d) to (W - d, 0).
    const char* left[] = {".#...#", "#...#.", "...#..", "..#..."};
    const char* right[] = {".#...#", "..#...", "...#..", "#...#."};
    for (int kind : {0, 1}) {
        TBitmap32 f(6, 4);
        f.Clear(clBlack32);
        DrawGridLines(f, 4, 1, kind ? gkRightDiagonal : gkLeftDiagonal, kLine);
        for (int y = 0; y < 4; ++y) {
            std::string row;
            for (int x = 0; x < 6; ++x)
                row += f.Pixel(x, y) == kLine ? '#' : '.';
            EXPECT_EQ(row, (kind ? right : left)[y]) << kind << " row " << y;
        }
    }
    // A huge spacing or phase on a wide frame draws nothing out of bounds.
    TBitmap32 wide(1920, 1080);
    DrawGridLines(wide, 2000, 1999, gkHorizontal | gkVertical | gkLeftDiagonal | gkRightDiagonal, kLine);
}

TEST(TestDlgGrid, ColourChange)
{
    const std::array<TColor32, 3> p{1, 2, 3};
    struct Case {
        int mode;
        TColor32 current, next;
    };
    for (const Case& c : {Case{0, 2, 1}, Case{1, 1, 2}, Case{1, 2, 1}, Case{1, 9, 1}, Case{2, 1, 2}, Case{2, 2, 3},
                          Case{2, 3, 1}, Case{2, 9, 1}})
        EXPECT_EQ(NextGridColor(c.mode, c.current, p), c.next) << c.mode << "/" << c.current;
}

TEST(TestDlgPoints, AutoStepOnTenPointsByFour)
{
    // The first tick already advances from 0: 5-8, then 9-10 (cut), then 1-4, 5-8.
    TCom port;
    for (int i = 0; i < 10; ++i) {
        auto n = TLnfData::Create();
        n->Column = i;
        port.Add(n);
    }
    const char* expected[] = {"....####..", "........##", "####......", "....####.."};
    int index = 0;
    for (const char* row : expected) {
        index = NextAutoPixel(index, 4, port.Count());
        TBitmap32 f(10, 1);
        f.Clear(clBlack32);
        LightPoints(f, &port, index, 4, clWhite32);
        std::string lit;
        for (int x = 0; x < 10; ++x)
            lit += f.Pixel(x, 0) == clWhite32 ? '#' : '.';
        EXPECT_EQ(lit, row);
    }
    EXPECT_EQ(NextAutoPixel(0, 0, 10), 1);  // an increment below 1 counts as 1
    EXPECT_EQ(NextAutoPixel(3, 1, 0), 0);   // no points

    // Points off the frame, negative first pixels and no port are left out, never written.
    auto far = TLnfData::Create();
    far->Column = 500;
    far->Row = -3;
    port.Add(far);
    TBitmap32 small(4, 1);
    LightPoints(small, &port, -2, 100, clWhite32);
    LightPoints(small, nullptr, 0, 4, clWhite32);
    EXPECT_EQ(small.Pixel(3, 0), clWhite32);
}

TEST(TestDlgConsole, PackingAndFaders)
{
    struct Case {
        std::vector<uint8_t> levels;
        std::vector<TColor32> run;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{10}, {Color32(10, 10, 10)}},
        {{10, 20}, {Color32(10, 20, 10), Color32(20, 10, 20)}},
        {{10, 20, 30}, {Color32(10, 20, 30)}},
        {{10, 20, 30, 40}, {Color32(10, 20, 30), Color32(40, 10, 20), Color32(30, 40, 10), Color32(20, 30, 40)}},
        {{10, 20, 30, 40, 50},
         {Color32(10, 20, 30), Color32(40, 50, 10), Color32(20, 30, 40), Color32(50, 10, 20), Color32(30, 40, 50)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleRun(c.levels), c.run) << c.levels.size();

    // Every row repeats the run from its left edge, the last copy cut.
    TBitmap32 f(6, 2);
    FillConsoleFrame(f, {10, 20, 30, 40});
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(f.Pixel(4, y), Color32(10, 20, 30));
        EXPECT_EQ(f.Pixel(5, y), Color32(40, 10, 20));
    }
    FillConsoleFrame(f, {});
    EXPECT_EQ(f.Pixel(3, 1), clBlack32);

    EXPECT_EQ(RescaleFader(50, 255, 100), 128);  // "255" moves a fader at 50 of 100 to 128
    EXPECT_EQ(RescaleFader(128, 100, 255), 50);
    EXPECT_EQ(FaderLevel(100, 100), 255);
    EXPECT_EQ(FaderLevel(50, 100), 128);
    EXPECT_EQ(ChannelColor(0, 10), 10u);
    EXPECT_EQ(ChannelColor(1, 10), 10u << 8);
    EXPECT_EQ(ChannelColor(2, 10), 10u << 16);
    EXPECT_EQ(ChannelColor(3, 10), 0x0A0A0Au);
    EXPECT_EQ(ChannelColor(4, 10), 0x000A0Au);
}

TEST(TestDlgColours, RainbowGradientsAndPalette)
{
    const TColorArray rainbow = RainbowColors();
    ASSERT_EQ(rainbow.size(), 192u);
    EXPECT_EQ(rainbow[0], kRed);
    EXPECT_EQ(rainbow[31], 0x00FFFFu);   // yellow, repeated as the next gradient's start
    EXPECT_EQ(rainbow[32], 0x00FFFFu);
    EXPECT_EQ(rainbow[16], 0x0084FFu);   // MulDiv(255, 16, 31) = 132
    EXPECT_EQ(rainbow[191], kRed);

    // A Ctrl click on white after red with N = 32: 32 colours, red and white included.
    TColorArray list{kRed};
    AppendColor(list, kWhite, true, 32);
    ASSERT_EQ(list.size(), 33u);
    EXPECT_EQ(list[1], kRed);
    EXPECT_EQ(list[32], kWhite);
    AppendColor(list, kBlue, false, 32);
    EXPECT_EQ(list.back(), kBlue);
    TColorArray empty;
    AppendColor(empty, kBlue, true, 32);  // an empty list takes the colour alone
    EXPECT_EQ(empty, TColorArray{kBlue});

    // One step would divide by zero and make every channel -1: steps are 2 .. 256.
    EXPECT_EQ(GradientColors(kRed, kWhite, 1), (TColorArray{kRed, kWhite}));
    EXPECT_EQ(ClampGradientSteps(1), 2);
    EXPECT_EQ(ClampGradientSteps(1000), 256);
    EXPECT_EQ(GradientColors(kRed, kWhite, 0).size(), 2u);

    const TColor2Array palette = BuildPalette();
    ASSERT_EQ(palette.size(), 7u);
    ASSERT_EQ(palette[6].size(), 16u);
    EXPECT_EQ(palette[6][0], kWhite);
    EXPECT_EQ(palette[6][1], 0xEEEEEEu);
    EXPECT_EQ(palette[6][14], 0x111111u);
    EXPECT_EQ(palette[1][0], 0x00FFFFu);  // yellow
    EXPECT_EQ(palette[0][15], 0u);

    // Dragging from the bottom-right cell to the top-left: 112 colours, black first, red last.
    const TColorArray dragged = PaletteRange(palette, 6, 15, 0, 0);
    ASSERT_EQ(dragged.size(), 112u);
    EXPECT_EQ(dragged.front(), 0u);
    EXPECT_EQ(dragged[1], 0x111111u);
    EXPECT_EQ(dragged.back(), kRed);
    EXPECT_EQ(PaletteRange(palette, 0, 0, 1, 1), (TColorArray{kRed, 0x0000EE, 0x00FFFF, 0x00EEEE}));
    EXPECT_EQ(PaletteRange(palette, -5, 20, -9, 99), TColorArray{0});  // clamped to the corner cell
}

TEST(TestDlgEffects, MenuMapsTagsToVariants)
{
    struct Case {
        int type;
        std::vector<std::array<int, 3>> buttons;  // tag, glyph, variant
    };
    const std::vector<Case> cases = {
        {0, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}}},
        {3, {{4, 16, 0}, {5, 17, 1}, {2, 18, 2}, {3, 19, 3}, {6, 20, 4}, {7, 21, 5}}},
        {4, {{0, 23, 0}, {1, 22, 1}, {2, 24, 2}, {3, 25, 3}}},
        {5, {{0, 0, 1}, {1, 1, 0}, {2, 2, 3}, {3, 3, 2}}},
        {1, {}},
        {6, {{0, 8, 0}, {1, 9, 1}, {2, 10, 2}, {3, 11, 3}}},
        {7, {{0, 14, 0}, {1, 15, 1}}},
        {8, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
    };
    ASSERT_EQ(EffectMenu().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const TEffectEntry& e = EffectMenu()[i];
        EXPECT_EQ(e.Type, cases[i].type);
        std::vector<std::array<int, 3>> got;
        for (const TDirectionButton& b : e.Buttons)
            got.push_back({b.Tag, b.Glyph, b.Variant});
        EXPECT_EQ(got, cases[i].buttons) << e.Caption.toStdString();
        EXPECT_EQ(e.Hidden, e.Type == 8);
    }
    EXPECT_EQ(FindEffect(1)->Variant, 1);
    EXPECT_EQ(FindEffect(2), nullptr);

    TActionParams params;
    EXPECT_EQ(BuildPatternSection(params, false, 10, 10, {}), nullptr);  // no colours
    params.EffectType = 2;
    EXPECT_EQ(BuildPatternSection(params, false, 10, 10, {kRed}), nullptr);
    params.EffectType = 1;
    params.Variant = 3;
    EXPECT_EQ(BuildPatternSection(params, false, 10, 10, {kRed}), nullptr);
}

TEST(TestDlgBrightness, FamiliesTakeTheirOwnScale)
{
    struct Case {
        int mode, percent, value;
    };
    for (const Case& c : {Case{1, 100, 255}, Case{2, 50, 128}, Case{3, 100, 100}, Case{3, 40, 40}, Case{9, 100, 255},
                          Case{9, 50, 128}, Case{9, 0, 0}, Case{10, 100, 255}, Case{5, 100, 255}})
        EXPECT_EQ(FamilyBrightness(c.mode, c.percent), c.value) << "mode " << c.mode;
}

TEST(TestDlgSchedule, AlternatesOnAMonotonicDeadline)
{
    using namespace std::chrono;
    TTestSchedule s;
    const TTestSchedule::Clock::time_point t0{};
    s.Start(t0, 30, 10);
    EXPECT_TRUE(s.OnPhase());
    EXPECT_EQ(s.Advance(t0 + seconds(29)), 0);
    EXPECT_EQ(s.Advance(t0 + seconds(30) + milliseconds(700)), -1);  // a late tick does not shift the next
    EXPECT_FALSE(s.OnPhase());
    EXPECT_EQ(s.Deadline(), t0 + seconds(40));
    EXPECT_EQ(s.Advance(t0 + seconds(40)), 1);
    EXPECT_EQ(s.Deadline(), t0 + seconds(70));
    EXPECT_EQ(s.Advance(t0 + hours(5)), -1);  // after a long stall the phase starts afresh
    EXPECT_EQ(s.Deadline(), t0 + hours(5) + seconds(10));
}

TEST(TestDlgPorts, RowsKeepTheirPorts)
{
    // A plain controller, a master that numbers its subs from 0 without a number (lists nothing),
    // and a master numbering from 1: the rows must still name the right ports.
    TLEDControlHelper doc;
    auto plain = std::make_unique<TSDControl>();
    plain->SetModel(21);
    TSDControl* first = plain.get();
    doc.AddControl(std::move(plain));
    TMasterControl* silent = AddMaster(doc, 2, 2, 16, 1, 4);
    silent->SubsFromZero = 1;
    silent->Number = 0;
    TMasterControl* listed = AddMaster(doc, 2, 2, 16, 1, 4);
    listed->SubsFromZero = 0;

    const std::vector<TPortRow> rows = BuildPortRows(doc);
    const int plainPorts = static_cast<int>(first->GetComs().size());
    ASSERT_EQ(rows.size(), size_t(plainPorts + 2));
    EXPECT_EQ(rows[0].Caption, QStringLiteral("控制器1-端口1"));
    EXPECT_EQ(rows[0].Port, first->GetComs()[0]);
    EXPECT_EQ(rows[plainPorts].Caption, QStringLiteral("主控3-分控1-端口1"));
    EXPECT_EQ(rows[plainPorts].Port, listed->GetComs()[0]);
    EXPECT_EQ(rows[plainPorts + 1].Port, listed->GetComs()[1]);

    silent->Number = 2;
    const std::vector<TPortRow> all = BuildPortRows(doc);
    ASSERT_EQ(all.size(), size_t(plainPorts + 4));
    EXPECT_EQ(all[plainPorts].Caption, QStringLiteral("主控2-分控0-端口1"));
    EXPECT_TRUE(BuildPortRows(TLEDControlHelper()).empty());
}

// Paints pixel (x, y) of frame i as (x, y, i).
class CoordinateAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int Frames = 0;
    int GetFrameCount() override { return Frames; }
    void DrawFrame(TBitmap32& bitmap, int index) override
    {
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                bitmap.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(index)));
    }
};

std::unique_ptr<TActionSection> CoordinateSection(int w, int h, int frames)
{
    auto section = std::make_unique<TActionSection>();
    section->SetSize(w, h);
    auto* action = new CoordinateAction(w, h);
    action->Frames = frames;
    section->SetAction(action);
    return section;
}

TEST(TestDlgExport, FramesFileBytes)
{
    // Two 3 x 2 frames: R, G, B row by row, each frame padded with zeros to 6144 bytes.
    TMemoryStream stream;
    auto section = CoordinateSection(3, 2, 2);
    WritePatternFrames(*section, 2, stream);
    std::vector<uint8_t> expected(2 * 6144, 0);
    const std::vector<uint8_t> frame0 = Bytes({0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0});
    const std::vector<uint8_t> frame1 = Bytes({0, 0, 1, 1, 0, 1, 2, 0, 1, 0, 1, 1, 1, 1, 1, 2, 1, 1});
    std::copy(frame0.begin(), frame0.end(), expected.begin());
    std::copy(frame1.begin(), frame1.end(), expected.begin() + 6144);
    ASSERT_EQ(stream.Size(), int64_t(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(stream.Memory()),
                                   static_cast<const uint8_t*>(stream.Memory()) + stream.Size()),
              expected);

    struct Case {
        int w, h;
        int64_t bytes;
    };
    for (const Case& c : {Case{100, 10, 6144}, Case{2048, 1, 6144}, Case{2049, 1, 12288}, Case{512, 256, 64 * 6144}})
        EXPECT_EQ(PatternFrameBytes(c.w, c.h), c.bytes) << c.w << "x" << c.h;
}

TEST(TestDlgExport, TemporaryFileRenamedOnlyWhenWhole)
{
    TempHome home;
    const QString target = home.File("show.dat");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep");
    }
    // The real effect, 100 x 10: the length is frames x 6144.
    TActionParams params;
    params.FrameCount = 7;
    TPatternExportJob job;
    job.FileName = target;
    job.Section = BuildPatternSection(params, true, 100, 10, {kRed, kGreen});
    ASSERT_TRUE(job.Section);
    job.FrameCount = job.Section->Count();
    ASSERT_EQ(job.FrameCount, 7);
    RunPatternExport(job);
    EXPECT_TRUE(job.Ok) << job.Error.toStdString();
    EXPECT_EQ(QFileInfo(target).size(), 7 * 6144);
    EXPECT_FALSE(QFile::exists(target + ".part"));

    // Cancelled: the earlier file stays as it was, the part is gone.
    TPatternExportJob cancelled;
    cancelled.FileName = target;
    cancelled.Section = CoordinateSection(100, 10, 50);
    cancelled.FrameCount = 50;
    cancelled.Cancel = true;
    RunPatternExport(cancelled);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_FALSE(cancelled.Ok);
    EXPECT_EQ(QFileInfo(target).size(), 7 * 6144);
    EXPECT_FALSE(QFile::exists(target + ".part"));

    // A folder that does not exist: an error, nothing written.
    TPatternExportJob failed;
    failed.FileName = home.File("missing/show.dat");
    failed.Section = CoordinateSection(4, 4, 1);
    failed.FrameCount = 1;
    RunPatternExport(failed);
    EXPECT_FALSE(failed.Ok);
    EXPECT_FALSE(failed.Error.isEmpty());
    EXPECT_TRUE(failed.Finished);
}

TEST(TestDlgSweepBar, AcceleratesThenRestarts)
{
    TSweepBar bar;
    TBitmap32 f(1400, 2);
    bar.Tick(f, [] { return 0; });
    EXPECT_EQ(f.Pixel(1295, 0), TSweepBar::BarColor);  // centred at 1300, 10 wide
    EXPECT_EQ(f.Pixel(1304, 1), TSweepBar::BarColor);
    EXPECT_EQ(f.Pixel(1305, 0), clBlack32);
    int ticks = 1;
    while (bar.Accelerating && ticks < 1000)
        bar.Tick(f, [] { return 3; }), ++ticks;
    EXPECT_GT(bar.Speed, TSweepBar::TopSpeed);
    while (!bar.Accelerating && ticks < 2000)
        bar.Tick(f, [] { return 0; }), ++ticks;
    EXPECT_FLOAT_EQ(bar.Position, 0);
    EXPECT_FLOAT_EQ(bar.Speed, 1.0f);
    EXPECT_FLOAT_EQ(bar.Acceleration, 0.05f);  // a zero draw becomes 0.05
    EXPECT_EQ(bar.Phase, ticks % 256);
}

}  // namespace
