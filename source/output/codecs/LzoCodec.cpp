#include "LzoCodec.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "CodecBytes.h"

namespace {

constexpr uint32_t kM2MaxOffset = 0x0800;
constexpr uint32_t kM3MaxOffset = 0x4000;
constexpr uint32_t kM4MaxOffset = 0xBFFF;
constexpr uint8_t kM3Marker = 32;
constexpr uint8_t kM4Marker = 16;
constexpr int32_t kDictSize = 16384;
// The match search stops this many bytes before the end; the published coder keeps 13. Eight
// bytes at the search position are read without a bounds check, which this still allows.
constexpr size_t kSearchTail = 9;

// ((((p3 shl 6) xor p2) shl 5 xor p1) shl 5) xor p0 over four bytes p0..p3 read as the
// little-endian v, times 33, shr 5.
inline uint32_t LzoHash(uint32_t v)
{
    uint32_t x = ((v >> 24) << 16) ^ (((v >> 16) & 0xFF) << 10) ^ (((v >> 8) & 0xFF) << 5) ^ (v & 0xFF);
    // x * 33 shr 5 is x + (x shr 5): 32x divides by 32 exactly, and one step less is one cycle
    // less before each dictionary look-up.
    return (x + (x >> 5)) & (kDictSize - 1);
}

// The number of equal bytes at a and b, b not reading past bEnd; a lies before b.
inline size_t CommonLength(const uint8_t* a, const uint8_t* b, const uint8_t* bEnd)
{
    size_t n = 0;
    while (b + n + 8 <= bEnd) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
        n += 8;
    }
    while (b + n < bEnd && a[n] == b[n])
        ++n;
    return n;
}

inline uint8_t* PutLength(uint8_t* op, size_t len)
{
    while (len > 255) {
        len -= 255;
        *op++ = 0;
    }
    *op++ = static_cast<uint8_t>(len);
    return op;
}

// Codes a literal run of t bytes before a match or at the end.
inline uint8_t* PutRun(uint8_t* op, const uint8_t* first, const uint8_t* ii, size_t t)
{
    if (op == first && t <= 238) {
        *op++ = static_cast<uint8_t>(17 + t);
    } else if (t <= 3) {
        // Folded into the two low bits of the byte two positions back: the previous match code.
        op[-2] = static_cast<uint8_t>(op[-2] | t);
    } else if (t <= 18) {
        *op++ = static_cast<uint8_t>(t - 3);
    } else {
        *op++ = 0;
        op = PutLength(op, t - 18);
    }
    std::memcpy(op, ii, t);
    return op + t;
}

// Codes the literal run of t bytes in front of a reference. Most runs in text are a few bytes:
// their length code is chosen by masks rather than by branches text mispredicts, and when both
// sides have room their bytes go across as one 16-byte chunk, the bytes beyond the run being
// overwritten by the reference's code and what follows.
inline uint8_t* PutRunBeforeMatch(uint8_t* op, const uint8_t* ii, size_t t, bool room16)
{
    if (t <= 16 && room16) [[likely]] {
        // Up to three literals fold into the previous match code (ors 0 when t > 3); from four on
        // a byte of its own holds t - 3 (written always, skipped over when t <= 3).
        const bool folded = t <= 3;
        op[-2] = static_cast<uint8_t>(op[-2] | (t & (0u - static_cast<size_t>(folded))));
        op[0] = static_cast<uint8_t>(t - 3);
        op += !folded;
        std::memcpy(op, ii, 16);
        return op + t;
    }
    return PutRun(op, nullptr, ii, t);
}

// The coder judges its own search window by window: a window of full search whose references
// cover less than a sixteenth of its bytes means data that does not compress (video, pictures
// packed already), and from there on only every few positions is probed, at irregular steps so
// that a repeat at any distance still meets a probe on both sides. Such a probe takes a
// reference only when six bytes agree, which chance in packed data practically never gives; the
// first such reference returns to full search. Inputs that fit one window, and data whose
// windows all find enough, are coded exactly as the published coder codes them.
constexpr size_t kJudgedWindow = 4096;
constexpr size_t kPoorShare = 16;
constexpr uint64_t kSparseMatchMask = 0xFFFFFFFFFFFFull;  // six bytes

