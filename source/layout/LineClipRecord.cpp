/*
 * Turns a clipboard record into bytes and back, and wraps such bytes in a block with a kind and a
 * length. Write lays down bounds, paths, ports and preview points, and Read has to take them in
 * the same order. Reading goes through a cursor that tracks the bytes left and fills a local
 * record, which replaces the target as the last step.
 */
#include "LineClipRecord.h"

#include <cmath>
#include <cstring>

#include "RecordIO.h"

namespace {

// Reads little-endian 32-bit values from a byte range and says how many bytes are left.
class TCursor {
public:
    TCursor(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}

    size_t Left() const { return static_cast<size_t>(m_end - m_p); }
    bool Int(int32_t& v)
    {
        if (Left() < 4)
            return false;
        std::memcpy(&v, m_p, 4);
        m_p += 4;
        return true;
    }
    // A count of items of itemSize bytes each that the bytes present can hold.
    bool Count(int32_t& n, size_t itemSize)
    {
        // Dividing avoids the overflow that a product of n and itemSize could have. With 20 bytes
        // left and items of 8, n may be at most 2. Once this holds, the items can be read without
        // testing each Int.
        return Int(n) && n >= 0 && static_cast<size_t>(n) <= Left() / itemSize;
    }
    // Does not check: the caller must have compared n with Left() first.
    const uint8_t* Take(size_t n)
    {
        const uint8_t* p = m_p;
        m_p += n;
        return p;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

}  // namespace

// One path of two points with one port and no preview nodes takes 52 bytes: 16 for the bounds, 24
// for the paths, 8 for the ports and 4 for the node count.
std::vector<uint8_t> TClipRecord::Write() const
{
    std::vector<uint8_t> out;
    for (int32_t v : {Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom})
        PutInt(out, v);
    PutInt(out, static_cast<int32_t>(Paths.size()));
    for (const auto& path : Paths) {
        PutInt(out, static_cast<int32_t>(path.size()));
        for (const QPoint& p : path) {
            PutInt(out, p.x());
            PutInt(out, p.y());
        }
    }
    PutInt(out, static_cast<int32_t>(Ports.size()));
    for (int32_t v : Ports)
        PutInt(out, v);
    TMemoryStream points;
    glimora::rec::WriteValue(points, static_cast<int32_t>(Points.size()));
    for (const TLnfDataPtr& n : Points)
        n->SaveToStream(points);
    out.insert(out.end(), points.Bytes().begin(), points.Bytes().end());
    return out;
}

bool TClipRecord::Read(const uint8_t* data, size_t size)
{
    TClipRecord r;
    TCursor c(data, size);
    TRect& b = r.Bounds;
    if (!c.Int(b.Left) || !c.Int(b.Top) || !c.Int(b.Right) || !c.Int(b.Bottom))
        return false;
    // A turned block lies left of and above the pointer: its corner may be negative.
    const auto side = [](int32_t from, int32_t to) {
        // The difference is taken in 64 bits, as the span from -10 to the largest int32_t would
        // overflow. Empty and reversed spans are refused too.
        return from >= -MaxSide && from <= MaxSide && to > from && int64_t{to} - from <= MaxSide;
    };
    if (!side(b.Left, b.Right) || !side(b.Top, b.Bottom))
        return false;
    // Paths count from the block's corner, the preview points lie within the block.
    const auto onBlock = [&b](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < b.Width() && y < b.Height(); };
    // With Left -3 and Right 2 the block is 5 wide: path x runs from 0 to 4, node columns from -3
    // to 1.
    const auto inside = [&b](int32_t x, int32_t y) { return x >= b.Left && y >= b.Top && x < b.Right && y < b.Bottom; };

    int32_t paths = 0;
    if (!c.Count(paths, 4))
        return false;
    r.Paths.resize(static_cast<size_t>(paths));
    for (auto& path : r.Paths) {
        int32_t length = 0;
        if (!c.Count(length, 8))
            return false;
        path.reserve(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i) {
            int32_t x = 0, y = 0;
            c.Int(x);
            c.Int(y);
            if (!onBlock(x, y))
                return false;
            path.emplace_back(x, y);
        }
    }

    // One port offset per path, the first 0 and the others further down the port list.
    int32_t ports = 0;
    if (!c.Count(ports, 4) || ports != paths)
        return false;
    for (int32_t i = 0; i < ports; ++i) {
        int32_t offset = 0;
        c.Int(offset);
        if (i == 0 ? offset != 0 : offset <= r.Ports.back() || offset > MaxPortOffset)
            return false;
        r.Ports.push_back(offset);
    }

    int32_t points = 0;
    if (!c.Count(points, 4))
        return false;
    for (int32_t i = 0; i < points; ++i) {
        int32_t blockSize = 0;
        if (!c.Int(blockSize) || blockSize < 0 || static_cast<size_t>(blockSize) > c.Left())
            return false;
        // Each node is loaded from a stream of its own, with the size put back in front. A node
        // that reads less than its block therefore cannot shift where the next one starts.
        TMemoryStream block;
        glimora::rec::WriteValue(block, blockSize);
        block.WriteBuffer(c.Take(static_cast<size_t>(blockSize)), blockSize);
        block.SetPosition(0);
        auto node = TLnfData::Create();
        node->LoadFromStream(block);
        if (!inside(node->Column, node->Row) || !std::isfinite(node->ViewX) || !std::isfinite(node->ViewY) ||
            !std::isfinite(node->X) || !std::isfinite(node->Y))
            return false;
        r.Points.push_back(std::move(node));
    }
    *this = std::move(r);
    return true;
}

// The new vector is filled with zeros, which leaves bytes 2 and 3 at 0. Data of 12 bytes gives a
// block of 20.
std::vector<uint8_t> MakeClipBlock(uint16_t kind, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block(TClipRecord::HeaderSize);
    std::memcpy(block.data(), &kind, 2);
    const auto n = static_cast<int32_t>(data.size());
    std::memcpy(block.data() + 4, &n, 4);
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

bool ClipBlockData(const uint8_t* block, size_t size, uint16_t kind, const uint8_t*& data, size_t& length)
{
    if (!block || size < static_cast<size_t>(TClipRecord::HeaderSize))
        return false;
    uint16_t k = 0;
    int32_t n = 0;
    std::memcpy(&k, block, 2);
    std::memcpy(&n, block + 4, 4);
    // The size test above keeps this subtraction from wrapping. Bytes beyond the stated length are
    // accepted but not counted in length.
    if (k != kind || n < 0 || static_cast<size_t>(n) > size - TClipRecord::HeaderSize)
        return false;
    data = block + TClipRecord::HeaderSize;
    length = static_cast<size_t>(n);
    return true;
}
