/*
 * Computes what an LED test tool draws, steps through and exports, mostly as free functions that
 * return a list or paint into a frame the caller owns. Several build on one another: DrawGridLines
 * takes its positions from GridOffsets, FillConsoleFrame repeats the result of ConsoleRun, and the
 * rainbow and the colour list are made with GradientColors. Changing state is kept in
 * TTestSchedule and TSweepBar, which move on by one step a call, and in TPatternExportJob, whose
 * atomics link the exporting thread to the one watching it.
 */
#include "TestDlgLogic.h"

#include <algorithm>
#include <numeric>

#include "BufferedStream.h"
#include "Convert.h"
#include "Exceptions.h"
#include "LnfHelperUnit.h"
#include "Numbers.h"
#include "PartFile.h"
#include "ResourceStrings.h"
#include "SendMode.h"
#include "Streams.h"
#include "VrLEDChipControls.h"
#include "VrLEDChipHelper.h"
#include "VrLEDChipPorts.h"

namespace testdlg {

// ----- grid ------------------------------------------------------------------------------------

std::vector<int32_t> GridOffsets(int32_t spacing, int32_t phase, int32_t extent)
{
    std::vector<int32_t> offsets;
    if (spacing < 1 || extent < 0)
        return offsets;
    // Spacing 10 over extent 35 gives 0, 10, 20, 30; over extent 30 it gives 0, 10, 20. An extent
    // of 0 brings last to -1 and so yields no line. The phase only shifts the results and is not
    // wrapped, so with phase 7 the extent 35 ends at 37, beyond the edge.
    int32_t last = extent / spacing;
    if (extent % spacing == 0)
        --last;
    for (int32_t k = 0; k <= last; ++k)
        offsets.push_back(phase + k * spacing);
    return offsets;
}

namespace {

// The pixels (x0 + t, y0 - t) for t = 0 .. length, within the frame.
void DrawRisingDiagonal(TBitmap32& frame, int32_t x0, int32_t y0, int32_t length, TColor32 color)
{
    // Only the part inside the frame is walked: a wide spacing on a large frame stays cheap.
    const int32_t tFirst = std::max({0, -x0, y0 - (frame.Height() - 1)});
    // Each bound solves one frame edge for t. On a 100 x 50 frame the line from (0, 120) runs from
    // t = 71 to 99, that is from (71, 49) to (99, 21). A line wholly outside gets tLast < tFirst
    // and draws nothing.
    const int32_t tLast = std::min({length, frame.Width() - 1 - x0, y0});
    for (int32_t t = tFirst; t <= tLast; ++t)
        frame.SetPixelS(x0 + t, y0 - t, color);
}

// The pixels (x0 + t, y0 + t) for t = 0 .. length, within the frame.
void DrawFallingDiagonal(TBitmap32& frame, int32_t x0, int32_t y0, int32_t length, TColor32 color)
{
    // Here y grows with t, so the left and top edges set the start, and the right and bottom edges
    // set the end.
    const int32_t tFirst = std::max({0, -x0, -y0});
    const int32_t tLast = std::min({length, frame.Width() - 1 - x0, frame.Height() - 1 - y0});
    for (int32_t t = tFirst; t <= tLast; ++t)
        frame.SetPixelS(x0 + t, y0 + t, color);
}

}  // namespace

void DrawGridLines(TBitmap32& frame, int32_t spacing, int32_t phase, uint8_t kinds, TColor32 color)
{
    const int32_t w = frame.Width(), h = frame.Height();
    if (w <= 0 || h <= 0)
        return;
    if (kinds & gkHorizontal)
        for (int32_t y : GridOffsets(spacing, phase, h))
            frame.FillRect(0, y, w, y + 1, color);
    if (kinds & gkVertical)
        for (int32_t x : GridOffsets(spacing, phase, w))
            frame.FillRect(x, 0, x + 1, h, color);
    // Diagonals are spaced over w + h because that many are needed to reach the far corner; an
    // extent of w alone would leave part of the frame bare. Most of them start or end outside the
    // frame, which the two helpers cut off.
    if (kinds & gkLeftDiagonal)
        for (int32_t e : GridOffsets(spacing, phase, w + h))
            DrawRisingDiagonal(frame, 0, e, e, color);  // (0, e) to (e, 0)
    // With W = 100, d = 130 starts at x = -30 and enters the frame at (0, 30).
    if (kinds & gkRightDiagonal)
        for (int32_t d : GridOffsets(spacing, phase, w + h))
            DrawFallingDiagonal(frame, w - d, 0, d, color);  // (W - d, 0) to (W, d)
}

// No index is kept between ticks: the place in the cycle is found by comparing the current colour
// with the panels, so the caller has to pass back the colour it got last time.
TColor32 NextGridColor(int32_t mode, TColor32 current, const std::array<TColor32, 3>& panels)
{
    switch (mode) {
    case 1:
        return current == panels[0] ? panels[1] : panels[0];
    case 2:
        if (current == panels[0])
            return panels[1];
        if (current == panels[1])
            return panels[2];
        return panels[0];
    default:
        return panels[0];
    }
}

// ----- ports and points ------------------------------------------------------------------------

std::vector<TPortRow> BuildPortRows(const TLEDControlHelper& doc)
{
    // The rows hold plain pointers into the layout, so they are valid only as long as the layout
    // keeps those ports; rebuild the list after a change.
    std::vector<TPortRow> rows;
    for (int32_t c = 0; c < doc.GetControlCount(); ++c) {
        const TLEDControl* control = doc.GetControl(c);
        if (const auto* master = dynamic_cast<const TMasterControl*>(control)) {
            // The skipped master still uses up its place: captions count with c + 1, so the
            // controls after it keep their numbers.
            if (master->SubsFromZero && master->Number <= 0)
                continue;
            const int32_t first = master->SubsFromZero ? 0 : 1;
            for (int32_t s = 0; s < master->SubCount(); ++s) {
                const TComList& ports = master->Sub(s)->GetComs();
                for (size_t p = 0; p < ports.size(); ++p)
                    rows.push_back({glimora::ResString(rs::SMasterPortPlace).arg(c + 1).arg(s + first).arg(p + 1), ports[p]});
            }
        } else {
            const TComList& ports = control->GetComs();
            for (size_t p = 0; p < ports.size(); ++p)
                rows.push_back({glimora::ResString(rs::SPortPlace).arg(c + 1).arg(p + 1), ports[p]});
        }
    }
    return rows;
}

void LightPoints(TBitmap32& frame, const TCom* port, int32_t first, int32_t count, TColor32 color)
{
    if (!port || count <= 0)
        return;
    // The sum is taken in 64 bits because first + count may exceed int32_t. A negative first
    // shortens the run instead of moving it: first -3 with count 5 lights points 0 and 1.
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t(first) + count, port->Count()));
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        const auto& node = port->GetItem(i);
        if (node && node->Column >= 0 && node->Row >= 0 && node->Column < frame.Width() && node->Row < frame.Height())
            frame.SetPixel(node->Column, node->Row, color);
    }
}

