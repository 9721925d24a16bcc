#pragma once
// What the test dialog decides without widgets: the moving grid, the pixel stepping, the console's
// channel packing and faders, the pattern colour list and palette, the effect menu, the on/off
// schedule, the port list, the brightness each controller family takes, the sweep bar and the
// pattern frames file. The dialog (TestDlgUnit) only wires these to its controls.
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "FrameDataUnit.h"
#include "HYAction.h"

class TCom;
class TLEDControlHelper;
class TStream;

namespace testdlg {

// ----- grid ------------------------------------------------------------------------------------

enum : uint8_t { gkHorizontal = 1, gkVertical = 2, gkLeftDiagonal = 4, gkRightDiagonal = 8 };

// The offsets p + k x s of the lines across an extent: k runs to extent div s, one less when s
// divides the extent (the line at the far edge would fall outside).
std::vector<int32_t> GridOffsets(int32_t spacing, int32_t phase, int32_t extent);
// Draws the lines of every kind in kinds, cut at the frame.
void DrawGridLines(TBitmap32& frame, int32_t spacing, int32_t phase, uint8_t kinds, TColor32 color);
// The line colour of the next tick: mode 0 keeps the first panel's, mode 1 swaps the first two,
// mode 2 cycles through all three (any other colour restarts at the first).
TColor32 NextGridColor(int32_t mode, TColor32 current, const std::array<TColor32, 3>& panels);

// ----- ports and points ------------------------------------------------------------------------

// One line of the port list and the port it stands for.
struct TPortRow {
    QString Caption;
    TCom* Port = nullptr;
};
// The ports of the layout in its flat order, captioned as the list shows them. A master that
// numbers its sub-controllers from 0 but has no number of its own lists nothing, so the rows are
// kept with their ports rather than counted into the flat list.
std::vector<TPortRow> BuildPortRows(const TLEDControlHelper& doc);
// Sets the pixel of every point first .. first + count - 1 of the port (cut at its end) to color;
// points that lie outside the frame are left out.
void LightPoints(TBitmap32& frame, const TCom* port, int32_t first, int32_t count, TColor32 color);
// The auto test's next first pixel: back to 0 when the next run would pass the last point.
int32_t NextAutoPixel(int32_t index, int32_t increment, int32_t pointCount);

// ----- console ---------------------------------------------------------------------------------

// The pixels that carry the levels' bytes in order, three a pixel, until the run repeats.
std::vector<TColor32> ConsoleRun(const std::vector<uint8_t>& levels);
// Every row repeats the run from its left edge; black without levels.
void FillConsoleFrame(TBitmap32& frame, const std::vector<uint8_t>& levels);
// A fader's level 0..255 from its value and maximum.
int32_t FaderLevel(int32_t value, int32_t maximum);
// A fader position carried over to a new maximum.
int32_t RescaleFader(int32_t position, int32_t newMaximum, int32_t oldMaximum);
// The Windows colour of channel (0..4: red, green, blue, white, yellow) at level.
uint32_t ChannelColor(int32_t channel, int32_t level);

// ----- colours ---------------------------------------------------------------------------------

using TColor2Array = std::vector<TColorArray>;

inline constexpr int32_t MinGradientSteps = 2;
inline constexpr int32_t MaxGradientSteps = 256;
// The step count a typed number gives: 2 .. 256.
int32_t ClampGradientSteps(int32_t steps);
// steps colours from a to b, both included.
TColorArray GradientColors(TColor a, TColor b, int32_t steps);
// Six gradients of 32 round the colour wheel from red back to red: 192 colours.
TColorArray RainbowColors();
// 7 rows (red, yellow, green, cyan, blue, magenta, white) of 16 shades from full to black.
TColor2Array BuildPalette();
// The cells from press to release, row by row and cell by cell in the direction of the drag,
// both corners clamped to the palette.
TColorArray PaletteRange(const TColor2Array& palette, int32_t pressRow, int32_t pressColumn, int32_t releaseRow,
                         int32_t releaseColumn);
// Appends color, or with gradient set and a non-empty list a gradient of steps from the last
// colour to it.
void AppendColor(TColorArray& list, TColor color, bool gradient, int32_t steps);

// ----- effect menu -----------------------------------------------------------------------------

struct TDirectionButton {
    int32_t Tag = 0;
    int32_t Glyph = 0;
    int32_t Variant = 0;
};
struct TEffectEntry {
    QString Caption;
    int32_t Type = 0;
    std::vector<TDirectionButton> Buttons;
    int32_t Variant = 0;  // the variant of an effect without buttons
    bool Hidden = false;
};
const std::vector<TEffectEntry>& EffectMenu();
const TEffectEntry* FindEffect(int32_t type);

// A new section of the effect, or nullptr when the type builds nothing or there are no colours.
std::unique_ptr<TActionSection> BuildPatternSection(const TActionParams& params, bool fixedFrameCount, int32_t width,
                                                    int32_t height, const TColorArray& colors);

// ----- brightness ------------------------------------------------------------------------------

// The brightness the family of sendMode takes for percent: the Alder family takes the per cent
// itself, the others 0..255.
int32_t FamilyBrightness(int32_t sendMode, int32_t percent);

// ----- on/off schedule -------------------------------------------------------------------------

// The test's alternation of on and off phases, on a monotonic clock.
class TTestSchedule {
public:
    using Clock = std::chrono::steady_clock;
    // A run starts in its on phase, which lasts playSeconds.
    void Start(Clock::time_point now, int32_t playSeconds, int32_t stopSeconds);
    // Switches phase when the deadline has passed: +1 entering the on phase, -1 entering the off
    // phase, 0 when nothing changed. The next deadline is taken from the one just passed, so the
    // phases never drift.
    int32_t Advance(Clock::time_point now);
    bool OnPhase() const { return m_on; }
    Clock::time_point Deadline() const { return m_deadline; }

private:
    bool m_on = false;
    Clock::time_point m_deadline{};
    int32_t m_playSeconds = 30;
    int32_t m_stopSeconds = 30;
};

// ----- sweep bar -------------------------------------------------------------------------------

struct TSweepBar {
    int32_t Phase = 0;
    float Position = 0;
    float Speed = 1.0f;
    float Acceleration = 0.1f;
    bool Accelerating = true;
    static constexpr int32_t BarWidth = 10;
    static constexpr float TopSpeed = 12.0f;
    static constexpr TColor32 BarColor = 0xFFFF0000;
    // Draws the bar into frame (cleared black first), then moves it; random gives 0..5 for the
    // next acceleration.
    void Tick(TBitmap32& frame, const std::function<int32_t()>& random);
};

// ----- pattern frames file ---------------------------------------------------------------------

// Bytes of one frame in the frames file: whole blocks of 2048 pixels, 3 bytes each.
int64_t PatternFrameBytes(int32_t width, int32_t height);

// One export of a section's frames, run by RunPatternExport on any thread; the other thread
// reads the counters and may set Cancel.
struct TPatternExportJob {
    QString FileName;
    std::unique_ptr<TActionSection> Section;
    int32_t FrameCount = 0;
    std::atomic<bool> Cancel{false};
    std::atomic<int32_t> FramesDone{0};
    std::atomic<bool> Finished{false};
    // Set before Finished.
    bool Ok = false;
    bool Cancelled = false;
    QString Error;
};
// Writes frames 0 .. FrameCount - 1 to "<FileName>.part" and renames it over FileName when all
// are written; a cancelled or failed export removes the part and leaves FileName as it was.
void RunPatternExport(TPatternExportJob& job);
// The frames as the file holds them, into stream.
void WritePatternFrames(TActionSection& section, int32_t frameCount, TStream& stream,
                        const std::function<bool(int32_t framesDone)>& keepGoing = {});

}  // namespace testdlg
