// Note bars, sparkles, the slide show and the sprite paths.
#include "HYAction.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "Effect.h"
#include "Numbers.h"
#include "Resamplers.h"

// ---- note bars ----

namespace {

// Frames computed before the first kept one, so that the bands are already busy at frame 0.
constexpr int kLeadIn = 50;

}  // namespace

// Builds a section holding bar lengths instead of pictures: one length per run and frame, from
// which RenderTo paints a frame when asked. Variants 0 and 1 stack the bands downwards, 2 and 3
// place them side by side, and the odd ones turn the bars round. Another variant gives a null
// section, which callers have to expect.
std::unique_ptr<TSection> BuildNoteBars(const THYYingfu& Params, int Variant, const TRect& Rect,
                                        const TColorArray& Colors, int FrameCount, IRandomSource& Random)
{
    if (Variant < 0 || Variant > 3)
        return nullptr;
    auto section = std::make_unique<TNoteBarSection>();
    const int w = std::max(Rect.Width(), 0), h = std::max(Rect.Height(), 0);
    section->Width = w;
    section->Height = h;
    section->m_vertical = Variant >= 2;
    section->m_flipped = Variant == 1 || Variant == 3;
    section->m_band = std::max(Params.Band, 1);
    section->m_frames = std::max(FrameCount, 0);
    for (TColor c : Colors)
        section->m_colors.push_back(ActionColor32(c));

    const int along = section->m_vertical ? w : h;   // bands follow one another this way
    // A bar of length n shows the first n colours, so its length may exceed neither the space it
    // grows in nor the colour list. BarLine and RenderTo index m_colors without a check and rely
    // on this cap.
    const int across = section->m_vertical ? h : w;  // bars grow this way
    // Lengths are kept in 16 bits; no tile is that wide.
    const int maxLen = std::min({across, static_cast<int>(Colors.size()), 65534});
    const int band = section->m_band;
    // The count is rounded up, so the last band may be cut short: 10 rows with a band of 4 give 3
    // bands, the last 2 rows high.
    section->m_bandCount = along > 0 ? TCustomAction::CeilDiv(along, band) : 0;
    // Every band has one run and every band but the first has a second, so 3 bands need 5 runs.
    // RenderTo depends on this order: first all the first runs, then the second ones.
    const int runs = section->m_bandCount + std::max(section->m_bandCount - 1, 0);
    const int frames = section->m_frames;
    section->m_lengths.assign(static_cast<size_t>(runs) * static_cast<size_t>(frames), 0);

    // Each band run is a level meter: a bar grows one pixel a frame to a random length and
    // shrinks back to nothing, again and again. All runs draw from one generator, so bands
    // never move in step.
    const int64_t total = int64_t(frames) + kLeadIn;
    // With no colours or no room the loop is skipped and the lengths stay 0, which draws as black;
    // the generator is then not asked for a number below 0.
    for (int run = 0; run < runs && maxLen > 0; ++run) {
        uint16_t* out = section->m_lengths.data() + static_cast<size_t>(run) * frames;
        int64_t cursor = 0;
        // Lead-in frames advance the cursor without being stored, so out[0] receives the length of
        // step 50.
        auto put = [&](int length) {
            if (cursor >= kLeadIn)
                out[cursor - kLeadIn] = static_cast<uint16_t>(length);
            ++cursor;
        };
        while (cursor < total) {
            // The draw is 0 to maxLen - 1 and the peak is one more, so it reaches maxLen at most.
            // A draw of 2 gives 1, 2, 3, 3, 2, 1, 0: the peak shows for two frames, and the bar is
            // gone for one before the next starts. Even a draw of 0 moves the cursor on, so the
            // loop ends.
            const int len = Random.Next(maxLen);
            for (int i = 1; i <= len + 1 && cursor < total; ++i)
                put(i);
            for (int i = len + 1; i >= 0 && cursor < total; --i)
                put(i);
        }
    }
    section->SetCount(frames);
    return section;
}

