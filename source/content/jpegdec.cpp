#include "jpegdec.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "PictureLimits.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

// Zig-zag position -> row-major position within the 8x8 block.
constexpr uint8_t kNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Zig-zag position -> its row's bit (low byte) and its column's bit (high byte). A block's
// masks tell the transform which rows and columns hold coefficients at all.
struct TPlaceBits {
    uint16_t Bits[64];
    constexpr TPlaceBits() : Bits()
    {
        for (int k = 0; k < 64; ++k)
            Bits[k] = uint16_t((1u << (kNatural[k] / 8)) | (0x100u << (kNatural[k] % 8)));
    }
};
constexpr TPlaceBits kPlaceBits;
constexpr unsigned kDcOnly = 0x0101;

// Inverse DCT bases with dequantised coefficients in, samples out. The 16-point bases evaluate the
// same 8 cosines at the centres of the 16 full-resolution samples that a subsampled block covers
// (a quarter sample either side of each stored sample), which upsamples 2:1 on that axis.
struct TTransformTables {
    alignas(64) float V8[8][8];   // [output row][vertical frequency]
    alignas(64) float V16[16][8];
    alignas(64) float H8[8][8];   // [horizontal frequency][output column]
    alignas(64) float H16[8][16];
    alignas(64) float H8Twice[8][8]; // H8's four first columns twice: two rows in one register
};

const TTransformTables& TransformTables()
{
    static const TTransformTables tables = [] {
        TTransformTables t{};
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u) {
            const double cu = u == 0 ? 0.5 / std::sqrt(2.0) : 0.5;
            for (int x = 0; x < 8; ++x) {
                const float a = float(cu * std::cos((2 * x + 1) * u * pi / 16));
                t.V8[x][u] = a;
                t.H8[u][x] = a;
                if (x < 4)
                    t.H8Twice[u][x] = t.H8Twice[u][x + 4] = a;
            }
            for (int m = 0; m < 16; ++m) {
                const float a = float(cu * std::cos((2 * m + 1) * u * pi / 32));
                t.V16[m][u] = a;
                t.H16[u][m] = a;
            }
        }
        return t;
    }();
    return tables;
}

using TTransform = void (*)(const float* block, unsigned rowMask, unsigned colMask, float* out,
                            int stride, const TTransformTables& t);
using TColourYCbCr = void (*)(const float* py, const float* pcb, const float* pcr, int mw, int mh,
                              uint32_t* dst, int dstStride);
using TColourGrey = void (*)(const float* py, int mw, int mh, uint32_t* dst, int dstStride);

// Four floats handled as one: written out lane by lane, it is what compilers turn into one
// vector instruction on any target, where plain loops over whole rows get reordered into
// scalar code.
struct TQuad {
    float V[4];
};

inline TQuad LoadQuad(const float* p)
{
    TQuad q;
    std::memcpy(q.V, p, sizeof q.V);
    return q;
}

inline void StoreQuad(float* p, const TQuad& q) { std::memcpy(p, q.V, sizeof q.V); }

inline TQuad operator*(float s, const TQuad& a)
{
    return {{s * a.V[0], s * a.V[1], s * a.V[2], s * a.V[3]}};
}

inline TQuad operator+(const TQuad& a, const TQuad& b)
{
    return {{a.V[0] + b.V[0], a.V[1] + b.V[1], a.V[2] + b.V[2], a.V[3] + b.V[3]}};
}

inline TQuad operator-(const TQuad& a, const TQuad& b)
{
    return {{a.V[0] - b.V[0], a.V[1] - b.V[1], a.V[2] - b.V[2], a.V[3] - b.V[3]}};
}

inline TQuad Reversed(const TQuad& a) { return {{a.V[3], a.V[2], a.V[1], a.V[0]}}; }

// Horizontal pass first, over the rows that hold coefficients only; then the vertical pass over
// all output columns at once. Both use the symmetry of the cosines about the block's middle:
// the even terms of sample i plus its odd terms give sample i, minus them the mirrored sample.
// Rows and columns are walked by bit masks, which skips the empty ones.
template <int OW, int OH>
void Transform(const float* __restrict block, unsigned rowMask, unsigned colMask,
               float* __restrict out, int stride, const TTransformTables& t)
{
    const float(*v)[8] = OH == 8 ? t.V8 : t.V16;
    const float(*h)[OW] = nullptr;
    if constexpr (OW == 8)
        h = t.H8;
    else
        h = t.H16;

    // Row 0 and column 0 are always in the masks (the DC term), so they seed the even sums.
    alignas(64) float line[8][OW];
    for (unsigned rows = rowMask; rows; rows &= rows - 1) {
        const int r = std::countr_zero(rows);
        const float* b = block + r * 8;
        for (int x0 = 0; x0 < OW / 2; x0 += 4) {
            TQuad even = b[0] * LoadQuad(h[0] + x0), odd = {};
            for (unsigned cols = colMask & 0x54u; cols; cols &= cols - 1) {
                const int c = std::countr_zero(cols);
                even = even + b[c] * LoadQuad(h[c] + x0);
            }
            for (unsigned cols = colMask & 0xAAu; cols; cols &= cols - 1) {
                const int c = std::countr_zero(cols);
                odd = odd + b[c] * LoadQuad(h[c] + x0);
            }
            StoreQuad(line[r] + x0, even + odd);
            StoreQuad(line[r] + OW - 4 - x0, Reversed(even - odd));
        }
    }
    for (int y = 0; y < OH / 2; ++y) {
        float* top = out + y * stride;
        float* bottom = out + (OH - 1 - y) * stride;
        for (int x0 = 0; x0 < OW; x0 += 4) {
            TQuad even = v[y][0] * LoadQuad(line[0] + x0), odd = {};
            for (unsigned rows = rowMask & 0x54u; rows; rows &= rows - 1) {
                const int r = std::countr_zero(rows);
                even = even + v[y][r] * LoadQuad(line[r] + x0);
            }
            for (unsigned rows = rowMask & 0xAAu; rows; rows &= rows - 1) {
                const int r = std::countr_zero(rows);
                odd = odd + v[y][r] * LoadQuad(line[r] + x0);
            }
            StoreQuad(top + x0, even + odd);
            StoreQuad(bottom + x0, even - odd);
        }
    }
}

