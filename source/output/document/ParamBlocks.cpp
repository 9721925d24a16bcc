/*
 * Turns a layout's controls into fixed-size records: parameter records with the channel order and
 * the screen rectangle, then mapping records that tell where on the canvas the pixels of a port
 * lie. ParamUnits chooses the units, addresses are given out in the same order, and BuildParamFile
 * joins both sets for SaveParamFile to write. BuildMappingStream cuts up what BuildMappingData
 * lays out, so both must see the same units. A result holds bytes or an error text; with neither,
 * there was nothing to build.
 */
#include "ParamBlocks.h"

#include <algorithm>

#include "Convert.h"
#include "Exceptions.h"
#include "ResourceStrings.h"
#include "MainFormServices.h"
#include "SetupToolServices.h"
#include "Streams.h"
#include "VrLEDChipHelper.h"
#include "WireFormats.h"
#include "sysTool.h"

// The operator reads these in message boxes: they follow the interface language.
const QString& SIPMaxStr = glimora::ResString(rs::SIPMaxStr);
const QString& SNoParamUnits = glimora::ResString(rs::SNoParamUnits);
const QString& SMappingError = glimora::ResString(rs::SMappingError);
const QString& SParamDataError = glimora::ResString(rs::SParamDataError);

using namespace paramblock;

namespace {

// Bytes 1..3 of the order block: where red, green and blue go.
constexpr uint8_t kOrderBytes[OrderCount][3] = {
    {2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2},
};

// Checks the type as well as the code, which makes the static_cast in ParamUnits valid.
bool IsMaster19(const TLEDControl* c) { return c->ModelCode == 19 && dynamic_cast<const TMasterControl*>(c); }

TBlockBytes Failed(const QString& message) { return {{}, message}; }

// The unit addresses from the dialog's IP box; nothing when the range would pass .254.
std::optional<QStringList> UnitAddresses(const TParamSettings& settings, size_t units)
{
    const QStringList range = GetIPRange(settings.BaseAddress, static_cast<int>(units));
    if (static_cast<size_t>(range.size()) < units)
        return std::nullopt;
    return range;
}

void PutAddress(const QString& ip, uint8_t* record)
{
    IPToBytes(ip, true, record);
}

// Writes the port's indices into Room entries at P; false when a copy index cannot be built.
bool WritePort(const TCom& com, const TLEDControlHelper& doc, double scale, uint8_t* p, size_t room)
{
    const bool copy = com.CopyMode == 1 || com.CopyMode == 2;
    size_t nodes = static_cast<size_t>(com.Count());
    // A copying port spends two entries a node, so half its PixelCount and half the room limit it:
    // PixelCount 300 and room 512 give at most 150 nodes.
    if (copy)
        nodes = std::min({nodes, static_cast<size_t>(std::max(com.PixelCount, 0) / 2), room / 2});
    else
        nodes = std::min(nodes, room);
    size_t i = 0;
    for (const TLnfDataPtr& node : com) {
        if (i++ >= nodes)
            break;
        // Multiplied in 64 bits before narrowing. Row 2, Column 5 on a grid 100 wide is index 205.
        PutInt24BE(static_cast<int32_t>(static_cast<int64_t>(node->Row) * doc.GridWidth + node->Column), p);
        p += IndexBytes;
        if (!copy)
            continue;
        const std::optional<int32_t> mirror =
            MirrorIndex(com.CopyMode, node->Column, doc.GridHeight, doc.GridWidth, node->Row, scale);
        if (!mirror)
            return false;
        PutInt24BE(static_cast<int32_t>(*mirror), p);
        p += IndexBytes;
    }
    return true;
}

void AppendIndex(std::vector<uint8_t>& data, int64_t index)
{
    const size_t at = data.size();
    data.resize(at + IndexBytes);
    // The address is taken after the resize, which may move the buffer.
    PutInt24BE(static_cast<int32_t>(index), data.data() + at);
}

}  // namespace

TParamSettings ParamSettingsOf(const IParamForm* Form, const TMainFrmSettings& Settings)
{
    TParamSettings s;
    if (Form) {
        s.BaseAddress = Form->BaseAddress();
        s.ChannelOrderIndex = Form->ChannelOrderIndex();
        s.WhiteChannelIndex = Form->WhiteChannelIndex();
    }
    s.CopyModeScale = Settings.CopyModeScale;
    return s;
}

