/*
 * Holds the common parts of turning pictures into port bytes: pixel writers for the colour orders,
 * gamma tables, coordinate scaling, the region table and the converter base. Writers for runs of
 * pixels are chosen once during static initialisation, and the SSSE3 and portable ones have to
 * produce the same bytes. SetMapping lays the ports out one after another through TOutputRegions
 * and sizes m_stream to match, so it comes before any frame is written. ConvertFrame does nothing
 * in the base. ApplyGamma rewrites the stream in place, so it may run only once on a filled frame.
 */
#include "Convert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "ConvertPixels.h"
#include "DebugUtils.h"
#include "Numbers.h"

using glimora::DelphiRound;
using glimora::MulDiv;

namespace convert {
namespace {

// Four 0xAARRGGBB pixels become twelve bytes R,G,B...: each pixel byte-swapped and shifted
// leaves R,G,B in its low three bytes, and three stores take four pixels.
void RowToRGBPortable(const TColor32* src, size_t n, uint8_t* d)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4, d += 12) {
        const uint32_t q0 = __builtin_bswap32(src[i]) >> 8;
        const uint32_t q1 = __builtin_bswap32(src[i + 1]) >> 8;
        const uint32_t q2 = __builtin_bswap32(src[i + 2]) >> 8;
        const uint32_t q3 = __builtin_bswap32(src[i + 3]) >> 8;
        // Each word is filled up from the next pixel: R0 G0 B0 R1, then G1 B1 R2 G2, then B2 R3 G3
        // B3. This byte order holds on a little-endian processor.
        const uint32_t w[3] = {q0 | (q1 << 24), (q1 >> 8) | (q2 << 16), (q2 >> 16) | (q3 << 8)};
        // The destination moves in steps of 12 and may be unaligned for words, hence memcpy.
        std::memcpy(d, w, 12);
    }
    for (; i < n; ++i, d += 3)
        WritePixel<0>(src[i], d);
}

// Pixel after pixel through the per-pixel writer; order 0 takes the four-at-a-time loop above.
template <int Entry>
void PixelsPortable(const TColor32* src, size_t n, uint8_t* d)
{
    if constexpr (Entry == 0) {
        RowToRGBPortable(src, n, d);
    } else {
        for (size_t i = 0; i < n; ++i, d += PixelWriterWidth(Entry))
            WritePixel<Entry>(src[i], d);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The byte of a pixel (0xAARRGGBB in memory: B, G, R, A) that each colour order writes first,
// second and third.
constexpr int8_t kOrderSource[6][3] = {{2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2}};

// The byte shuffle that puts four pixels into the entry's order: for three-byte entries twelve
// bytes and four cleared, for white entries sixteen bytes with the white taken from byte 3.
template <int Entry>
constexpr std::array<int8_t, 16> EntryShuffle()
{
    constexpr int width = PixelWriterWidth(Entry);
    // The three groups of entries share the same six colour orders: entries 1, 7 and 13 all use
    // order 1.
    constexpr int order = Entry < 6 ? Entry : Entry < 12 ? Entry - 6 : Entry - 12;
    constexpr int colours = Entry < 12 ? 0 : 1;  // where the colours begin within a pixel's bytes
    std::array<int8_t, 16> m{};
    // An index of -1 makes the shuffle write zero, which lets the three-byte path join its
    // registers with a plain OR.
    m.fill(-1);
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 3; ++k)
            m[static_cast<size_t>(width * p + colours + k)] = static_cast<int8_t>(4 * p + kOrderSource[order][k]);
        if (width == 4)
            m[static_cast<size_t>(4 * p + (Entry < 12 ? 3 : 0))] = static_cast<int8_t>(4 * p + 3);
    }
    return m;
}