// A block with only its DC term is flat: both bases are 1/(2*sqrt 2) at frequency 0.
void FillFlat(float value, int ow, int oh, float* out, int stride)
{
    for (int y = 0; y < oh; ++y) {
        float* o = out + y * stride;
        for (int x = 0; x < ow; ++x)
            o[x] = value;
    }
}

// Bits looked at once for a coefficient together with its value bits.
constexpr int kFastBits = 10;

struct THuffTable {
    // Next 8 bits -> (code length << 8) | symbol; 0xFFFF when no code of up to 8 bits matches.
    uint16_t Lookup[256];
    // AC tables: next kFastBits bits -> a whole nonzero coefficient when its code and its value
    // bits fit in them: value << 16 | run << 4 | bits taken; 0 when they do not fit.
    int32_t Fast[1 << kFastBits];
    int32_t MaxCode[17]; // per length; -1 when no code has that length
    int32_t MinCode[17];
    int32_t ValPtr[17];
    uint8_t Symbols[256];
    bool Defined; // a DHT segment filled this slot
};

struct TComponent {
    int H = 1, V = 1;     // blocks per MCU
    int RatioH = 1, RatioV = 1; // upsampling on each axis
    int QuantTable = 0;
    const THuffTable* Dc = nullptr;
    const THuffTable* Ac = nullptr;
    int32_t Predictor = 0;
    TTransform Transform = nullptr;
    alignas(16) float Quant[64]; // zig-zag order, already scaled to 8-bit output
};

// MSB-first window over the entropy-coded bytes, with byte stuffing removed. At a marker or at
// the end of the data it feeds zero bits and counts them in Pad; consuming any of them means the
// scan was cut short.
struct TBitReader {
    uint64_t Buf;
    int Count;
    int Pad;
    const uint8_t* Pos;
    const uint8_t* End;
};

// Works on a copy and hands it back, so that the caller's reader never has its address taken
// and stays in registers through the hot loop.
TBitReader RefillSlow(TBitReader r)
{
    r.Buf &= r.Count ? ~(~uint64_t(0) >> r.Count) : 0;
    while (r.Count <= 56) {
        if (r.Pos >= r.End || (r.Pos[0] == 0xFF && (r.End - r.Pos < 2 || r.Pos[1] != 0x00))) {
            r.Pad += 64 - r.Count;
            r.Count = 64;
            return r;
        }
        const uint8_t b = *r.Pos++;
        if (b == 0xFF)
            ++r.Pos;
        r.Buf |= uint64_t(b) << (56 - r.Count);
        r.Count += 8;
    }
    return r;
}

inline void Refill(TBitReader& r)
{
    if (r.End - r.Pos >= 8) {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i) // compilers make this one byte-swapping load
            w = (w << 8) | r.Pos[i];
        // A zero byte in ~w is a 0xFF byte in w (stuffing or a marker): take the careful path.
        const uint64_t inv = ~w;
        if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
            r.Buf |= w >> r.Count;
            r.Pos += (63 - r.Count) >> 3;
            r.Count |= 56;
            return;
        }
    }
    r = RefillSlow(r);
}

// Codes longer than 8 bits, per T.81 F.2.2.3: (length << 8) | symbol, or -1 for a code the
// table does not hold.
int DecodeSlow(uint64_t buf, const THuffTable& t)
{
    for (int len = 9; len <= 16; ++len) {
        const int32_t code = int32_t(buf >> (64 - len));
        if (code <= t.MaxCode[len])
            return (len << 8) | t.Symbols[t.ValPtr[len] + code - t.MinCode[len]];
    }
    return -1;
}

// Needs at least 16 bits in the window.
inline int DecodeSymbol(TBitReader& r, const THuffTable& t)
{
    int e = t.Lookup[r.Buf >> 56];
    if (e == 0xFFFF) {
        e = DecodeSlow(r.Buf, t);
        if (e < 0)
            return -1;
    }
    const int len = e >> 8;
    r.Buf <<= len;
    r.Count -= len;
    return e & 0xFF;
}

