/*
 * Draws tiled colour animations and packs each one into a section that delivers finished frames. A
 * Build function creates an action, hands it the target rectangle, block grid, colours and frame
 * counts, and lets it prepare before a TActionSection takes ownership. The action owns one tile,
 * sized to a single block of the target, and DrawFrame repeats that tile over the grid. GetFrame
 * has the action draw onto the section's surface and converts that into the section's frame
 * buffer. Order matters: the section reads the frame count once, when it receives the action, so
 * whatever affects the count must be set by then.
 */
#include "HYAction.h"

#include <algorithm>
#include <climits>
#include <cstring>

uint64_t ActionSeed()
{
    // The two draws are separate statements because the operands of one | expression have no fixed
    // evaluation order, and a repeatable source would then not give a repeatable seed.
    IRandomSource& source = glimora::Random();
    const auto high = static_cast<uint64_t>(source.Next(INT32_MAX));
    const auto low = static_cast<uint64_t>(source.Next(INT32_MAX));
    return (high << 32) | low;
}

// ---- TCustomAction ----

TCustomAction::TCustomAction(int Width, int Height) : Tile(std::max(Width, 0), std::max(Height, 0))
{
    // The target starts as the whole area; SetTargetRect can only narrow it from here.
    TargetRect = {0, 0, Tile.Width(), Tile.Height()};
}

TCustomAction::~TCustomAction() = default;

// Rounds up for a non-negative A and a positive B: 10 over 3 gives 3 + 1 = 4. A zero divisor
// yields 0 instead of a crash.
int TCustomAction::CeilDiv(int A, int B)
{
    if (B == 0)
        return 0;
    return A / B + (A % B != 0 ? 1 : 0);
}

// N of 1 returns the larger of Length and N as it is. Otherwise that value is doubled and, unless
// N is 0, rounded up to a multiple of N: Length 10 with N 3 gives 20, then 3 * (22 / 3) = 21. The
// sums run in 64 bits and are cut to INT_MAX, where the result need not be a multiple any more.
int TCustomAction::CalcFrameCount(int Length, int N)
{
    int64_t c = std::max(Length, N);
    if (N == 1)
        return static_cast<int>(c);
    c *= 2;
    if (N == 0)
        return static_cast<int>(std::min<int64_t>(c, INT_MAX));
    c = N * ((c + N - 1) / N);
    return static_cast<int>(std::min<int64_t>(c, INT_MAX));
}

// Cycles through the colours until Count entries are filled, so two colours and a Count of 5 give
// A B A B A. A negative Count gives an empty array; without colours the entries keep their default
// value.
TColorArray TCustomAction::RepeatColors(const TColorArray& Colors, int Count)
{
    TColorArray result(static_cast<size_t>(std::max(Count, 0)));
    const size_t n = Colors.size();
    if (n == 0)
        return result;
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = Colors[i % n];
    return result;
}

