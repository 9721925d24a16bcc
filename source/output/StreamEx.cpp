#include "StreamEx.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The codes after a size header, and the output of the size it states.
struct Encoded {
    const uint8_t* ip;
    const uint8_t* end;
    uint8_t* out;
    int32_t n;
};

// What both decoders share: the header's size is believed only when the output has room for it
// and the input could hold it, and the output counts only when exactly that size came out.
// decode returns the bytes it produced, or -1 for damaged codes.
template <typename Decode>
int32_t DecodeWhole(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity, Decode decode)
{
    const auto* src = static_cast<const uint8_t*>(Src);
    const int32_t n = ReadSizeHeader(src, SrcLen);
    if (n < 0 || n > DestCapacity || n > kMaxExpansion * SrcLen || (n > 0 && !Dest))
        return -1;
    const Encoded e{src + ((Load16(src) & 0x8000) ? 4 : 2), src + SrcLen, static_cast<uint8_t*>(Dest), n};
    return decode(e) == n ? n : -1;
}

// Copies len literal bytes. When both sides have room past the run, whole 16-byte chunks go
// across, the few bytes beyond the run being overwritten again by what follows.
inline void CopyRun(uint8_t* op, const uint8_t* ip, size_t len, size_t slackIn, size_t slackOut)
{
    // Long runs (the whole of a block that did not compress) are one plain copy.
    if (len > 256) {
        std::memcpy(op, ip, len);
    } else if (slackIn >= len + 16 && slackOut >= len + 16) {
        for (size_t i = 0; i < len; i += 16)
            std::memcpy(op + i, ip + i, 16);
    } else {
        std::memcpy(op, ip, len);
    }
}

// Copies a reference forwards: overlapping sources repeat the bytes just written. With room to
// spare after the reference, whole chunks go across; each chunk reads only bytes that are final
// already, because the distance is at least the chunk's size.
inline void CopyReference(uint8_t* op, size_t dist, size_t len, size_t outLeft)
{
    const uint8_t* m = op - dist;
    // Eight bytes at a time: a wider load of bytes stored only just before stalls more often
    // than it saves.
    if (dist >= 8 && outLeft >= len + 16) {
        // Most references are 16 bytes or shorter: two steps without a loop.
        std::memcpy(op, m, 8);
        std::memcpy(op + 8, m + 8, 8);
        for (size_t i = 16; i < len; i += 8)
            std::memcpy(op + i, m + i, 8);
        return;
    }
    if (dist >= len) {
        std::memcpy(op, m, len);
    } else {
        for (size_t i = 0; i < len; ++i)
            op[i] = m[i];
    }
}

// --- codec A ---------------------------------------------------------------------------------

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
    return ((x * 33) >> 5) & (kDictSize - 1);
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
        uint32_t dindex = LzoHash(static_cast<uint32_t>(here));
        const uint8_t* mPos = in + dict[dindex];
        size_t mOff = static_cast<size_t>(ip - mPos);
        uint64_t diff = 0;
        if (mOff <= kM4MaxOffset) {
            diff = Load64(mPos) ^ here;
            if (mOff > kM2MaxOffset && (diff & 0xFF000000) != 0) {
                dindex = (dindex & 0x7FF) ^ 0x201F;
                mPos = in + dict[dindex];
                mOff = static_cast<size_t>(ip - mPos);
                if (mOff <= kM4MaxOffset) {
                    diff = Load64(mPos) ^ here;
                    if ((mOff <= kM2MaxOffset || (diff & 0xFF000000) == 0) && (diff & 0xFFFFFF) == 0)
                        goto match;
                }
            } else if ((diff & 0xFFFFFF) == 0) {
                goto match;
            }
        }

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
        if (ip > ii) {
            op = PutRun(op, nullptr, ii, static_cast<size_t>(ip - ii));
            ii = ip;
        }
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

// --- codec B ---------------------------------------------------------------------------------

constexpr int32_t kHashSlots = 4096;
constexpr int32_t kEmpty = -1;
constexpr int32_t kGroupItems = 32;
constexpr int32_t kMaxExtension = 271;

inline uint32_t Hash12(uint32_t v) { return (v ^ (v >> 12)) & 0xFFF; }
inline uint32_t Three(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

}  // namespace

// --- checksum and size header ----------------------------------------------------------------