// s in 1..15; T.81 F.2.2.1 sign extension.
inline int32_t ReceiveExtend(TBitReader& r, int s)
{
    const uint32_t v = uint32_t(r.Buf >> (64 - s));
    r.Buf <<= s;
    r.Count -= s;
    // Branch-free: the sign bit follows the data and would defeat prediction.
    const int32_t negative = int32_t(v - (1u << (s - 1))) >> 31;
    return int32_t(v) + (negative & (1 - (1 << s)));
}

// Decodes one block's coefficients into block (dequantised, row-major, all zero on entry).
// Returns the row mask | column mask << 8 of the coefficients written, or -1 for an invalid code.
inline int DecodeBlock(TBitReader& r, TComponent& c, float* block)
{
    if (r.Count < 32)
        Refill(r);
    const int s = DecodeSymbol(r, *c.Dc);
    if (s < 0)
        return -1;
    if (s) {
        // Wraps instead of overflowing on hostile data; valid files never come near.
        c.Predictor = int32_t(uint32_t(c.Predictor) + uint32_t(ReceiveExtend(r, s)));
    }
    block[0] = float(c.Predictor) * c.Quant[0];
    unsigned places = kDcOnly;
    const THuffTable& ac = *c.Ac;
    for (int k = 1; k < 64;) {
        if (r.Count < 32)
            Refill(r);
        // Most coefficients are small with a short code: one look-up takes code and value.
        const int32_t fast = ac.Fast[r.Buf >> (64 - kFastBits)];
        if (fast != 0 && k + ((fast >> 4) & 15) <= 63) {
            k += (fast >> 4) & 15;
            r.Buf <<= fast & 15;
            r.Count -= fast & 15;
            block[kNatural[k]] = float(fast >> 16) * c.Quant[k];
            places |= kPlaceBits.Bits[k];
            ++k;
            continue;
        }
        const int rs = DecodeSymbol(r, ac);
        if (rs < 0)
            return -1;
        const int run = rs >> 4, size = rs & 15;
        if (size) {
            k += run;
            if (k > 63)
                break;
            block[kNatural[k]] = float(ReceiveExtend(r, size)) * c.Quant[k];
            places |= kPlaceBits.Bits[k];
            ++k;
        } else {
            if (run != 15)
                break;
            k += 16;
        }
    }
    return int(places);
}

// Samples reach the colour routines at half their value (the 1/2 rides along in the
// dequantisation for free). From half scale, |w| - |w - 127.5| + 128 is the sample limited to
// 0..255 plus 0.5, so truncation rounds it to the nearest level. No comparison is involved:
// compilers keep a compare-and-select out of vectorised loops unless floating-point traps are
// switched off, while fabs is a plain bit mask.
constexpr float kSampleScale = 0.5f;
constexpr float kHalfLevelShift = 64.f;

inline uint32_t HalfToByte(float w)
{
    return uint32_t(int32_t(std::fabs(w) - std::fabs(w - 127.5f) + 128.f));
}

// Opaque RGB32 pixel.
inline uint32_t PackPixel(float r, float g, float b)
{
    return 0xFF000000u | (HalfToByte(r) << 16) | (HalfToByte(g) << 8) | HalfToByte(b);
}

void ColourYCbCr(const float* py, const float* pcb, const float* pcr, int mw, int mh,
                 uint32_t* dst, int dstStride)
{
    for (int y = 0; y < mh; ++y) {
        const float* yy = py + y * mw;
        const float* cb = pcb + y * mw;
        const float* cr = pcr + y * mw;
        uint32_t* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < mw; ++x) {
            const float l = yy[x] + kHalfLevelShift;
            const float b = l + 1.772f * cb[x];
            const float g = l - 0.34414f * cb[x] - 0.71414f * cr[x];
            const float r = l + 1.402f * cr[x];
            d[x] = PackPixel(r, g, b);
        }
    }
}

void ColourGrey(const float* py, int mw, int mh, uint32_t* dst, int dstStride)
{
    for (int y = 0; y < mh; ++y) {
        const float* yy = py + y * mw;
        uint32_t* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < mw; ++x) {
            const uint32_t v = HalfToByte(yy[x] + kHalfLevelShift);
            d[x] = 0xFF000000u | (v * 0x010101u);
        }
    }
}

// The same transform and colour routines eight floats wide, for processors with 256-bit vector
// units. They repeat the plain code's operations in the plain code's order, one lane per value,
// so their pixels are bit for bit the plain routines' pixels. Fused multiply-add stays off on
// purpose: it rounds once where the plain code rounds twice.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define JPEG_WIDE_VECTORS 1

#define JPEG_WIDE __attribute__((target("avx2")))