// Kinds 0 to 3 put one line per colour at the leading edge and fill the rest with the last colour;
// the strip is n longer than the area along that axis. Odd kinds are the flipped form of the even
// kind before them. Kinds 4 to 7 shift the same line by one pixel per row or column, which makes
// diagonals. Any other kind returns the bitmap as constructed.
std::unique_ptr<TBitmap32> TCustomAction::BuildGradientStrip(int Kind, int Width, int Height,
                                                              const TColorArray& Colors)
{
    auto strip = std::make_unique<TBitmap32>();
    const int n = static_cast<int>(Colors.size());
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    auto c = [&](int i) { return ActionColor32(Colors[static_cast<size_t>(i)]); };
    switch (Kind) {
    case 0:
    case 1:
        strip->SetSize(Width + n, Height);
        strip->Clear(n > 0 ? c(n - 1) : clBlack32);
        for (int i = 0; i < n; ++i)
            strip->FillRect(i, 0, i + 1, Height, c(i));
        if (Kind == 1)
            FlipColumns(*strip);
        break;
    case 2:
    case 3:
        strip->SetSize(Width, Height + n);
        strip->Clear(n > 0 ? c(n - 1) : clBlack32);
        for (int i = 0; i < n; ++i)
            strip->FillRect(0, i, Width, i + 1, c(i));
        if (Kind == 3)
            FlipRows(*strip);
        break;
    case 4:
    case 5:
    case 6:
    case 7: {
        const int length = Width + Height + n;
        const bool rows = Kind <= 5;
        if (rows)
            strip->SetSize(length, Height);
        else
            strip->SetSize(Width, length);
        strip->DrawMode = dmTransparent;
        strip->OuterColor = 0;
        // Has to come before the line is built, since c(n - 1) would index before the first colour
        // when there are none.
        if (n == 0 || strip->Empty())
            break;
        std::vector<TColor32> line(static_cast<size_t>(length), c(n - 1));
        for (int i = 0; i < n; ++i)
            line[static_cast<size_t>(i)] = c(i);
        // Each row (column) holds the line from its own start, cut at the strip's end.
        if (rows) {
            for (int y = 0; y < Height; ++y) {
                // With Width 4, Height 3 and two colours the length is 9: row 0 starts at column 3
                // and row 2 at column 1. Pixels left of the start are not written.
                const int start = Height - y;
                std::copy(line.begin(), line.begin() + (length - start), strip->ScanLine(y) + start);
            }
        } else {
            for (int x = 0; x < Width; ++x)
                for (int y = x; y < length; ++y)
                    strip->SetPixel(x, y, line[static_cast<size_t>(y - x)]);
        }
        if (Kind == 5 || Kind == 7)
            FlipRows(*strip);
        break;
    }
    default:
        break;
    }
    return strip;
}

// Copies one half over the other in place, so the overwritten half is lost. With a width of 5, h
// is 2 and the middle column stays as it is.
void TCustomAction::MirrorColumns(TBitmap32& Bitmap, const TRect& Rect, bool LeftToRight)
{
    const QRect r = Rect.ToQRect().intersected(Bitmap.BoundsRect());
    if (r != Rect.ToQRect())
        return;  // a rectangle beyond the bitmap would read and write outside it
    const int h = Rect.Width() / 2;
    for (int y = Rect.Top; y < Rect.Bottom; ++y) {
        TColor32* line = Bitmap.ScanLine(y);
        for (int k = 0; k < h; ++k) {
            if (LeftToRight)
                line[Rect.Right - 1 - k] = line[Rect.Left + k];
            else
                line[Rect.Left + k] = line[Rect.Right - 1 - k];
        }
    }
}

// Row counterpart of MirrorColumns, with the same refusal of a rectangle that leaves the bitmap.
// As k stays below half the height, the two rows are never the same one and memcpy sees no
// overlap.
void TCustomAction::MirrorRows(TBitmap32& Bitmap, const TRect& Rect, bool TopToBottom)
{
    const QRect r = Rect.ToQRect().intersected(Bitmap.BoundsRect());
    if (r != Rect.ToQRect())
        return;
    const int h = Rect.Height() / 2;
    const size_t bytes = static_cast<size_t>(Rect.Width()) * 4;
    for (int k = 0; k < h; ++k) {
        TColor32* top = Bitmap.ScanLine(Rect.Top + k) + Rect.Left;
        TColor32* bottom = Bitmap.ScanLine(Rect.Bottom - 1 - k) + Rect.Left;
        if (TopToBottom)
            std::memcpy(bottom, top, bytes);
        else
            std::memcpy(top, bottom, bytes);
    }
}

// Reverses the whole bitmap rather than copying a half, so a second call restores it.
void TCustomAction::FlipColumns(TBitmap32& Bitmap)
{
    for (int y = 0; y < Bitmap.Height(); ++y)
        std::reverse(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + Bitmap.Width());
}

void TCustomAction::FlipRows(TBitmap32& Bitmap)
{
    for (int y = 0, z = Bitmap.Height() - 1; y < z; ++y, --z)
        std::swap_ranges(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + Bitmap.Width(), Bitmap.ScanLine(z));
}

