#pragma once
// Stretches whole frames to the canvas with the source's resampler, as StretchTransfer would with
// an opaque source, but keeps its sample tables between frames of the same sizes.
#include <cstdint>
#include <vector>

#include "Bitmap32.h"

class TCanvasScaler {
public:
    void Scale(const TBitmap32& Source, TBitmap32& Dest);

    // A linear sample: the pixel at or before the position, the one after it (clamped to the
    // edge) and the weight of the second in 1/256.
    struct TTap {
        int32_t Index;
        int32_t Next;
        uint32_t Weight;
    };

private:
    void Prepare(const TBitmap32& Source, const TBitmap32& Dest);

    int32_t m_sw = -1, m_sh = -1, m_dw = -1, m_dh = -1;
    TResamplerKind m_kind = rkNearest;
    std::vector<int32_t> m_xs, m_ys;
    std::vector<TTap> m_xTaps, m_yTaps;
};
