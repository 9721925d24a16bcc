#pragma once
// Scrolling characters: the lines of a character item rendered once into a strip that moves one
// pixel per frame through a region-sized output. Also plays the screen's quick text.
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "Bitmap32.h"

class TLEDFont;

class TFontMovie {
public:
    // Quick texts arrive from the network, so a strip never holds more than this many pixels
    // (64 MB); text beyond it along the moving direction is cut off.
    static constexpr int64_t kMaxStripPixels = int64_t(16) * 1024 * 1024;

    TFontMovie() = default;
    TFontMovie(const TFontMovie&) = delete;
    TFontMovie& operator=(const TFontMovie&) = delete;

    // Output must already have the region's size.
    void Setup(const std::shared_ptr<TLEDFont>& item);
    int32_t GetLength() const { return Length; }
    void RenderFrame(int32_t frame);

    // Size of the whole strip; Strip holds the part of it that can ever be seen (see StripOrigin).
    int32_t StripWidth() const { return m_stripWidth; }
    int32_t StripHeight() const { return m_stripHeight; }
    // Where Strip's top-left pixel lies in the whole strip.
    int32_t StripLeft() const { return m_stripLeft; }
    int32_t StripTop() const { return m_stripTop; }

    // The lines of a text as the item shows them, reversed by characters when asked.
    static QStringList SplitLines(const QString& text, bool reverse);

    std::unique_ptr<TBitmap32> Strip;
    int32_t Length = 0;
    int32_t StripX = 0;
    int32_t StripY = 0;
    int32_t Direction = 0;  // 0 left, 1 right, 2 up, 3 down
    TBitmap32 Output;
    std::shared_ptr<TLEDFont> Item;
    bool Reverse = false;
    bool Transparent = true;
    int32_t Speed = 25;

private:
    void BuildHorizontal(const QStringList& lines, const QFont& font);
    void BuildVertical(const QStringList& lines, const QFont& font);
    // Sizes Strip for the visible part of a whole strip of w x h and clears it.
    void SizeStrip(int64_t w, int64_t h, bool horizontal);

    int32_t m_stripWidth = 0;
    int32_t m_stripHeight = 0;
    int32_t m_stripLeft = 0;
    int32_t m_stripTop = 0;
};