int32_t NextAutoPixel(int32_t index, int32_t increment, int32_t pointCount)
{
    const int32_t step = std::max(increment, 1);
    // Only the start of the next run is tested. With 10 points and an increment of 4 the starts
    // are 0, 4, 8 and 0 again; LightPoints cuts the run from 8 at the end of the port. An empty
    // port gives 0.
    return pointCount - 1 < index + step ? 0 : index + step;
}

// ----- console ---------------------------------------------------------------------------------

std::vector<TColor32> ConsoleRun(const std::vector<uint8_t>& levels)
{
    std::vector<TColor32> run;
    const size_t k = levels.size();
    if (k == 0)
        return run;
    // The pattern repeats once both the level count and the three bytes of a pixel divide its
    // length. Four levels need 12 bytes, so 4 pixels: (0,1,2), (3,0,1), (2,3,0), (1,2,3) as level
    // indexes. Six levels need just 2 pixels.
    const size_t bytes = std::lcm(k, size_t(3));
    for (size_t b = 0; b < bytes; b += 3)
        run.push_back(Color32(levels[b % k], levels[(b + 1) % k], levels[(b + 2) % k]));
    return run;
}

void FillConsoleFrame(TBitmap32& frame, const std::vector<uint8_t>& levels)
{
    const std::vector<TColor32> run = ConsoleRun(levels);
    if (run.empty()) {
        frame.Clear(clBlack32);
        return;
    }
    const int32_t w = frame.Width();
    for (int32_t y = 0; y < frame.Height(); ++y) {
        TColor32* row = frame.ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = run[static_cast<size_t>(x) % run.size()];
    }
}