// The first OrderCount indices mean three channels, the next OrderCount the same orders with
// white; others fall back to 0. With six orders, index 7 is order 1 with white.
void BuildRGBParams(int32_t Index, std::vector<uint8_t>& Bytes)
{
    if (Index < 0 || Index >= 2 * OrderCount)
        Index = 0;
    const bool white = Index >= OrderCount;
    const int32_t order = Index % OrderCount;
    const uint8_t* p = kOrderBytes[order];
    Bytes.assign(ParamBytes, 0);
    Bytes[0] = static_cast<uint8_t>(white ? WhiteBit | order : order);
    std::copy(p, p + 3, Bytes.begin() + 1);
    uint8_t* option = Bytes.data() + OrderBlockBytes;
    // Channel numbers advance by 4 a group although three are used: order 0 (2, 1, 0) gives 0, 1,
    // 2, then 4, 5, 6. option[0] stays 0 from the assign.
    if (!white) {
        // Eight groups of three channels.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 3; ++j)
                option[1 + 3 * i + j] = static_cast<uint8_t>(4 * i + 2 - p[j]);
        return;
    }
    // Six groups of four channels, the white one last in each.
    option[0] = 1;
    // Fills the same 24 bytes as the layout above. Order 0 gives 0, 1, 2, 3, then 4, 5, 6, 7, with
    // white on the last number of a group.
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 3; ++j)
            option[1 + 4 * i + j] = static_cast<uint8_t>(4 * i + 2 - p[j]);
        option[4 + 4 * i] = static_cast<uint8_t>(4 * i + 3);
    }
}

// An order out of range counts as 0, and white is on only for a WhiteChannel above 0.
int32_t ParamOrderIndex(int32_t ChannelOrder, int32_t WhiteChannel)
{
    const int32_t order = ChannelOrder >= 0 && ChannelOrder < OrderCount ? ChannelOrder : 0;
    return WhiteChannel > 0 ? order + WhiteOffset : order;
}

std::vector<TLEDControl*> ParamUnits(const TLEDControlHelper& Doc, bool MappingBytes)
{
    std::vector<TLEDControl*> units;
    if (Doc.GetControlCount() == 0)
        return units;
    // The first control decides for the whole list. A master with code 19 stands for its
    // sub-units; otherwise the first must be a plain unit of code 21 or 22, or also 23 for
    // MappingBytes. The codes of the others are not checked here, so callers may meet different
    // ones.
    TLEDControl* first = Doc.GetControl(0);
    if (IsMaster19(first)) {
        const auto& subs = static_cast<TMasterControl*>(first)->Subs();
        units.assign(subs.begin(), subs.end());
        return units;
    }
    const uint8_t last = MappingBytes ? 23 : 22;
    if (dynamic_cast<TMasterControl*>(first) || first->ModelCode < 21 || first->ModelCode > last)
        return units;
    for (int32_t i = 0; i < Doc.GetControlCount(); ++i)
        units.push_back(Doc.GetControl(i));
    return units;
}

// Makes one record per unit, alike but for the address and the trailer. Empty Data still gives
// records, with NoParamsByte in place of the first parameter; Data longer than DataRoom is refused
// before any record is built.
TBlockBytes BuildDataBlocks(const TLEDControlHelper& Doc, const TParamSettings& Settings, int32_t X, int32_t Value1,
                            int32_t Value2, std::span<const uint8_t> Data, int32_t Y)
{
    const std::vector<TLEDControl*> units = ParamUnits(Doc, false);
    if (units.empty())
        return {};
    if (Data.size() > DataRoom)
        return Failed(SParamDataError);
    const std::optional<QStringList> addresses = UnitAddresses(Settings, units.size());
    if (!addresses)
        return Failed(SIPMaxStr);
    TBlockBytes out;
    out.Bytes.assign(units.size() * RecordSize, 0);
    for (size_t u = 0; u < units.size(); ++u) {
        uint8_t* r = out.Bytes.data() + u * RecordSize;
        PutAddress((*addresses)[static_cast<qsizetype>(u)], r);
        r[CommandOffset] = ParamCommand;
        r[CommandOffset + 1] = 1;
        r[FirstParamOffset] = Data.empty() ? NoParamsByte : Data[0];
        r[Value2Offset] = static_cast<uint8_t>(Value2);
        std::fill(r + Value1Offset, r + Value1Offset + 3, static_cast<uint8_t>(Value1));
        std::copy(Data.begin(), Data.end(), r + DataOffset);
        // The trailer goes into the first unit's record alone; the others keep zeros there.
        if (u != 0)
            continue;
        // The screen rectangle, 16 bits each.
        uint8_t* t = r + TrailerOffset;
        wire::PutBE16(t, static_cast<uint16_t>(units.size()));
        wire::PutBE16(t + 2, static_cast<uint16_t>(X));
        wire::PutBE16(t + 4, static_cast<uint16_t>(Y));
        wire::PutBE16(t + 6, static_cast<uint16_t>(X + Doc.GridWidth));
        wire::PutBE16(t + 8, static_cast<uint16_t>(Y + Doc.GridHeight));
    }
    return out;
}