JPEG_WIDE inline __m256 Reversed8(__m256 a)
{
    return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// Rows and columns without coefficients are zero in the block, and their terms add only zeros,
// which leave every sum as the plain code computes it (at most the sign of a zero sum differs,
// and that never reaches a pixel). So the wide code walks no masks: it runs over the first four
// rows and columns when the coefficients lie there, else over all eight, unrolled, keeping the
// plain code's order of terms.
// Column C's term of two rows: low holds their first four coefficients, high their last four.
template <int C>
JPEG_WIDE inline __m256 PairTerm(__m256 low, __m256 high, const float (*h)[8])
{
    const __m256 coefficient = C < 4 ? _mm256_shuffle_ps(low, low, (C & 3) * 0x55)
                                     : _mm256_shuffle_ps(high, high, (C & 3) * 0x55);
    return _mm256_mul_ps(coefficient, _mm256_load_ps(h[C]));
}

template <int OW, int OH, int NR, int NC>
JPEG_WIDE void TransformDense(const float* __restrict block, float* __restrict out, int stride,
                              const TTransformTables& t)
{
    const float(*v)[8] = OH == 8 ? t.V8 : t.V16;
    alignas(64) float line[NR][OW];
    if constexpr (OW == 8) {
        // Two rows a register: the low half holds a row's four outputs, the high half the next's.
        const float(*h)[8] = t.H8Twice;
#pragma GCC unroll 4
        for (int r = 0; r < NR; r += 2) {
            const __m256 first = _mm256_load_ps(block + r * 8), second = _mm256_load_ps(block + r * 8 + 8);
            const __m256 low = _mm256_permute2f128_ps(first, second, 0x20);
            const __m256 high = _mm256_permute2f128_ps(first, second, 0x31);
            __m256 even = _mm256_add_ps(PairTerm<0>(low, high, h), PairTerm<2>(low, high, h));
            __m256 odd = _mm256_add_ps(_mm256_add_ps(_mm256_setzero_ps(), PairTerm<1>(low, high, h)),
                                       PairTerm<3>(low, high, h));
            if constexpr (NC == 8) {
                even = _mm256_add_ps(_mm256_add_ps(even, PairTerm<4>(low, high, h)), PairTerm<6>(low, high, h));
                odd = _mm256_add_ps(_mm256_add_ps(odd, PairTerm<5>(low, high, h)), PairTerm<7>(low, high, h));
            }
            const __m256 sum = _mm256_add_ps(even, odd);
            __m256 difference = _mm256_sub_ps(even, odd);
            difference = _mm256_shuffle_ps(difference, difference, 0x1B);
            _mm256_store_ps(line[r], _mm256_permute2f128_ps(sum, difference, 0x20));
            _mm256_store_ps(line[r + 1], _mm256_permute2f128_ps(sum, difference, 0x31));
        }
    } else {
        const float(*h)[16] = t.H16;
#pragma GCC unroll 8
        for (int r = 0; r < NR; ++r) {
            const float* b = block + r * 8;
            __m256 even = _mm256_mul_ps(_mm256_set1_ps(b[0]), _mm256_load_ps(h[0]));
            __m256 odd = _mm256_setzero_ps();
#pragma GCC unroll 8
            for (int c = 2; c < NC; c += 2)
                even = _mm256_add_ps(even, _mm256_mul_ps(_mm256_set1_ps(b[c]), _mm256_load_ps(h[c])));
#pragma GCC unroll 8
            for (int c = 1; c < NC; c += 2)
                odd = _mm256_add_ps(odd, _mm256_mul_ps(_mm256_set1_ps(b[c]), _mm256_load_ps(h[c])));
            _mm256_store_ps(line[r], _mm256_add_ps(even, odd));
            _mm256_store_ps(line[r] + 8, Reversed8(_mm256_sub_ps(even, odd)));
        }
    }
#pragma GCC unroll 8
    for (int y = 0; y < OH / 2; ++y) {
        float* top = out + y * stride;
        float* bottom = out + (OH - 1 - y) * stride;
#pragma GCC unroll 2
        for (int x0 = 0; x0 < OW; x0 += 8) {
            __m256 even = _mm256_mul_ps(_mm256_set1_ps(v[y][0]), _mm256_load_ps(line[0] + x0));
            __m256 odd = _mm256_setzero_ps();
#pragma GCC unroll 8
            for (int r = 2; r < NR; r += 2)
                even = _mm256_add_ps(even, _mm256_mul_ps(_mm256_set1_ps(v[y][r]), _mm256_load_ps(line[r] + x0)));
#pragma GCC unroll 8
            for (int r = 1; r < NR; r += 2)
                odd = _mm256_add_ps(odd, _mm256_mul_ps(_mm256_set1_ps(v[y][r]), _mm256_load_ps(line[r] + x0)));
            _mm256_storeu_ps(top + x0, _mm256_add_ps(even, odd));
            _mm256_storeu_ps(bottom + x0, _mm256_sub_ps(even, odd));
        }
    }
}

template <int OW, int OH>
JPEG_WIDE void TransformWide(const float* __restrict block, unsigned rowMask, unsigned colMask,
                             float* __restrict out, int stride, const TTransformTables& t)
{
    if (rowMask <= 0x0Fu) {
        if (colMask <= 0x0Fu)
            TransformDense<OW, OH, 4, 4>(block, out, stride, t);
        else
            TransformDense<OW, OH, 4, 8>(block, out, stride, t);
    } else {
        if (colMask <= 0x0Fu)
            TransformDense<OW, OH, 8, 4>(block, out, stride, t);
        else
            TransformDense<OW, OH, 8, 8>(block, out, stride, t);
    }
}

// HalfToByte on eight samples.
JPEG_WIDE inline __m256i HalfToByteWide(__m256 w)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 low = _mm256_and_ps(w, magnitude);
    const __m256 high = _mm256_and_ps(_mm256_sub_ps(w, _mm256_set1_ps(127.5f)), magnitude);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_sub_ps(low, high), _mm256_set1_ps(128.f)));
}