// The 64-bit test comes before the narrowing: what passes it overlaps the target, so both
// positions fit an int.
void TCustomAction::DrawAt(TBitmap32& Target, int64_t X, int64_t Y, const TBitmap32& Source)
{
    // Far positions come from large frame indices; anything wholly outside draws nothing.
    if (X >= Target.Width() || Y >= Target.Height() || X + Source.Width() <= 0 || Y + Source.Height() <= 0)
        return;
    Target.Draw(static_cast<int>(X), static_cast<int>(Y), Source);
}

// Intersects with the current target, so repeated calls can only shrink it. An empty rectangle, or
// one that misses the current target, leaves target and tile unchanged.
void TCustomAction::SetTargetRect(const TRect& R)
{
    if (R.Left >= R.Right || R.Top >= R.Bottom)
        return;
    const TRect cut = {std::max(R.Left, TargetRect.Left), std::max(R.Top, TargetRect.Top),
                       std::min(R.Right, TargetRect.Right), std::min(R.Bottom, TargetRect.Bottom)};
    if (cut.Left >= cut.Right || cut.Top >= cut.Bottom)
        return;
    TargetRect = cut;
    Tile.SetSize(CeilDiv(TargetRect.Width(), HorzBlocks), CeilDiv(TargetRect.Height(), VertBlocks));
}

// The vertical count comes first. Values below 1 become 1, because CeilDiv would answer 0 for zero
// blocks and leave an empty tile. A 10 pixel wide target in 3 blocks gets a tile 4 wide; DrawFrame
// cuts off the 2 pixels of overhang.
void TCustomAction::SetBlocks(int Vert, int Horz, int AStep)
{
    VertBlocks = std::max(Vert, 1);
    HorzBlocks = std::max(Horz, 1);
    Step = std::max(AStep, 1);
    // From the target, not the tile: a second call must not divide the tile again.
    Tile.SetSize(CeilDiv(TargetRect.Width(), HorzBlocks), CeilDiv(TargetRect.Height(), VertBlocks));
}

int TCustomAction::GetFrameCount() { return 0; }

// Tells GetFrame whether it may skip clearing. It must stay in step with the area DrawFrame
// writes: a wrong true leaves pixels of the previous frame visible, a wrong false only costs a
// clear.
bool TCustomAction::CoversBitmap(const TBitmap32& Bitmap) const
{
    return TargetRect.Left <= 0 && TargetRect.Top <= 0 && TargetRect.Right >= Bitmap.Width() &&
           TargetRect.Bottom >= Bitmap.Height() && int64_t(Tile.Width()) * HorzBlocks >= TargetRect.Width() &&
           int64_t(Tile.Height()) * VertBlocks >= TargetRect.Height() && !Tile.Empty();
}

// Copies the tile as it stands into every block, clipped to both target and bitmap; Index plays no
// part here.
void TCustomAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    const QRect clip = TargetRect.ToQRect().intersected(Bitmap.BoundsRect());
    const int tw = Tile.Width(), th = Tile.Height();
    if (clip.isEmpty() || tw <= 0 || th <= 0)
        return;
    for (int r = 0; r < VertBlocks; ++r) {
        const int64_t top = int64_t(TargetRect.Top) + int64_t(r) * th;
        const int64_t y0 = std::max<int64_t>(top, clip.top());
        // QRect's bottom and right are inclusive, hence the + 1 to get an exclusive end.
        const int64_t y1 = std::min<int64_t>(top + th, int64_t(clip.bottom()) + 1);
        if (y0 >= y1)
            continue;
        for (int k = 0; k < HorzBlocks; ++k) {
            const int64_t left = int64_t(TargetRect.Left) + int64_t(k) * tw;
            const int64_t x0 = std::max<int64_t>(left, clip.left());
            // For a target from 0 to 10 and a tile 4 wide, the third block starts at 8 and ends at
            // min(12, 10), so 2 pixels are copied.
            const int64_t x1 = std::min<int64_t>(left + tw, int64_t(clip.right()) + 1);
            if (x0 >= x1)
                continue;
            const size_t bytes = static_cast<size_t>(x1 - x0) * 4;
            for (int64_t y = y0; y < y1; ++y)
                std::memcpy(Bitmap.ScanLine(static_cast<int>(y)) + x0,
                            Tile.ScanLine(static_cast<int>(y - top)) + (x0 - left), bytes);
        }
    }
}

