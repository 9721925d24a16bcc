#pragma once
// Animated colour patterns for testing installations. An effect draws frame i of its animation
// into a tile, which is repeated over a target rectangle; a section wraps one effect and renders
// each frame on demand into one reused RGB frame, so a pattern of thousands of frames costs the
// memory of one frame plus what its effect precomputes.
//
// Colours are Windows colours (0x00BBGGRR) until they are drawn; frames are meant to be asked for
// in order 0, 1, 2 ... (the sparkle and slide-show effects carry state from frame to frame).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "FrameDataUnit.h"
#include "G32_Interface.h"
#include "Injectables.h"
#include "StreamUtils.h"

class TBitmapEffect;

// A point with 16-bit coordinates, as the particle paths store them.
struct TSmallPoint {
    int16_t X = 0;
    int16_t Y = 0;
    bool operator==(const TSmallPoint&) const = default;
};
// One list of points per frame.
using TParticlePaths = std::vector<std::vector<TSmallPoint>>;

// 32-bit colour of a Windows colour, opaque.
inline TColor32 ActionColor32(TColor C) { return WinColorToColor32(C); }

// The seed of one build's own generator, drawn from the program's random source, so that the
// bands and sparkles of one build never repeat one another and a seeded program source repeats
// the whole pattern.
uint64_t ActionSeed();

// The pixels of row Y whose centres lie in the ellipse inscribed in Box: columns X0 .. X1 - 1
// (none when X0 >= X1).
void EllipseRowSpan(const TRect& Box, int Y, int& X0, int& X1);

class TCustomAction {
public:
    TCustomAction(int Width, int Height);
    virtual ~TCustomAction();
    TCustomAction(const TCustomAction&) = delete;
    TCustomAction& operator=(const TCustomAction&) = delete;

    // Keeps the part of R that lies in the present target; an empty R or one that misses the
    // target changes nothing.
    void SetTargetRect(const TRect& R);
    // Values below 1 count as 1. The tile becomes the target divided by the block counts.
    void SetBlocks(int Vert, int Horz, int AStep);

    virtual int GetFrameCount();
    // Effects draw the frame into Tile, then call this, which repeats Tile over TargetRect.
    virtual void DrawFrame(TBitmap32& Bitmap, int Index);
    // Everything that does not depend on the frame index; called once after the fields are set.
    virtual void Prepare(int Variant) {}
    // True when DrawFrame overwrites every pixel of Bitmap: the tiles reach over the whole
    // target and the target over the whole bitmap.
    bool CoversBitmap(const TBitmap32& Bitmap) const;

    // Truncating integer helpers; a zero divisor gives 0.
    static int CeilDiv(int A, int B);
    static int HalfUp(int A) { return CeilDiv(A, 2); }
    // Frames for a travel of Length pixels with N colours: the longer of the two, doubled when
    // there is more than one colour, rounded up to a multiple of N.
    static int CalcFrameCount(int Length, int N);
    static TColorArray RepeatColors(const TColorArray& Colors, int Count);
    // Kinds 0-3: colour columns (0, 1) or rows (2, 3) followed by the last colour; 1 and 3 flipped.
    // Kinds 4-7: diagonal bands on transparent black, drawn with that as the colour key; 5 and 7
    // flipped top to bottom. Other kinds give an empty bitmap. Without colours kinds 0-3 are
    // black and kinds 4-7 stay transparent.
    static std::unique_ptr<TBitmap32> BuildGradientStrip(int Kind, int Width, int Height, const TColorArray& Colors);
    // One half of Rect copied mirrored onto the other half; the other half's own pixels are lost.
    static void MirrorColumns(TBitmap32& Bitmap, const TRect& Rect, bool LeftToRight);
    static void MirrorRows(TBitmap32& Bitmap, const TRect& Rect, bool TopToBottom);
    // Whole-bitmap flips.
    static void FlipColumns(TBitmap32& Bitmap);
    static void FlipRows(TBitmap32& Bitmap);
    // Bitmap drawn with its own draw mode at a position that may lie far outside Target.
    static void DrawAt(TBitmap32& Target, int64_t X, int64_t Y, const TBitmap32& Source);

    TBitmap32 Tile;
    int VertBlocks = 1;
    int HorzBlocks = 1;
    TRect TargetRect;
    TColorArray Colors;
    int Step = 1;
    int FrameCount = 0;
    bool FixedFrameCount = false;

protected:
    int W() const { return Tile.Width(); }
    int H() const { return Tile.Height(); }
    int ColorCount() const { return static_cast<int>(Colors.size()); }
};

// Draws nothing of its own; holds one effect and renders its frames on demand. The frame count
// is the list count of the section, whose entries stay empty.
class TActionSection : public TSection {
public:
    TActionSection();
    ~TActionSection() override;

    void SetSize(int Width, int Height);
    // Takes Action over; the present action is freed unless it is the same object.
    void SetAction(TCustomAction* AAction);
    // Reports no frames but keeps the action.
    void ResetCount();
    // Always FrameBuffer, overwritten by the next call; Index is handed to the effect unchecked.
    TFrameData* GetFrame(int32_t Index) override;
    void MoveFrame(int32_t FromIndex, int32_t ToIndex) override {}

