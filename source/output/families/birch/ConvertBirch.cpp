// The Birch converters: the raster and the old-network port list.
#include <algorithm>
#include <cstring>

#include "Convert.h"
#include "ConvertPixels.h"

using namespace convert;

// Rows are copied as packed three-byte pixels with no padding between them. An empty stream is
// sized from the first frame, while an existing one keeps its size, so a larger frame is cut off
// at the end of the stream.
void TConvertDataBirch::ConvertFrame(const TBitmap32& Frame)
{
    const int64_t w = Frame.Width();
    const int64_t n = w * Frame.Height();
    // Rounds up to whole blocks of 6144 bytes: a 100 by 50 frame needs 15000 bytes and gets 18432,
    // the last 3432 of them zero.
    if (m_stream.Size() == 0 && n > 0)
        m_stream.SetSize((n * 3 + 6143) / 6144 * 6144);
    const int64_t size = m_stream.Size();
    if (size == 0)
        return;
    uint8_t* const base = m_stream.Memory();
    // Every pixel that fits is overwritten; only what is left after them (or after a blackout)
    // has to be cleared.
    int64_t written = 0;
    for (int y = 0; y < Frame.Height() && written < size; ++y) {
        // Asked before each row, so a blackout that begins mid-frame keeps the rows already
        // written and leaves the rest to the clearing below.
        if (Blank())
            break;
        // Only whole pixels are written; one or two bytes left at the end of the stream are
        // cleared instead.
        const int64_t pixels = std::min(w, (size - written) / 3);
        RowToRGB(Frame.ScanLine(y), static_cast<size_t>(pixels), base + written);
        written += pixels * 3;
        if (pixels < w)
            break;
    }
    std::memset(base + written, 0, static_cast<size_t>(size - written));
}

void TConvertDataBirchOldNet::ConvertFrame(const TBitmap32& Frame)
{
    const int64_t start = NowNs();
    ZeroStream();
    const int32_t w = Frame.Width(), h = Frame.Height();
    ForEachPort([&](size_t c, size_t p, const TPortRegion& region, const TPointList& pts, uint8_t* dst) {
        const int32_t code = PortCode(c, p);
        // The high part of the code picks the layout, so codes 64 to 79 all give kind 4. A
        // negative code or an unlisted kind writes nothing, and the port stays zero from
        // ZeroStream.
        const int32_t kind = code < 0 ? -1 : code >> 4;
        const int64_t k1 = static_cast<int64_t>(pts.size());
        if (kind == 0) {
            PointsWriters[0](Frame, pts.data(), static_cast<size_t>(std::min<int64_t>(k1, region.Count)), dst);
        } else if (kind == 4 || kind == 20 || kind == 8 || kind == 24) {
            const bool horizontal = kind == 4 || kind == 20;
            // Each point takes two pixels, so half the region bounds the loop: a Count of 101
            // allows 50 points, and the odd pixel stays zero.
            const int64_t n = std::min<int64_t>(k1, region.Count / 2);
            for (int64_t i = 0; i < n; ++i, dst += 6) {
                const QPoint pt = pts[static_cast<size_t>(i)];
                WritePixel<0>(PixelAt(Frame, pt.x(), pt.y()), dst);
                const TColor32 copy = horizontal ? PixelAt(Frame, ScalePerMille(pt.x(), w, Scale), pt.y())
                                                 : PixelAt(Frame, pt.x(), ScalePerMille(pt.y(), h, Scale));
                WritePixel<0>(copy, dst + 3);
            }
        }
    });
    LogConvertTime(start);
}