// Three-byte entries: one byte shuffle turns four pixels into twelve bytes, and sixteen pixels
// leave in three whole 16-byte stores. White entries: the white of four pixels is the least of
// their three colour bytes, found in one pass of byte minimums, taken off the colours and put in
// place of the alpha byte before the shuffle; four pixels leave in one store.
template <int Entry>
__attribute__((target("ssse3"))) void PixelsSsse3(const TColor32* src, size_t n, uint8_t* d)
{
    static constexpr std::array<int8_t, 16> order = EntryShuffle<Entry>();
    const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order.data()));
    const auto* s = reinterpret_cast<const __m128i*>(src);
    size_t i = 0;
    if constexpr (PixelWriterWidth(Entry) == 3) {
        // Sixteen pixels are 48 bytes, exactly three stores. Storing 16 bytes for every four
        // pixels would write four bytes past the last one.
        for (; i + 16 <= n; i += 16, d += 48, s += 4) {
            const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(s), shuffle);
            const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(s + 1), shuffle);
            const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(s + 2), shuffle);
            const __m128i e = _mm_shuffle_epi8(_mm_loadu_si128(s + 3), shuffle);
            // The stores join 12 bytes of a with 4 of b, then 8 of b with 8 of c, then 4 of c with
            // 12 of e.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(a, _mm_slli_si128(b, 12)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
        }
    } else {
        // Copies the white in byte 0 of each pixel over its three colour bytes and leaves zero for
        // the alpha byte.
        const __m128i spread = _mm_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
        const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
        for (; i + 4 <= n; i += 4, d += 16, ++s) {
            const __m128i v = _mm_loadu_si128(s);
            // Byte 0 of each pixel: min(B, G, R).
            const __m128i white = _mm_min_epu8(v, _mm_min_epu8(_mm_srli_epi32(v, 8), _mm_srli_epi32(v, 16)));
            // White is the least of the three colours, so the subtraction cannot wrap: R 200, G
            // 120, B 50 gives white 50 and leaves 150, 70, 0. The mask clears the old alpha to
            // make room for the white. The upper bytes of white hold unrelated minimums, which the
            // left shift by 24 pushes out.
            const __m128i rest = _mm_and_si128(_mm_sub_epi8(v, _mm_shuffle_epi8(white, spread)), colours);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             _mm_shuffle_epi8(_mm_or_si128(rest, _mm_slli_epi32(white, 24)), shuffle));
        }
    }
    // The remainder, up to 15 pixels for three-byte entries and up to 3 for white ones.
    for (; i < n; ++i, d += PixelWriterWidth(Entry))
        WritePixel<Entry>(src[i], d);
}
#endif

// The sequence counts from 0, so a table index equals the Entry its function was built for.
template <int... E>
std::array<TPixelsWriter, sizeof...(E)> MakePixelsWriters(bool fast, std::integer_sequence<int, E...>)
{
#if defined(__x86_64__) || defined(__i386__)
    // These functions contain SSSE3 instructions whatever the rest of the build targets, so a
    // processor without them would stop at an illegal instruction.
    if (fast)
        return {&PixelsSsse3<E>...};
#endif
    return {&PixelsPortable<E>...};
}

bool ProcessorShuffles()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // this runs among the static constructors, perhaps before libgcc's own
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

}  // namespace

const std::array<TPixelsWriter, PixelWriterCount> PortablePixelsWriters =
    MakePixelsWriters(false, std::make_integer_sequence<int, PixelWriterCount>{});
const std::array<TPixelsWriter, PixelWriterCount> PixelsWriters =
    MakePixelsWriters(ProcessorShuffles(), std::make_integer_sequence<int, PixelWriterCount>{});
// Has to stay below PixelsWriters: objects in one source file are initialised in the order of
// their definitions, and an earlier copy would read an unfilled table.
const TRowWriter RowToRGB = PixelsWriters[0];

}  // namespace convert

using namespace convert;

namespace {

template <int... E>
constexpr std::array<TPixelWriter, sizeof...(E)> MakeWriters(std::integer_sequence<int, E...>)
{
    return {&WritePixel<E>...};
}

// Gives PortPoints something lasting to return by reference when the port does not exist.
const TPointList kNoPoints;

}  // namespace

const std::array<TPixelWriter, PixelWriterCount> PixelWriters =
    MakeWriters(std::make_integer_sequence<int, PixelWriterCount>{});

// Sorts a code by range. Values between the ranges, such as 0x30 or 0x50, have no kind.
TCodeKind PixelCodeKind(int32_t Code)
{
    if (Code < 0)
        return TCodeKind::None;
    if (Code <= 0x0F)
        return TCodeKind::Plain;
    if (Code <= 0x1F)
        return TCodeKind::WhiteLast;
    if (Code <= 0x2F)
        return TCodeKind::ChannelMap;
    if ((Code >= 0x40 && Code <= 0x4F) || (Code >= 0x80 && Code <= 0x8F))
        return TCodeKind::CopyWhiteLast;
    if (Code >= 0x100 && Code <= 0x10F)
        return TCodeKind::WhiteFirst;
    if ((Code >= 0x140 && Code <= 0x14F) || (Code >= 0x180 && Code <= 0x18F))
        return TCodeKind::CopyWhiteFirst;
    // Decimal 400 is 0x190. Bit 0x200 must be set as well, so 0x200 passes, while 0x190 to 0x1FF
    // and 0x400 end as None.
    if (Code >= 400 && (Code & 0x200) != 0)
        return TCodeKind::TwoChannel;
    return TCodeKind::None;
}