// The MCU width is a multiple of 8, so rows need no tail.
JPEG_WIDE void ColourYCbCrWide(const float* py, const float* pcb, const float* pcr, int mw, int mh,
                               uint32_t* dst, int dstStride)
{
    const __m256 shift = _mm256_set1_ps(kHalfLevelShift);
    const __m256 kb = _mm256_set1_ps(1.772f), kgb = _mm256_set1_ps(0.34414f);
    const __m256 kgr = _mm256_set1_ps(0.71414f), kr = _mm256_set1_ps(1.402f);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    for (int y = 0; y < mh; ++y) {
        const float* yy = py + y * mw;
        const float* cb = pcb + y * mw;
        const float* cr = pcr + y * mw;
        uint32_t* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < mw; x += 8) {
            const __m256 vcb = _mm256_load_ps(cb + x), vcr = _mm256_load_ps(cr + x);
            const __m256 l = _mm256_add_ps(_mm256_load_ps(yy + x), shift);
            const __m256 b = _mm256_add_ps(l, _mm256_mul_ps(kb, vcb));
            const __m256 g = _mm256_sub_ps(_mm256_sub_ps(l, _mm256_mul_ps(kgb, vcb)), _mm256_mul_ps(kgr, vcr));
            const __m256 r = _mm256_add_ps(l, _mm256_mul_ps(kr, vcr));
            const __m256i pixel = _mm256_or_si256(
                _mm256_or_si256(opaque, _mm256_slli_epi32(HalfToByteWide(r), 16)),
                _mm256_or_si256(_mm256_slli_epi32(HalfToByteWide(g), 8), HalfToByteWide(b)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), pixel);
        }
    }
}

JPEG_WIDE void ColourGreyWide(const float* py, int mw, int mh, uint32_t* dst, int dstStride)
{
    const __m256 shift = _mm256_set1_ps(kHalfLevelShift);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i spread = _mm256_set1_epi32(0x010101);
    for (int y = 0; y < mh; ++y) {
        const float* yy = py + y * mw;
        uint32_t* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < mw; x += 8) {
            const __m256i v = HalfToByteWide(_mm256_add_ps(_mm256_load_ps(yy + x), shift));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                                _mm256_or_si256(opaque, _mm256_mullo_epi32(v, spread)));
        }
    }
}

bool ProcessorHasWideVectors()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool ProcessorHasWideVectors() { return false; }
#endif

std::atomic<bool> gWideAllowed{true};

inline int BigEndian16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

} // namespace

struct TJpegContext {
    // Marker states: 0 before SOI, 1 in the tables and frame header, 2 inside the scan.
    int MarkerState = 0;
    const uint8_t* Pos = nullptr;
    const uint8_t* End = nullptr;

    bool HaveFrame = false;
    int Width = 0, Height = 0, PaddedWidth = 0, PaddedHeight = 0;
    int ComponentCount = 0, MaxH = 1, MaxV = 1;
    int McuWidth = 8, McuHeight = 8, McusPerRow = 0, McuRows = 0;
    int64_t McusLeft = 0, McuIndex = 0;
    int RestartInterval = 0;
    // Folded into the dequantisation: the colour routines' half scale and, for 12-bit samples,
    // the 1/16 that brings them to 8 bits.
    float SampleScale = kSampleScale;

    TComponent Components[3];
    float QuantTables[4][64] = {}; // row-major
    THuffTable Huff[8] = {};       // DC 0..3, AC 0..3
    uint32_t* Pixels = nullptr;    // PaddedWidth x PaddedHeight, rows from the top
    const TTransformTables* Tables = nullptr;
    TColourYCbCr YCbCrToPixels = nullptr; // chosen with the transforms, by the processor
    TColourGrey GreyToPixels = nullptr;

    alignas(64) float Block[64] = {};
    alignas(64) float Planes[3][32 * 32] = {};

    TJpegContext()
    {
        for (THuffTable& t : Huff) {
            std::fill(std::begin(t.Lookup), std::end(t.Lookup), uint16_t(0xFFFF));
            std::fill(std::begin(t.MaxCode), std::end(t.MaxCode), -1);
        }
        Tables = &TransformTables();
    }
    ~TJpegContext() { ReleasePixels(); }
    TJpegContext(const TJpegContext&) = delete;
    TJpegContext& operator=(const TJpegContext&) = delete;

