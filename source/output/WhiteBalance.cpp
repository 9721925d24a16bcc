/*
 * Scales a frame's colour channels by a second bitmap of the same size, and clears the pixels
 * where a mask is zero. The scaling looks its products up in one shared table, built on first use
 * under a once flag so that threads may ask for it together. A mask is loaded, then fitted to the
 * frame, because applying one of another size changes nothing and returns false.
 */
#include "WhiteBalance.h"

#include <QFileInfo>
#include <QImage>
#include <mutex>

#include "Resamplers.h"

namespace {

TProductTable g_product;
std::once_flag g_productOnce;

void FillProductTable()
{
    // An entry is a * b / 255 rounded to nearest: a = 100 and b = 130 give 26255 / 510 = 51, where
    // the exact value is 50.98.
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
    const uint8_t* t = ProductTable().data();
    const size_t n = static_cast<size_t>(Frame.Width()) * static_cast<size_t>(Frame.Height());
    TColor32* p = Frame.Bits();
    const TColor32* f = Balance.Bits();
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        const TColor32 w = f[i];
        const uint32_t b = t[(c & 0xFF) | ((w & 0xFF) << 8)];
        // The balance's green already sits in bits 8 to 15, so it selects the table row without a
        // shift.
        const uint32_t g = t[((c >> 8) & 0xFF) | (w & 0xFF00)];
        const uint32_t r = t[((c >> 16) & 0xFF) | ((w >> 8) & 0xFF00)];
        p[i] = (c & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
    return true;
}

bool LoadMaskFile(TBitmap32& Mask, const QString& FileName)
{
    QImage image;
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile() || !image.load(FileName) || image.isNull()) {
        Mask.SetSize(0, 0);
        return false;
    }
    Mask.AssignImage(image);
    // ApplyMask compares the whole pixel with zero, so black matches only when its alpha is zero
    // too.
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
    const size_t n = static_cast<size_t>(Frame.Width()) * static_cast<size_t>(Frame.Height());
    TColor32* p = Frame.Bits();
    const TColor32* m = Mask.Bits();
    for (size_t i = 0; i < n; ++i)
        if (m[i] == 0)
            p[i] = 0;
    return true;
}