// A value of 40 with a maximum of 100 gives level 102.
int32_t FaderLevel(int32_t value, int32_t maximum) { return glimora::MulDiv(value, 255, maximum); }

int32_t RescaleFader(int32_t position, int32_t newMaximum, int32_t oldMaximum)
{
    return glimora::MulDiv(position, newMaximum, oldMaximum);
}

uint32_t ChannelColor(int32_t channel, int32_t level)
{
    // One multiplication copies the level into each byte the channel uses: level 128 gives
    // 0x808080 on channel 3 and 0x008080 on channel 4. The clamp to 255 keeps a byte from carrying
    // into the next.
    static const uint32_t factors[5] = {1, 256, 65536, 0x010101, 0x0101};
    if (channel < 0 || channel > 4)
        return 0;
    return static_cast<uint32_t>(std::clamp(level, 0, 255)) * factors[channel];
}

// ----- colours ---------------------------------------------------------------------------------

int32_t ClampGradientSteps(int32_t steps) { return std::clamp(steps, MinGradientSteps, MaxGradientSteps); }

TColorArray GradientColors(TColor a, TColor b, int32_t steps)
{
    TColorArray colors;
    // At least 2 steps are needed, as c - 1 is the divisor below. Each byte is blended on its own:
    // from 0 to 255 in 6 steps gives 0, 51, 102, 153, 204, 255.
    const int32_t c = ClampGradientSteps(steps);
    for (int32_t i = 0; i < c; ++i) {
        TColor color = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t from = (a >> shift) & 0xFF, to = (b >> shift) & 0xFF;
            color |= static_cast<TColor>(from + glimora::MulDiv(to - from, i, c - 1)) << shift;
        }
        colors.push_back(color);
    }
    return colors;
}

namespace {
// Red, yellow, green, cyan, blue, magenta as Windows colours.
constexpr TColor kWheel[6] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF};
}  // namespace

TColorArray RainbowColors()
{
    TColorArray colors;
    for (int g = 0; g < 6; ++g) {
        // Each part includes both its ends, so a wheel colour between two parts appears twice in a
        // row, and the list both starts and ends with red.
        const TColorArray part = GradientColors(kWheel[g], kWheel[(g + 1) % 6], 32);
        colors.insert(colors.end(), part.begin(), part.end());
    }
    return colors;
}

TColor2Array BuildPalette()
{
    TColor2Array palette;
    std::vector<TColor> bases(std::begin(kWheel), std::end(kWheel));
    bases.push_back(0xFFFFFF);
    for (TColor base : bases) {
        TColorArray row;
        for (int32_t i = 0; i < 16; ++i) {
            TColor color = 0;
            // Dividing first is exact only because each byte of the bases is 0 or 255: 255 / 15 =
            // 17, so shade 5 is 17 * 10 = 170. A base byte of 100 would come out as 90 in the full
            // shade.
            for (int shift = 0; shift < 24; shift += 8)
                color |= static_cast<TColor>(((base >> shift) & 0xFF) / 15 * (15 - i)) << shift;
            row.push_back(color);
        }
        palette.push_back(std::move(row));
    }
    return palette;
}