// Writes one line of Length pixels across a band. Both bar lengths must be no greater than Length
// and the number of colours, as BuildNoteBars ensures.
void TNoteBarSection::BarLine(TColor32* Line, int Length, int First, int Second) const
{
    // Bars are anchored at the end of the line with the first colour at their free end; the
    // second pass's bar lies over the first one's, so the first one shows only where it is
    // longer: black, then the first bar's colours up to where the second bar starts, then the
    // second bar.
    const int visibleFirst = std::max(First - Second, 0);
    // The three parts fill the line exactly. With Length 10, First 6 and Second 4 there are 4
    // black pixels, colours 0 and 1 of the first bar, then colours 0 to 3 of the second.
    const int black = Length - std::max(First, Second);
    std::fill(Line, Line + black, clBlack32);
    std::copy(m_colors.begin(), m_colors.begin() + visibleFirst, Line + black);
    std::copy(m_colors.begin(), m_colors.begin() + Second, Line + black + visibleFirst);
    // Reversing the finished line moves the anchor to its start and the black to its end, so the
    // layout above serves both variants.
    if (m_flipped)
        std::reverse(Line, Line + Length);
}

// Paints one frame straight from the stored lengths and changes nothing in the section, so frames
// can be asked for in any order. An index outside the list still sizes the bitmap but paints
// nothing on it.
void TNoteBarSection::RenderTo(TBitmap32& Bitmap, int Index) const
{
    const int w = Width, h = Height;
    if (Bitmap.Width() != w || Bitmap.Height() != h)
        Bitmap.SetSize(w, h);
    if (Index < 0 || Index >= m_frames || Bitmap.Empty())
        return;
    // Band j of the first pass is run j; from j = 1 on, the second pass ran it again as run
    // m_bandCount + j - 1.
    const size_t frames = static_cast<size_t>(m_frames);
    // Band 0 has no second run and gets length 0. With 3 bands and 200 frames, band 2 at frame 5
    // reads its second length from run 4, at entry 805.
    auto lengths = [&](int j, int& first, int& second) {
        first = m_lengths[size_t(j) * frames + size_t(Index)];
        second = j >= 1 ? m_lengths[size_t(m_bandCount + j - 1) * frames + size_t(Index)] : 0;
    };
    int first, second;
    if (!m_vertical) {
        // All rows of a band are alike, so its top row is built once and copied down; the min cuts
        // the last band at the bottom edge.
        for (int j = 0; j < m_bandCount; ++j) {
            lengths(j, first, second);
            const int y0 = j * m_band, y1 = std::min(y0 + m_band, h);
            TColor32* line = Bitmap.ScanLine(y0);
            BarLine(line, w, first, second);
            for (int y = y0 + 1; y < y1; ++y)
                std::copy(line, line + w, Bitmap.ScanLine(y));
        }
    } else {
        // Row by row, so the writes run along memory: where each band's two bars start.
        std::vector<int> start1(static_cast<size_t>(m_bandCount)), start2(static_cast<size_t>(m_bandCount));
        for (int j = 0; j < m_bandCount; ++j) {
            lengths(j, first, second);
            // A bar of length 0 starts at h, a position that no row reaches, so it needs no test
            // of its own in the loop below.
            start1[size_t(j)] = h - first;
            start2[size_t(j)] = h - second;
        }
        const TColor32* colors = m_colors.data();
        for (int y = 0; y < h; ++y) {
            // The flipped variant looks the rows up from the bottom, which anchors the bars at the
            // top edge.
            const int pos = m_flipped ? h - 1 - y : y;
            TColor32* line = Bitmap.ScanLine(y);
            for (int j = 0, x0 = 0; j < m_bandCount; ++j, x0 += m_band) {
                const int s1 = start1[size_t(j)], s2 = start2[size_t(j)];
                // The second bar is tested first because it lies on top. With h 10 and lengths 6
                // and 4 the bars start at 4 and 6: position 5 shows colour 1 of the first bar,
                // position 6 colour 0 of the second. This matches what BarLine does for the other
                // direction.
                const TColor32 c = pos >= s2 ? colors[pos - s2] : pos >= s1 ? colors[pos - s1] : clBlack32;
                const int x1 = std::min(x0 + m_band, w);
                for (int x = x0; x < x1; ++x)
                    line[x] = c;
            }
        }
    }
}