    void ReleasePixels()
    {
        std::free(Pixels);
        Pixels = nullptr;
    }

    // -1: the data ran out. Otherwise the marker code, with 0xE0..0xFF reported as 0xE0 and
    // RST0..RST7 as 0xD0.
    int NextMarker()
    {
        for (;;) {
            while (Pos < End && *Pos != 0xFF)
                ++Pos;
            while (Pos < End && *Pos == 0xFF)
                ++Pos;
            if (Pos >= End)
                return -1;
            const int c = *Pos++;
            if (c <= 0xBF)
                continue;
            if (c >= 0xE0)
                return 0xE0;
            if (c >= 0xD0 && c <= 0xD7)
                return 0xD0;
            return c;
        }
    }

    // Reads a segment length and yields its payload; Pos moves past the segment.
    bool Segment(const uint8_t*& begin, const uint8_t*& end, TJpegResult& fail)
    {
        if (End - Pos < 2) {
            fail = jrDataEnded;
            return false;
        }
        const int length = BigEndian16(Pos);
        if (length < 2) {
            fail = jrUnsupported;
            return false;
        }
        if (End - Pos < length) {
            fail = jrDataEnded;
            return false;
        }
        begin = Pos + 2;
        end = Pos + length;
        Pos = end;
        return true;
    }

    TJpegResult ReadFrame(const uint8_t* p, const uint8_t* e)
    {
        ReleasePixels();
        HaveFrame = false;
        if (e - p < 6)
            return jrDataEnded;
        const int precision = p[0];
        Height = BigEndian16(p + 1);
        Width = BigEndian16(p + 3);
        ComponentCount = p[5];
        if (precision != 8 && precision != 12)
            return jrUnsupported;
        if (Height == 0 || Width == 0)
            return jrUnsupported;
        if (ComponentCount != 1 && ComponentCount != 3)
            return jrUnsupported;
        if (e - p < 6 + 3 * ComponentCount)
            return jrDataEnded;
        SampleScale = precision == 12 ? kSampleScale / 16 : kSampleScale;

        MaxH = MaxV = 1;
        for (int i = 0; i < ComponentCount; ++i) {
            const uint8_t* c = p + 6 + 3 * i;
            TComponent& comp = Components[i];
            comp.H = c[1] >> 4;
            comp.V = c[1] & 15;
            comp.QuantTable = c[2] & 3;
            if (comp.H == 0 || comp.V == 0)
                return jrUnsupported;
            MaxH = comp.H > MaxH ? comp.H : MaxH;
            MaxV = comp.V > MaxV ? comp.V : MaxV;
        }
        if (MaxH > 4 || MaxV > 4)
            return jrUnsupported;
        // A single-component scan is never interleaved: its MCU is one block whatever the
        // sampling factors say (T.81 A.2.2).
        if (ComponentCount == 1)
            Components[0].H = Components[0].V = MaxH = MaxV = 1;

        const bool wide = gWideAllowed.load(std::memory_order_relaxed) && ProcessorHasWideVectors();
        YCbCrToPixels = &ColourYCbCr;
        GreyToPixels = &ColourGrey;
#ifdef JPEG_WIDE_VECTORS
        if (wide) {
            YCbCrToPixels = &ColourYCbCrWide;
            GreyToPixels = &ColourGreyWide;
        }
#endif
        for (int i = 0; i < ComponentCount; ++i) {
            TComponent& comp = Components[i];
            if (MaxH % comp.H != 0 || MaxV % comp.V != 0)
                return jrUnsupported;
            comp.RatioH = MaxH / comp.H;
            comp.RatioV = MaxV / comp.V;
            if (comp.RatioH > 2 || comp.RatioV > 2)
                return jrUnsupported;
            comp.Transform = comp.RatioH == 1 ? (comp.RatioV == 1 ? &Transform<8, 8> : &Transform<8, 16>)
                                              : (comp.RatioV == 1 ? &Transform<16, 8> : &Transform<16, 16>);
#ifdef JPEG_WIDE_VECTORS
            if (wide)
                comp.Transform = comp.RatioH == 1
                                     ? (comp.RatioV == 1 ? &TransformWide<8, 8> : &TransformWide<8, 16>)
                                     : (comp.RatioV == 1 ? &TransformWide<16, 8> : &TransformWide<16, 16>);
#endif
        }

        McuWidth = 8 * MaxH;
        McuHeight = 8 * MaxV;
        McusPerRow = (Width + McuWidth - 1) / McuWidth;
        McuRows = (Height + McuHeight - 1) / McuHeight;
        PaddedWidth = McusPerRow * McuWidth;
        PaddedHeight = McuRows * McuHeight;
        // A picture larger than any screen is shrunk to it anyway; only damage claims such a side.
        if (int64_t(Width) * Height > kJpegMaxPixels || Width > glimora::kMaxPictureSide ||
            Height > glimora::kMaxPictureSide)
            return jrUnsupported;

        const size_t bytes = (size_t(PaddedWidth) * PaddedHeight * 4 + 63) & ~size_t(63);
        Pixels = static_cast<uint32_t*>(std::aligned_alloc(64, bytes));
        if (!Pixels)
            return jrNoMemory;
        HaveFrame = true;
        return jrDecoded;
    }

