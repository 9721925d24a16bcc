/*
 * Decodes and encodes SCU images, with numbers stored low byte first. ReadScuImage moves a
 * TScuCursor through the header and then block by block, and gives up at the first field that does
 * not fit. WriteScuImage appends the "SCU7" form of the same layout through Put16 and Put32, so a
 * change to one side has to be made in the other.
 */
#include "ScuImage.h"

#include <cstring>

namespace {

constexpr uint32_t TailLength = 2048;
constexpr size_t PortRecordSize = 11;

// A cursor that refuses to go past the end of its bytes.
class TScuCursor {
public:
    explicit TScuCursor(std::span<const uint8_t> data) : m_data(data) {}

    bool Skip(size_t n)
    {
        // Compared with the bytes left, because m_pos + n could overflow. m_pos never passes the
        // end, so the subtraction cannot wrap.
        if (n > m_data.size() - m_pos)
            return false;
        m_pos += n;
        return true;
    }
    bool U8(uint8_t& v) { return Take(&v, 1); }
    bool U16(uint16_t& v)
    {
        uint8_t b[2];
        if (!Take(b, 2))
            return false;
        v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    size_t Left() const { return m_data.size() - m_pos; }

private:
    // Takes all n bytes or none: on failure neither the output nor the position changes.
    bool Take(uint8_t* out, size_t n)
    {
        if (n > Left())
            return false;
        std::memcpy(out, m_data.data() + m_pos, n);
        m_pos += n;
        return true;
    }

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

// Bits above the low 16 are cut off.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}

}  // namespace

bool ReadScuImage(std::span<const uint8_t> data, TScuImage& image)
{
    TScuCursor c(data);
    uint8_t magic[4];
    for (uint8_t& m : magic)
        if (!c.U8(m))
            return false;
    // Filled aside and moved to image at the very end, so a failed read leaves the caller's image
    // as it was.
    TScuImage read;
    if (std::memcmp(magic, "SCU7", 4) == 0)
        read.Version8 = false;
    else if (std::memcmp(magic, "SCU8", 4) == 0)
        read.Version8 = true;
    else
        return false;
    uint32_t blocks = 0;
    if (!c.Skip(6) || !c.U16(read.Height) || !c.U16(read.Width) || !c.Skip(1) || !c.U32(blocks) || blocks == 0)
        return false;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t kind = 0;
        uint32_t portField = 0;
        if (!c.U8(kind) || !c.U32(portField))
            return false;
        const uint32_t ports = portField & 0xFFFF;
        // Version 8 carries one more byte per port here; it is skipped.
        if (read.Version8 && portField > 0 && !c.Skip(ports))
            return false;
        std::vector<TScuPort> controller;
        for (uint32_t p = 0; p < ports; ++p) {
            uint32_t count = 0;
            // A point takes four bytes, so with 10 bytes left 2 points are the limit. Testing
            // before the vector is made keeps a false count from claiming huge memory.
            if (!c.U32(count) || count > c.Left() / 4)
                return false;
            TScuPort points(count);
            for (QPoint& pt : points) {
                uint16_t x = 0, y = 0;
                // The results need no test, since the count was checked against the bytes left.
                c.U16(x);
                c.U16(y);
                pt = QPoint(x, y);
            }
            controller.push_back(std::move(points));
        }
        uint16_t portSize = 0;
        uint32_t tail = 0;
        // The port size is read only to move past it. The records and the tail, which states its
        // own length, are skipped.
        if (!c.U16(portSize) || !c.Skip(size_t(ports) * PortRecordSize) || !c.U32(tail) || !c.Skip(tail))
            return false;
        read.Controllers.push_back(std::move(controller));
    }
    image = std::move(read);
    return true;
}

std::vector<uint8_t> WriteScuImage(const TScuImage& image, uint16_t portSize)
{
    // The magic and the six bytes the reader skips.
    std::vector<uint8_t> out{'S', 'C', 'U', '7', 0, 0, 0, 0, 0, 0};
    Put16(out, image.Height);
    Put16(out, image.Width);
    out.push_back(0);
    Put32(out, uint32_t(image.Controllers.size()));
    for (const auto& controller : image.Controllers) {
        out.push_back(0);
        // The count always matches the port blocks that follow.
        Put32(out, uint32_t(controller.size()));
        for (const TScuPort& port : controller) {
            Put32(out, uint32_t(port.size()));
            for (const QPoint& p : port) {
                Put16(out, uint32_t(p.x()));
                Put16(out, uint32_t(p.y()));
            }
        }
        Put16(out, portSize);
        // Zeros fill the port records and the tail. One controller with one port of 2 points takes
        // 2082 bytes, with the 19 of the header and the 4 at the end 2105 in all.
        out.insert(out.end(), controller.size() * PortRecordSize, 0);
        Put32(out, TailLength);
        out.insert(out.end(), TailLength, 0);
    }
    // A closing zero word; ReadScuImage stops after the last block and does not ask for it.
    Put32(out, 0);
    return out;
}
