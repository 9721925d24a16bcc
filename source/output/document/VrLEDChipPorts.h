#pragma once
// Output ports of the unit VrLEDChipUnit: one cable of LED pixels, its nodes in wiring order and
// its settings, and the sampling of a frame into the cable's byte layout.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameDataUnit.h"
#include "LnfHelperUnit.h"

class TLEDControl;

// Output byte j of each pixel group takes source byte Pins[j]; -1 gives 0.
using TPinofArray = std::vector<int32_t>;
using TByteArray = std::vector<uint8_t>;

// Entry v is what the byte v becomes on a port with gamma switched on.
extern const std::array<uint8_t, 256> PortGammaTable;

// Letters of the colour orders 1..6 ("" for 0 and anything else) and of the white modes 1..3.
QString ColorOrderLetters(int32_t order);
QString WhiteModeLetters(int32_t whiteMode);

class TCom : public TLnfDataList {
public:
    TCom();
    static std::unique_ptr<TCom> Create() { return std::make_unique<TCom>(); }

    uint8_t Selected = 0;
    uint8_t Enabled = 1;
    static constexpr int32_t MaxPortPixels = 65535;
    int32_t PixelCount = 0;
    TLEDControl* Owner = nullptr;  // not stored; the holding controller
    int32_t ColorOrder = 0;        // with WhiteMode 4: index of a custom channel mapping
    int32_t ChipIndex = 0;
    uint8_t Invert = 0;
    uint8_t HasPins = 0;
    TPinofArray Pins;
    int32_t WhitePosition = 0;  // 1..4; anything else writes no RGBW bytes
    int32_t WhiteAlgorithm = 0;
    int64_t ChipKey = 0;
    uint8_t WhiteMode = 0;  // 0 none, 1 W, 2 FW, 3 WY, 4 custom mapping
    uint8_t Option = 0;
    uint8_t CopyMode = 0;  // 0 none, 1 horizontal, 2 vertical
    uint8_t Gamma = 0;     // not stored
    TByteArray Buffer;     // sampled bytes of the last frame; not stored
    QString Caption;       // "端口" + number
    QString Name;          // "p" + number

    QString GetCaptionText() const;
    void GetCaptionText(QString& text) const { text = GetCaptionText(); }
    void SetPixelCount(int32_t n);
    // An empty map clears the pin map.
    void SetPins(const TPinofArray& pins);
    void SnapNodes(float stepX, float stepY);

    void EnsureBuffer();
    void AllocBuffer();
    void FreeBuffer();
    // Bytes that a pixel count needs: 3 per pixel, rounded up to 512.
    static size_t BufferSizeFor(int32_t pixelCount);

    void SampleFrame(const TFrameData& frame);
    // One frame per layer; the bytes of all layers of a node lie together. Bytes that do not fit
    // into the buffer are dropped: the port's written size stays the size its pixel count gives.
    void SampleLayers(const TArrayofFrameData& frames, const TArrayofPixelRGBType& types);

    static void WriteRGB(TColor color, int32_t order, uint8_t*& p);
    // Four bytes with the white byte at WhitePosition, or nothing (P unchanged) for a position
    // outside 1..4.
    void WriteRGBW(TColor color, int32_t order, uint8_t*& p) const;
    void ApplyPinMap(TByteArray& data);
    void ApplyGamma(TByteArray& data) const;
    void WriteBytes(TStream& stream) const;

    // False when the stream had ended before the block size (nothing was read).
    bool ReadSettings(TStream& stream);
    void WriteSettings(TStream& stream) const;
    bool LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

private:
    bool m_bufferSized = false;
    int32_t m_usedPins = -1;  // CountUsedPins(Pins), -1 until the next remapping computes it
};

// One pixel code per node: the port code, or the node's own where it has one (unless allSame).
void BuildPixelCodes(const TCom& com, bool allSame, std::vector<int32_t>& codes);
int32_t PortPixelCode(const TCom& com);
int32_t CountUsedPins(const TPinofArray& pins);
void Put3Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t*& p);
void Put4Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t*& p);

// A non-owning list of ports, as the flat port lists of masters and documents hold them.
using TComList = std::vector<TCom*>;
void AppendComs(TComList& dest, const TComList& src);

// The ports of one controller that has its own ports; owns them.
class TComs {
public:
    TComs() = default;
    TComs(const TComs&) = delete;
    TComs& operator=(const TComs&) = delete;

    int32_t PortCount = 0;
    int32_t PixelsPerPort = 0;

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    TCom* Get(int32_t index) const;  // nullptr outside
    const TComList& Items() const { return m_items; }
    TCom* Add(std::unique_ptr<TCom> com);
    void Clear();

    void Build(int32_t count, int32_t pixelsPerPort, TLEDControl* owner);
    void FreeBuffers();
    void ClearSelection();
    void SampleFrame(const TFrameData& frame);
    void WriteBytes(TStream& stream) const;

private:
    std::vector<std::unique_ptr<TCom>> m_owned;
    TComList m_items;
};
