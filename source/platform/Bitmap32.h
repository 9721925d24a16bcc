#pragma once
// 32-bit ARGB bitmap. A pixel is one uint32 0xAARRGGBB, so memory holds B,G,R,A. QPainter draws on
// it through Image(), a QImage that shares the pixel buffer.
#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

using TColor32 = uint32_t;

// A Windows colour, 0x00BBGGRR, as the widgets take it.
inline QColor WinColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
           (static_cast<uint32_t>(g) << 8) | b;
}
constexpr uint8_t AlphaComponent(TColor32 c) { return c >> 24; }
constexpr uint8_t RedComponent(TColor32 c) { return (c >> 16) & 0xFF; }
constexpr uint8_t GreenComponent(TColor32 c) { return (c >> 8) & 0xFF; }
constexpr uint8_t BlueComponent(TColor32 c) { return c & 0xFF; }

constexpr TColor32 clBlack32 = 0xFF000000;
constexpr TColor32 clWhite32 = 0xFFFFFFFF;

// Windows COLORREF (0x00BBGGRR) to and from a 32-bit ARGB colour.
constexpr TColor32 WinColorToColor32(uint32_t c)
{
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr uint32_t Color32ToWinColor(TColor32 c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

enum TDrawMode { dmOpaque, dmBlend, dmTransparent };
// How stretched drawing from a bitmap samples it (see Resamplers.h).
enum TResamplerKind { rkNearest, rkLinear };

// One alpha blend of f over b; the result is opaque.
TColor32 BlendColor32(TColor32 f, TColor32 b, uint8_t masterAlpha = 255);

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height) { SetSize(width, height); }

    void SetSize(int width, int height);  // contents are cleared to 0
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width == 0 || m_height == 0; }
    QRect BoundsRect() const { return QRect(0, 0, m_width, m_height); }

    TColor32* Bits() { return m_bits.data(); }
    const TColor32* Bits() const { return m_bits.data(); }
    TColor32* ScanLine(int y) { return m_bits.data() + static_cast<size_t>(y) * m_width; }
    const TColor32* ScanLine(int y) const { return m_bits.data() + static_cast<size_t>(y) * m_width; }
    size_t ByteCount() const { return m_bits.size() * 4; }

    TColor32 Pixel(int x, int y) const { return m_bits[static_cast<size_t>(y) * m_width + x]; }
    void SetPixel(int x, int y, TColor32 c) { m_bits[static_cast<size_t>(y) * m_width + x] = c; }
    // Checked access: outside the bitmap reads 0 and writes nothing.
    TColor32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, TColor32 c);

    void Clear(TColor32 color = 0);
    void FillRect(int left, int top, int right, int bottom, TColor32 color);  // clipped
    void Assign(const TBitmap32& source);                                    // size, pixels, modes
    // Exchanges size and pixels with other without copying them; the modes stay with each bitmap.
    void SwapPixels(TBitmap32& other) noexcept;
    void ResetAlpha(uint8_t alpha = 255);

    // Draws the part src of source at (dstX, dstY) with source's DrawMode, clipped to this bitmap.
    void Draw(int dstX, int dstY, const QRect& src, const TBitmap32& source);
    void Draw(int dstX, int dstY, const TBitmap32& source) { Draw(dstX, dstY, source.BoundsRect(), source); }

    // A view of the pixels for QPainter; valid until the next SetSize.
    QImage Image();
    QImage ConstImage() const;
    // Copies a picture of any format, converted to ARGB32.
    void AssignImage(const QImage& image);
    QImage ToImage() const { return ConstImage().copy(); }

    TDrawMode DrawMode = dmOpaque;
    uint8_t MasterAlpha = 255;
    TColor32 OuterColor = 0;  // the colour key of dmTransparent
    TResamplerKind Resampler = rkNearest;  // not copied by Assign

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<TColor32> m_bits;
};
