#pragma once
// Byte maps: a plain width x height grid of bytes and the clipped occupancy map the layout editor
// marks taken cells in.
#include "StreamUtils.h"

#include <cstdint>
#include <vector>

// A width x height array of bytes, row by row.
class TByteMap {
public:
    TByteMap() = default;
    TByteMap(int width, int height) { SetSize(width, height); }
    virtual ~TByteMap() = default;

    // Contents are cleared to 0; a width or height of 0 or less gives an empty map.
    void SetSize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width == 0 || m_height == 0; }

    uint8_t* Bits() { return m_bits.data(); }
    const uint8_t* Bits() const { return m_bits.data(); }
    uint8_t* ScanLine(int y) { return m_bits.data() + static_cast<size_t>(y) * m_width; }

    // Unchecked access; callers stay inside the map.
    uint8_t Value(int x, int y) const { return m_bits[static_cast<size_t>(y) * m_width + x]; }
    void SetValue(int x, int y, uint8_t value) { m_bits[static_cast<size_t>(y) * m_width + x] = value; }

    void Clear(uint8_t value = 0);
    virtual void Assign(const TByteMap& source);

protected:
    virtual void Resized() {}

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_bits;
};

// A byte map whose reads and writes take effect only inside ClipRect.
class TMaskByteMap : public TByteMap {
public:
    TMaskByteMap() = default;
    TMaskByteMap(int width, int height) { SetSize(width, height); }

    // The byte at (X, Y) inside ClipRect (right and bottom exclusive), else 0.
    uint8_t GetClippedValue(int X, int Y) const;
    void SetClippedValue(int X, int Y, uint8_t Value);

    const TRect& ClipRect() const { return m_clipRect; }
    // ClipRect := Rect intersected with the map; an empty intersection leaves nothing writable.
    void SetClipRect(const TRect& Rect);
    void ResetClipRect();

    void Assign(const TByteMap& Source) override;

protected:
    void Resized() override { ResetClipRect(); }

private:
    bool InClip(int x, int y) const
    {
        return x >= m_clipRect.Left && x < m_clipRect.Right && y >= m_clipRect.Top && y < m_clipRect.Bottom;
    }

    TRect m_clipRect;
};
