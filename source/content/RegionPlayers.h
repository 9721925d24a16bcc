#pragma once
// The region players of the content kinds that draw from the item's own settings: Flash (kind 2,
// which has no runtime here), pictures (3), scrolling characters (4), text pages (7) and the
// clock (8).
#include <memory>

#include "Effect.h"
#include "FontMovie.h"
#include "LEDDisplay.h"
#include "PlayWindow.h"
#include "TextMovie.h"
#include "TimeMovie.h"

class TLEDFont;
class TLEDText;
class TLEDTime;

// Draws source into the region's rectangle of bitmap, cut by the region's crop and stretched.
void DrawThroughCrop(TPlayWindow& window, TBitmap32& bitmap, const TBitmap32& source);

// No Flash runtime exists here: the player draws nothing and lets the region move on at its first
// frame, unless the program stays, in which case the item stays (as a looping movie would).
class TRegionSWF : public TRegionPlayer {
public:
    void Start(const ILEDDrawPtr& content) override;
    void RenderFrame(TBitmap32& bitmap) override;
    bool IsFinished() override { return true; }
};

class TRegionBitmap : public TRegionPlayer {
public:
    TRegionBitmap();
    ~TRegionBitmap() override;
    void Start(const ILEDDrawPtr& content) override;
    void RenderFrame(TBitmap32& bitmap) override;
    void SetRunning(uint8_t kind, bool running, bool keepPosition) override;
    // The engine's pictures: the next picture would lead in from the last one shown.
    void ForgetShown() override;
    bool CoversWindow() const override;

    TBitmapEffect Engine;

private:
    // Items keep a plain pointer to the engine they were lent; it must not outlive the engine.
    void Detach();
    std::shared_ptr<TLEDDisplayBitmap> m_item;
    // What the work bitmap holds since the start, so that a picture standing still is not copied
    // into it at every frame.
    TLEDDisplayBitmap::TShownPicture m_drawn;
};

class TRegionFont : public TRegionPlayer {
public:
    void Start(const ILEDDrawPtr& content) override;
    void RenderFrame(TBitmap32& bitmap) override;

    TFontMovie Movie;

private:
    std::shared_ptr<TLEDFont> m_item;
};

class TRegionText : public TRegionPlayer {
public:
    void Start(const ILEDDrawPtr& content) override;
    void RenderFrame(TBitmap32& bitmap) override;

    TTextMovie Movie;

private:
    std::shared_ptr<TLEDText> m_item;
};

// A clock plays until the region is moved on from outside: it neither paces nor advances.
class TRegionTime : public TRegionPlayer {
public:
    void Start(const ILEDDrawPtr& content) override;
    void RenderFrame(TBitmap32& bitmap) override;

    TTimeMovie Movie;
};
