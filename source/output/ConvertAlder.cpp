// The converter of the network masters: Alder, and with it Aspen and Larch.
#include <algorithm>
#include <cstring>

#include "Convert.h"
#include "ConvertPixels.h"
#include "Numbers.h"

using namespace convert;
using glimora::MulDiv;

// The stream is cleared first because both paths write only the pixels they have: bytes after a
// port's last point, and ports that are skipped, stay black through this. Node codes, once
// present, replace the per-port path for the whole frame.
void TConvertDataAlder::ConvertFrame(const TBitmap32& Frame)
{
    const int64_t start = NowNs();
    ZeroStream();
    if (NodeCodes.empty())
        ConvertByPort(Frame);
    else
        ConvertByNode(Frame);
    LogConvertTime(start);
}

// Converts a port with one pixel code for all its points. The code's kind sets the bytes per pixel
// and its order picks the colour order within the writer tables.
void TConvertDataAlder::ConvertByPort(const TBitmap32& Frame)
{
    ForEachPort([&](size_t c, size_t p, const TPortRegion& region, const TPointList& pts, uint8_t* dst) {
        // The region's size is counted in three-byte pixels, so a Count of 100 gives 300 bytes,
        // whatever the kind then packs into them.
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
            // Four-byte pixels fit fewer to a region. The division rounds down, so a pixel that
            // would fit only in part is left out: a Count of 101 gives 303 bytes and at most 75
            // pixels.
            const int64_t n = std::min({k1, static_cast<int64_t>(MulDiv(region.Count, 3, 4)), limit / 4});
            // The writer tables hold blocks of six colour orders: from 0 without white, from 6
            // with white last, from 12 with white first.
            const int entry = (kind == TCodeKind::WhiteLast ? 6 : 12) + order;
            PointsWriters[entry](Frame, pts.data(), static_cast<size_t>(n), dst);
            break;
        }
        case TCodeKind::ChannelMap:
            // The low four bits of the code number the channel map.
            ConvertChannelMap(Frame, pts, region, code & 0x0F, dst);
            break;
        case TCodeKind::CopyWhiteLast:
        case TCodeKind::CopyWhiteFirst: {
            if (region.Count < 1)
                break;
            const bool first = kind == TCodeKind::CopyWhiteFirst;
            // Two points make one four-byte pixel. Ten points in a region of 10 give min(9, 9) / 2
            // + 1 = 5 pairs, within the 30 / 4 = 7 that the bytes allow.
            const int64_t pairs = std::min(std::min(k1 - 1, static_cast<int64_t>(region.Count) - 1) / 2 + 1, limit / 4);
            const TPixelWriter writer = PixelWriters[order];
            for (int64_t i = 0; i < pairs; ++i, dst += 4) {
                // The even point supplies the three colours; of the odd point only red is used, as
                // the fourth channel.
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
            // Two bytes per pixel always fit within the three that Count allows, so no byte limit
            // is needed here. Blue is not sent.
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

// Writes the points as plain pixels into a scratch buffer, then lets the map rearrange them group
// by group into the port. An index without a map leaves the port black.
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
    // Only whole groups are sent. With 12 bytes and 4 pixels per group, a Count of 100 gives 300 /
    // 12 = 25 groups, which read 100 pixels.
    const int64_t sources = (static_cast<int64_t>(Region.Count) * 3 / l) * g;
    const int width = map.White ? 4 : 3;
    // Zeroed on each call because the buffer is kept between ports: when there are fewer points
    // than sources, the rest must be black and not the previous port's pixels.
    m_scratch.assign(static_cast<size_t>(sources * width), 0);
    const int64_t n = std::min(sources, static_cast<int64_t>(Points.size()));
    // Uses the first colour order of its block, since the map itself places the channels.
    PointsWriters[map.White ? 6 : 0](Frame, Points.data(), static_cast<size_t>(n), m_scratch.data());
    const int64_t groupBytes = g * width;
    for (int64_t j = 0; j < sources / g; ++j)
        MapPixelChannels(std::span<const uint8_t>(m_scratch.data() + j * groupBytes, static_cast<size_t>(groupBytes)),
                         Dest, map);
}

// Converts a port whose pixels may each have their own code. Pixel sizes vary, so the byte offset
// o and the point index cursor advance separately.
void TConvertDataAlder::ConvertByNode(const TBitmap32& Frame)
{
    ForEachPort([&](size_t c, size_t p, const TPortRegion& region, const TPointList& pts, uint8_t* dst) {
        // A port without node codes is skipped and keeps the zeros of ZeroStream.
        if (c >= NodeCodes.size() || p >= NodeCodes[c].size())
            return;
        const int64_t limit = static_cast<int64_t>(region.Count) * 3;
        int64_t o = 0;
        size_t cursor = 0;
        // A node is written when its bytes end within the region, so a full port sends all
        // of its pixels.
        for (int32_t code : NodeCodes[c][p]) {
            const int32_t order = PixelCodeOrder(code);
            const TCodeKind kind = PixelCodeKind(code);
            switch (kind) {
            case TCodeKind::Plain:
                if (o + 3 <= limit)
                    PixelWriters[order](PointPixel(Frame, pts, cursor), dst + o);
                // o moves on even when the pixel did not fit, so that no shorter one slips in
                // after it: at 298 of 300 bytes a plain pixel takes o to 301, and a following
                // two-channel one is refused as well.
                o += 3;
                ++cursor;
                break;
            case TCodeKind::WhiteLast:
            case TCodeKind::WhiteFirst:
                if (o + 4 <= limit)
                    PixelWriters[(kind == TCodeKind::WhiteLast ? 6 : 12) + order](
                        PointPixel(Frame, pts, cursor), dst + o);
                o += 4;
                ++cursor;
                break;
            case TCodeKind::CopyWhiteLast:
            case TCodeKind::CopyWhiteFirst:
                if (o + 8 <= limit) {
                    // Takes two points, as in ConvertByPort: the colours of the first and the red
                    // of the second.
                    const TColor32 node = PointPixel(Frame, pts, cursor);
                    const uint8_t copyRed = RedComponent(PointPixel(Frame, pts, cursor + 1));
                    if (kind == TCodeKind::CopyWhiteFirst) {
                        dst[o] = copyRed;
                        PixelWriters[order](node, dst + o + 1);
                    } else {
                        PixelWriters[order](node, dst + o);
                        dst[o + 3] = copyRed;
                    }
                    cursor += 2;
                }
                o += 8;
                break;
            case TCodeKind::TwoChannel:
                if (o + 2 <= limit) {
                    const TColor32 px = PointPixel(Frame, pts, cursor);
                    dst[o] = RedComponent(px);
                    dst[o + 1] = GreenComponent(px);
                }
                o += 2;
                ++cursor;
                break;
            // These kinds take neither bytes nor a point, so the following nodes keep their
            // places.
            case TCodeKind::ChannelMap:
            case TCodeKind::None:
                break;
            }
        }
    });
}
