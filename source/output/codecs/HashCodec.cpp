/*
 * Codes bytes as groups of up to 32 items behind a 32-bit control word, where a 1 bit marks a
 * reference and a 0 bit a literal. A reference names a hash slot instead of a distance, so the
 * decoder rebuilds the encoder's table of positions from its own output. Both sides must therefore
 * agree on which positions are entered and in what order; a change to one needs the matching
 * change in the other.
 */
#include "HashCodec.h"

#include <algorithm>
#include <iterator>

#include "CodecBytes.h"

namespace {

constexpr int32_t kHashSlots = 4096;
constexpr int32_t kEmpty = -1;
constexpr int32_t kGroupItems = 32;
// The long form stores k - 16 in one byte, so k ends at 255 + 16 = 271, a reference of 273 bytes.
constexpr int32_t kMaxExtension = 271;

// Folds the upper 12 bits of a three-byte value onto the lower 12: 0x636261 gives 0x261 ^ 0x636 =
// 0x457.
inline uint32_t Hash12(uint32_t v) { return (v ^ (v >> 12)) & 0xFFF; }
inline uint32_t Three(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

uint8_t* HashEncodeCodes(const uint8_t* in, int32_t n, uint8_t* op)
{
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
    // Stopping here keeps the four-byte load inside the input and the limit below at 8 or more;
    // inputs under 11 bytes become literals only.
    for (; p <= n - 11; endItem()) {
        uint32_t v = Load32(in + p) & 0xFFFFFF;
        uint32_t h = Hash12(v);
        int32_t candidate = positions[h];
        uint32_t seen = values[h];
        positions[h] = p;
        values[h] = v;
        // Equal bytes are required, not just equal hashes. The empty test matters for three zero
        // bytes, which equal the initial values, and a candidate nearer than 3 bytes is one the
        // decoder has not entered yet.
        if (seen == v && candidate != kEmpty && p - candidate >= 3) {
            bits |= 1u << items;
            int32_t limit = std::min(kMaxExtension, n - p - 3);
            // Three bytes are known to agree, and k is the length less 2. Values 1 to 15 fit the
            // low four bits, which leaves 0 there to mark the long form.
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
    // When the last group was just filled, this stores a control word with no items, which the
    // decoder reads before it ends.
    Store32(control, bits);
    return op;
}

}  // namespace

int32_t HashCompress(const void* Src, int32_t SrcLen, void* Dest)
{
    return EncodeWhole(Src, SrcLen, Dest, HashEncodeCodes);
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
            // Only the start of a reference enters the table, as in the encoder, and it does so
            // after the older literals so that it wins a shared slot.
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