    TCustomAction* Action() const { return m_action.get(); }
    TFrameData* FrameBuffer() const { return m_frameBuffer.get(); }
    TBitmap32& Surface() { return m_surface; }

private:
    std::unique_ptr<TFrameData> m_frameBuffer;
    TBitmap32 m_surface;
    std::unique_ptr<TCustomAction> m_action;
};

// ---- sliding strips ----

class TMoveAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    void Prepare(int Variant) override;
    int GetFrameCount() override { return Frames; }
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    int Direction = 0;
    int Frames = 0;
    std::unique_ptr<TBitmap32> Strip;

protected:
    // Frames from FrameCount and Step, at least one.
    void SetFramesFromCount();
};

// A colour wave whose columns (or rows) lag Step colours behind one another.
class TColorMoveAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    void Prepare(int Variant) override;
    int GetFrameCount() override { return Frames; }
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    int Direction = 0;
    int Frames = 0;
    // Colour number K of the (repeated) list, black outside it.
    TColor32 WaveColor(int64_t K) const;
};

// Two mirrored halves about the centre line.
class TDuiChengMoveAction : public TMoveAction {
public:
    using TMoveAction::TMoveAction;
    void Prepare(int Variant) override;
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

private:
    TBitmap32 m_half;
};

// Interleaved lines moving in opposite directions.
class TJiaoCuoAction : public TMoveAction {
public:
    using TMoveAction::TMoveAction;
    void Prepare(int Variant) override;
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

private:
    std::unique_ptr<TBitmap32> m_flipped;
};

// A "V"-shaped front; Direction 0-11 is the variant plus 4 x the mode.
class TVMoveAction : public TMoveAction {
public:
    using TMoveAction::TMoveAction;
    void Prepare(int Variant) override;
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

private:
    void Place(int64_t K, int Side, const TBitmap32& S);
    std::unique_ptr<TBitmap32> m_mirrored;
};

// ---- whole-area effects ----

class TJianBianAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    void SetStep(int S);
    int GetFrameCount() override;
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    bool Stepped = false;
    int StepLen = 1;
};

// Rings that take the colours one after the other. Every pixel of the tile belongs to one ring;
// the rings are kept as one ring number per pixel.
class TFangGuangAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    void Prepare(int Variant) override;
    int GetFrameCount() override { return FrameCount; }
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    int RingCount() const { return m_ringCount; }
    // Ring number of every tile pixel, row by row.
    const std::vector<int32_t>& RingMap() const { return m_ringMap; }

    int Variant = 0;

    // The elliptic rings of a Width x Height area as row spans (Ring, Y, X0, X1 exclusive), in
    // ring order from the centre outwards. A pixel lies in the elliptic region of a box when its
    // centre lies in the ellipse inscribed in the box; each ring is the exclusive or of the
    // regions of two boxes one pixel apart, cut to the area.
    struct TRingSpan {
        int Ring;
        int Y;
        int X0;
        int X1;
    };
    static std::vector<TRingSpan> EllipticRingSpans(int Width, int Height);

private:
    int m_ringCount = 0;
    std::vector<int32_t> m_ringMap;
    std::vector<TColor32> m_ringColors;
};

// A spiral or conic gradient of the colours that turns one colour a frame.
class TXuanZhuanAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    void Prepare(int Variant) override;
    int GetFrameCount() override { return CeilDiv(FrameCount, Step); }
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    int Variant = 0;
    TArrayOfColor32 Pixels;
    TArrayOfFixed IndexMap;
};

// ---- note bars, sparkles, pictures, sprites ----

class THYYingfu {
public:
    int Band = 1;
};

// The note bars of one build: for every band run and frame the bar length, with the frames
// rendered when asked for. Holds no frames in its list.
class TNoteBarSection : public TSection {
public:
    TFrameData* GetFrame(int32_t Index) override;
    void MoveFrame(int32_t FromIndex, int32_t ToIndex) override {}
    // Frame Index (0 <= Index < Count) drawn into Bitmap, which takes the section's size.
    void RenderTo(TBitmap32& Bitmap, int Index) const;
    // Bytes held for the bar lengths.
    size_t LengthBytes() const { return m_lengths.size() * sizeof(uint16_t); }

private:
    friend std::unique_ptr<TSection> BuildNoteBars(const THYYingfu&, int, const TRect&, const TColorArray&, int,
                                                   IRandomSource&);
    // A line of Length pixels holding the first and the second pass's bars of those lengths.
    void BarLine(TColor32* Line, int Length, int First, int Second) const;

    bool m_vertical = false;
    bool m_flipped = false;
    int m_band = 1;
    int m_bandCount = 0;  // bands of the first pass
    int m_frames = 0;
    TArrayOfColor32 m_colors;
    // [run][frame]; runs are the first pass's bands, then the second pass's.
    std::vector<uint16_t> m_lengths;
    // Made on the first GetFrame only; the effect draws straight into its tile.
    std::unique_ptr<TFrameData> m_frame;
    TBitmap32 m_bitmap;
};

