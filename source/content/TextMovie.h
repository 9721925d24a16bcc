#pragma once
// The current page of a text item drawn at its place in a region-sized output, brought in by the
// page's transition and brought in again at a fixed rhythm while the page stays.
#include <cstdint>
#include <memory>

#include "Bitmap32.h"
#include "Effect.h"

class TLEDText;

class TTextMovie {
public:
    static constexpr int32_t kTransitionSteps = 100;
    // One cycle: the transition's steps, then the page alone until the counter passes this.
    static constexpr int32_t kCycleEnd = 200;
    static constexpr int32_t kItemFrames = 200;

    TTextMovie();
    TTextMovie(const TTextMovie&) = delete;
    TTextMovie& operator=(const TTextMovie&) = delete;

    void Setup(const std::shared_ptr<TLEDText>& item);
    int32_t GetLength() const { return Length; }
    // The frame number is not used: the transition follows Counter, one step per call.
    void RenderFrame(int32_t frame);

    bool Prepared = false;
    int32_t Length = 0;
    int32_t X = 0;
    int32_t Y = 0;
    TBitmapEffect Engine;
    // Runs on across items, so a new page continues the rhythm of the one before.
    int32_t Counter = 0;
    int32_t PageEffect = 0;  // 0 none, -1 random, 1..46
    TBitmap32 Output;
    TColor32 BackColor = clBlack32;
    std::shared_ptr<TLEDText> Item;
    bool Transparent = true;
};