TColorArray PaletteRange(const TColor2Array& palette, int32_t pressRow, int32_t pressColumn, int32_t releaseRow,
                         int32_t releaseColumn)
{
    TColorArray colors;
    if (palette.empty() || palette[0].empty())
        return colors;
    // The width of the first row stands for the whole palette, so no row may be shorter.
    const int32_t rows = static_cast<int32_t>(palette.size()), columns = static_cast<int32_t>(palette[0].size());
    const int32_t r0 = std::clamp(pressRow, 0, rows - 1), r1 = std::clamp(releaseRow, 0, rows - 1);
    const int32_t c0 = std::clamp(pressColumn, 0, columns - 1), c1 = std::clamp(releaseColumn, 0, columns - 1);
    const int32_t dr = r1 >= r0 ? 1 : -1, dc = c1 >= c0 ? 1 : -1;
    // The loops end by testing for the far corner after the cell is taken, which serves both
    // directions and includes that corner. Press (2, 3) and release (1, 5) gives row 2, columns 3
    // to 5, then row 1, columns 3 to 5.
    for (int32_t r = r0;; r += dr) {
        for (int32_t c = c0;; c += dc) {
            colors.push_back(palette[r][c]);
            if (c == c1)
                break;
        }
        if (r == r1)
            break;
    }
    return colors;
}

void AppendColor(TColorArray& list, TColor color, bool gradient, int32_t steps)
{
    if (gradient && !list.empty()) {
        // The gradient begins with the colour already at the end of the list, so that colour then
        // stands there twice: red plus blue in 3 steps makes 4 entries.
        const TColorArray part = GradientColors(list.back(), color, steps);
        list.insert(list.end(), part.begin(), part.end());
    } else {
        list.push_back(color);
    }
}

// ----- effect menu -----------------------------------------------------------------------------

const std::vector<TEffectEntry>& EffectMenu()
{
    // Built once on first use and constant afterwards, so references to it and the pointers
    // FindEffect returns stay valid. In plain buttons the tag and variant are both the position in
    // the list; entries written out in full give tag, glyph and variant separately, and the
    // variant is what differs from the tag there.
    static const std::vector<TEffectEntry> menu = [] {
        auto plain = [](std::initializer_list<int32_t> glyphs) {
            std::vector<TDirectionButton> buttons;
            int32_t tag = 0;
            for (int32_t g : glyphs)
                buttons.push_back({tag, g, tag}), ++tag;
            return buttons;
        };
        std::vector<TEffectEntry> m;
        m.push_back({QStringLiteral("推移"), 0, plain({0, 1, 2, 3, 4, 5, 6, 7})});
        m.push_back({QStringLiteral("扩散"), 3,
                     {{4, 16, 0}, {5, 17, 1}, {2, 18, 2}, {3, 19, 3}, {6, 20, 4}, {7, 21, 5}}});
        m.push_back({QStringLiteral("旋转"), 4, plain({23, 22, 24, 25})});
        m.push_back({QStringLiteral("移动2"), 5, {{0, 0, 1}, {1, 1, 0}, {2, 2, 3}, {3, 3, 2}}});
        m.push_back({QStringLiteral("渐变"), 1, {}, 1});
        m.push_back({QStringLiteral("对称"), 6, plain({8, 9, 10, 11})});
        m.push_back({QStringLiteral("交错"), 7, plain({14, 15})});
        m.push_back({QStringLiteral("音符"), 8, plain({0, 1, 2, 3}), 0, true});
        return m;
    }();
    return menu;
}