// ---- TActionSection ----

TActionSection::TActionSection() : m_frameBuffer(std::make_unique<TFrameData>(1, 1)) {}

TActionSection::~TActionSection() = default;

// Surface and frame buffer are resized together because GetFrame converts one into the other.
void TActionSection::SetSize(int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    Width = AWidth;
    Height = AHeight;
    m_frameBuffer->SetSize(AWidth, AHeight);
    m_surface.SetSize(AWidth, AHeight);
}

// Takes ownership and deletes the previous action. Passing the held action again must return
// early, as reset would delete the very object it then keeps. A null action sets the count to 0.
void TActionSection::SetAction(TCustomAction* AAction)
{
    if (AAction == m_action.get())
        return;
    m_action.reset(AAction);
    SetCount(m_action ? std::max(m_action->GetFrameCount(), 0) : 0);
}

// Clears only the count; the action stays, and GetFrame can still draw with it.
void TActionSection::ResetCount() { SetCount(0); }

// The returned buffer belongs to the section and is overwritten by the next call. Without an
// action it is returned as it stands. Index goes to the action without a range check.
TFrameData* TActionSection::GetFrame(int32_t Index)
{
    if (!m_action)
        return m_frameBuffer.get();
    // Black behind the target; a frame that covers the whole surface needs no clearing first.
    if (!m_action->CoversBitmap(m_surface))
        m_surface.Clear(clBlack32);
    m_action->DrawFrame(m_surface, Index);
    Bitmap32ToFrameData(m_surface, *m_frameBuffer);
    return m_frameBuffer.get();
}

// ---- THYActionEX ----

void THYActionEX::HandOver(TCustomAction& Action, const TColorArray& Colors, bool Fixed, bool Blocks)
{
    Action.SetTargetRect(TargetRect);
    if (Blocks)
        Action.SetBlocks(VertBlocks, HorzBlocks, Step);
    Action.Colors = Colors;
    Action.FrameCount = FrameCount;
    if (Fixed)
        Action.FixedFrameCount = FixedFrameCount;
}

// Owns the raw pointer from the first line, so an exception in Prepare or while the section is
// built still frees it. Action must not be null. Prepare runs after the caller's settings and
// before SetAction, which reads the frame count.
std::unique_ptr<TActionSection> THYActionEX::Finish(int Width, int Height, TCustomAction* Action, int PrepareArg)
{
    std::unique_ptr<TCustomAction> owned(Action);
    Action->Prepare(PrepareArg);
    auto section = std::make_unique<TActionSection>();
    section->SetSize(Width, Height);
    section->SetAction(owned.release());
    return section;
}

// Shared path for actions that need nothing beyond HandOver; PrepareArg reaches the action's
// Prepare unchanged.
template <class T>
std::unique_ptr<TActionSection> THYActionEX::BuildPrepared(int PrepareArg, int Width, int Height,
                                                          const TColorArray& Colors, bool Fixed)
{
    auto* a = new T(Width, Height);
    HandOver(*a, Colors, Fixed, true);
    return Finish(Width, Height, a, PrepareArg);
}

std::unique_ptr<TActionSection> THYActionEX::BuildMove(int Variant, int Width, int Height, const TColorArray& Colors)
{
    return BuildPrepared<TMoveAction>(Variant, Width, Height, Colors, true);
}

std::unique_ptr<TActionSection> THYActionEX::BuildJianBian(bool Unstepped, int Width, int Height,
                                                           const TColorArray& Colors)
{
    auto* a = new TJianBianAction(Width, Height);
    HandOver(*a, Colors, true, true);
    // SetBlocks has already stored the step; this further call is what Unstepped leaves out. It
    // precedes SetAction so that the count is read afterwards. Prepare is not called on this path.
    if (!Unstepped)
        a->SetStep(Step);
    auto section = std::make_unique<TActionSection>();
    section->SetSize(Width, Height);
    section->SetAction(a);
    return section;
}

