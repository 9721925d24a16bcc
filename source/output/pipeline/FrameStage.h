#pragma once
// The two corrections every frame gets on its way to the LEDs, as the shell's settings have them:
// the mask and the white balance.
//
// The mask is applied by the screen's frame event before the frame is painted, so the play window
// shows it masked and the output takes it so. The white balance is applied by the conversion
// thread to the frame scaled to the LED canvas, with a snapshot of the balance bitmap: the setup
// dialog edits that bitmap on the main thread while the output runs.
#include <mutex>

#include "Bitmap32.h"

struct TMainFrmSettings;

class TFrameStage {
public:
    // Works from the settings' "Masked" and "WhiteBalanced" and the two bitmaps, all owned by the
    // shell's main form and read on the main thread only.
    TFrameStage(const TMainFrmSettings& Settings, const TBitmap32& WhiteBalance, TBitmap32& Mask);
    TFrameStage(const TFrameStage&) = delete;
    TFrameStage& operator=(const TFrameStage&) = delete;

    // Main thread: a new white-balance snapshot when the setting or the bitmap changed since the
    // last one.
    void Refresh();
    // Conversion thread: balances Canvas with the snapshot, when balancing was on at the last
    // Refresh.
    void Balance(TBitmap32& Canvas);
    // Main thread, the screen's frame event: masks Frame when masking is on.
    void MaskFrame(TBitmap32& Frame);
    bool Masked() const;
    TBitmap32& MaskBitmap() { return m_mask; }

private:
    const TMainFrmSettings& m_settings;
    const TBitmap32& m_whiteBalance;
    TBitmap32& m_mask;
    // The white-balance snapshot. Written only by the main thread (Refresh), under m_lock; the
    // conversion thread holds the lock while it balances a canvas with it. Refresh compares
    // without the lock, since no other thread writes.
    std::mutex m_lock;
    TBitmap32 m_balance;
    bool m_balanceOn = false;
};