// Callers have to expect nullptr: types 9 to 12 can be built by BuildPatternSection but have no
// menu entry.
const TEffectEntry* FindEffect(int32_t type)
{
    for (const TEffectEntry& e : EffectMenu())
        if (e.Type == type)
            return &e;
    return nullptr;
}

std::unique_ptr<TActionSection> BuildPatternSection(const TActionParams& params, bool fixedFrameCount, int32_t width,
                                                    int32_t height, const TColorArray& colors)
{
    const int32_t type = params.EffectType;
    if (width <= 0 || height <= 0)
        return nullptr;
    // Type 10 draws on pictures and type 12 is let through without colours; the other types need
    // at least one colour.
    if (type != 10 && type != 12 && colors.empty())
        return nullptr;
    if (type == 10 && (!params.Pictures || params.Pictures->isEmpty()))
        return nullptr;
    THYActionEX factory;
    factory.VertBlocks = params.VertBlocks;
    factory.HorzBlocks = params.HorzBlocks;
    factory.Step = params.Step;
    factory.FrameCount = params.FrameCount;
    factory.FixedFrameCount = fixedFrameCount;
    factory.Mode = params.Mode;
    factory.Period = params.Period;
    factory.Pictures = params.Pictures;
    factory.Paths = &params.Paths;
    factory.SpriteFile = params.SpriteFile;
    factory.SpriteWidth = params.SpriteWidth;
    factory.SpriteHeight = params.SpriteHeight;
    factory.TargetRect = TRect{0, 0, width, height};
    const int32_t v = params.Variant;
    switch (type) {
    case 0: return factory.BuildMove(v, width, height, colors);
    case 1:
        // The variant becomes a flag here, so values other than 1 and 2 build nothing. The menu
        // entry for this type has no buttons and supplies variant 1 itself.
        if (v == 1 || v == 2)
            return factory.BuildJianBian(v == 2, width, height, colors);
        return nullptr;
    case 3: return factory.BuildFangGuang(v, width, height, colors);
    case 4: return factory.BuildXuanZhuan(v, width, height, colors);
    case 5: return factory.BuildColorMove(v, width, height, colors);
    case 6: return factory.BuildDuiChengMove(v, width, height, colors);
    case 7: return factory.BuildJiaoCuo(v, width, height, colors);
    case 8: return factory.BuildYingfu(v, width, height, colors);
    case 9: return factory.BuildVMove(v, width, height, colors);
    case 10: return factory.BuildPic(v, width, height, colors);
    case 11: return factory.BuildRand(v, width, height, colors);
    case 12: return factory.BuildParticle(v, width, height, colors);
    default: return nullptr;
    }
}

// ----- brightness ------------------------------------------------------------------------------

int32_t FamilyBrightness(int32_t sendMode, int32_t percent)
{
    // For 40 per cent the result is 40 or 102, depending on the family. The range of percent is
    // not checked here.
    return TSendMode(sendMode).KeepsPercentBrightness() ? percent : glimora::MulDiv(percent, 255, 100);
}

// ----- on/off schedule -------------------------------------------------------------------------

void TTestSchedule::Start(Clock::time_point now, int32_t playSeconds, int32_t stopSeconds)
{
    m_playSeconds = std::max(playSeconds, 0);
    m_stopSeconds = std::max(stopSeconds, 0);
    m_on = true;
    m_deadline = now + std::chrono::seconds(m_playSeconds);
}

int32_t TTestSchedule::Advance(Clock::time_point now)
{
    if (now < m_deadline)
        return 0;
    m_on = !m_on;
    const auto length = std::chrono::seconds(m_on ? m_playSeconds : m_stopSeconds);
    // Counting from the old deadline absorbs late calls: with 30 s on and 10 s off, a call at 31 s
    // sets the next switch to 40 s, not 41 s. If the next call comes only at 100 s, 40 + 30 = 70
    // has already passed, so the phase runs until 130 s. A call switches at most once.
    m_deadline += length;
    // After a long stall (a suspended machine) the phase starts afresh rather than racing
    // through the missed ones.
    if (m_deadline <= now)
        m_deadline = now + length;
    return m_on ? 1 : -1;
}