    TJpegResult ReadQuant(const uint8_t* p, const uint8_t* e)
    {
        while (p < e) {
            const int pq = *p++;
            const bool wide = (pq & 0x10) != 0;
            float* table = QuantTables[pq & 3];
            if (e - p < (wide ? 128 : 64))
                return jrDataEnded;
            for (int k = 0; k < 64; ++k) {
                table[kNatural[k]] = float(wide ? BigEndian16(p) : *p);
                p += wide ? 2 : 1;
            }
        }
        return jrDecoded;
    }

    TJpegResult ReadHuffman(const uint8_t* p, const uint8_t* e)
    {
        while (p < e) {
            const int tc = *p++;
            const bool ac = (tc & 0x10) != 0;
            if (e - p < 16)
                return jrDataEnded;
            int counts[17] = {};
            int total = 0;
            for (int len = 1; len <= 16; ++len)
                total += counts[len] = *p++;
            if (total > 256)
                return jrUnsupported;
            if (e - p < total)
                return jrDataEnded;
            // Build into a scratch table so that a refused one leaves the slot as it was.
            THuffTable t{};
            std::fill(std::begin(t.Lookup), std::end(t.Lookup), uint16_t(0xFFFF));
            std::memcpy(t.Symbols, p, size_t(total));
            p += total;
            if (!ac) {
                // DC symbols are bit counts of the difference; beyond 15 no sample precision fits.
                for (int i = 0; i < total; ++i)
                    if (t.Symbols[i] > 15)
                        return jrUnsupported;
            }
            int32_t code = 0;
            int index = 0;
            for (int len = 1; len <= 16; ++len) {
                t.ValPtr[len] = index;
                t.MinCode[len] = code;
                t.MaxCode[len] = counts[len] ? code + counts[len] - 1 : -1;
                for (int i = 0; i < counts[len]; ++i, ++code, ++index) {
                    if (len <= 8 && code < (1 << len)) {
                        const int shift = 8 - len;
                        for (int j = 0; j < (1 << shift); ++j)
                            t.Lookup[(code << shift) | j] = uint16_t((len << 8) | t.Symbols[index]);
                    }
                    const int size = t.Symbols[index] & 15;
                    if (ac && size > 0 && len + size <= kFastBits && code < (1 << len)) {
                        const int shift = kFastBits - len;
                        for (int j = 0; j < (1 << shift); ++j) {
                            const int32_t v = j >> (shift - size);
                            const int32_t value = v < (1 << (size - 1)) ? v + 1 - (1 << size) : v;  // sign extension
                            t.Fast[(code << shift) | j] = int32_t(uint32_t(value) << 16) |
                                                          ((t.Symbols[index] >> 4) << 4) | (len + size);
                        }
                    }
                }
                if (code > (1 << len))
                    return jrUnsupported; // more codes than this length can hold
                code <<= 1;
            }
            t.MaxCode[0] = -1;
            t.Defined = true;
            Huff[(ac ? 4 : 0) + (tc & 3)] = t;
        }
        return jrDecoded;
    }

    TJpegResult ReadScan(const uint8_t* p, const uint8_t* e)
    {
        if (!HaveFrame)
            return jrUnsupported;
        if (e - p < 1)
            return jrDataEnded;
        const int ns = p[0];
        if (ns != ComponentCount)
            return jrUnsupported;
        if (e - p < 1 + 2 * ns + 3)
            return jrDataEnded;
        for (int i = 0; i < ns; ++i) {
            const int tables = p[2 + 2 * i];
            TComponent& c = Components[i];
            c.Dc = &Huff[(tables >> 4) & 3];
            c.Ac = &Huff[4 + (tables & 3)];
            // No table to read the codes by (there are no default tables).
            if (!c.Dc->Defined || !c.Ac->Defined)
                return jrUnsupported;
            c.Predictor = 0;
            for (int k = 0; k < 64; ++k)
                c.Quant[k] = QuantTables[c.QuantTable][kNatural[k]] * SampleScale;
        }
        McusLeft = int64_t(McusPerRow) * McuRows;
        McuIndex = 0;
        return jrDecoded;
    }