// The LZO1X-1 match loop over in[0, n), n > 13. Returns the number of bytes left as the final
// literal run; op advances past the codes written. The dictionary holds input positions; for
// inputs of up to 64 KB (every block of a compressing stream) they fit 16 bits, and the half-size
// table stays in the first-level cache.
template <typename Position>
size_t LzoCore(const uint8_t* in, size_t n, uint8_t*& opRef, Position* dict)
{
    const uint8_t* const inEnd = in + n;
    const uint8_t* const ipEnd = in + n - kSearchTail;
    const uint8_t* ip = in + 4;
    const uint8_t* ii = in;
    uint8_t* op = opRef;
    // Where a 16-byte chunk may no longer start: the caller's buffer holds LzoBound(n) bytes from
    // the size header on, which is at most 4 bytes before the codes.
    const uint8_t* const opRoom = opRef + LzoBound(static_cast<int64_t>(n)) - 4;

    bool sparse = false;
    size_t windowEnd = kJudgedWindow;  // offset from in
    size_t matched = 0;                // bytes covered by references in the window
    uint32_t steps = 0x9E3779B9u;      // xorshift state of the sparse steps
    auto checkpointOf = [&](size_t end) { return end < n - kSearchTail ? in + end : ipEnd; };
    const uint8_t* checkpoint = checkpointOf(windowEnd);
    // Called when ip reached the checkpoint before the end of the search: the window is over.
    auto judge = [&] {
        if (!sparse && matched * kPoorShare < kJudgedWindow)
            sparse = true;
        matched = 0;
        const size_t at = static_cast<size_t>(ip - in);
        windowEnd = at - at % kJudgedWindow + kJudgedWindow;
        checkpoint = checkpointOf(windowEnd);
    };

    for (;;) {
        // Both probes compare eight bytes at once: the first three decide a match, the fourth
        // whether a far candidate is worth it or the second slot is tried, and all eight give
        // the length of most matches without another load.
        const uint64_t here = Load64(ip);
        const uint32_t first = LzoHash(static_cast<uint32_t>(here));
        const uint32_t other = (first & 0x7FF) ^ 0x201F;
        const size_t pos = static_cast<size_t>(ip - in);
        const size_t firstOff = pos - dict[first];
        const size_t otherOff = pos - dict[other];
        const uint64_t firstDiff = Load64(ip - firstOff) ^ here;
        const uint64_t otherDiff = Load64(ip - otherOff) ^ here;
        // Both slots are read at once: whether the second is tried (a far first candidate whose
        // fourth byte differs) is what text predicts worst, so the choice is made by masks
        // instead of a branch, and the second look-up does not wait for the first.
        const uint64_t useOther =
            0 - static_cast<uint64_t>((firstOff - (kM2MaxOffset + 1) < kM4MaxOffset - kM2MaxOffset) &
                                      ((firstDiff & 0xFF000000) != 0));
        const uint32_t dindex = first ^ ((first ^ other) & static_cast<uint32_t>(useOther));
        size_t mOff = firstOff ^ ((firstOff ^ otherOff) & useOther);
        const uint64_t diff = firstDiff ^ ((firstDiff ^ otherDiff) & useOther);
        const uint32_t need = 0xFFFFFF | (static_cast<uint32_t>(mOff > kM2MaxOffset) << 24) * 0xFF;
        const uint8_t* const mPos = ip - mOff;
        if ((mOff <= kM4MaxOffset) & ((static_cast<uint32_t>(diff) & need) == 0)) [[likely]]
            goto match;

    literal:
        dict[dindex] = static_cast<Position>(ip - in);
        if (!sparse) [[likely]] {
            ++ip;
        } else {
            steps ^= steps << 13;
            steps ^= steps >> 17;
            steps ^= steps << 5;
            const size_t step = 5 + (steps >> 29);
            ip = static_cast<size_t>(ipEnd - ip) > step ? ip + step : ipEnd;
        }
        if (ip >= checkpoint) {
            if (ip >= ipEnd)
                break;
            judge();
        }
        continue;

    match:
        if (sparse) {
            if ((diff & kSparseMatchMask) != 0)
                goto literal;
            // Something repeats after all: back to full search, judged from here.
            sparse = false;
        }
        dict[dindex] = static_cast<Position>(ip - in);
        // A reference straight after another goes through it too, without a branch text
        // mispredicts: no literals fold into the code before, and the chunk is overwritten.
        op = PutRunBeforeMatch(op, ii, static_cast<size_t>(ip - ii), inEnd - ii >= 16 && op + 17 <= opRoom);
        {
            // The published coder compares six more bytes to choose the short form (length up to
            // 8) and only then extends; measuring the whole length at once gives the same codes.
            size_t mLen = diff != 0 ? static_cast<size_t>(std::countr_zero(diff) / 8)
                                    : 8 + CommonLength(mPos + 8, ip + 8, inEnd);
            ip += mLen;
            matched += mLen;
            if (mLen <= 33 && mOff <= kM3MaxOffset) [[likely]] {
                // Near (M2) and middle (M3) codes alternate unpredictably in text: both are
                // formed and the right one is kept by masks; the third byte is harmless room.
                const size_t o = mOff - 1;
                const uint32_t nearMask = 0u - static_cast<uint32_t>(mLen <= 8 && mOff <= kM2MaxOffset);
                const uint32_t nearCode = static_cast<uint32_t>((((mLen - 1) << 5) | ((o & 7) << 2)) | ((o >> 3) << 8));
                const uint32_t midCode = static_cast<uint32_t>((kM3Marker | (mLen - 2)) | (((o & 63) << 2) << 8) |
                                                               ((o >> 6) << 16));
                const uint32_t code = (nearCode & nearMask) | (midCode & ~nearMask);
                op[0] = static_cast<uint8_t>(code);
                op[1] = static_cast<uint8_t>(code >> 8);
                op[2] = static_cast<uint8_t>(code >> 16);
                op += 3 + static_cast<int32_t>(nearMask);  // nearMask is 0 or -1
            } else {
                if (mOff <= kM3MaxOffset) {
                    mOff -= 1;
                    if (mLen <= 33) {
                        *op++ = static_cast<uint8_t>(kM3Marker | (mLen - 2));
                    } else {
                        *op++ = kM3Marker;
                        op = PutLength(op, mLen - 33);
                    }
                } else {
                    mOff -= 0x4000;
                    if (mLen <= 9) {
                        *op++ = static_cast<uint8_t>(kM4Marker | ((mOff & 0x4000) >> 11) | (mLen - 2));
                    } else {
                        *op++ = static_cast<uint8_t>(kM4Marker | ((mOff & 0x4000) >> 11));
                        op = PutLength(op, mLen - 9);
                    }
                }
                *op++ = static_cast<uint8_t>((mOff & 63) << 2);
                *op++ = static_cast<uint8_t>(mOff >> 6);
            }
        }
        ii = ip;
        if (ip >= checkpoint) {
            if (ip >= ipEnd)
                break;
            judge();
        }
    }
    opRef = op;
    return static_cast<size_t>(inEnd - ii);
}

