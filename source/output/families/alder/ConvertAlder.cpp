// The converter of the network masters: Alder, and with it Aspen and Larch.
#include <algorithm>
#include <cstring>

#include "Convert.h"
#include "ConvertPixels.h"
#include "FindRun.h"
#include "Numbers.h"

using namespace convert;
using glimora::MulDiv;

void TConvertDataAlder::ConvertFrame(const TBitmap32& Frame)
{
    const int64_t start = NowNs();
    m_zeroed = 0;
    if (NodeCodes.empty())
        ConvertByPort(Frame);
    else
        ConvertByNode(Frame);
    ZeroUpTo(m_stream.Size());
    LogConvertTime(start);
}

// The stream is cleared port by port just ahead of the port's writer rather than in one pass
// first: a large frame's clearing pass would push the stream out of the cache before the ports
// come to fill it. Bytes are cleared once and never after a port wrote them, as one clearing
// pass up front would leave them.
void TConvertDataAlder::ZeroUpTo(int64_t End)
{
    if (End <= m_zeroed)
        return;
    std::memset(m_stream.Memory() + m_zeroed, 0, static_cast<size_t>(End - m_zeroed));
    m_zeroed = End;
}

void TConvertDataAlder::ConvertByPort(const TBitmap32& Frame)
{
    ForEachPort([&](size_t c, size_t p, const TPortRegion& region, const TPointList& pts, uint8_t* dst) {
        ZeroUpTo(region.Offset + region.Bytes());
        const int64_t limit = static_cast<int64_t>(region.Count) * 3;  // bytes the port may take
        const int32_t code = PortCode(c, p);
        const int32_t order = PixelCodeOrder(code);
        const int64_t k1 = static_cast<int64_t>(pts.size());  // k + 1
        const TCodeKind kind = PixelCodeKind(code);
        switch (kind) {
        case TCodeKind::Plain: {
            const int64_t n = std::min(k1, limit / 3);
            PointsWriters[order](Frame, pts.data(), static_cast<size_t>(n), dst);
            break;
        }
        case TCodeKind::WhiteLast:
        case TCodeKind::WhiteFirst: {
            const int64_t n = std::min({k1, static_cast<int64_t>(MulDiv(region.Count, 3, 4)), limit / 4});
            const int entry = (kind == TCodeKind::WhiteLast ? 6 : 12) + order;
            PointsWriters[entry](Frame, pts.data(), static_cast<size_t>(n), dst);
            break;
        }
        case TCodeKind::ChannelMap:
            ConvertChannelMap(Frame, pts, region, code & 0x0F, dst);
            break;
        case TCodeKind::CopyWhiteLast:
        case TCodeKind::CopyWhiteFirst: {
            if (region.Count < 1)
                break;
            const bool first = kind == TCodeKind::CopyWhiteFirst;
            const int64_t pairs = std::min(std::min(k1 - 1, static_cast<int64_t>(region.Count) - 1) / 2 + 1, limit / 4);
            const TPixelWriter writer = PixelWriters[order];
            for (int64_t i = 0; i < pairs; ++i, dst += 4) {
                const TColor32 node = PointPixel(Frame, pts, static_cast<size_t>(2 * i));
                const uint8_t copyRed = RedComponent(PointPixel(Frame, pts, static_cast<size_t>(2 * i + 1)));
                if (first) {
                    dst[0] = copyRed;
                    writer(node, dst + 1);
                } else {
                    writer(node, dst);
                    dst[3] = copyRed;
                }
            }
            break;
        }
        case TCodeKind::TwoChannel: {
            if (region.Count < 1)
                break;
            const int64_t n = std::min(k1 - 1, static_cast<int64_t>(region.Count) - 1) + 1;
            for (int64_t i = 0; i < n; ++i, dst += 2) {
                const TColor32 px = PointPixel(Frame, pts, static_cast<size_t>(i));
                dst[0] = RedComponent(px);
                dst[1] = GreenComponent(px);
            }
            break;
        }
        case TCodeKind::None:
            break;
        }
    });
}

void TConvertDataAlder::ConvertChannelMap(const TBitmap32& Frame, const TPointList& Points, const TPortRegion& Region,
                                          int32_t Index, uint8_t* Dest)
{
    if (Index < 0 || static_cast<size_t>(Index) >= ChannelMaps.size())
        return;
    const TChannelMap& map = ChannelMaps[static_cast<size_t>(Index)];
    const int64_t g = map.PixelCount;
    const int64_t l = static_cast<int64_t>(map.PinBytes.size());
    // A map without channels or without pixels per group places nothing: the port stays black.
    if (g <= 0 || l == 0 || Region.Count <= 0)
        return;
    const int64_t sources = (static_cast<int64_t>(Region.Count) * 3 / l) * g;
    const int width = map.White ? 4 : 3;
    m_scratch.assign(static_cast<size_t>(sources * width), 0);
    const int64_t n = std::min(sources, static_cast<int64_t>(Points.size()));
    PointsWriters[map.White ? 6 : 0](Frame, Points.data(), static_cast<size_t>(n), m_scratch.data());
    const int64_t groupBytes = g * width;
    for (int64_t j = 0; j < sources / g; ++j)
        MapPixelChannels(std::span<const uint8_t>(m_scratch.data() + j * groupBytes, static_cast<size_t>(groupBytes)),
                         Dest, map);
}

