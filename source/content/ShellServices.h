#pragma once
// What the player takes from the application shell: the play window the frames are painted on
// and the order client's message record.
//
// The shell lives above this layer, so it implements these interfaces and hands its instances
// down; the lower layers never include a widget header.
#include <QString>
#include <cstdint>

#include "Bitmap32.h"

class QRect;

// The borderless play window. The screen sizes its frame bitmap from the client area, resizes the
// window in fold mode and paints every composed frame on it; the output reads back what was painted.
class IPlayForm {
public:
    virtual ~IPlayForm() = default;
    virtual int32_t ClientWidth() const = 0;
    virtual int32_t ClientHeight() const = 0;
    virtual void SetClientSize(int32_t width, int32_t height) = 0;
    // Paints the part src of frame with its top-left corner at (dstX, dstY) of the window.
    virtual void PaintFrame(const TBitmap32& frame, const QRect& src, int32_t dstX, int32_t dstY) = 0;
    // Takes a whole composed frame over as what the window shows, handing back in frame the pixels
    // it showed before, of the same size, for the next frame to be composed into; returns what it
    // shows now. Null, with frame untouched, when it does not: the frame is then painted.
    virtual TBitmap32* TakeFrame(TBitmap32& frame)
    {
        (void)frame;
        return nullptr;
    }
    // The frame as painted (the window's back buffer); null until the window has created it.
    virtual TBitmap32* Bitmap() = 0;
    // Position of the window on the desktop.
    virtual int32_t Left() const = 0;
    virtual int32_t Top() const = 0;
    // Sizes the frame bitmap to the window and clears it to opaque black.
    virtual void ResetBitmap() = 0;
    // Copies what the window shows into its frame bitmap; errors are dropped.
    virtual void CaptureWindow() = 0;
};

// The text part of a message overlay, filled by the order client and copied by value into the
// screen and into each message lane.
struct TTextDataRec {
    QString Text;
    int32_t Roll = 0;        // 2: the characters are shown in reverse order
    QString FontName;        // "宋体", "楷体" or "黑体"
    int32_t SizeClass = 1;   // 1, 2 or 3; the font size is SizeClass times the "FontSize" setting
    uint32_t Color = 0;      // Windows colour 0x00BBGGRR
    float FontSpeed = 0.5f;  // pixels per 40 ms tick
    int32_t FontCount = 5;   // lanes
    int32_t FontTime = 5;    // repeats
    float TopScale = 0.3f;
    float FontScale = 0.85f;
    int32_t Scene = 0;       // Scene - 1 picks the mask picture and the sound file
    bool operator==(const TTextDataRec&) const = default;
};