uint32_t BlockChecksum(const void* Data, int32_t Count)
{
    if (!Data || Count < 0)
        return 0;
    TBlockChecksum sum;
    sum.Add(Data, Count);
    return sum.Value();
}

void TBlockChecksum::Add(const void* Data, int64_t Count)
{
    if (!Data || Count <= 0)
        return;
    const auto* p = static_cast<const uint8_t*>(Data);
    // Bytes left over from the last piece begin the next word.
    while (m_pendingCount > 0 && Count > 0) {
        m_pending[m_pendingCount++] = *p++;
        --Count;
        if (m_pendingCount == 4) {
            m_a += Load32(m_pending);
            m_b += m_a;
            m_pendingCount = 0;
        }
    }
    uint32_t a = m_a;
    uint32_t b = m_b;
    const int64_t words = Count / 4;
    int64_t i = 0;
    for (; i + 4 <= words; i += 4) {
        a += Load32(p);
        b += a;
        a += Load32(p + 4);
        b += a;
        a += Load32(p + 8);
        b += a;
        a += Load32(p + 12);
        b += a;
        p += 16;
    }
    for (; i < words; ++i, p += 4) {
        a += Load32(p);
        b += a;
    }
    m_a = a;
    m_b = b;
    for (int64_t k = 0; k < Count % 4; ++k)
        m_pending[m_pendingCount++] = p[k];
}

uint32_t TBlockChecksum::Value() const
{
    // The tail word is added also when it is empty.
    uint32_t w = 0;
    for (int32_t k = 0; k < m_pendingCount; ++k)
        w |= static_cast<uint32_t>(m_pending[k]) << (8 * k);
    const uint32_t a = m_a + w;
    const uint32_t b = m_b + a;
    return (b << 16) ^ a;
}

int32_t WriteSizeHeader(uint8_t* Dest, int32_t n)
{
    if (n < 32768) {
        Store16(Dest, static_cast<uint32_t>(n));
        return 2;
    }
    Store16(Dest, (static_cast<uint32_t>(n) & 0x7FFF) | 0x8000);
    Store16(Dest + 2, static_cast<uint32_t>(n) >> 15);
    return 4;
}

int32_t ReadSizeHeader(const void* Src, int32_t SrcLen)
{
    const auto* p = static_cast<const uint8_t*>(Src);
    if (!p || SrcLen < 2)
        return -1;
    uint32_t first = Load16(p);
    if (!(first & 0x8000))
        return static_cast<int32_t>(first);
    if (SrcLen < 4)
        return -1;
    return static_cast<int32_t>((first & 0x7FFF) | (static_cast<uint32_t>(Load16(p + 2)) << 15));
}

// --- codec A ---------------------------------------------------------------------------------

