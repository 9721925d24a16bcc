/*
 * Sizes, fills and copies byte grids, keeping a mask's clip rectangle within its grid. SetSize and
 * the base Assign end in the virtual Resized(), which reopens a mask's clip to the whole map, so a
 * narrower clip must be set afterwards. Clipped access tests that rectangle alone, not the map's
 * bounds.
 */
#include "MaskMaps.h"

#include <algorithm>

void TByteMap::SetSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        width = height = 0;
    m_width = width;
    m_height = height;
    m_bits.assign(static_cast<size_t>(width) * height, 0);
    Resized();
}

void TByteMap::Clear(uint8_t value) { std::fill(m_bits.begin(), m_bits.end(), value); }

void TByteMap::Assign(const TByteMap& source)
{
    if (&source == this)
        return;
    m_width = source.m_width;
    m_height = source.m_height;
    m_bits = source.m_bits;
    Resized();
}

uint8_t TMaskByteMap::GetClippedValue(int X, int Y) const { return InClip(X, Y) ? Value(X, Y) : 0; }

void TMaskByteMap::SetClippedValue(int X, int Y, uint8_t Value)
{
    if (InClip(X, Y))
        SetValue(X, Y, Value);
}

void TMaskByteMap::SetClipRect(const TRect& Rect)
{
    TRect r;
    r.Left = std::max(Rect.Left, 0);
    r.Top = std::max(Rect.Top, 0);
    // On a map 10 wide, a Rect from 12 to 15 gives Left 12 and Right 10; Right is then raised to
    // 12.
    r.Right = std::min(Rect.Right, Width());
    r.Bottom = std::min(Rect.Bottom, Height());
    // Keep an empty intersection well-formed so that the inside test never passes.
    if (r.Right < r.Left)
        r.Right = r.Left;
    if (r.Bottom < r.Top)
        r.Bottom = r.Top;
    m_clipRect = r;
}

void TMaskByteMap::ResetClipRect() { m_clipRect = TRect{0, 0, Width(), Height()}; }

void TMaskByteMap::Assign(const TByteMap& Source)
{
    if (&Source == this)
        return;
    TByteMap::Assign(Source);  // resets the clip rectangle to the new size
    // A source without a clip leaves the whole map open; a mask's clip fits because the sizes now
    // match.
    if (auto* mask = dynamic_cast<const TMaskByteMap*>(&Source))
        m_clipRect = mask->m_clipRect;
}