// Reads a long length: zero bytes add 255 each, the first non-zero byte ends it. False when the
// input ends first.
inline bool GetLength(const uint8_t*& ip, const uint8_t* ipEnd, size_t& t)
{
    while (ip < ipEnd && *ip == 0) {
        t += 255;
        ++ip;
    }
    if (ip >= ipEnd)
        return false;
    t += *ip++;
    return true;
}

// Aligned to a cache line like the decoder below, for the same reason.
[[gnu::aligned(64)]] uint8_t* LzoEncodeCodes(const uint8_t* in, int32_t n, uint8_t* op)
{
    uint8_t* const first = op;
    size_t t = static_cast<size_t>(n);
    if (n > 65536) {
        uint32_t dict[kDictSize] = {};
        t = LzoCore(in, static_cast<size_t>(n), op, dict);
    } else if (n > 13) {
        uint16_t dict[kDictSize] = {};
        t = LzoCore(in, static_cast<size_t>(n), op, dict);
    }
    if (t > 0)
        op = PutRun(op, first, in + n - t, t);
    return op;
}

}  // namespace

int32_t LzoCompress(const void* Src, int32_t SrcLen, void* Dest)
{
    return EncodeWhole(Src, SrcLen, Dest, LzoEncodeCodes);
}

int32_t LzoStoredHeadLength(int32_t n)
{
    const int32_t header = n < 32768 ? 2 : 4;
    if (n <= 238)
        return header + 1;
    // A 0, then a 0 for every 255 of n - 18 beyond the last non-zero length byte.
    return header + 1 + (n - 18 - 1) / 255 + 1;
}