// Frames are made on request in one bitmap and one frame object that the section owns. The
// returned pointer therefore shows the new picture after the next call; a caller that needs two
// frames at once has to copy the first.
TFrameData* TNoteBarSection::GetFrame(int32_t Index)
{
    if (Index < 0 || Index >= m_frames)
        return TSection::GetFrame(Index);  // outside the list, as for any section
    if (!m_frame)
        m_frame = std::make_unique<TFrameData>();
    RenderTo(m_bitmap, Index);
    Bitmap32ToFrameData(m_bitmap, *m_frame);
    return m_frame.get();
}

// ---- TYingfuAction ----

TYingfuAction::TYingfuAction(int Width, int Height) : TCustomAction(Width, Height), m_random(ActionSeed()) {}

// Step serves as the thickness of a band here. A variant that BuildNoteBars refuses leaves Section
// null, and GetFrameCount then reports 0.
void TYingfuAction::Prepare(int Variant)
{
    if (FrameCount <= 1)
        FrameCount = 200;
    THYYingfu params;
    params.Band = Step;
    Section = BuildNoteBars(params, Variant, {0, 0, W(), H()}, Colors, FrameCount, m_random);
}

int TYingfuAction::GetFrameCount() { return Section ? Section->Count() : 0; }

void TYingfuAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    // A note section paints straight into Tile, which saves the trip through frame data that
    // another kind of section takes. With no section or an index outside it, Tile keeps its
    // content and is passed on as it is.
    if (Section && Index >= 0 && Index < Section->Count()) {
        if (const auto* notes = dynamic_cast<const TNoteBarSection*>(Section.get()))
            notes->RenderTo(Tile, Index);
        else
            FrameDataToBitmap32(Tile, *Section->GetFrame(Index));
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TRandAction ----

TRandAction::TRandAction(int Width, int Height) : TCustomAction(Width, Height), m_random(ActionSeed()) {}

TRandAction::~TRandAction() = default;


// Two separate statements fix the order of the draws, x before y, so one state of the generator
// gives one place. The tile must not be empty.
QPoint TRandAction::RandomPlace()
{
    const int x = m_random.Next(W());
    const int y = m_random.Next(H());
    return {x, y};
}

// Readies two different effects. Variant 0 redraws a set of points every Period frames and needs
// just the counts and the sprite; variant 1 gives each sparkle its own life and also needs the
// occupancy map and the first sparkles.
void TRandAction::Prepare(int AVariant)
{
    Variant = AVariant;
    SparkleCount = std::max(SparkleCount, 0);
    if (Variant == 1) {
        if (Colors.size() == 1) {
            // One colour fades to black over 32 frames.
            TArrayOfColor32 fade;
            ResampleColors({ActionColor32(Colors[0]), clBlack32}, 32, fade);
            Colors.clear();
            for (TColor32 c : fade)
                Colors.push_back(Color32ToWinColor(c));
        }
        const int64_t places = int64_t(W()) * H();
        // Asking for more sparkles than there are pixels leaves one pixel free for respawning: a 4
        // x 4 tile asked for 20 gets 15. The product is taken in 64 bits so that large sides can't
        // overflow it.
        if (SparkleCount > places)
            SparkleCount = static_cast<int>(std::max<int64_t>(places - 1, 0));
        // One counter per pixel, row by row. Counters are needed rather than flags because the
        // first sparkles are placed without looking for a free pixel, so two may share one.
        m_occupied.assign(static_cast<size_t>(places), 0);
        m_placesTaken = 0;
        for (int i = 0; i < SparkleCount; ++i) {
            auto s = std::make_unique<TRandpos>();
            const QPoint p = RandomPlace();
            s->X = p.x();
            s->Y = p.y();
            s->Life = ColorCount();
            // A random starting age spreads the sparkles over the colour list; otherwise they
            // would all fade and vanish in the same frame.
            s->Age = m_random.Next(ColorCount());
            Occupy(s->X, s->Y, 1);
            Sparkles.push_back(std::move(s));
        }
    }
    // DrawFrame divides by Period, so it must be at least 1.
    if (Period < 1)
        Period = 1;
    if (FrameCount <= 1)
        FrameCount = 200;

    const int sw = std::max(SparkleWidth, 0), sh = std::max(SparkleHeight, 0);
    // Shapes 1 to 3 get a sprite of the sparkle's size; another shape leaves Sprite null, and
    // DrawSparkle then fills a plain rectangle.
    if (Shape == 1) {
        TBitmap32 disc(256, 256);
        disc.Clear(clBlack32);
        for (int y = 0; y < 256; ++y) {
            int x0, x1;
            EllipseRowSpan({0, 0, 256, 256}, y, x0, x1);
            // Red on black, because DrawSparkle takes the red byte as opacity: the disc counts as
            // solid and its surroundings as clear. Drawing it large and shrinking it lets one disc
            // serve all sizes, stretched ones too.
            disc.FillRect(x0, y, x1, y + 1, Color32(255, 0, 0));
        }
        Sprite = std::make_unique<TBitmap32>(sw, sh);
        StretchTransfer(*Sprite, disc);
        Sprite->DrawMode = dmTransparent;
        Sprite->OuterColor = clBlack32;
    } else if (Shape == 2 || Shape == 3) {
        TBitmap32 mask;
        // The mask is made square from the longer side and then squeezed to the sparkle's width
        // and height.
        MakeRadialMask(mask, std::max(sw, sh), 2);
        Sprite = std::make_unique<TBitmap32>(sw, sh);
        StretchTransfer(*Sprite, mask);
    }
}

// Adds Delta to a pixel's counter and keeps m_placesTaken equal to the number of pixels in use.
// Two sparkles on one pixel count once: going from 0 to 1 adds a place, 1 to 2 and back changes
// nothing, and 1 to 0 releases it. Positions outside the map are ignored.
void TRandAction::Occupy(int X, int Y, int Delta)
{
    const size_t i = static_cast<size_t>(Y) * W() + X;
    if (i >= m_occupied.size())
        return;
    const int32_t before = m_occupied[i];
    m_occupied[i] += Delta;
    if (before == 0 && m_occupied[i] > 0)
        ++m_placesTaken;
    else if (before > 0 && m_occupied[i] == 0)
        --m_placesTaken;
}

// Finds a pixel with no sparkle, or returns false with Place untouched when there is none. It
// doesn't mark the pixel; the caller must call Occupy before the next search, or the same one may
// be handed out twice.
bool TRandAction::FreePlace(QPoint& Place)
{
    const int64_t places = static_cast<int64_t>(m_occupied.size());
    const int64_t free = places - m_placesTaken;
    if (free <= 0)
        return false;
    // A few random tries find a free place at once unless nearly all are taken; then the free
    // places are counted through. Either way every free place is equally likely.
    for (int tries = 0; tries < 32; ++tries) {
        const QPoint p = RandomPlace();
        if (m_occupied[static_cast<size_t>(p.y()) * W() + p.x()] == 0) {
            Place = p;
            return true;
        }
    }
    // Chooses which of the free places to take, counted from the top left: 0 means the first. The
    // generator takes a 32-bit bound, hence the limit.
    int64_t skip = m_random.Next(static_cast<int32_t>(std::min<int64_t>(free, INT32_MAX)));
    for (int64_t i = 0; i < places; ++i) {
        if (m_occupied[static_cast<size_t>(i)] != 0)
            continue;
        if (skip-- == 0) {
            // Turns the map index back into a position: in a tile 10 wide, index 23 is x 3, y 2.
            Place = QPoint(static_cast<int>(i % W()), static_cast<int>(i / W()));
            return true;
        }
    }
    return false;
}

void TRandAction::DrawSparkle(int X, int Y, TColor32 C)
{
    if (!Sprite) {
        // The far edges are added in 64 bits and limited, since a very large sparkle size would
        // overflow an int.
        Tile.FillRect(X, Y, static_cast<int>(std::min<int64_t>(int64_t(X) + SparkleWidth, INT32_MAX)),
                      static_cast<int>(std::min<int64_t>(int64_t(Y) + SparkleHeight, INT32_MAX)), C);
        return;
    }
    // The sprite's red byte is the opacity of the sparkle's colour.
    m_sparkle.SetSize(Sprite->Width(), Sprite->Height());
    const size_t count = static_cast<size_t>(Sprite->Width()) * Sprite->Height();
    const TColor32* mask = Sprite->Bits();
    TColor32* out = m_sparkle.Bits();
    // Keeps the colour of C and replaces its top byte by the mask's red: a mask pixel with red 128
    // gives the colour at about half opacity.
    for (size_t i = 0; i < count; ++i)
        out[i] = (C & 0x00FFFFFFu) | (static_cast<TColor32>(RedComponent(mask[i])) << 24);
    m_sparkle.DrawMode = dmBlend;
    Tile.Draw(X, Y, m_sparkle);
}

// Both variants carry state from call to call: NextColor and Points in one, ages and respawn
// counters in the other. Variant 1 ages by one step per call whatever Index says, so a show comes
// out right when its frames are drawn once each and in order.
void TRandAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    Tile.Clear(clBlack32);
    const int n = ColorCount();
    if (Variant == 0) {
        if (glimora::ModFloor(Index, Period) == 0) {
            Points.clear();
            for (int i = 0; i < SparkleCount; ++i)
                Points.push_back(RandomPlace());
        }
        // Fills the list when drawing starts at an index that is no multiple of Period, where the
        // block above was skipped.
        if (static_cast<int>(Points.size()) != SparkleCount)
            for (int i = 0; i < SparkleCount; ++i)
                Points.push_back(RandomPlace());
        for (int i = 0; i < SparkleCount && n > 0 && i < static_cast<int>(Points.size()); ++i) {
            // The colour position runs on over frames: with 3 colours and 5 sparkles a frame uses
            // 0, 1, 2, 0, 1 and the next begins at 2. It is first brought into range in case the
            // list is shorter than the old position.
            NextColor = static_cast<int>(glimora::ModFloor(NextColor, n));
            DrawSparkle(Points[static_cast<size_t>(i)].x(), Points[static_cast<size_t>(i)].y(),
                        ActionColor32(Colors[static_cast<size_t>(NextColor)]));
            NextColor = (NextColor + 1) % n;
        }
    } else if (Variant == 1 && n > 0) {
        // Runs backwards because erasing an entry shifts those behind it, which have been handled
        // already.
        for (size_t i = Sparkles.size(); i-- > 0;) {
            TRandpos& s = *Sparkles[i];
            DrawSparkle(s.X, s.Y, ActionColor32(Colors[static_cast<size_t>(glimora::ModFloor(s.Age, n))]));
            ++s.Age;
            if (s.Age >= s.Life) {
                Occupy(s.X, s.Y, -1);
                Sparkles.erase(Sparkles.begin() + static_cast<ptrdiff_t>(i));
                // The loop below takes one off in this same frame, hence the extra 1. With Period
                // 1 the counter goes 2 to 1 now and to 0 in the next frame, and the new sparkle is
                // first drawn in the frame after that: one dark frame, or Period of them in
                // general.
                Respawns.push_back(Period + 1);
            }
        }
        for (size_t j = Respawns.size(); j-- > 0;) {
            if (--Respawns[j] > 0)
                continue;
            QPoint p;
            if (!FreePlace(p)) {
                Respawns[j] = 1;  // every place taken: try again next frame
                continue;
            }
            Respawns.erase(Respawns.begin() + static_cast<ptrdiff_t>(j));
            auto s = std::make_unique<TRandpos>();
            s->X = p.x();
            s->Y = p.y();
            s->Life = n;
            s->Age = 0;
            Occupy(s->X, s->Y, 1);
            Sparkles.push_back(std::move(s));
        }
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TPicAction ----

TPicAction::TPicAction(int Width, int Height) : TCustomAction(Width, Height), m_random(ActionSeed()) {}

TPicAction::~TPicAction() = default;

// Picks one of the transitions 1 to 45; number 46 comes up just when Prepare is given it as the
// variant.
void TPicAction::PickRandomTransition() { Effect->SetEffect(static_cast<uint8_t>(1 + m_random.Next(45))); }

// Sets the transition engine to one step per frame. Variant 0 and below start with a random
// transition, but only 0 picks a new one for each picture; 1 to 46 name a fixed one.
void TPicAction::Prepare(int AVariant)
{
    Variant = AVariant;
    Effect = std::make_unique<TBitmapEffect>();
    if (FrameCount <= 0)
        FrameCount = 100;
    Effect->SetStepIncrement(1);
    Effect->SetSteps(FrameCount);
    Effect->SetSize(W(), H());
    Effect->SetLinearResampling(true);
    // Each picture gets FrameCount frames, so 3 pictures at 100 make 300. None or one makes a
    // single run.
    const int64_t frames = Pictures.size() < 2 ? int64_t(FrameCount) : int64_t(Pictures.size()) * FrameCount;
    Frames = static_cast<int>(std::min<int64_t>(frames, INT32_MAX));
    if (Variant <= 0)
        PickRandomTransition();
    else if (Variant <= 46)
        Effect->SetEffect(static_cast<uint8_t>(Variant));
    // No picture has this number, so the first DrawFrame loads one.
    Current = -1;
}

void TPicAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    if (!Effect || Pictures.isEmpty()) {
        Tile.Clear(clBlack32);
        TCustomAction::DrawFrame(Bitmap, Index);
        return;
    }
    // Indices past the show start it again.
    const int k = static_cast<int>(glimora::ModFloor(Index, FrameCount));
    // Taking k off first makes the division exact, for negative indices too. With 100 frames and 3
    // pictures, index 250 is step 50 of picture 2, and index -1 is step 99 of picture 2.
    const int64_t p = glimora::ModFloor((int64_t(Index) - k) / FrameCount, Pictures.size());
    if (Variant == 0 && k >= FrameCount - 1)
        PickRandomTransition();
    if (p != Current) {
        // Set before loading, so that a file that fails is tried once per turn and not again on
        // each frame.
        Current = static_cast<int>(p);
        try {
            Effect->LoadPicture(Pictures[Current]);
        } catch (const std::exception&) {
            // A missing or broken file: the last picture stays, as the start and the end of
            // this transition.
        }
        // The engine redraws only when its step changes; a new picture shown at the step last
        // drawn (frames asked for out of order) would leave the old output.
        if (Effect->Step() == k + 1)
            Effect->RenderFrame(0);
    }
    // Steps count from 1, so the last frame of a picture asks for step FrameCount, the full number
    // set in Prepare.
    const TBitmap32& out = Effect->RenderFrame(k + 1);
    const int w = std::min(out.Width(), W()), h = std::min(out.Height(), H());
    for (int y = 0; y < h; ++y)
        std::copy(out.ScanLine(y), out.ScanLine(y) + w, Tile.ScanLine(y));
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TParticleAction ----

bool LoadPngToBitmap32(TBitmap32& Bitmap, const QString& FileName)
{
    bool alpha = false;
    LoadPngFromFile(Bitmap, FileName, alpha);
    return alpha;
}

namespace {

// Cubic convolution kernel with the coefficient -0.5.
double CubicKernel(double x)
{
    // The curve is 1 at distance 0 and 0 at distances 1 and 2, so at equal size a sample keeps its
    // own value. Half way between samples the weights are 0.5625 for the near two and -0.0625 for
    // the far two, which add up to 1.
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x < 1)
        return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2)
        return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// Weights[i] belongs to source sample First + i. First may be negative and the last sample may lie
// past the end, so users must clamp the position.
struct TTaps {
    int First = 0;
    std::vector<double> Weights;
};

// Weights of the source samples for every destination position along one axis; the kernel is
// widened when shrinking, so every source sample counts.
std::vector<TTaps> CubicTaps(int Source, int Dest)
{
    std::vector<TTaps> taps(static_cast<size_t>(Dest));
    const double scale = static_cast<double>(Source) / Dest;
    const double width = std::max(scale, 1.0);
    const double radius = 2 * width;
    for (int d = 0; d < Dest; ++d) {
        // Positions are measured between pixel centres. Shrinking 8 samples to 4 gives scale 2 and
        // radius 4; destination 0 is centred on 0.5 and takes samples -3 to 4. Samples right at
        // the radius are left out because their weight is 0.
        const double centre = (d + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(centre - radius)) + 1;
        const int last = static_cast<int>(std::ceil(centre + radius)) - 1;
        TTaps& t = taps[static_cast<size_t>(d)];
        t.First = first;
        double sum = 0;
        for (int s = first; s <= last; ++s) {
            const double w = CubicKernel((s - centre) / width);
            t.Weights.push_back(w);
            sum += w;
        }
        // Scaling the weights to a sum of 1 keeps an even area at its own brightness.
        if (sum != 0)
            for (double& w : t.Weights)
                w /= sum;
    }
    return taps;
}

// Source resampled into Dest (already sized) with the cubic kernel; edges repeat the border.
void ResampleCubic(const TBitmap32& Source, TBitmap32& Dest)
{
    const int sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    const std::vector<TTaps> tx = CubicTaps(sw, dw), ty = CubicTaps(sh, dh);
    // Horizontal pass into doubles, then vertical into the destination.
    std::vector<double> mid(static_cast<size_t>(dw) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const TColor32* line = Source.ScanLine(y);
        for (int x = 0; x < dw; ++x) {
            double acc[4] = {0, 0, 0, 0};
            const TTaps& t = tx[static_cast<size_t>(x)];
            for (size_t i = 0; i < t.Weights.size(); ++i) {
                const TColor32 c = line[std::clamp(t.First + static_cast<int>(i), 0, sw - 1)];
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += t.Weights[i] * ((c >> (8 * ch)) & 0xFF);
            }
            // The middle image is as wide as the destination and as high as the source, with 4
            // doubles per pixel. It stays unrounded, so rounding happens once at the end.
            std::copy(acc, acc + 4, mid.begin() + (static_cast<ptrdiff_t>(y) * dw + x) * 4);
        }
    }
    for (int y = 0; y < dh; ++y) {
        const TTaps& t = ty[static_cast<size_t>(y)];
        TColor32* out = Dest.ScanLine(y);
        for (int x = 0; x < dw; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < t.Weights.size(); ++i) {
                const int sy = std::clamp(t.First + static_cast<int>(i), 0, sh - 1);
                const double* m = mid.data() + (static_cast<ptrdiff_t>(sy) * dw + x) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += t.Weights[i] * m[ch];
            }
            TColor32 c = 0;
            // Negative weights can push a value below 0 or above 255 near hard edges; without the
            // clamp it would spill into the neighbouring channels.
            for (int ch = 0; ch < 4; ++ch)
                c |= static_cast<TColor32>(std::clamp(static_cast<int>(std::lround(acc[ch])), 0, 255)) << (8 * ch);
            out[x] = c;
        }
    }
}

}  // namespace

