#pragma once
// Drawing helpers on TBitmap32: shapes and Bezier polygons in 16.16 fixed point, and the colour
// arrays and per-pixel index maps of the conic and spiral gradients.
//
// Every routine keeps its state in locals, so the helpers may run on several threads at once as
// long as each thread draws on its own bitmap.
#include "Bitmap32.h"
#include "StreamUtils.h"

#include <cstdint>
#include <vector>

// 16.16 fixed point: the high 16 bits are the integer part.
using TFixed = int32_t;
constexpr TFixed FixedOne = 0x10000;
constexpr TFixed FixedHalf = 0x8000;

struct TFixedPoint {
    TFixed X = 0;
    TFixed Y = 0;
    bool operator==(const TFixedPoint&) const = default;
};

using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfFixed = std::vector<TFixed>;
using TArrayOfColor32 = std::vector<TColor32>;

// Whole pixels to fixed point; values beyond the 16-bit integer range saturate.
TFixed Fixed(int value);
TFixed Fixed(double value);  // nearest 1/65536, saturating
constexpr TFixedPoint FixedPoint(TFixed x, TFixed y) { return {x, y}; }
constexpr double FixedToFloat(TFixed value) { return value / 65536.0; }

// A fixed rectangle in 64 bits, so that a bitmap's area of 32768 pixels or more still fits.
struct TFixedArea {
    int64_t Left = 0;
    int64_t Top = 0;
    int64_t Right = 0;
    int64_t Bottom = 0;
    bool IsZero() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
};
TFixedArea BitmapArea(const TBitmap32& bitmap);

// Where P lies against Area: 1 right, else 3 below, else 0 left, else 2 above, else 4 inside.
int OutsideCode(const TFixedPoint& P, const TFixedArea& Area);
// True when every point has the same outside code and it is not 4; an empty set is outside.
bool AllOutsideOnOneSide(const TFixedPoint* Points, size_t Count, const TFixedArea& Area);

// Paths of the shapes; every curve is a chain of cubic Bezier segments (start point, then two
// control points and an end point per segment).
TArrayOfFixedPoint EllipsePath(const TFixedPoint& TopLeft, const TFixedPoint& BottomRight);
TArrayOfFixedPoint RoundRectPath(const TFixedPoint& TopLeft, const TFixedPoint& BottomRight, TFixed Radius);

// Flattens a Bezier chain into pieces whose control polygon is at most Tolerance long; the first
// point and every third point after it are the pieces' end points. Segments wholly outside Clip
// on one side go in unsplit; a zero Clip turns that off. Nothing is flattened unless the count is
// above 1 and (count - 1) is a multiple of 3.
TArrayOfFixedPoint FlattenBezier(const TArrayOfFixedPoint& Points, TFixed Tolerance, const TFixedArea& Clip);
// The vertices DrawBezierPolygon passes on: every third point of the flattened chain.
TArrayOfFixedPoint BezierPolygonVertices(const TArrayOfFixedPoint& Points, const TFixedArea& Clip);

// Mode bits: 4 fills the area, bit 0 antialiases, bits 0-1 = 3 gives the fixed-point antialiased
// outline, 15 fills plainly and then draws the antialiased outline. FillRule 0 is even-odd, any
// other value non-zero winding.
void DrawPolygon(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, uint8_t FillRule,
                 bool Closed, int Mode);
void DrawBezierPolygon(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, uint8_t FillRule,
                       bool Closed, int Mode);
void DrawEllipse(TBitmap32& Bitmap, const TFixedPoint& TopLeft, const TFixedPoint& BottomRight, TColor32 Color,
                 int Mode);
void DrawRoundRect(TBitmap32& Bitmap, const TFixedPoint& TopLeft, const TFixedPoint& BottomRight, TFixed Radius,
                   int Mode, TColor32 Color);
// Kind 0 circle, 1 square, 2 triangle, 3 plus, 4 cross, 5 cross with a vertical bar; Radius is
// the half size. Mode applies to kinds 0 to 2 only.
void DrawShape(TBitmap32& Bitmap, const TFixedPoint& Center, uint8_t Kind, int Mode, TColor32 Color, TFixed Radius);
// A thin antialiased line in fixed coordinates.
void LineXS(TBitmap32& Bitmap, TFixed X1, TFixed Y1, TFixed X2, TFixed Y2, TColor32 Color);

bool RectInRect(const TRect& Inner, const TRect& Outer);

// Per-channel mix, alpha included: (A * WA + B * (255 - WA)) / 255, rounded.
TColor32 MixColor32(TColor32 A, TColor32 B, uint32_t WA);

void CloseColorArray(const TArrayOfColor32& Colors, TArrayOfColor32& Result);
// Result always gets Count entries (none for Count <= 0); an empty Colors gives entries of 0.
void ResampleColors(const TArrayOfColor32& Colors, int Count, TArrayOfColor32& Result);
// The colour at the fraction X along Colors; 0 for an empty array.
TColor32 ColorAt(const TArrayOfColor32& Colors, float X);
// The colour of a 16.16 position in a repeating colour array.
TColor32 ColorAtIndex(const TArrayOfColor32& Colors, TFixed Position);
void RotateColorsLeft(const TArrayOfColor32& Colors, int N, TArrayOfColor32& Result);
void RotateColorsRight(const TArrayOfColor32& Colors, int N, TArrayOfColor32& Result);

// Size x Size, cleared; a soft disc in byte Channel (0 blue .. 3 alpha) of every pixel.
void MakeRadialMask(TBitmap32& Bitmap, int Size, int Channel);
void BuildConicIndexMap(int Width, int Height, int ColorCount, TArrayOfFixed& Map);
void BuildSpiralIndexMap(int Width, int Height, int ColorCount, TArrayOfFixed& Map, bool Forward);
// Pixels beyond the map's length are left as they are.
void FillFromIndexMap(TBitmap32& Bitmap, const TArrayOfFixed& Map, const TArrayOfColor32& Colors);
// The ways FillFromIndexMap fills, all giving the same pixels: Plain blends each pixel, Table looks
// each up in a table of every blend, Avx2 (up to 8 colours) and Avx512 (up to 32) blend in vector
// registers that hold the colours. FillFromIndexMap takes the fastest the processor and the colour
// count allow; FillFromIndexMapBy takes the one given, and returns false, drawing nothing, where
// that one cannot run.
enum class TIndexMapFill { Plain, Table, Avx2, Avx512 };
bool FillFromIndexMapBy(TIndexMapFill Path, TBitmap32& Bitmap, const TArrayOfFixed& Map, const TArrayOfColor32& Colors);
void FillSpiralGradient(TBitmap32& Bitmap, const TArrayOfColor32& Colors, bool Forward);