TBlockBytes BuildParamBlock(const TLEDControlHelper& Doc, const TParamSettings& Settings, int32_t X, int32_t Value1,
                            int32_t Value2, int32_t Y)
{
    std::vector<uint8_t> params;
    BuildRGBParams(ParamOrderIndex(Settings.ChannelOrderIndex, Settings.WhiteChannelIndex), params);
    return BuildDataBlocks(Doc, Settings, X, Value1, Value2, params, Y);
}

TBlockBytes BuildMappingStream(const TLEDControlHelper& Doc, const TParamSettings& Settings)
{
    const std::vector<TLEDControl*> units = ParamUnits(Doc, false);
    if (units.empty())
        return {};
    const std::optional<QStringList> addresses = UnitAddresses(Settings, units.size());
    if (!addresses)
        return Failed(SIPMaxStr);
    const TBlockBytes mapping = BuildMappingData(Doc, Settings.CopyModeScale);
    if (!mapping.Ok())
        return mapping;
    // BuildMappingData gives its units blocks of one size and has picked the same units as this
    // method, so the division is exact.
    const size_t share = mapping.Bytes.size() / units.size();
    const size_t blocks = share / MappingBlockBytes;
    TBlockBytes out;
    out.Bytes.assign(blocks * units.size() * RecordSize, 0);
    uint8_t* r = out.Bytes.data();
    // Goes block by block over the units, not unit by unit: with two units the records are block 0
    // of unit 0, block 0 of unit 1, then block 1 of unit 0.
    for (size_t b = 0; b < blocks; ++b) {
        for (size_t u = 0; u < units.size(); ++u, r += RecordSize) {
            PutAddress((*addresses)[static_cast<qsizetype>(u)], r);
            r[CommandOffset] = MappingCommand;
            r[CommandOffset + 1] = 1;
            r[BlockNumberOffset] = static_cast<uint8_t>(b);
            const uint8_t* from = mapping.Bytes.data() + u * share + b * MappingBlockBytes;
            std::copy(from, from + MappingBlockBytes, r + MappingOffset);
        }
    }
    return out;
}

TBlockBytes BuildParamFile(const TLEDControlHelper& Doc, const TParamSettings& Settings)
{
    // X and Y are 0, Value1 is 255 and Value2 is 10. Without units both parts stay empty, which
    // SaveParamFile reports as SNoParamUnits.
    TBlockBytes file = BuildParamBlock(Doc, Settings, 0, 255, 10, 0);
    if (!file.Ok())
        return file;
    const TBlockBytes mapping = BuildMappingStream(Doc, Settings);
    if (!mapping.Ok())
        return mapping;
    file.Bytes.insert(file.Bytes.end(), mapping.Bytes.begin(), mapping.Bytes.end());
    return file;
}

