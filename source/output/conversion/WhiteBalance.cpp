#include "WhiteBalance.h"

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <mutex>

#include "FindRun.h"
#include "PictureLimits.h"
#include "Resamplers.h"

namespace {

TProductTable g_product;
std::once_flag g_productOnce;

void FillProductTable()
{
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t a = 0; a < 256; ++a)
            g_product[a + 256 * b] = static_cast<uint8_t>((2 * a * b + 255) / 510);
}

}  // namespace

void BuildProductTable() { std::call_once(g_productOnce, FillProductTable); }

const TProductTable& ProductTable()
{
    BuildProductTable();
    return g_product;
}

bool ApplyWhiteBalance(TBitmap32& Frame, const TBitmap32& Balance)
{
    if (Frame.Empty() || Frame.Width() != Balance.Width() || Frame.Height() != Balance.Height())
        return false;
    // Byte by byte, so that the compiler can vectorise: x / 255 rounded is (x + 128 + ((x + 128)
    // >> 8)) >> 8 for every product of two bytes, the same as the product table. The factors go
    // through a small buffer with their alpha set to 255, which leaves the frame's alpha as it was.
    constexpr size_t Chunk = 512;
    alignas(32) TColor32 factors[Chunk];
    const size_t n = static_cast<size_t>(Frame.Width()) * static_cast<size_t>(Frame.Height());
    TColor32* frame = Frame.Bits();
    const TColor32* balance = Balance.Bits();
    for (size_t done = 0; done < n; done += Chunk) {
        const size_t count = std::min(Chunk, n - done);
        for (size_t i = 0; i < count; ++i)
            factors[i] = balance[done + i] | 0xFF000000u;
        uint8_t* p = reinterpret_cast<uint8_t*>(frame + done);
        const uint8_t* f = reinterpret_cast<const uint8_t*>(factors);
        for (size_t i = 0; i < count * 4; ++i) {
            const uint32_t x = static_cast<uint32_t>(p[i]) * f[i] + 128;
            p[i] = static_cast<uint8_t>((x + (x >> 8)) >> 8);
        }
    }
    return true;
}

bool LoadMaskFile(TBitmap32& Mask, const QString& FileName)
{
    // A mask is fitted to the canvas, which is never larger than a screen: a file that claims a
    // larger picture is refused before anything is allocated for its rows.
    QImage image;
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile() ||
        (image = glimora::ReadBoundedPictureFile(FileName)).isNull()) {
        Mask.SetSize(0, 0);
        return false;
    }
    Mask.AssignImage(image);
    Mask.ResetAlpha(0);
    return true;
}

void FitMaskBitmap(TBitmap32& Mask, int32_t Width, int32_t Height)
{
    if (Mask.Empty() || Width <= 0 || Height <= 0 || (Mask.Width() == Width && Mask.Height() == Height))
        return;
    TBitmap32 copy;
    copy.Assign(Mask);
    copy.Resampler = Mask.Resampler;
    copy.DrawMode = dmOpaque;
    Mask.SetSize(Width, Height);
    StretchTransfer(Mask, copy);
}

bool ApplyMask(TBitmap32& Frame, const TBitmap32& Mask)
{
    if (Mask.Empty() || Frame.Width() != Mask.Width() || Frame.Height() != Mask.Height())
        return false;
    // A mask is white but for a few black areas: it is read as spans of black, and the frame is
    // written only within them.
    const size_t n = static_cast<size_t>(Frame.Width()) * static_cast<size_t>(Frame.Height());
    TColor32* p = Frame.Bits();
    const TColor32* m = Mask.Bits();
    for (size_t i = FindFrom<true>(m, 0, n, 0); i < n; i = FindFrom<true>(m, i, n, 0)) {
        const size_t end = FindFrom<false>(m, i, n, 0);
        std::fill(p + i, p + end, 0u);
        i = end;
    }
    return true;
}