// Level-meter bars that rise and fall at random: variant 0 anchored right, 1 left, 2 bottom,
// 3 top. Band is the thickness of one band. No section for other variants.
std::unique_ptr<TSection> BuildNoteBars(const THYYingfu& Params, int Variant, const TRect& Rect,
                                        const TColorArray& Colors, int FrameCount, IRandomSource& Random);

class TYingfuAction : public TCustomAction {
public:
    TYingfuAction(int Width, int Height);
    void Prepare(int Variant) override;
    int GetFrameCount() override;
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    std::unique_ptr<TSection> Section;

private:
    glimora::SeededRandom m_random;
};

class TRandpos {
public:
    int X = 0;
    int Y = 0;
    int Age = 0;
    int Life = 0;
};

class TRandAction : public TCustomAction {
public:
    TRandAction(int Width, int Height);
    ~TRandAction() override;
    void Prepare(int Variant) override;
    int GetFrameCount() override { return FrameCount; }
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    int Variant = 0;
    int NextColor = 0;
    std::vector<QPoint> Points;
    std::unique_ptr<TBitmap32> Sprite;
    std::vector<std::unique_ptr<TRandpos>> Sparkles;
    std::vector<int> Respawns;
    int SparkleWidth = 1;
    int SparkleHeight = 1;
    int SparkleCount = 1;
    int Period = 1;
    int Shape = 0;

private:
    void DrawSparkle(int X, int Y, TColor32 C);
    QPoint RandomPlace();
    // A place (top-left corner) that no live sparkle has; false when every place is taken.
    bool FreePlace(QPoint& Place);
    void Occupy(int X, int Y, int Delta);

    glimora::SeededRandom m_random;
    TBitmap32 m_sparkle;
    // Live sparkles per place, and the number of places with any.
    std::vector<int32_t> m_occupied;
    int64_t m_placesTaken = 0;
};

class TPicAction : public TCustomAction {
public:
    TPicAction(int Width, int Height);
    ~TPicAction() override;
    void Prepare(int Variant) override;
    int GetFrameCount() override { return Frames; }
    void DrawFrame(TBitmap32& Bitmap, int Index) override;

    int Variant = 0;
    int Frames = 0;
    std::unique_ptr<TBitmapEffect> Effect;
    QStringList Pictures;
    int Current = -1;

private:
    void PickRandomTransition();
    glimora::SeededRandom m_random;
};

class TParticleAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int GetFrameCount() override { return FrameCount; }
    void DrawFrame(TBitmap32& Bitmap, int Index) override;
    void SetPaths(const TParticlePaths& APaths) { Paths = APaths; }
    void LoadSprite(const QString& FileName, int Width, int Height);

    int Variant = 0;
    QString SpriteFile;
    int SpriteWidth = 0;
    int SpriteHeight = 0;
    std::unique_ptr<TBitmap32> Sprite;
    TParticlePaths Paths;
};

// Decodes a PNG with its transparency into Bitmap; true when the picture had any. Throws when
// the file cannot be read or is no PNG.
bool LoadPngToBitmap32(TBitmap32& Bitmap, const QString& FileName);

// ---- parameters and factory ----

class TActionParams {
public:
    int EffectType = 0;
    int Variant = 0;
    int Step = 1;
    int VertBlocks = 1;
    int HorzBlocks = 1;
    int FrameCount = 100;
    int Mode = 0;
    const QStringList* Pictures = nullptr;
    int Period = 0;
    TParticlePaths Paths;
    QString SpriteFile;
    int SpriteWidth = 0;
    int SpriteHeight = 0;
};

// Fill the fields, call one build, drop the factory. Every build returns a new section that the
// caller owns.
class THYActionEX {
public:
    int VertBlocks = 1;
    int HorzBlocks = 1;
    int Step = 1;
    TRect TargetRect;
    int FrameCount = 0;
    bool FixedFrameCount = false;
    int Mode = 0;
    int Period = 0;
    const QStringList* Pictures = nullptr;
    QString SpriteFile;
    int SpriteWidth = 0;
    int SpriteHeight = 0;
    const TParticlePaths* Paths = nullptr;

    std::unique_ptr<TActionSection> BuildMove(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildJianBian(bool Unstepped, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildFangGuang(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildXuanZhuan(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildColorMove(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildDuiChengMove(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildJiaoCuo(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildYingfu(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildVMove(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildPic(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildRand(int Variant, int Width, int Height, const TColorArray& Colors);
    std::unique_ptr<TActionSection> BuildParticle(int Variant, int Width, int Height, const TColorArray& Colors);

private:
    // Section of the given size holding Action; the target rectangle is handed over first.
    std::unique_ptr<TActionSection> Finish(int Width, int Height, TCustomAction* Action, int PrepareArg);
    void HandOver(TCustomAction& Action, const TColorArray& Colors, bool Fixed, bool Blocks);
    // The common build: target and blocks handed over, then Prepare (PrepareArg).
    template <class T>
    std::unique_ptr<TActionSection> BuildPrepared(int PrepareArg, int Width, int Height, const TColorArray& Colors,
                                                  bool Fixed);
};
