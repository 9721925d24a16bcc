#pragma once
// The imported drawing of the layout editor and text outlines for port labels and point numbers.
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "FloatTypes.h"
#include "XwCollections.h"

class TCom;
class TLEDControlHelper;

using TPolygon = std::vector<TFloatPoint>;

// What the last drawing import found, and what the drawing export writes back.
class TPlayData {
public:
    void Clear();
    void SetLeds(const TFloatPointList* points);
    void SetChains(const std::vector<TFloatPointList>* chains);
    void ComputeCanvasSize();

    float Width = 0;
    float Height = 0;
    float PitchX = 0;
    float PitchY = 0;
    int32_t Rows = 0;
    int32_t Columns = 0;
    float OriginX = 0;
    float OriginY = 0;
    float MeanRadius = 0;
    std::vector<TFloatPointList> Chains;
    TFloatPointList Leds;
    QStringList Labels;
    TFloatPointList LabelPositions;
    QStringList Texts;
    TFloatPointList TextPositions;
    float LabelHeight = 0;
    float Scale = 0;
};

// The imported drawing: its data and the document an import writes into.
class TQvMovie {
public:
    TQvMovie() = default;
    ~TQvMovie();
    TQvMovie(const TQvMovie&) = delete;
    TQvMovie& operator=(const TQvMovie&) = delete;

    // Empties the LED list and clears the document when one is set.
    void Clear();

    TPlayData& PlayData() { return m_playData; }
    TLEDControlHelper* Document = nullptr;  // not owned
    // LED lists in wiring order left by an import without usable labels.
    std::unique_ptr<std::vector<TFloatPointList>> KeptChains;

private:
    TPlayData m_playData;
};

// One text turned into filled glyph outlines at one size, with a pixel cache for one scale.
class TTextDatas {
public:
    void BuildOutlines(const QString& text, float size);
    void Rasterize();
    void DrawAt(TBitmap32& bitmap, const TFloatPoint& centre, float scale, TColor32 colour);
    void DrawOutline(TBitmap32& bitmap, const TFloatPoint& topLeft, float scale, TColor32 colour) const;

    const std::vector<TPolygon>& BaseOutlines() const { return m_base; }
    const std::vector<QPoint>& PixelOffsets() const { return m_offsets; }
    const std::vector<uint8_t>& Coverage() const { return m_coverage; }
    float HalfWidth() const { return m_halfWidth; }
    float HalfHeight() const { return m_halfHeight; }
    float Size() const { return m_size; }
    float CurrentScale() const { return m_scale; }

private:
    std::vector<TPolygon> m_base;
    std::vector<TPolygon> m_current;
    float m_scale = 1.0f;
    bool m_rasterized = false;
    std::vector<QPoint> m_offsets;
    std::vector<uint8_t> m_coverage;
    int m_boundsLeft = 0, m_boundsTop = 0, m_boundsRight = 0, m_boundsBottom = 0;
    float m_halfWidth = 0;
    float m_halfHeight = 0;
    float m_size = 0;

public:
    // Pixel bounds relative to the centre: left, top, right (exclusive), bottom (exclusive).
    int BoundsLeft() const { return m_boundsLeft; }
    int BoundsTop() const { return m_boundsTop; }
    int BoundsRight() const { return m_boundsRight; }
    int BoundsBottom() const { return m_boundsBottom; }
};

// Text -> outlines, built once per text. Keyed by the text alone: a later request with another
// size gets the entry built at the first size.
class TTextDatasFactory {
public:
    TTextDatas* GetTextDatas(const QString& text, float size);
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    std::map<QString, std::unique_ptr<TTextDatas>> m_entries;
};

// A text placed on the layout.
class TTextPos {
public:
    void SetText(const QString& text, TTextDatasFactory& factory, float size);
    void SetCentre(const TFloatPoint& point);
    void Draw(TBitmap32& bitmap, const TFloatPoint& topLeftOnScreen, float scale, TColor32 colour) const;

    float HalfWidth = 0;
    float HalfHeight = 0;
    TTextDatas* Datas = nullptr;  // not owned
    QString Text;
    float X = 0;
    float Y = 0;
    TFloatRect BoundsRect;
    TCom* Port = nullptr;  // not owned; the label shows while the port is enabled and holds points

private:
    void UpdateBounds();
};
