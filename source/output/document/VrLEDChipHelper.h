#pragma once
// The layout document of the unit VrLEDChipUnit: every controller, port and lamp node of one
// installation, the canvas, the channel pattern and the colour-table parameters of the Birch
// family, stored as the installation record inside layout, configuration, package and
// clipboard streams.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "VrLEDChipControls.h"

// One custom channel mapping of a control chip.
class TRGBData {
public:
    uint16_t PixelCount = 1;
    std::vector<uint8_t> PinBytes;  // per output channel the source channel, 255 for none
    QString Order;
    QString Name;

    int32_t ByteCount() const { return static_cast<int32_t>(PinBytes.size()); }
    bool HasWhite() const { return Order.contains(QLatin1Char('w'), Qt::CaseInsensitive); }
    // Parses one mapping record out of a block; false when not even its size was there.
    bool LoadFromBlock(glimora::rec::TBlockReader& r);
    void SaveToStream(TStream& stream) const;
    void SaveToBlock(glimora::rec::TBlockWriter& w) const;
};

class TRGBDatas {
public:
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    TRGBData* Get(int32_t index) const;  // nullptr outside
    // Names are unique, compared without case: an entry whose name is taken is refused (and
    // freed), and false returned.
    bool Add(std::unique_ptr<TRGBData> item);
    void Remove(const QString& name);
    void Clear();
    TRGBData* Find(const QString& name) const;
    const QStringList& GetNames() const { return m_names; }
    void RebuildNames();
    // Empties the list, then reads a count and that many mapping records from the block.
    void LoadFromBlock(glimora::rec::TBlockReader& r);
    // Nothing at all for an empty list.
    void SaveToBlock(glimora::rec::TBlockWriter& w) const;

private:
    std::vector<std::unique_ptr<TRGBData>> m_items;
    QStringList m_names;
};

class TLEDControlHelper {
public:
    TLEDControlHelper();
    ~TLEDControlHelper();
    TLEDControlHelper(const TLEDControlHelper&) = delete;
    TLEDControlHelper& operator=(const TLEDControlHelper&) = delete;

    float CellWidth = 0.0f;
    float CellHeight = 0.0f;
    int32_t GridWidth = 0;
    int32_t GridHeight = 0;
    int32_t Reserved = 0;
    int32_t ViewWidth = 0;
    int32_t ViewHeight = 0;
    int32_t DefaultColorOrder = -1;
    uint8_t ChipAssigned = 0;
    uint8_t Hdmi = 0;
    uint8_t HasAddress = 0;
    QString AddressText;
    float GammaR = 1.0f, GammaG = 1.0f, GammaB = 1.0f;
    uint8_t MaxR = 255, MaxG = 255, MaxB = 255;
    uint16_t FloorR = 0, FloorG = 0, FloorB = 0;
    float GainAll = 1.0f;
    TRGBDatas RGBDatas;
    // The channel patterns that stand for the colour orders 0..5 and the white layouts 6..8.
    std::vector<std::pair<QString, int32_t>> ChannelPatterns;

    const QString& ChannelPattern() const { return m_channelPattern; }
    const TPinofArray& Pins() const { return m_pins; }
    // The index ChannelPatterns gives text, or -1.
    int32_t ChannelPatternIndex(const QString& text) const;

    // Document structure
    void Clear();
    void AddControl(std::unique_ptr<TLEDControl> control);
    void InsertControl(int32_t index, std::unique_ptr<TLEDControl> control);
    void RemoveControl(TLEDControl* control);
    void ExchangeControls(TLEDControl* a, TLEDControl* b);
    int32_t IndexOfControl(const TLEDControl* control) const;
    TLEDControl* GetControl(int32_t index) const;  // EListError outside
    int32_t GetControlCount() const { return static_cast<int32_t>(m_controls.size()); }
    const TComList& GetComs() const { return m_allComs; }
    TCom* GetCom(int32_t index) const;
    TCom* GetSelectedCom();
    void RebuildComList();
    int32_t GetNodeCount();
    bool AllPortsEmpty() const;
    bool AllPortsWithin512() const;
    int32_t GetChipState() const;
    int32_t GetColorOrderState() const;
    void ClearControlStates();
    void RenumberAll();
    std::unique_ptr<QStringList> GetPortNames() const;
    int32_t GetOutputMode() const;

    // Settings applied to every controller
    void SetChipKeyForAll(int64_t key);
    void ApplySettingsToAll(uint8_t invert, int32_t colorOrder, int64_t chipKey, uint8_t gamma);
    void SnapNodesToGrid(float stepX, float stepY);
    void SetPins(const TPinofArray& pins);
    void SetPinsFromArray(std::initializer_list<int32_t> values);
    // Raises EConvertError (and changes nothing) for a channel number that is not a whole
    // number from 1 to MaxChannelNumberAllowed.
    void SetChannelPattern(const QString& text);

    static constexpr int32_t MaxChannelNumberAllowed = 1024;
    static QStringList ParseChannelPattern(const QString& text);
    static TPinofArray BuildPinMap(const QString& text);
    static int32_t MaxChannelNumber(const QStringList& tokens);
    static int32_t GetChannelKind(const QString& text);
    // Channel (R 0, G 1, B 2, W 3, Y 4; another letter keeps previousChannel) and number.
    static void ParseChannelToken(const QString& token, int32_t previousChannel, int32_t& channel, int32_t& number);

    // Canvas
    void SetCellSize(float x, float y);
    void SetViewSize(int32_t w, int32_t h);
    void SetGridSize(int32_t w, int32_t h, bool keepView);
    // A file may claim any grid; the editor's occupancy map needs a byte per cell, so a claim far
    // beyond any installation is taken for damage rather than allocated. 0 x 0 is "no canvas".
    static bool PlausibleGridSize(int32_t w, int32_t h);
    void SetGridSizeCropped(int32_t w, int32_t h);
    void ResizeGridScaled(int32_t w, int32_t h);
    void WrapColumns(int32_t cols);
    void FitNodesIntoGrid();
    static float ScaleRatio(int32_t oldSize, int32_t newSize);

    // Network addressing
    int32_t GetNetDeviceCount() const;
    bool AllEnabled() const;
    int32_t GetFirstEnabledIndex() const;
    std::unique_ptr<QStringList> GetIPList(const QString& baseIP) const;
    std::unique_ptr<QStringList> GetMasterAddressList() const;

    // Records
    void SaveToStream(TStream& stream) const;
    // Reads into a fresh document and takes its contents only when the whole record could be
    // read; a kind byte other than 1 or 3 raises EReadError and leaves this document as it was.
    void LoadFromStream(TStream& stream);
    void WriteHead(TStream& stream) const;
    void ReadHead(TStream& stream);

private:
    void Hook(TLEDControl* control);
    // The controllers that are addressed one by one for the first controller's model.
    std::vector<TLEDControl*> NetUnits() const;
    void ForEachNode(const std::function<void(TLnfData&)>& f);
    void CopyHeadFrom(const TLEDControlHelper& other);

    std::vector<std::unique_ptr<TLEDControl>> m_controls;
    TComList m_allComs;
    QString m_channelPattern;
    TPinofArray m_pins;
};

// A word byte count and that many GBK bytes; 0 or a missing count gives the empty string.
void ReadAnsiString16(TStream& stream, QString& text);
void WriteAnsiString16(TStream& stream, const QString& text);
