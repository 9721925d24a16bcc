#pragma once
// The player of network-camera items (kind 6). The camera's live picture arrives in a bitmap of
// the region's size and is drawn into the frame like any other content, so it reaches the LEDs.
#include "HCCamera.h"
#include "PlayWindow.h"

class TRegionNetCamera : public TRegionPlayer {
public:
    void Start(const ILEDDrawPtr& content) override;
    // Takes a finished login, then draws the latest picture through the crop.
    void RenderFrame(TBitmap32& bitmap) override;
    // Live view on while running, off (logged out) otherwise.
    void SetRunning(uint8_t kind, bool running, bool keepPosition) override;

    THKWSControl Control;
};
