#include "RegionCamera.h"

#include "LEDDisplay.h"
#include "RegionPlayers.h"

void TRegionNetCamera::Start(const ILEDDrawPtr& content)
{
    const TRect& r = Window->Rect;
    if (THKWSCamera* camera = Control.Camera())
        camera->StopLiveView();
    Control.SetBounds(std::max(r.Width(), 0), std::max(r.Height(), 0));
    auto item = std::dynamic_pointer_cast<TLEDHKNetCamera>(content);
    if (!item)
        return;
    Control.SetParams(item->UserName, item->Password, item->StreamType, item->Address);
    // Another camera's parameters ended the connection: while the region runs, the new camera
    // goes live at once instead of waiting for the next pause and resume.
    if (Control.Active() && !Control.Camera())
        Control.SetActive(true);
}

void TRegionNetCamera::RenderFrame(TBitmap32& bitmap)
{
    Control.Poll();
    THKWSCamera* camera = Control.Camera();
    if (!camera || camera->LiveViewHandle() < 0)
        return;
    auto lock = camera->FrameLock();
    if (const TBitmap32* frame = camera->Frame())
        DrawThroughCrop(*Window, bitmap, *frame);
}

void TRegionNetCamera::SetRunning(uint8_t kind, bool running, bool keepPosition)
{
    (void)kind, (void)keepPosition;
    Control.SetActive(running);
}