namespace {

// The end of the run of Codes[From]'s value that begins at From.
size_t RunEnd(const std::vector<int32_t>& Codes, size_t From)
{
    return FindFrom<false>(reinterpret_cast<const uint32_t*>(Codes.data()), From + 1, Codes.size(),
                           static_cast<uint32_t>(Codes[From]));
}

}  // namespace

void TConvertDataAlder::ConvertByNode(const TBitmap32& Frame)
{
    ForEachPort([&](size_t c, size_t p, const TPortRegion& region, const TPointList& pts, uint8_t* dst) {
        ZeroUpTo(region.Offset + region.Bytes());
        if (c >= NodeCodes.size() || p >= NodeCodes[c].size())
            return;
        const std::vector<int32_t>& codes = NodeCodes[c][p];
        const int64_t limit = static_cast<int64_t>(region.Count) * 3;
        const int64_t points = static_cast<int64_t>(pts.size());
        int64_t o = 0;
        int64_t cursor = 0;
        // Nodes of one code come in long runs; each run goes through one writer loop, with the
        // code decoded once. A node is written when its bytes end within the region, so a full
        // port sends all of its pixels. A node past the points would read black: the stream is
        // zero already, so it is left out.
        for (size_t i = 0; i < codes.size();) {
            // Past the region's end no node fits any more, whatever its code.
            if (o >= limit)
                break;
            const int32_t code = codes[i];
            const size_t j = RunEnd(codes, i);
            const int64_t run = static_cast<int64_t>(j - i);
            i = j;
            const int32_t order = PixelCodeOrder(code);
            const TCodeKind kind = PixelCodeKind(code);
            // How many nodes of width bytes, from o on, end within the region.
            auto fitting = [&](int64_t width) { return std::clamp<int64_t>((limit - o) / width, 0, run); };
            switch (kind) {
            case TCodeKind::Plain:
            case TCodeKind::WhiteLast:
            case TCodeKind::WhiteFirst: {
                const int64_t width = kind == TCodeKind::Plain ? 3 : 4;
                const int entry = (kind == TCodeKind::Plain ? 0 : kind == TCodeKind::WhiteLast ? 6 : 12) + order;
                const int64_t n = std::min(fitting(width), std::max<int64_t>(points - cursor, 0));
                if (n > 0)
                    PointsWriters[entry](Frame, pts.data() + cursor, static_cast<size_t>(n), dst + o);
                o += width * run;
                cursor += run;
                break;
            }
            case TCodeKind::CopyWhiteLast:
            case TCodeKind::CopyWhiteFirst: {
                // Only a node that is written takes its two points.
                const int64_t n = fitting(8);
                const TPixelWriter writer = PixelWriters[order];
                const bool first = kind == TCodeKind::CopyWhiteFirst;
                for (int64_t k = 0; k < n; ++k, cursor += 2) {
                    uint8_t* d = dst + o + 8 * k;
                    const TColor32 node = PointPixel(Frame, pts, static_cast<size_t>(cursor));
                    const uint8_t copyRed = RedComponent(PointPixel(Frame, pts, static_cast<size_t>(cursor + 1)));
                    if (first) {
                        d[0] = copyRed;
                        writer(node, d + 1);
                    } else {
                        writer(node, d);
                        d[3] = copyRed;
                    }
                }
                o += 8 * run;
                break;
            }
            case TCodeKind::TwoChannel: {
                const int64_t n = std::min(fitting(2), std::max<int64_t>(points - cursor, 0));
                const uint32_t w = static_cast<uint32_t>(Frame.Width());
                const uint32_t h = static_cast<uint32_t>(Frame.Height());
                const TColor32* bits = Frame.Bits();
                uint8_t* d = dst + o;
                for (int64_t k = 0; k < n; ++k, d += 2) {
                    const QPoint& pt = pts[static_cast<size_t>(cursor + k)];
                    const uint32_t x = static_cast<uint32_t>(pt.x()), y = static_cast<uint32_t>(pt.y());
                    const TColor32 px = (x < w && y < h) ? bits[static_cast<size_t>(y) * w + x] : 0;
                    d[0] = RedComponent(px);
                    d[1] = GreenComponent(px);
                }
                o += 2 * run;
                cursor += run;
                break;
            }
            case TCodeKind::ChannelMap:
            case TCodeKind::None:
                break;
            }
        }
    });
}
