#pragma once
// Message lanes: a text rendered once into its own bitmap and moved across the screen's play
// regions from right to left, one position, velocity and end per region rectangle, so that every
// copy of the text crosses its rectangle in the same number of ticks. Row -1 makes a centred
// caption instead.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "ShellServices.h"
#include "StreamUtils.h"

struct TFloatPoint32 {
    float X = 0;
    float Y = 0;
    bool operator==(const TFloatPoint32&) const = default;
};

class TDScreenData {
public:
    // A zero, negative or unreadable speed would leave a lane standing for ever; such speeds
    // count as this many pixels per tick.
    static constexpr float MinSpeed = 0.1f;
    // Texts come from outside: the bitmap never grows beyond these.
    static constexpr int32_t MaxTextWidth = 16384;
    static constexpr int32_t MaxTextHeight = 2048;
    static constexpr int64_t MaxTextPixels = 8 * 1024 * 1024;
    // Characters beyond these could never fit that width; dropping them keeps a huge text from
    // stalling the frame tick while it is measured.
    static constexpr int32_t MaxTextChars = 2048;

    TDScreenData(int32_t row, const std::vector<TRect>& rects, const TTextDataRec& rec, int32_t fontSize);

    // The text blended at each rectangle's position, clipped to the rectangle.
    void Draw(TBitmap32& bitmap) const;
    // The text stretched into the largest rectangle of its proportions centred in bitmap.
    void DrawFitted(TBitmap32& bitmap) const;
    void Move();
    // True while the text has not left every rectangle.
    bool IsInside() const;
    // Milliseconds (of 40 ms ticks) until the text has crossed the first rectangle; -1 without
    // rectangles.
    int32_t TravelValue() const;
    // Milliseconds until the text has wholly entered (its width plus 10 pixels); 2 without
    // rectangles.
    int32_t EntryValue() const;
    int32_t Row() const { return m_row; }

    // The two values from their parts, for a speed already brought to at least MinSpeed.
    static int32_t TravelMs(int32_t firstWidth, int32_t textWidth, float speed);
    static int32_t EntryMs(int32_t textWidth, float speed);

    const TBitmap32& TextBitmap() const { return m_text; }
    const QString& ShownText() const { return m_shownText; }
    int32_t FontSize() const { return m_fontSize; }
    float Speed() const { return m_speed; }
    const std::vector<TFloatPoint32>& Positions() const { return m_positions; }
    const std::vector<TFloatPoint32>& Velocities() const { return m_velocities; }
    const std::vector<TFloatPoint32>& Ends() const { return m_ends; }
    const std::vector<TRect>& Rects() const { return m_rects; }
    const TTextDataRec& Record() const { return m_rec; }

private:
    void RenderText(const QString& text, int32_t fontSize, uint32_t color);

    std::vector<TFloatPoint32> m_positions;
    std::vector<TFloatPoint32> m_velocities;
    std::vector<TFloatPoint32> m_ends;
    std::vector<TRect> m_rects;
    TBitmap32 m_text;
    int32_t m_row = -1;
    TTextDataRec m_rec;
    QString m_shownText;
    int32_t m_fontSize = 0;
    float m_speed = MinSpeed;
};

// The text with its characters (code points) in reverse order.
QString ReverseCodePoints(const QString& text);

class TDScreenDataList {
public:
    void Add(std::unique_ptr<TDScreenData> lane) { m_lanes.push_back(std::move(lane)); }
    void Clear() { m_lanes.clear(); }
    bool IsEmpty() const { return m_lanes.empty(); }
    int32_t Count() const { return static_cast<int32_t>(m_lanes.size()); }
    TDScreenData& Lane(int32_t index) { return *m_lanes[static_cast<size_t>(index)]; }

    void Draw(TBitmap32& bitmap) const;
    // Moves every lane and drops the ones that have left every rectangle.
    void Advance();
    // The first free row below the maximum; when all are taken, the lowest of the least used.
    int32_t ChooseRow() const;
    bool UsesRow(int32_t row) const;
    int32_t CountRow(int32_t row) const;
    // 2 for an empty list, else the first lane's entry value.
    int32_t FirstLaneValue() const;

    int32_t MaxRows = 0;

private:
    std::vector<std::unique_ptr<TDScreenData>> m_lanes;
};
