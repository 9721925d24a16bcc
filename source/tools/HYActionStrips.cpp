// The sliding-strip effects: a gradient strip of the colour list moved across the tile.
#include "HYAction.h"

#include <algorithm>
#include <cstdint>

namespace {

// Where a strip stands after K moves from side S: 0 enters at the right, 1 at the left, 2 at the
// bottom, 3 at the top.
void StripPosition(int W, int H, int64_t Offset, int Side, const TBitmap32& Strip, int64_t& X, int64_t& Y)
{
    X = 0;
    Y = 0;
    // Offset is how far the strip has come in. With W 100 and Offset 30, side 0 puts its left edge
    // at 70; on side 1 a strip 250 wide starts at -220, so its right edge is at 30.
    switch (Side) {
    case 0:
        X = W - Offset;
        break;
    case 1:
        X = Offset - Strip.Width();
        break;
    case 2:
        Y = H - Offset;
        break;
    case 3:
        Y = Offset - Strip.Height();
        break;
    default:
        break;
    }
}

}  // namespace

// ---- TMoveAction ----

void TMoveAction::SetFramesFromCount()
{
    // A strip that moves Step pixels a frame needs that many times fewer frames, rounded up: 100
    // at Step 3 makes 34. A count of 0 still gives one frame.
    Frames = FrameCount;
    if (FrameCount == 0)
        Frames = 1;
    else if (Step > 1)
        Frames = CeilDiv(FrameCount, Step);
}

void TMoveAction::Prepare(int Variant)
{
    Direction = Variant;
    int length = 0;
    if (Direction == 0 || Direction == 1)
        length = W();
    else if (Direction == 2 || Direction == 3)
        length = H();
    else if (Direction >= 4 && Direction <= 7)
        length = W() + H();
    // A fixed count from the caller is kept. Either way FrameCount must be settled before the
    // strip is built, because the colours are repeated to fill it.
    if (!FixedFrameCount)
        FrameCount = CalcFrameCount(length, ColorCount());
    Strip = BuildGradientStrip(Direction, W(), H(), RepeatColors(Colors, FrameCount));
    SetFramesFromCount();
}

void TMoveAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    Tile.Clear(clBlack32);
    // Maps the eight directions to entry sides: the slanted ones 4 and 5 both come from the right,
    // 6 from the bottom and 7 from the top.
    static constexpr int kSide[8] = {0, 1, 2, 3, 0, 0, 2, 3};
    if (Strip && Direction >= 0 && Direction < 8) {
        int64_t x, y;
        // Counting from Index + 1 makes the first frame show Step pixels of the strip instead of
        // an empty tile.
        StripPosition(W(), H(), (int64_t(Index) + 1) * Step, kSide[Direction], *Strip, x, y);
        DrawAt(Tile, x, y, *Strip);
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TColorMoveAction ----

void TColorMoveAction::Prepare(int Variant)
{
    Direction = Variant;
    const int n = ColorCount();
    // The travel is the width of the wave's strip: the colours plus the lag of the last line.
    int64_t length = 0;
    // Each line lags Step colours behind the one before. With 10 colours, W 100 and Step 2 the
    // length is 210, which covers the last column's lag of 198 and the colours after it.
    if (Direction == 0 || Direction == 1)
        length = n + int64_t(W()) * Step;
    else if (Direction == 2 || Direction == 3)
        length = n + int64_t(H()) * Step;
    else if (Direction == 4 || Direction == 5)
        length = int64_t(W()) + H() + n;
    else if (Direction == 6 || Direction == 7)
        length = W();
    if (!FixedFrameCount)
        FrameCount = CalcFrameCount(static_cast<int>(std::min<int64_t>(length, INT32_MAX / 2)), n);
    // The repeated list replaces Colors itself, because WaveColor looks colours up there by frame
    // number.
    Colors = RepeatColors(Colors, FrameCount);
    Frames = FrameCount;
}

TColor32 TColorMoveAction::WaveColor(int64_t K) const
{
    if (K < 0 || K >= static_cast<int64_t>(Colors.size()))
        return clBlack32;
    return ActionColor32(Colors[static_cast<size_t>(K)]);
}

void TColorMoveAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    // Line i shows colour number Index - i x Step of the list, black before and after its run.
    const int w = W(), h = H();
    if (Direction == 0 || Direction == 1) {
        if (h > 0) {
            // All rows are alike when the wave runs sideways, so the first is computed and the
            // rest are copies.
            TColor32* first = Tile.ScanLine(0);
            for (int i = 0; i < w; ++i)
                first[Direction == 0 ? i : w - 1 - i] = WaveColor(int64_t(Index) - int64_t(i) * Step);
            for (int y = 1; y < h; ++y)
                std::copy(first, first + w, Tile.ScanLine(y));
        }
    } else if (Direction == 2 || Direction == 3) {
        for (int i = 0; i < h; ++i) {
            TColor32* line = Tile.ScanLine(Direction == 2 ? i : h - 1 - i);
            std::fill(line, line + w, WaveColor(int64_t(Index) - int64_t(i) * Step));
        }
    } else {
        Tile.Clear(clBlack32);
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TDuiChengMoveAction ----

void TDuiChengMoveAction::Prepare(int Variant)
{
    Direction = Variant;
    int length = 0;
    int sw = W(), sh = H();
    if (Direction == 0 || Direction == 1) {
        length = W() / 2;
        sw = W() / 2;
    } else if (Direction == 2 || Direction == 3) {
        length = H() / 2;
        sh = H() / 2;
    } else if (Direction >= 4 && Direction <= 7) {
        length = W() + H();
    }
    if (!FixedFrameCount)
        FrameCount = CalcFrameCount(length, ColorCount());
    Strip = BuildGradientStrip(Direction, sw, sh, RepeatColors(Colors, FrameCount));
    SetFramesFromCount();
}

// Draws the strip into one half of the tile, then flips that half and draws it on the other side,
// so the two always mirror each other.
void TDuiChengMoveAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    Tile.Clear(clBlack32);
    const int w = W(), h = H();
    const bool columns = Direction == 0 || Direction == 1 || Direction == 4 || Direction == 5;
    const bool rows = Direction == 2 || Direction == 3 || Direction == 6 || Direction == 7;
    if (Strip && (columns || rows)) {
        // The half is rounded up so that an odd size leaves no gap: 65 columns give a half of 33.
        const int c = columns ? HalfUp(w) : HalfUp(h);
        if (columns)
            m_half.SetSize(c, h);  // cleared to transparent black
        else
            m_half.SetSize(w, c);
        m_half.DrawMode = dmTransparent;
        // Pixels that the strip hasn't reached stay 0 and are skipped when the half is drawn onto
        // the tile.
        m_half.OuterColor = 0;
        const int64_t offset = (int64_t(Index) + 1) * Step;
        int64_t x, y;
        // The position is relative to the half, so its right or bottom edge is the middle of the
        // tile. Entering there moves the colours outwards; directions 1, 3 and 7 enter at the
        // outer edge and move inwards.
        StripPosition(m_half.Width(), m_half.Height(), offset, Direction == 1 ? 1 : Direction == 3 || Direction == 7 ? 3
                                                                 : columns ? 0 : 2,
                      *Strip, x, y);
        DrawAt(m_half, x, y, *Strip);
        Tile.Draw(0, 0, m_half);
        if (columns) {
            // The flip works in place, so it has to come after the first half has been drawn.
            FlipColumns(m_half);
            Tile.Draw(Direction == 1 ? w - c : c, 0, m_half);
        } else {
            FlipRows(m_half);
            Tile.Draw(0, c, m_half);
        }
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TJiaoCuoAction ----

void TJiaoCuoAction::Prepare(int Variant)
{
    Direction = Variant;
    const int length = Direction == 0 ? W() : Direction == 1 ? H() : 0;
    if (!FixedFrameCount)
        FrameCount = CalcFrameCount(length, ColorCount());
    const TColorArray repeated = RepeatColors(Colors, FrameCount);
    if (Direction == 0 || Direction == 1) {
        // One pixel thick is enough, since DrawFrame draws the strip once for each line.
        Strip = Direction == 0 ? BuildGradientStrip(0, W(), 1, repeated) : BuildGradientStrip(2, 1, H(), repeated);
        // The odd lines run the other way: the same strip flipped, kept beside it.
        m_flipped = std::make_unique<TBitmap32>();
        m_flipped->Assign(*Strip);
        if (Direction == 0)
            FlipColumns(*m_flipped);
        else
            FlipRows(*m_flipped);
    }
    SetFramesFromCount();
}

void TJiaoCuoAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    Tile.Clear(clBlack32);
    const int64_t offset = (int64_t(Index) + 1) * Step;
    if (Strip && m_flipped && Direction == 0) {
        // Even rows come from the right and odd rows from the left at the same offset. With 5 rows
        // both loops run 3 times: rows 0, 2, 4 and then 1, 3, 5, the last of which lies below the
        // tile.
        for (int k = 0; k < HalfUp(H()); ++k)
            DrawAt(Tile, W() - offset, 2 * k, *Strip);
        for (int k = 0; k < HalfUp(H()); ++k)
            DrawAt(Tile, offset - m_flipped->Width(), 2 * k + 1, *m_flipped);
    } else if (Strip && m_flipped && Direction == 1) {
        for (int k = 0; k < HalfUp(W()); ++k)
            DrawAt(Tile, 2 * k, H() - offset, *Strip);
        for (int k = 0; k < HalfUp(W()); ++k)
            DrawAt(Tile, 2 * k + 1, offset - m_flipped->Height(), *m_flipped);
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TVMoveAction ----

namespace {

bool VHorizontal(int Direction)
{
    return Direction == 0 || Direction == 1 || Direction == 4 || Direction == 5 || Direction == 8 || Direction == 9;
}

}  // namespace

// Prepares one V-shaped front and, from direction 4 on, its flipped copy. Directions 0 to 3 cross
// the tile once, 4 to 7 are followed by the copy from the opposite side, and 8 to 11 do this in
// one half, mirrored onto the other.
void TVMoveAction::Prepare(int Variant)
{
    Direction = Variant;
    if (Direction < 0 || Direction > 11) {
        Frames = 0;
        return;
    }
    const bool horizontal = VHorizontal(Direction);
    const int n = ColorCount();
    const int half = horizontal ? HalfUp(W()) : HalfUp(H());
    int extra;
    if (Direction <= 1 || Direction == 4 || Direction == 5)
        extra = W() + half * Step;
    else if (Direction <= 7)
        extra = H() + half * Step;
    else
        extra = half * Step + half;
    // A fixed count means repeats of the colour list here, not frames. With 10 colours and an
    // extra of 200, no fixed count gives 210 and a fixed count of 3 gives 230. FrameCount is
    // overwritten with the result.
    FrameCount = (FixedFrameCount ? FrameCount * n : n) + extra;
    TColorArray colors = RepeatColors(Colors, FrameCount);
    // The list is lengthened with black, so that the front has a dark tail behind its colours.
    colors.resize(static_cast<size_t>(std::max(FrameCount, 0)) + static_cast<size_t>(std::max(extra, 0)), 0);
    Frames = FrameCount + extra;

    // The front: one line of the colours per row (column), each starting Step pixels further
    // along than the next one towards the middle; the upper (left) half mirrored onto the other.
    const int breadth = Direction <= 7 ? (horizontal ? W() : H()) : half;
    Strip = std::make_unique<TBitmap32>();
    if (horizontal) {
        std::unique_ptr<TBitmap32> line = BuildGradientStrip(0, breadth, 1, colors);
        Strip->SetSize(line->Width() + breadth, H());
        Strip->Clear(clBlack32);
        const int rowsHalf = HalfUp(H());
        // The shift shrinks to 0 at the middle row, which makes the tip of the V: 5 rows at Step 2
        // get shifts 4, 2, 0, and the mirroring below adds 2 and 4.
        for (int r = 0; r < rowsHalf; ++r)
            DrawAt(*Strip, int64_t(rowsHalf - r - 1) * Step, r, *line);
        MirrorRows(*Strip, {0, 0, Strip->Width(), Strip->Height()}, true);
        // These directions enter from the left first, so the tip has to point right.
        if (Direction == 1 || Direction == 5 || Direction == 8 || Direction == 9)
            FlipColumns(*Strip);
    } else {
        std::unique_ptr<TBitmap32> line = BuildGradientStrip(2, 1, breadth, colors);
        Strip->SetSize(W(), line->Height() + breadth);
        Strip->Clear(clBlack32);
        const int colsHalf = HalfUp(W());
        for (int r = 0; r < colsHalf; ++r)
            DrawAt(*Strip, r, int64_t(colsHalf - r - 1) * Step, *line);
        MirrorColumns(*Strip, {0, 0, Strip->Width(), Strip->Height()}, true);
        if (Direction == 3 || Direction == 7 || Direction == 10 || Direction == 11)
            FlipRows(*Strip);
    }
    // Black counts as clear, so a second front drawn over the first doesn't blot it out. This is
    // set after the strip is built and before it is copied.
    Strip->DrawMode = dmTransparent;
    Strip->OuterColor = clBlack32;

    // Fronts that come back run a flipped copy from the other side.
    if (Direction >= 4) {
        m_mirrored = std::make_unique<TBitmap32>();
        m_mirrored->Assign(*Strip);
        if (horizontal)
            FlipColumns(*m_mirrored);
        else
            FlipRows(*m_mirrored);
    }
    // Adds time for the returning front, which sets off later than the first one.
    if (Direction == 4 || Direction == 5)
        Frames += W();
    else if (Direction == 6 || Direction == 7)
        Frames += H();
    else if (Direction >= 8)
        Frames += half;
}

void TVMoveAction::Place(int64_t K, int Side, const TBitmap32& S)
{
    int64_t x, y;
    StripPosition(W(), H(), K * Step, Side, S, x, y);
    DrawAt(Tile, x, y, S);
}

void TVMoveAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    Tile.Clear(clBlack32);
    const int64_t b = int64_t(Index) + 1;
    if (Strip && Direction >= 0 && Direction <= 11) {
        if (Direction <= 3) {
            Place(b, Direction, *Strip);
        } else if (Direction <= 7) {
            const bool horizontal = Direction <= 5;
            const int side = Direction == 4 ? 0 : Direction == 5 ? 1 : Direction == 6 ? 2 : 3;
            // Sides are numbered in pairs, so flipping the lowest bit gives the opposite one: 0
            // and 1 swap, as do 2 and 3.
            const int opposite = side ^ 1;
            const int turn = horizontal ? W() : H();
            Place(b, side, *Strip);
            // The copy starts after a number of frames equal to the tile's side, whatever Step is.
            // With a side of 64 it first appears at index 65, already 2 moves in.
            if (Index > turn)
                Place(b - turn, opposite, *m_mirrored);
        } else if (Direction <= 9) {
            Place(b, 1, *Strip);
            if (Index > W())
                Place(b - W(), 0, *m_mirrored);
            // Mirroring comes last, when both fronts are on the tile, so the right half repeats
            // everything drawn in the left.
            MirrorColumns(Tile, {0, 0, W(), H()}, true);
        } else {
            Place(b, 3, *Strip);
            if (Index > H())
                Place(b - H(), 2, *m_mirrored);
            MirrorRows(Tile, {0, 0, W(), H()}, true);
        }
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}