int32_t PixelCodeOrder(int32_t Code)
{
    // The low four bits pick the order: 0x14 gives 4, while 0x1A gives 10, which is no order and
    // falls back to 0.
    const int32_t c = Code & 0x0F;
    return c > 5 ? 0 : c;
}

// Writes one byte per map entry and moves Dest past them, so the next call continues there. Dest
// needs room for the whole map.
void MapPixelChannels(std::span<const uint8_t> Source, uint8_t*& Dest, const TChannelMap& Map)
{
    const size_t n = Map.PinBytes.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t pin = Map.PinBytes[i];
        // An unconnected pin, or one beyond the source, still writes a zero, which keeps the later
        // channels in place.
        Dest[i] = (pin != TChannelMap::NoPin && pin < Source.size()) ? Source[pin] : 0;
    }
    Dest += n;
}

// ----- tables and helpers ----------------------------------------------------------------------

const std::array<uint8_t, 256> OutputGammaTable = {
    0,   0,   0,   0,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,   2,   2,    //
    2,   3,   3,   3,   3,   3,   3,   3,   3,   3,   3,   3,   3,   3,   3,   3,    //
    3,   4,   4,   4,   4,   4,   4,   4,   4,   4,   4,   5,   5,   5,   5,   5,    //
    5,   5,   6,   6,   6,   6,   6,   7,   7,   7,   7,   7,   8,   8,   8,   8,    //
    9,   9,   9,   9,   10,  10,  10,  11,  11,  11,  11,  12,  12,  12,  13,  13,   //
    14,  14,  14,  15,  15,  16,  16,  16,  17,  17,  18,  18,  19,  19,  20,  20,   //
    21,  21,  22,  22,  23,  23,  24,  24,  25,  26,  26,  27,  27,  28,  29,  29,   //
    30,  31,  31,  32,  33,  33,  34,  35,  36,  36,  37,  38,  39,  39,  40,  41,   //
    42,  43,  44,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,   //
    57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  70,  71,  72,  73,   //
    74,  76,  77,  78,  79,  81,  82,  83,  84,  86,  87,  89,  90,  91,  93,  94,   //
    95,  97,  98,  100, 101, 103, 104, 106, 107, 109, 110, 112, 114, 115, 117, 118,  //
    120, 122, 123, 125, 127, 129, 130, 132, 134, 136, 137, 139, 141, 143, 145, 147,  //
    148, 150, 152, 154, 156, 158, 160, 162, 164, 166, 168, 170, 172, 174, 177, 179,  //
    181, 183, 185, 187, 190, 192, 194, 196, 199, 201, 203, 205, 208, 210, 212, 215,  //
    217, 220, 222, 225, 227, 230, 232, 235, 237, 240, 242, 245, 248, 250, 253, 255,  //
};

namespace {
// Linear below 1.1 and for a value that is not a number; at most MaxGammaValue.
bool CurvedGamma(float& gamma)
{
    // The negated comparison matters: NaN fails every comparison and so lands here too.
    if (!(gamma >= 1.1f))
        return false;
    // Changes the caller's variable, so the curve is computed with the capped value.
    gamma = std::min(gamma, MaxGammaValue);
    return true;
}
}  // namespace

void BuildGammaTable(TGammaTable16& Table, float Gamma)
{
    if (!CurvedGamma(Gamma)) {
        // The linear table ends at 255 * 256 = 65280, whereas the curved one reaches 65535.
        for (int i = 0; i < 256; ++i)
            Table[i] = static_cast<uint16_t>(i * 256);
        return;
    }
    // Set by hand because the logarithm of zero is minus infinity.
    Table[0] = 0;
    for (int i = 1; i < 256; ++i) {
        // With Gamma 2, entry 51 is 0.2 squared times 65535 = 2621.4, stored as 2621.
        const int64_t v = DelphiRound(std::exp(Gamma * std::log(i / 255.0)) * 65535.0);
        Table[i] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
    }
}