    TJpegResult DecodeInterval()
    {
        int64_t count = McusLeft;
        if (RestartInterval > 0 && RestartInterval < count)
            count = RestartInterval;
        TBitReader r{0, 0, 0, Pos, End};
        const TTransformTables& tables = *Tables;
        float* const block = Block;
        int mx = int(McuIndex % McusPerRow);
        int my = int(McuIndex / McusPerRow);
        for (int64_t n = 0; n < count; ++n) {
            for (int ci = 0; ci < ComponentCount; ++ci) {
                TComponent& c = Components[ci];
                const int ow = 8 * c.RatioH, oh = 8 * c.RatioV;
                for (int by = 0; by < c.V; ++by) {
                    for (int bx = 0; bx < c.H; ++bx) {
                        const int places = DecodeBlock(r, c, block);
                        if (places < 0)
                            return jrDataEnded;
                        float* out = Planes[ci] + by * oh * McuWidth + bx * ow;
                        if (unsigned(places) == kDcOnly) {
                            FillFlat(block[0] * 0.125f, ow, oh, out, McuWidth);
                            block[0] = 0.f;
                        } else {
                            const unsigned rowMask = unsigned(places) & 0xFF;
                            c.Transform(block, rowMask, unsigned(places) >> 8, out, McuWidth, tables);
                            for (unsigned rows = rowMask; rows; rows &= rows - 1)
                                std::memset(block + 8 * std::countr_zero(rows), 0, 8 * sizeof(float));
                        }
                    }
                }
            }
            if (r.Count < r.Pad)
                return jrDataEnded; // the scan ended before this MCU did
            uint32_t* dst = Pixels + size_t(my) * McuHeight * PaddedWidth + size_t(mx) * McuWidth;
            if (ComponentCount == 3)
                YCbCrToPixels(Planes[0], Planes[1], Planes[2], McuWidth, McuHeight, dst, PaddedWidth);
            else
                GreyToPixels(Planes[0], McuWidth, McuHeight, dst, PaddedWidth);
            if (++mx == McusPerRow) {
                mx = 0;
                ++my;
            }
        }
        McusLeft -= count;
        McuIndex += count;
        Pos = r.Pos;
        return jrDecoded;
    }

    TJpegResult Run()
    {
        for (;;) {
            const int marker = NextMarker();
            if (marker < 0)
                return jrDataEnded;
            const uint8_t* p = nullptr;
            const uint8_t* e = nullptr;
            TJpegResult fail = jrDecoded;
            TJpegResult step = jrDecoded;
            if (MarkerState == 0) {
                if (marker != 0xD8)
                    return jrUnsupported;
                MarkerState = 1;
                continue;
            }
            if (MarkerState == 2) {
                if (marker == 0xD0) {
                    for (int i = 0; i < ComponentCount; ++i)
                        Components[i].Predictor = 0;
                    step = DecodeInterval();
                } else if (marker == 0xD9) {
                    // EOI before the last MCU means a cut scan, not a picture.
                    return McusLeft == 0 ? jrDecoded : jrDataEnded;
                } else {
                    return jrUnsupported;
                }
                if (step != jrDecoded)
                    return step;
                continue;
            }
            switch (marker) {
            case 0xC0:
            case 0xC1:
            case 0xDB:
            case 0xC4:
            case 0xDD:
            case 0xE0:
            case 0xDA:
                if (!Segment(p, e, fail))
                    return fail;
                break;
            default:
                return jrUnsupported;
            }
            switch (marker) {
            case 0xC0:
            case 0xC1:
                step = ReadFrame(p, e);
                break;
            case 0xDB:
                step = ReadQuant(p, e);
                break;
            case 0xC4:
                step = ReadHuffman(p, e);
                break;
            case 0xDD:
                if (e - p < 2)
                    return jrDataEnded;
                RestartInterval = BigEndian16(p);
                break;
            case 0xDA:
                step = ReadScan(p, e);
                if (step == jrDecoded) {
                    MarkerState = 2;
                    step = DecodeInterval();
                }
                break;
            default:
                break; // APPn, COM and the rest: skipped by their length
            }
            if (step != jrDecoded)
                return step;
        }
    }
};

bool JpegUseWideVectors(bool use)
{
    gWideAllowed.store(use, std::memory_order_relaxed);
    return ProcessorHasWideVectors();
}

void JpegFreeContext(TJpegContext* Context)
{
    delete Context;
}

TJpegResult JpegDecodeContext(const void* Data, int32_t Size, TJpegContextPtr& Context)
{
    Context.reset();
    if (!Data || Size <= 0)
        return jrDataEnded;
    TJpegContextPtr ctx(new (std::nothrow) TJpegContext);
    if (!ctx)
        return jrNoMemory;
    ctx->Pos = static_cast<const uint8_t*>(Data);
    ctx->End = ctx->Pos + Size;
    const TJpegResult result = ctx->Run();
    if (result == jrDecoded)
        Context = std::move(ctx);
    return result;
}

std::unique_ptr<QImage> JpegContextToBitmap(TJpegContext& Context)
{
    if (!Context.Pixels || Context.McusLeft != 0)
        return nullptr;
    uint32_t* pixels = Context.Pixels;
    auto image = std::make_unique<QImage>(reinterpret_cast<uchar*>(pixels), Context.Width,
                                          Context.Height, qsizetype(Context.PaddedWidth) * 4,
                                          QImage::Format_RGB32, [](void* p) { std::free(p); }, pixels);
    if (image->isNull())
        return nullptr; // the context still owns the buffer
    Context.Pixels = nullptr;
    return image;
}

std::unique_ptr<QImage> DecodeJpeg(const void* data, int32_t size)
{
    TJpegContextPtr context;
    if (JpegDecodeContext(data, size, context) != jrDecoded)
        return nullptr;
    return JpegContextToBitmap(*context);
}