void WriteLzoStoredHead(uint8_t* Dest, int32_t n)
{
    uint8_t* op = Dest + WriteSizeHeader(Dest, n);
    if (n <= 238) {
        *op = static_cast<uint8_t>(17 + n);
        return;
    }
    *op++ = 0;
    PutLength(op, static_cast<size_t>(n) - 18);
}

namespace {
// Below this size the coder runs whatever the data: its cost does not matter there.
constexpr int32_t kStoreFrom = 1 << 20;
constexpr int32_t kSamples = 16;
constexpr int32_t kSampleSize = 65536;
}  // namespace

bool LzoShouldStore(const void* Src, int32_t SrcLen)
{
    if (!Src || SrcLen < kStoreFrom)
        return false;
    const auto* in = static_cast<const uint8_t*>(Src);
    std::vector<uint8_t> scratch(static_cast<size_t>(LzoBound(kSampleSize)));
    const int64_t stride = (static_cast<int64_t>(SrcLen) - kSampleSize) / (kSamples - 1);
    for (int32_t i = 0; i < kSamples; ++i) {
        // A sample that saves a sixty-fourth of its size or more means data worth coding.
        const int32_t coded = LzoCompress(in + i * stride, kSampleSize, scratch.data());
        if (coded < kSampleSize - kSampleSize / 64)
            return false;
    }
    return true;
}