void BuildFloorGammaTable(uint16_t Floor, TGammaTable16& Table, float Gamma)
{
    Table[0] = 0;
    Table[1] = Floor;
    // Entry 1 keeps the floor. With a floor of zero it is computed like the others.
    const int first = Floor != 0 ? 2 : 1;
    if (!CurvedGamma(Gamma)) {
        for (int i = first; i < 256; ++i)
            Table[i] = static_cast<uint16_t>(i * 256);
        return;
    }
    const int64_t range = 65535 - Floor;
    for (int i = first; i < 256; ++i) {
        // The curve is squeezed into what is left above the floor, so entry 255 still reaches
        // 65535. Floor 535 and Gamma 2 give entry 51 as 535 + 0.04 * 65000 = 3135.
        const int64_t v = DelphiRound(std::pow(i / 255.0, static_cast<double>(Gamma)) * static_cast<double>(range));
        Table[i] = static_cast<uint16_t>(Floor + std::clamp<int64_t>(v, 0, range));
    }
}

int32_t ScalePerMille(int32_t Value, int32_t Size, int32_t Scale)
{
    if (Scale == 1000)
        return Value + Size / 2;
    // Size 300, Scale 500 and Value 10 give 300 * 1000 / 1500 = 200 plus 10 * 500 / 1000 = 5, so
    // 205.
    return MulDiv(Size, 1000, Scale + 1000) + MulDiv(Value, Scale, 1000);
}

// The sum of ScalePerMille with the scale as a plain factor: Coord 10, Size 300 and Scale 0.5 give
// 5 + 200 = 205. On false, Result is left untouched.
bool CopyCoordinate(int32_t Coord, int32_t Size, float Scale, int32_t& Result)
{
    const double s = Scale;
    // A scale of -1 would make the divisor below zero.
    if (!std::isfinite(s) || 1.0 + s == 0.0)
        return false;
    const double a = Coord * s;
    const double b = Size / (1.0 + s);
    constexpr double limit = 1e9;  // far outside any canvas, and no overflow in the sum
    // Both parts are checked before rounding. Two values under 1e9 add up to less than the int32_t
    // limit.
    if (!(std::fabs(a) < limit) || !(std::fabs(b) < limit))
        return false;
    Result = static_cast<int32_t>(DelphiRound(a) + DelphiRound(b));
    return true;
}

void BitmapToRGBStream(const TBitmap32* Bitmap, TStream* Stream)
{
    if (!Bitmap || !Stream)
        return;
    const int64_t n = static_cast<int64_t>(Bitmap->Width()) * Bitmap->Height();
    // Rounds up to whole blocks of 2048 pixels, 6144 bytes each. A 100 by 50 picture has 5000
    // pixels, so it takes 3 blocks or 18432 bytes, of which the last 3432 stay zero.
    const int64_t size = (n + 2047) / 2048 * 6144;
    if (size <= 0)
        return;
    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
    uint8_t* d = buffer.data();
    // Rows are packed without gaps, so a block may begin in the middle of a row.
    for (int y = 0; y < Bitmap->Height(); ++y, d += 3 * static_cast<size_t>(Bitmap->Width()))
        RowToRGB(Bitmap->ScanLine(y), static_cast<size_t>(Bitmap->Width()), d);
    Stream->WriteBuffer(buffer.data(), size);
}

// ----- region table ----------------------------------------------------------------------------

int32_t PortSlotPixels(int32_t Count, bool Exact)
{
    if (Count < 0)
        return -1;
    if (Exact)
        return Count;
    // A port of 300 pixels takes a slot of 512, and so does an empty one. Counts from 513 to 1023
    // and above 1024 are refused.
    if (Count <= 512)
        return 512;
    if (Count == 1024)
        return 1024;
    return -1;
}