std::unique_ptr<TActionSection> THYActionEX::BuildFangGuang(int Variant, int Width, int Height,
                                                            const TColorArray& Colors)
{
    return BuildPrepared<TFangGuangAction>(Variant, Width, Height, Colors, true);
}

std::unique_ptr<TActionSection> THYActionEX::BuildXuanZhuan(int Variant, int Width, int Height,
                                                            const TColorArray& Colors)
{
    return BuildPrepared<TXuanZhuanAction>(Variant, Width, Height, Colors, false);
}

std::unique_ptr<TActionSection> THYActionEX::BuildColorMove(int Variant, int Width, int Height,
                                                            const TColorArray& Colors)
{
    return BuildPrepared<TColorMoveAction>(Variant, Width, Height, Colors, true);
}

std::unique_ptr<TActionSection> THYActionEX::BuildDuiChengMove(int Variant, int Width, int Height,
                                                               const TColorArray& Colors)
{
    return BuildPrepared<TDuiChengMoveAction>(Variant, Width, Height, Colors, true);
}

std::unique_ptr<TActionSection> THYActionEX::BuildJiaoCuo(int Variant, int Width, int Height,
                                                          const TColorArray& Colors)
{
    return BuildPrepared<TJiaoCuoAction>(Variant, Width, Height, Colors, true);
}

std::unique_ptr<TActionSection> THYActionEX::BuildYingfu(int Variant, int Width, int Height,
                                                         const TColorArray& Colors)
{
    return BuildPrepared<TYingfuAction>(Variant, Width, Height, Colors, false);
}

std::unique_ptr<TActionSection> THYActionEX::BuildVMove(int Variant, int Width, int Height, const TColorArray& Colors)
{
    // Mode selects a group of four variants: Variant 2 with Mode 1 prepares as 6.
    return BuildPrepared<TVMoveAction>(Variant + 4 * Mode, Width, Height, Colors, true);
}

std::unique_ptr<TActionSection> THYActionEX::BuildPic(int Variant, int Width, int Height, const TColorArray& Colors)
{
    auto* a = new TPicAction(Width, Height);
    HandOver(*a, Colors, true, true);
    // Without pictures the action keeps its own list; either way the list is settled before Finish
    // calls Prepare.
    if (Pictures)
        a->Pictures = *Pictures;
    return Finish(Width, Height, a, Variant);
}

std::unique_ptr<TActionSection> THYActionEX::BuildRand(int Variant, int Width, int Height, const TColorArray& Colors)
{
    auto* a = new TRandAction(Width, Height);
    a->SetTargetRect(TargetRect);
    // HandOver is not used because the block counts and Step serve as sparkle size and number
    // below. One block keeps the tile as large as the target, and SetBlocks raises the step of 0
    // to 1.
    a->SetBlocks(1, 1, 0);
    a->Colors = Colors;
    a->FrameCount = FrameCount;
    a->SparkleCount = Step;
    a->SparkleWidth = HorzBlocks;
    a->SparkleHeight = VertBlocks;
    a->Period = Period;
    a->Shape = Mode;
    return Finish(Width, Height, a, Variant);
}

std::unique_ptr<TActionSection> THYActionEX::BuildParticle(int Variant, int Width, int Height,
                                                           const TColorArray& Colors)
{
    auto* a = new TParticleAction(Width, Height);
    // The block grid and FixedFrameCount are not handed over, so the action keeps its own. Paths
    // and sprite follow before Finish, so they are in place when Prepare runs.
    HandOver(*a, Colors, false, false);
    if (Paths)
        a->SetPaths(*Paths);
    a->LoadSprite(SpriteFile, SpriteWidth, SpriteHeight);
    return Finish(Width, Height, a, Variant);
}