// ----- sweep bar -------------------------------------------------------------------------------

void TSweepBar::Tick(TBitmap32& frame, const std::function<int32_t()>& random)
{
    frame.Clear(clBlack32);
    // The bar moves left from x = 1300 as Position grows, whatever the width of the frame. It is
    // drawn before the move, so a new sweep shows its start position on the tick after the reset.
    const int32_t centre = 1300 - static_cast<int32_t>(glimora::DelphiRound(Position));
    frame.FillRect(centre - BarWidth / 2, 0, centre - BarWidth / 2 + BarWidth, frame.Height(), BarColor);
    Position += Speed;
    if (Accelerating) {
        Speed += Acceleration;
        if (Speed > TopSpeed)
            Accelerating = false;
    } else {
        // Speed climbs past TopSpeed and then falls back; reaching 0 ends the sweep. A higher
        // acceleration gets there in fewer ticks and so covers less distance.
        Speed -= Acceleration;
        if (Speed <= 0) {
            Accelerating = true;
            Position = 0;
            // A draw of 0, or no random function, gives 0.05 rather than 0, since a zero
            // acceleration would leave Speed at 1 for good. A draw of 3 gives 0.3.
            const int32_t tenths = random ? std::clamp(random(), 0, 5) : 0;
            Acceleration = tenths == 0 ? 0.05f : tenths * 0.1f;
            Speed = 1.0f;
        }
    }
    Phase = (Phase + 1) % 256;
}

// ----- pattern frames file ---------------------------------------------------------------------

int64_t PatternFrameBytes(int32_t width, int32_t height)
{
    const int64_t pixels = int64_t(std::max(width, 0)) * std::max(height, 0);
    // Rounds up to whole blocks before multiplying: 100 x 50 = 5000 pixels take 3 blocks, or 18432
    // bytes. Empty or negative sizes give 0.
    return (pixels + 2047) / 2048 * 6144;
}

void WritePatternFrames(TActionSection& section, int32_t frameCount, TStream& stream,
                        const std::function<bool(int32_t)>& keepGoing)
{
    TBitmap32 frame;
    for (int32_t i = 0; i < frameCount; ++i) {
        // keepGoing gets the number of frames already written, so 3 frames report 0, 1, 2 and
        // finally 3. Stopping is a normal return that leaves the earlier frames in the stream, and
        // the caller has to detect it by itself.
        if (keepGoing && !keepGoing(i))
            return;
        const TFrameData* data = section.GetFrame(i);
        if (!data)
            throw Exception(QStringLiteral("No frame %1").arg(i));
        FrameDataToBitmap32(frame, *data);
        BitmapToRGBStream(&frame, &stream);
    }
    if (keepGoing)
        keepGoing(frameCount);
}

void RunPatternExport(TPatternExportJob& job)
{
    const glimora::TPartFileResult result = glimora::WriteThroughPartFile(
        job.FileName,
        [&job](TStream& file) {
            // Thrown inside the callback, so that it reaches WriteThroughPartFile the same way as
            // an error while writing.
            if (!job.Section || job.FrameCount <= 0)
                throw Exception(QStringLiteral("No frames to write"));
            TBufferedWriter writer(file, 1 << 16);
            WritePatternFrames(*job.Section, job.FrameCount, writer, [&job](int32_t done) {
                job.FramesDone = done;
                return !job.Cancel;
            });
            writer.Finish();
        },
        job.Cancel);
    job.Ok = result.Ok;
    job.Cancelled = result.Cancelled;
    job.Error = result.Error;
    // Has to stay the last store: Ok, Cancelled and Error are not atomic, and the watching thread
    // may read them only after it has seen Finished set.
    job.Finished = true;
}

}  // namespace testdlg
