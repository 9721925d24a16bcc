#pragma once
// The player of the screen's external-file mode: a video file stepped frame by frame at a speed
// the caller sets, a row of level bars over it, and a trigger video that plays over the file while
// a level is high. The shell feeds it from its level sensor.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "FFDecImport.h"
#include "G32_Interface.h"
#include "RegionVLC.h"

// Where one level bar and its value go.
struct TLevelBar {
    int32_t Left = 0;
    int32_t Width = 0;   // 0: no room for the bar
    int32_t Top = 0;
    int32_t Bottom = 0;  // the last row of the bar
    int32_t Rows = 0;    // filled rows from the bottom up
    int32_t Value = 0;   // the adjusted level
    int32_t TextX = 0;   // where the value starts, or ends when right-aligned
    bool RightAligned = false;
};

class TRegionDec : public TRegionPlayer {
public:
    // Levels at or below this are at rest; it comes off every level before anything else.
    static constexpr int32_t LevelOffset = 40;

    // video: the trigger video's source; null plays it through libVLC.
    explicit TRegionDec(std::unique_ptr<TVideoSource> video = nullptr);
    ~TRegionDec() override;

    // Opens the external file (an empty name stops it) and shows its first frame.
    void SetFile(const QString& fileName);
    void RenderFrame(TBitmap32& bitmap) override;

    // Each level less the offset, never below 0.
    std::vector<int32_t> AdjustedLevels() const;
    // The bars of the adjusted levels on a bitmap of width x height. Bars never overlap one
    // another and never reach outside the bitmap: when the row is too narrow for BarWidth they
    // get narrower.
    std::vector<TLevelBar> LayoutBars(int32_t width, int32_t height) const;

    TVideoSource& Video() { return *m_video; }

    TFFDecode Decoder;
    QString FileName;
    int32_t Width = 0;
    int32_t Height = 0;
    TArrayOfColor32 Colors{0xFF00FF00, 0xFFFFFF00, 0xFFFF0000};
    int32_t SingleCaptionX = 65;
    int32_t Margin = 10;
    int32_t CaptionY = 10;
    int32_t BarWidth = 50;
    int32_t Step = 8;  // frames advanced per tick
    std::vector<int32_t> Levels;
    QString TriggerFile;
    int32_t Threshold = 120;

private:
    void Trigger(const std::vector<int32_t>& adjusted);
    void DrawBars(TBitmap32& bitmap) const;
    void StepDecoder();

    std::unique_ptr<TVideoSource> m_video;
};