// Drops the old sprite before trying the new file, so after any early return Sprite is null and
// DrawFrame draws single white pixels. The size asked for is kept for centring.
void TParticleAction::LoadSprite(const QString& FileName, int Width, int Height)
{
    SpriteFile = FileName;
    SpriteWidth = Width;
    SpriteHeight = Height;
    Sprite.reset();
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return;
    TBitmap32 picture;
    const bool png = FileName.contains(QLatin1String(".png"));
    if (png) {
        try {
            LoadPngToBitmap32(picture, FileName);
        } catch (const std::exception&) {
            return;  // not a picture: the particles stay single pixels
        }
    } else {
        QImageReader reader(FileName);
        const QImage image = reader.read();
        if (image.isNull())
            return;
        // Painting onto opaque black removes any transparency, since this branch marks its clear
        // areas by colour and not by alpha.
        QImage flat(image.size(), QImage::Format_ARGB32);
        flat.fill(Qt::black);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        picture.AssignImage(flat);
    }
    Sprite = std::make_unique<TBitmap32>(Width, Height);
    ResampleCubic(picture, *Sprite);
    if (png) {
        Sprite->DrawMode = dmBlend;
    } else {
        Sprite->DrawMode = dmTransparent;
        // The top left pixel gives the colour to leave out. It is read after resampling, so that
        // it is a colour the scaled sprite really contains.
        Sprite->OuterColor = Sprite->Empty() ? 0 : Sprite->Pixel(0, 0);
    }
}

void TParticleAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    Tile.Clear(clBlack32);
    if (Index >= 0 && static_cast<size_t>(Index) < Paths.size()) {
        // Each frame has its own list of positions, and each position is the middle of the sprite:
        // x 100 with a width of 15 starts at 93. An index without a list gives a black tile.
        for (const TSmallPoint& p : Paths[static_cast<size_t>(Index)]) {
            if (Sprite)
                DrawAt(Tile, int64_t(p.X) - SpriteWidth / 2, int64_t(p.Y) - SpriteHeight / 2, *Sprite);
            else
                Tile.SetPixelS(p.X, p.Y, clWhite32);
        }
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}