int32_t LzoCompress(const void* Src, int32_t SrcLen, void* Dest)
{
    const auto* in = static_cast<const uint8_t*>(Src);
    auto* out = static_cast<uint8_t*>(Dest);
    int32_t n = in && SrcLen > 0 ? SrcLen : 0;
    uint8_t* op = out + WriteSizeHeader(out, n);
    if (n == 0)
        return static_cast<int32_t>(op - out);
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
    return static_cast<int32_t>(op - out);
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

bool StoredCheckedHead(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Head)
{
    Head.clear();
    if (!LzoShouldStore(Src, SrcLen))
        return false;
    Head.resize(4 + static_cast<size_t>(LzoStoredHeadLength(SrcLen)));
    WriteLzoStoredHead(Head.data() + 4, SrcLen);
    TBlockChecksum sum;
    sum.Add(Head.data() + 4, static_cast<int64_t>(Head.size()) - 4);
    sum.Add(Src, SrcLen);
    Store32(Head.data(), sum.Value());
    return true;
}

namespace {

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
        if (t > 32 && inLeft() >= 2) [[likely]] {
            // The short near (64..255) and middle (33..63) references make up nearly all of a
            // text's codes and alternate unpredictably, so both are decoded with masks instead
            // of a branch on their kind.
            const size_t nearMask = size_t{0} - static_cast<size_t>(t >= 64);
            const size_t b0 = ip[0];
            const size_t b1 = ip[1];
            len = (((t >> 5) + 1) & nearMask) | (((t & 31) + 2) & ~nearMask);
            dist = 1 + ((((t >> 2) & 7) + (b0 << 3)) & nearMask) + (((b0 >> 2) + (b1 << 6)) & ~nearMask);
            trail = ((t & nearMask) | (b0 & ~nearMask)) & 3;
            ip += 2 + nearMask;  // one byte for a near reference, two for a middle one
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

int32_t LzoDecompress(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity)
{
    return DecodeWhole(Src, SrcLen, Dest, DestCapacity, LzoDecodeCodes);
}

// --- codec B ---------------------------------------------------------------------------------

int32_t HashCompress(const void* Src, int32_t SrcLen, void* Dest)
{
    const auto* in = static_cast<const uint8_t*>(Src);
    auto* out = static_cast<uint8_t*>(Dest);
    int32_t n = in && SrcLen > 0 ? SrcLen : 0;
    uint8_t* op = out + WriteSizeHeader(out, n);
    if (n == 0)
        return static_cast<int32_t>(op - out);

    int32_t positions[kHashSlots];
    uint32_t values[kHashSlots];
    std::fill(std::begin(positions), std::end(positions), kEmpty);
    std::fill(std::begin(values), std::end(values), 0u);

    uint8_t* control = op;
    op += 4;
    uint32_t bits = 0;
    int32_t items = 0;
    auto endItem = [&] {
        if (++items == kGroupItems) {
            Store32(control, bits);
            control = op;
            op += 4;
            bits = 0;
            items = 0;
        }
    };

    int32_t p = 0;
    for (; p <= n - 11; endItem()) {
        uint32_t v = Load32(in + p) & 0xFFFFFF;
        uint32_t h = Hash12(v);
        int32_t candidate = positions[h];
        uint32_t seen = values[h];
        positions[h] = p;
        values[h] = v;
        if (seen == v && candidate != kEmpty && p - candidate >= 3) {
            bits |= 1u << items;
            int32_t limit = std::min(kMaxExtension, n - p - 3);
            int32_t k = 1;
            while (k < limit && in[candidate + k + 2] == in[p + k + 2])
                ++k;
            if (k <= 15) {
                Store16(op, static_cast<uint32_t>(k) | (h << 4));
                op += 2;
            } else {
                Store16(op, h << 4);
                op[2] = static_cast<uint8_t>(k - 16);
                op += 3;
            }
            p += k + 2;
        } else {
            *op++ = in[p++];
        }
    }
    for (; p < n; endItem())
        *op++ = in[p++];
    Store32(control, bits);
    return static_cast<int32_t>(op - out);
}

namespace {

int64_t HashDecodeCodes(const Encoded& e)
{
    const int32_t n = e.n;
    uint8_t* const out = e.out;
    const uint8_t* ip = e.ip;
    const uint8_t* const ipEnd = e.end;
    int32_t op = 0;

    int32_t table[kHashSlots];
    std::fill(std::begin(table), std::end(table), kEmpty);
    // Literal positions wait until the two bytes after them exist before they enter the table,
    // which is how the coder saw them; there are never more than two besides the newest.
    int32_t pending[3];
    int32_t pendingCount = 0;
    auto enterPending = [&](int32_t upTo) {
        int32_t kept = 0;
        for (int32_t i = 0; i < pendingCount; ++i) {
            int32_t r = pending[i];
            if (r + 3 <= upTo)
                table[Hash12(Three(out + r))] = r;
            else
                pending[kept++] = r;
        }
        pendingCount = kept;
    };

    while (ip < ipEnd) {
        if (ipEnd - ip < 4)
            return -1;
        uint32_t bits = Load32(ip);
        ip += 4;
        for (int32_t item = 0; item < kGroupItems && ip < ipEnd; ++item, bits >>= 1) {
            if (!(bits & 1)) {
                if (op >= n)
                    return -1;
                out[op++] = *ip++;
                pending[pendingCount++] = op - 1;
                enterPending(op);
                continue;
            }
            if (ipEnd - ip < 2)
                return -1;
            uint32_t w = Load16(ip);
            ip += 2;
            int32_t len = static_cast<int32_t>(w & 0xF) + 2;
            if ((w & 0xF) == 0) {
                if (ip >= ipEnd)
                    return -1;
                len = *ip++ + 18;
            }
            uint32_t h = w >> 4;
            int32_t from = table[h];
            if (from == kEmpty || from >= op || len > n - op)
                return -1;
            CopyReference(out + op, static_cast<size_t>(op - from), static_cast<size_t>(len),
                          static_cast<size_t>(n - op));
            // The literals before the reference can be hashed now that its bytes are there.
            enterPending(op + len);
            table[h] = op;
            op += len;
        }
    }
    return op;
}

}  // namespace

int32_t HashDecompress(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity)
{
    return DecodeWhole(Src, SrcLen, Dest, DestCapacity, HashDecodeCodes);
}

// --- checked buffers -------------------------------------------------------------------------

int32_t CompressBufferChecked(const void* Src, int32_t SrcLen, void* Dest, int64_t DestCapacity)
{
    if (!Src || SrcLen <= 0)
        return 0;
    int64_t bound = LzoBound(SrcLen) + 4;
    if (bound > std::numeric_limits<int32_t>::max() || DestCapacity < bound)
        return -1;
    auto* dest = static_cast<uint8_t*>(Dest);
    std::vector<uint8_t> head;
    if (StoredCheckedHead(Src, SrcLen, head)) {
        std::memcpy(dest, head.data(), head.size());
        std::memcpy(dest + head.size(), Src, static_cast<size_t>(SrcLen));
        return static_cast<int32_t>(head.size()) + SrcLen;
    }
    int32_t len = LzoCompress(Src, SrcLen, dest + 4);
    Store32(dest, BlockChecksum(dest + 4, len));
    return len + 4;
}

int32_t CompressBufferChecked(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Dest)
{
    if (!Src || SrcLen <= 0)
        return 0;
    int64_t bound = LzoBound(SrcLen) + 4;
    if (bound > std::numeric_limits<int32_t>::max())
        return -1;
    if (static_cast<int64_t>(Dest.size()) < bound)
        Dest.resize(static_cast<size_t>(bound));
    const int32_t len = CompressBufferChecked(Src, SrcLen, Dest.data(), bound);
    Dest.resize(static_cast<size_t>(len));
    return len;
}

int32_t DecompressBufferChecked(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity)
{
    const auto* src = static_cast<const uint8_t*>(Src);
    if (!src || SrcLen <= 4 || Load32(src) != BlockChecksum(src + 4, SrcLen - 4))
        return -1;
    int32_t n = LzoDecodedSize(src + 4, SrcLen - 4);
    if (n < 0 || n > kMaxExpansion * (SrcLen - 4) || n > DestCapacity)
        return -1;
    return LzoDecompress(src + 4, SrcLen - 4, Dest, n) == n ? n : -1;
}

int32_t DecompressBufferChecked(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Dest)
{
    Dest.clear();
    const auto* src = static_cast<const uint8_t*>(Src);
    if (!src || SrcLen <= 4 || Load32(src) != BlockChecksum(src + 4, SrcLen - 4))
        return -1;
    int32_t n = LzoDecodedSize(src + 4, SrcLen - 4);
    if (n < 0 || n > kMaxExpansion * (SrcLen - 4))
        return -1;
    Dest.resize(static_cast<size_t>(n));
    if (LzoDecompress(src + 4, SrcLen - 4, Dest.data(), n) != n) {
        Dest.clear();
        return -1;
    }
    return n;
}

// --- TBufferWindow ----------------------------------------------------------------------------

void TBufferWindow::Truncate(int64_t NewSize)
{
    int64_t limit = std::max<int64_t>(NewSize - Start, 0);
    DirtyCount = static_cast<int32_t>(std::min<int64_t>(DirtyCount, limit));
    ValidCount = static_cast<int32_t>(std::min<int64_t>(ValidCount, limit));
}

int64_t TBufferWindow::StreamSize(int64_t InnerSize) const
{
    return DirtyCount > 0 ? std::max(InnerSize, Start + DirtyCount) : InnerSize;
}

// --- TCompressStream -------------------------------------------------------------------------

TCompressStream::TCompressStream(TStream* Stream, bool OwnsStream) : TStreamDecorator(Stream, OwnsStream)
{
    m_position = Stream ? Stream->GetPosition() : 0;
}

TCompressStream::~TCompressStream()
{
    // A destructor cannot report: callers that must know the data arrived call Finish.
    try {
        FlushBlock();
    } catch (...) {
    }
}

void TCompressStream::Allocate()
{
    if (m_block.empty()) {
        m_block.resize(BlockSize);
        // Room for either codec's worst case, the checksum and the length.
        m_packed.resize(static_cast<size_t>(std::max(LzoBound(BlockSize), HashBound(BlockSize)) + 8));
    }
}

int32_t TCompressStream::Encode(const uint8_t* src, int32_t n, uint8_t* dest) const
{
    return m_codecA ? LzoCompress(src, n, dest) : HashCompress(src, n, dest);
}

int64_t TCompressStream::Write(const void* Buffer, int64_t Count)
{
    if (!Buffer || Count <= 0)
        return 0;
    const auto* src = static_cast<const uint8_t*>(Buffer);
    int64_t remaining = Count;
    while (remaining > 0) {
        int64_t offset = m_position - m_window.Start;
        bool inside = m_window.Contains(m_position);
        // Small writes are gathered into the block that is still being filled, so a record
        // written field by field becomes one block rather than a block per field. A block that
        // was flushed already is not appended to: its bytes would be written twice.
        bool appending = !m_block.empty() && offset == m_window.ValidCount && m_window.DirtyCount == m_window.ValidCount &&
                         m_window.ValidCount > 0 && m_window.ValidCount < BlockSize;
        if (!inside && !appending) {
            FlushBlock();
            Allocate();
            m_window.ValidCount = 0;
            m_window.Start = m_position;
            offset = 0;
        }
        int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, BlockSize - offset));
        std::memcpy(m_block.data() + offset, src, static_cast<size_t>(n));
        int32_t end = static_cast<int32_t>(offset) + n;
        m_window.ValidCount = std::max(m_window.ValidCount, end);
        m_window.DirtyCount = end;
        m_position += n;
        src += n;
        remaining -= n;
    }
    return Count;
}

void TCompressStream::FlushBlock()
{
    if (!Inner())
        return;
    if (m_failed)
        throw EWriteError(QStringLiteral("Stream write error"));
    if (m_window.DirtyCount <= 0)
        return;
    int32_t encoded = Encode(m_block.data(), m_window.DirtyCount, m_packed.data() + 8);
    Store32(m_packed.data() + 4, BlockChecksum(m_packed.data() + 8, encoded));
    int32_t length = encoded + 4;
    Store32(m_packed.data(), static_cast<uint32_t>(length));
    m_window.DirtyCount = 0;
    try {
        Inner()->WriteBuffer(m_packed.data(), static_cast<int64_t>(length) + 4);
    } catch (...) {
        // Part of the block may have arrived: nothing written after it could be read back.
        m_failed = true;
        throw;
    }
}

bool TCompressStream::ReadBlock()
{
    FlushBlock();
    Allocate();
    m_window.ValidCount = 0;
    m_window.Start = m_position;
    TStream* inner = Inner();
    if (!inner)
        return false;
    int32_t length = 0;
    int64_t capacity = (m_codecA ? LzoBound(BlockSize) : HashBound(BlockSize)) + 4;
    if (inner->Read(&length, 4) != 4 || length <= 4 || length > capacity)
        return false;
    if (inner->Read(m_packed.data(), length) != length)
        return false;
    const uint8_t* data = m_packed.data() + 4;
    if (Load32(m_packed.data()) != BlockChecksum(data, length - 4))
        return false;
    int32_t n = m_codecA ? LzoDecompress(data, length - 4, m_block.data(), BlockSize)
                         : HashDecompress(data, length - 4, m_block.data(), BlockSize);
    m_window.ValidCount = std::max(n, 0);
    return m_window.ValidCount > 0;
}

int64_t TCompressStream::Read(void* Buffer, int64_t Count)
{
    if (!Buffer || Count <= 0)
        return 0;
    auto* dest = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        int64_t offset = m_position - m_window.Start;
        bool inside = m_window.Contains(m_position);
        if (!inside) {
            if (!ReadBlock())
                break;
            offset = 0;
        }
        int64_t n = std::min(Count - done, m_window.ValidCount - offset);
        std::memcpy(dest + done, m_block.data() + offset, static_cast<size_t>(n));
        done += n;
        m_position += n;
    }
    return done;
}

void TCompressStream::SetSize(int64_t NewSize)
{
    TStreamDecorator::SetSize(NewSize);
    m_window.Truncate(NewSize);
}

int64_t TCompressStream::StreamSize()
{
    return m_window.StreamSize(Inner() ? Inner()->GetSize() : 0);
}

void TCompressStream::Restart(int32_t Value)
{
    TStreamDecorator::Restart(Value);
    FlushBlock();
    m_window.ValidCount = 0;
    m_window.Start = 0;
    m_position = Inner() ? Inner()->GetPosition() : 0;
}

void TCompressStream::Finish(int32_t Value)
{
    TStreamDecorator::Finish(Value);
    FlushBlock();
}