// Returns an empty string on success, otherwise the text to show. The bytes are complete before
// the file is touched, so a build error leaves an existing file alone.
QString SaveParamFile(const TLEDControlHelper& Doc, const TParamSettings& Settings, const QString& FileName)
{
    const TBlockBytes file = BuildParamFile(Doc, Settings);
    if (!file.Ok())
        return file.Error;
    if (file.Bytes.empty())
        return SNoParamUnits;
    TMemoryStream stream;
    stream.WriteBuffer(file.Bytes.data(), static_cast<int64_t>(file.Bytes.size()));
    try {
        stream.SaveToFile(FileName);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TBlockBytes BuildMappingData(const TLEDControlHelper& Doc, double CopyModeScale)
{
    const std::vector<TLEDControl*> units = ParamUnits(Doc, true);
    if (units.empty())
        return {};
    const size_t unitBytes = units.front()->ModelCode == 21 ? SmallUnitBytes : LargeUnitBytes;
    TBlockBytes out;
    out.Bytes.assign(units.size() * unitBytes, NoPixel);
    for (size_t u = 0; u < units.size(); ++u) {
        const TLEDControl* unit = units[u];
        // A unit of another code keeps its block full of NoPixel, so the units behind it stay in
        // place.
        if (unit->ModelCode < 21 || unit->ModelCode > 23)
            continue;
        const size_t portBytes = (unit->ModelCode == 22 ? 1024 : 512) * IndexBytes;
        uint8_t* block = out.Bytes.data() + u * unitBytes;
        size_t start = 0;
        for (const TCom* com : unit->GetComs()) {
            if (start >= unitBytes)
                break;
            const size_t room = std::min(portBytes, unitBytes - start) / IndexBytes;
            if (com && !WritePort(*com, Doc, CopyModeScale, block + start, room))
                return Failed(SMappingError);
            // Ports start at fixed distances: a missing or short port leaves NoPixel entries and
            // does not pull the next one forward.
            start += portBytes;
        }
    }
    return out;
}

// Treats the ports as rows, PixelCount wide, and numbers pixels from that alone, without the
// nodes' positions or padding. Port 2 with 100 pixels gives 200 to 299.
TBlockBytes BuildPortOrderMapping(const TLEDControlHelper& Doc, double CopyModeScale)
{
    if (Doc.AllPortsEmpty())
        return {};
    const TComList& ports = Doc.GetComs();
    const int32_t count = static_cast<int32_t>(ports.size());
    TBlockBytes out;
    for (int32_t i = 0; i < count; ++i) {
        const TCom* com = ports[static_cast<size_t>(i)];
        const int32_t a = com ? std::max(com->PixelCount, 0) : 0;
        const int64_t first = static_cast<int64_t>(i) * a;
        if (!com || (com->CopyMode != 1 && com->CopyMode != 2)) {
            for (int32_t k = 0; k < a; ++k)
                AppendIndex(out.Bytes, first + k);
            continue;
        }
        // A copying port writes pairs: port 2 with 100 pixels, CopyMode 1 and scale 1 gives 200,
        // 250, 201, 251 and so on. An odd PixelCount loses its last pixel.
        for (int32_t k = 0; k < a / 2; ++k) {
            const std::optional<int32_t> mirror = MirrorIndex(com->CopyMode, k, count, a, i, CopyModeScale);
            if (!mirror)
                return Failed(SMappingError);
            AppendIndex(out.Bytes, first + k);
            AppendIndex(out.Bytes, *mirror);
        }
    }
    return out;
}

TBlockBytes BuildIdentityMapping(int32_t Width, int32_t Height, bool SmallUnits)
{
    if (Width <= 0 || Height <= 0)
        return {};
    const int64_t pixels = static_cast<int64_t>(Width) * Height;
    if (pixels > MaxIndex)
        return Failed(SMappingError);
    const size_t unitBytes = SmallUnits ? SmallUnitBytes : LargeUnitBytes;
    // Rounds up: one pixel more than IdentityUnitPixels needs a second unit.
    const size_t units = static_cast<size_t>((pixels + IdentityUnitPixels - 1) / IdentityUnitPixels);
    TBlockBytes out;
    out.Bytes.assign(units * unitBytes, NoPixel);
    uint8_t* p = out.Bytes.data();
    for (int64_t i = 0; i < pixels; ++i, p += IndexBytes)
        PutInt24BE(static_cast<int32_t>(i), p);
    return out;
}

// At scale 1 on a grid 100 wide and 40 high, column 3 in row 2 is 203 in mode 0, 253 in mode 1
// (half the width to the right) and 2203 in mode 2 (half the height down). Other modes give 0, not
// a failure.
std::optional<int32_t> MirrorIndex(int32_t Mode, int32_t Col, int32_t GridH, int32_t GridW, int32_t Row,
                                   double CopyModeScale)
{
    const int64_t w = GridW;
    const bool unscaled = CopyModeScale == 1.0;
    int32_t scaled = 0;
    switch (Mode) {
    case 0:
        return static_cast<int32_t>(Col + w * Row);
    case 1:
        if (unscaled)
            return static_cast<int32_t>(Col + w * Row + GridW / 2);
        if (!CopyCoordinate(Col, GridW, static_cast<float>(CopyModeScale), scaled))
            return std::nullopt;
        return static_cast<int32_t>(w * Row + scaled);
    case 2:
        if (unscaled)
            return static_cast<int32_t>(Col + w * (Row + GridH / 2));
        if (!CopyCoordinate(Row, GridH, static_cast<float>(CopyModeScale), scaled))
            return std::nullopt;
        return static_cast<int32_t>(Col + w * scaled);
    default:
        return 0;
    }
}

QString ResolveUnitIP(const TLEDControlHelper* Doc, const QString& IP)
{
    // Index 3 moves the address on by three; 0, a negative index or no document leaves it
    // unchanged.
    const int32_t first = Doc ? Doc->GetFirstEnabledIndex() : 0;
    uint8_t o[4];
    // Text that is no address stays as it is: the caller refuses it.
    if (first <= 0 || !ParseIPv4Octets(IP, o))
        return IP;
    return IncIPStr(IP, first);
}

// Highest byte first: 70000 becomes 1, 17, 112. Bits above the lowest 24 are lost, so callers must
// stay within them.
void PutInt24BE(int32_t Value, uint8_t* P)
{
    P[0] = static_cast<uint8_t>(Value >> 16);
    P[1] = static_cast<uint8_t>(Value >> 8);
    P[2] = static_cast<uint8_t>(Value);
}
