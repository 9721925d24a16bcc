#pragma once
// The player of frame-decoder video items (kind 1): every content frame is decoded by its index,
// so the video steps exactly at the item's frame rate (25 frames per second when the item sets
// none) and the region moves on after its last frame, as after any other video.
#include <memory>

#include "PlayWindow.h"

class TLEDDisplayMovie;

class TRegionMovie : public TRegionPlayer {
public:
    void Start(const ILEDDrawPtr& content) override;
    void RenderFrame(TBitmap32& bitmap) override;

private:
    std::shared_ptr<TLEDDisplayMovie> m_item;
    bool m_shown = false;  // the work bitmap holds a frame of the item
};