namespace {

// The room the decoder's short references are decoded in without further checks: after the
// first byte, a middle reference's two bytes and the four literals copied after it; the longest
// short reference (33 bytes) and the chunks it is copied in (16 bytes beyond it).
constexpr size_t kShortInput = 6;
constexpr size_t kShortOutput = 49;

int64_t LzoDecodeCodes(const Encoded& e)
{
    uint8_t* const out = e.out;
    const uint8_t* ip = e.ip;
    const uint8_t* const ipEnd = e.end;
    uint8_t* op = out;
    uint8_t* const opEnd = out + e.n;
    auto inLeft = [&] { return static_cast<size_t>(ipEnd - ip); };
    auto outLeft = [&] { return static_cast<size_t>(opEnd - op); };

    // After a literal run a reference must follow; the published coder's short references that
    // could stand there are never produced by this coder and count as damage.
    bool needReference = false;
    if (ip < ipEnd && *ip > 17) {
        size_t t = *ip++ - 17u;
        if (t > inLeft() || t > outLeft())
            return -1;
        std::memcpy(op, ip, t);
        op += t;
        ip += t;
        needReference = true;
    }
    while (ip < ipEnd) {
        size_t t = *ip++;
        size_t dist;
        size_t len;
        size_t trail;
        if (t > 32 && inLeft() >= kShortInput && outLeft() >= kShortOutput) [[likely]] {
            // The short near (64..255) and middle (33..63) references make up nearly all of a
            // text's codes and alternate unpredictably, so both are decoded with masks instead
            // of a branch on their kind. Away from both ends the room for the code, the
            // literals after it and the chunks of the copy is known, so of the checks only the
            // distance remains.
            const size_t nearMask = size_t{0} - static_cast<size_t>(t >= 64);
            const size_t b0 = ip[0];
            const size_t b1 = ip[1];
            len = (((t >> 5) + 1) & nearMask) | (((t & 31) + 2) & ~nearMask);
            dist = 1 + ((((t >> 2) & 7) + (b0 << 3)) & nearMask) + (((b0 >> 2) + (b1 << 6)) & ~nearMask);
            trail = ((t & nearMask) | (b0 & ~nearMask)) & 3;
            ip += 2 + nearMask;  // one byte for a near reference, two for a middle one
            if (dist > static_cast<size_t>(op - out))
                return -1;
            CopyReference(op, dist, len, kShortOutput);
            op += len;
            std::memcpy(op, ip, 4);
            op += trail;
            ip += trail;
            needReference = trail != 0;
            continue;
        } else if (t < 16) {
            if (needReference)
                return -1;
            if (t == 0) {
                t = 15;
                if (!GetLength(ip, ipEnd, t))
                    return -1;
            }
            t += 3;
            if (t > inLeft() || t > outLeft())
                return -1;
            CopyRun(op, ip, t, inLeft(), outLeft());
            op += t;
            ip += t;
            needReference = true;
            continue;
        } else {
            if (t >= 64) {
                if (ip >= ipEnd)
                    return -1;
                dist = 1 + ((t >> 2) & 7) + (static_cast<size_t>(*ip++) << 3);
                len = (t >> 5) + 1;
            } else if (t >= 32) {
                len = t & 31;
                if (len == 0) {
                    len = 31;
                    if (!GetLength(ip, ipEnd, len))
                        return -1;
                }
                len += 2;
                if (inLeft() < 2)
                    return -1;
                dist = 1 + (ip[0] >> 2) + (static_cast<size_t>(ip[1]) << 6);
                ip += 2;
            } else {
                dist = (t & 8) << 11;
                len = t & 7;
                if (len == 0) {
                    len = 7;
                    if (!GetLength(ip, ipEnd, len))
                        return -1;
                }
                len += 2;
                if (inLeft() < 2)
                    return -1;
                dist += (ip[0] >> 2) + (static_cast<size_t>(ip[1]) << 6);
                ip += 2;
                if (dist == 0) {
                    // The published end marker: accepted only as the very end of complete data.
                    return ip == ipEnd ? op - out : -1;
                }
                dist += 0x4000;
            }
            // The byte two positions back holds the number of literals that follow.
            trail = ip[-2] & 3u;
        }
        if (dist > static_cast<size_t>(op - out) || len > outLeft())
            return -1;
        CopyReference(op, dist, len, outLeft());
        op += len;
        // Away from both ends four bytes go across whatever the number of literals, which spares
        // a branch that text mispredicts; the extra bytes are overwritten later.
        if (inLeft() >= 4 && outLeft() >= 4) [[likely]] {
            std::memcpy(op, ip, 4);
        } else {
            if (trail > inLeft() || trail > outLeft())
                return -1;
            std::memcpy(op, ip, trail);
        }
        op += trail;
        ip += trail;
        needReference = trail != 0;
    }
    return op - out;
}

}  // namespace

// The decoder's loop is short and sensitive to where it lands: on a cache-line start its speed
// no longer depends on the size of the code linked before it.
[[gnu::aligned(64)]] int32_t LzoDecompress(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity)
{
    return DecodeWhole(Src, SrcLen, Dest, DestCapacity, LzoDecodeCodes);
}