bool TOutputRegions::Build(const TArrayofArrayofInteger& Counts, bool Exact, QString* Message)
{
    // Cleared before anything is checked, and the new table is built aside, so a refusal leaves no
    // ports and a total of zero rather than half a layout.
    m_ports.clear();
    m_total = 0;
    std::vector<std::vector<TPortRegion>> ports(Counts.size());
    int64_t offset = 0;
    for (size_t c = 0; c < Counts.size(); ++c) {
        for (size_t p = 0; p < Counts[c].size(); ++p) {
            const int32_t count = Counts[c][p];
            const int32_t slot = PortSlotPixels(count, Exact);
            if (slot < 0) {
                if (Message)
                    *Message = QStringLiteral("控制器 %1 的端口 %2 有 %3 个像素，无法输出（每个端口只能是 512 或 1024 个像素）")
                                   .arg(c + 1)
                                   .arg(p + 1)
                                   .arg(count);
                return false;
            }
            // Offsets are in bytes and run on across controllers. Ports of 300 and 1024 pixels,
            // not exact, start at 0 and 1536, and the total is 4608.
            ports[c].push_back({offset, count, slot});
            offset += static_cast<int64_t>(slot) * 3;
        }
    }
    m_ports = std::move(ports);
    m_total = offset;
    return true;
}

std::vector<int32_t> TOutputRegions::ControllerBytes() const
{
    std::vector<int32_t> bytes;
    bytes.reserve(m_ports.size());
    for (const auto& ports : m_ports) {
        int64_t sum = 0;
        for (const TPortRegion& r : ports)
            sum += r.Bytes();
        // A sum beyond the int32_t range is held at its maximum instead of wrapping to a negative
        // size.
        bytes.push_back(static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max())));
    }
    return bytes;
}

// ----- converters ------------------------------------------------------------------------------

TConvertData::TConvertData() = default;
TConvertData::~TConvertData() = default;

bool TConvertData::SetMapping(TArrayofArrayOfArrayOfPoint Points, TArrayofArrayofInteger Counts, bool Exact,
                              QString* Message)
{
    m_points = std::move(Points);
    m_counts = std::move(Counts);
    // When Build refuses the counts, the new points and counts stay in place while the region
    // table is empty. Callers have to look at the result.
    const bool ok = m_regions.Build(m_counts, Exact, Message);
    m_stream.SetSize(0);
    m_stream.SetSize(m_regions.TotalBytes());
    return ok;
}

int64_t TConvertData::GetPixelTotal() const
{
    // Counts mapped pixels, not slots: ports of 300 and 1024 give 1324, although their slots hold
    // 1536.
    int64_t sum = 0;
    for (const auto& ports : m_counts)
        for (int32_t n : ports)
            sum += n;
    return sum;
}

void TConvertData::ConvertFrame(const TBitmap32&) {}

void TConvertData::ApplyGamma()
{
    if (!Gamma || m_stream.Size() == 0)
        return;
    uint8_t* p = m_stream.Memory();
    const int64_t n = m_stream.Size();
    const uint8_t* t = OutputGammaTable.data();
    int64_t i = 0;
    // Eight bytes in one load and one store: the look-ups are left as the only work per byte.
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        uint64_t g = 0;
        // Bytes are taken out and put back at the same shift, so the result does not depend on the
        // processor's byte order.
        for (int k = 0; k < 8; ++k)
            g |= static_cast<uint64_t>(t[(w >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(p + i, &g, 8);
    }
    for (; i < n; ++i)
        p[i] = t[p[i]];
}

const TPointList& TConvertData::PortPoints(size_t Controller, size_t Port) const
{
    // Nothing compares the shape of the points with that of the counts, so both indices are
    // checked. The returned reference holds until SetMapping replaces the points.
    if (Controller < m_points.size() && Port < m_points[Controller].size())
        return m_points[Controller][Port];
    return kNoPoints;
}

// A port without a code writes nothing.
int32_t TConvertData::PortCode(size_t Controller, size_t Port) const
{
    if (Controller < PortCodes.size() && Port < PortCodes[Controller].size())
        return PortCodes[Controller][Port];
    // PixelCodeKind turns this -1 into TCodeKind::None.
    return -1;
}

void TConvertData::ZeroStream()
{
    // An empty stream may have no memory, and memset must not get a null pointer even for zero
    // bytes.
    if (m_stream.Size() > 0)
        std::memset(m_stream.Memory(), 0, static_cast<size_t>(m_stream.Size()));
}

void TConvertData::LogConvertTime(int64_t StartNs) const
{
    TXwCodeSiteLogger& log = XwLogger();
    // StartNs has to come from NowNs. The difference is written in milliseconds with three
    // decimals: 1234567 ns becomes 1.235.
    if (log.Enabled())
        log.WriteLine(QStringLiteral("convert"), QString::number((NowNs() - StartNs) / 1e6, 'f', 3));
}
