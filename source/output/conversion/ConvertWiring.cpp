/*
 * Turns the layout document into the plain nested arrays used for output: points, pixel counts and
 * port codes, indexed by controller and then by port. The master variants walk the document's
 * controllers, while the plain variants wrap the document's own ports as one single controller, so
 * both give the same shape. A null port still takes up its entry, which keeps port indexes equal
 * across the arrays. The grouping functions at the end work on those arrays alone and form a
 * chain: points to group counts, then group counts to byte sums and group totals.
 */
#include "ConvertWiring.h"

#include <algorithm>
#include <cmath>

#include "DebugUtils.h"
#include "VrLEDChipHelper.h"

namespace {

// n nodes of the port, each followed by its copy point on a copy-mode port.
TPointList PortPointList(const TCom& com, int32_t w, int32_t h, float scale)
{
    TPointList points;
    // Counted in 64 bits because PixelCount * 3 below could exceed 32 bits. The two limits combine
    // as a minimum: with 400 pixels, white mode 1 allows 300 nodes and a copy mode 200, so a port
    // with both takes at most 200.
    int64_t n = com.Count();
    if (com.WhiteMode == 1)
        n = std::min<int64_t>(n, static_cast<int64_t>(com.PixelCount) * 3 / 4);
    const bool copy = com.CopyMode == 1 || com.CopyMode == 2;
    // Each node yields two points on a copy-mode port, so half the pixel count in nodes keeps the
    // list within PixelCount. An odd count rounds down: 101 pixels give 50 nodes and 100 points.
    if (copy)
        n = std::min<int64_t>(n, com.PixelCount / 2);
    if (n <= 0)
        return points;
    points.reserve(static_cast<size_t>(copy ? 2 * n : n));
    int64_t i = 0;
    for (const TLnfDataPtr& node : com) {
        if (i++ >= n)
            break;
        points.emplace_back(node->Column, node->Row);
        if (!copy)
            continue;
        int32_t coord = 0;
        const bool horizontal = com.CopyMode == 1;
        if (!CopyCoordinate(horizontal ? node->Column : node->Row, horizontal ? w : h, scale, coord)) {
            // The copy scale places no copy pixel anywhere: the port stays black rather than
            // sending pixels that belong to no copy.
            XwLogger().Send(QStringLiteral("convert"), QStringLiteral("copy scale %1 is not usable").arg(scale));
            // Drops the points already gathered as well, so the port never ends up with nodes that
            // lack their copy.
            return {};
        }
        // Copy mode 1 moves only the column and mode 2 only the row. The copy directly follows its
        // node, so nodes sit at even indexes and copies at odd ones.
        points.emplace_back(horizontal ? coord : node->Column, horizontal ? node->Row : coord);
    }
    return points;
}

// A null port gives an empty list instead of being skipped, so the index in the result remains the
// port's index.
std::vector<TPointList> ComsPoints(const TComList& coms, int32_t w, int32_t h, float scale)
{
    std::vector<TPointList> ports;
    ports.reserve(coms.size());
    for (const TCom* com : coms)
        ports.push_back(com ? PortPointList(*com, w, h, scale) : TPointList{});
    return ports;
}

// Calls f for each port of each controller and stores 0 for a null port, so f may rely on a valid
// TCom.
template <typename F>
TArrayofArrayofInteger PerMasterPort(const TLEDControlHelper& doc, F f)
{
    TArrayofArrayofInteger result(static_cast<size_t>(doc.GetControlCount()));
    for (int32_t c = 0; c < doc.GetControlCount(); ++c)
        for (const TCom* com : doc.GetControl(c)->GetComs())
            result[static_cast<size_t>(c)].push_back(com ? f(*com) : 0);
    return result;
}

// Same as PerMasterPort for the document's own ports. The result always has one row, which is
// empty when there are no ports.
template <typename F>
TArrayofArrayofInteger PerPlainPort(const TLEDControlHelper& doc, F f)
{
    TArrayofArrayofInteger result(1);
    for (const TCom* com : doc.GetComs())
        result[0].push_back(com ? f(*com) : 0);
    return result;
}

// The two copy modes use separate bits, so the result can be ORed into a port code.
int32_t CopyFlags(const TCom& com)
{
    return com.CopyMode == 1 ? 0x40 : com.CopyMode == 2 ? 0x80 : 0;
}

}  // namespace

TArrayofArrayOfArrayOfPoint BuildMasterPoints(const TLEDControlHelper& Doc, float CopyModeScale)
{
    TArrayofArrayOfArrayOfPoint points;
    for (int32_t c = 0; c < Doc.GetControlCount(); ++c)
        points.push_back(ComsPoints(Doc.GetControl(c)->GetComs(), Doc.GridWidth, Doc.GridHeight, CopyModeScale));
    return points;
}

TArrayofArrayOfArrayOfPoint BuildPlainPoints(const TLEDControlHelper& Doc, float CopyModeScale)
{
    return {ComsPoints(Doc.GetComs(), Doc.GridWidth, Doc.GridHeight, CopyModeScale)};
}

// These are the configured pixel counts, not the number of points: the node limits of
// PortPointList are not applied here.
TArrayofArrayofInteger BuildMasterCounts(const TLEDControlHelper& Doc)
{
    return PerMasterPort(Doc, [](const TCom& com) { return com.PixelCount; });
}

TArrayofArrayofInteger BuildPlainCounts(const TLEDControlHelper& Doc)
{
    return PerPlainPort(Doc, [](const TCom& com) { return com.PixelCount; });
}

TArrayofArrayofInteger BuildPortCodes(const TLEDControlHelper& Doc)
{
    return PerMasterPort(Doc, [](const TCom& com) { return PortPixelCode(com) | (com.WhiteMode == 4 ? 0x20 : 0); });
}

// The white and copy bits do not overlap. White mode 1 with copy mode 2, for example, gives 0x10 |
// 0x80 = 0x90.
TArrayofArrayofInteger BuildPlainPortCodes(const TLEDControlHelper& Doc)
{
    return PerPlainPort(Doc, [](const TCom& com) {
        const int32_t white = com.WhiteMode == 1 ? 0x10 : com.WhiteMode == 2 ? 0x100 : 0;
        return white | CopyFlags(com);
    });
}

// Builds the codes of each port twice, with the flag of BuildPixelCodes off and on, and returns
// the first set only if the two differ on at least one port. An empty result therefore means that
// no per-node codes are needed, either because of this or because the document does not qualify.
// Only the first controller is asked for SubsFromZero.
TArrayofArrayofArrayofInteger BuildNodeCodes(const TLEDControlHelper& Doc)
{
    const auto* master = Doc.GetControlCount() > 0 ? dynamic_cast<const TMasterControl*>(Doc.GetControl(0)) : nullptr;
    if (!(master && master->SubsFromZero) && !Doc.Hdmi)
        return {};
    TArrayofArrayofArrayofInteger codes;
    bool differ = false;
    std::vector<int32_t> own, port;
    for (int32_t c = 0; c < Doc.GetControlCount(); ++c) {
        auto& ports = codes.emplace_back();
        for (const TCom* com : Doc.GetControl(c)->GetComs()) {
            // Both scratch lists are reused, so they must be emptied even for a null port;
            // otherwise that port would inherit the codes of the port before it.
            own.clear();
            port.clear();
            if (com) {
                BuildPixelCodes(*com, false, own);
                BuildPixelCodes(*com, true, port);
            }
            differ = differ || own != port;
            ports.push_back(own);
        }
    }
    return differ ? codes : TArrayofArrayofArrayofInteger{};
}

TArrayofArrayofInteger BuildChipCodeLists(const TLEDControlHelper& Doc)
{
    TArrayofArrayofInteger lists;
    for (int32_t c = 0; c < Doc.GetControlCount(); ++c) {
        // A new stream for each controller keeps the codes of one out of the list of the next.
        TMemoryStream s;
        Doc.GetControl(c)->WriteChipCodes(s);
        lists.emplace_back(s.Memory(), s.Memory() + s.Size());
    }
    return lists;
}

// Derives the counts from the grid size alone, as one controller with four ports of 512 for each
// started block of 2048 pixels. A 64 x 64 grid has 4096 pixels, so 2 blocks and 8 ports; one pixel
// more gives 3 blocks and 12 ports. An empty or negative grid gives a controller without ports.
TArrayofArrayofInteger BuildBirchCounts(const TLEDControlHelper& Doc)
{
    const int64_t pixels = static_cast<int64_t>(std::max(Doc.GridWidth, 0)) * std::max(Doc.GridHeight, 0);
    const int64_t blocks = (pixels + 2047) / 2048;
    return {std::vector<int32_t>(static_cast<size_t>(4 * blocks), 512)};
}

std::vector<int32_t> GetControllerBytes(const TLEDControlHelper& Doc)
{
    const TArrayofArrayofInteger counts = BuildMasterCounts(Doc);
    std::vector<int32_t> bytes;
    for (const auto& ports : counts) {
        // Each controller is built alone, so a failed Build zeroes only its own entry and the list
        // still lines up with the controllers.
        TOutputRegions one;
        bytes.push_back(one.Build({ports}, false) ? one.ControllerBytes().front() : 0);
    }
    return bytes;
}

TChannelMaps BuildChannelMaps(const TRGBDatas& Maps)
{
    TChannelMaps maps;
    for (int32_t i = 0; i < Maps.Count(); ++i) {
        const TRGBData* d = Maps.Get(i);
        // The map is added before the null check, so a missing entry keeps its index and holds a
        // default map.
        TChannelMap& m = maps.emplace_back();
        if (!d)
            continue;
        m.PixelCount = d->PixelCount;
        m.White = d->HasWhite();
        m.PinBytes = ChannelBytePositions(d->PinBytes, m.White);
    }
    return maps;
}

std::vector<uint8_t> ChannelBytePositions(const std::vector<uint8_t>& Pins, bool White)
{
    // A pin names channel (R, G, B, W) of pixel n of the chip as 4 x n + channel, whatever
    // channels the order has; the converter keeps each source pixel as R,G,B and, with white,
    // W. Without white a pixel takes three bytes, so the second pixel's red is byte 3, not 4,
    // and a white pin has nothing to read.
    const int width = White ? 4 : 3;
    std::vector<uint8_t> positions;
    positions.reserve(Pins.size());
    for (uint8_t pin : Pins) {
        const int channel = pin % 4;
        const bool none = pin == TChannelMap::NoPin || channel >= width;
        // The division comes first and picks the pixel. Pin 6 is channel 2 of pixel 1: 1 * 3 + 2 =
        // 5 without white, 1 * 4 + 2 = 6 with it. The position is never larger than the pin, so it
        // fits a byte.
        positions.push_back(none ? TChannelMap::NoPin : static_cast<uint8_t>(pin / 4 * width + channel));
    }
    return positions;
}

// Takes the first sub-controller of the first controller as the measure for the whole document.
// Each case without one returns 0, the value CheckPortsPerSub rejects.
int32_t GetPortsPerSub(const TLEDControlHelper& Doc)
{
    if (Doc.GetControlCount() == 0)
        return 0;
    const auto* master = dynamic_cast<const TMasterControl*>(Doc.GetControl(0));
    if (!master || !IsNetworkMaster(master) || master->SubCount() == 0)
        return 0;
    return static_cast<int32_t>(master->Sub(0)->GetComs().size());
}

// Raises every port in a full group of N to the largest count in that group. With N = 4, counts of
// 100, 50, 0, 80, 30 become 100, 100, 100, 100, 30: the trailing incomplete group keeps its own
// counts.
TArrayofArrayofInteger GroupPortCounts(const TArrayofArrayOfArrayOfPoint& Points, int32_t N)
{
    TArrayofArrayofInteger counts;
    for (const auto& ports : Points) {
        auto& list = counts.emplace_back();
        for (const TPointList& p : ports)
            list.push_back(static_cast<int32_t>(p.size()));
        if (N < 1)
            continue;
        for (size_t g = 0; g + static_cast<size_t>(N) <= list.size(); g += static_cast<size_t>(N)) {
            const int32_t largest = *std::max_element(list.begin() + static_cast<std::ptrdiff_t>(g),
                                                      list.begin() + static_cast<std::ptrdiff_t>(g + N));
            std::fill(list.begin() + static_cast<std::ptrdiff_t>(g), list.begin() + static_cast<std::ptrdiff_t>(g + N),
                      largest);
        }
    }
    return counts;
}

std::vector<int32_t> SumControllerBytes(const TArrayofArrayofInteger& Counts)
{
    std::vector<int32_t> bytes;
    for (const auto& ports : Counts) {
        int64_t sum = 0;
        for (int32_t n : ports)
            sum += std::max(n, 0);
        // Three bytes per pixel, summed in 64 bits and capped at INT32_MAX so the cast cannot
        // wrap.
        bytes.push_back(static_cast<int32_t>(std::min<int64_t>(3 * sum, INT32_MAX)));
    }
    return bytes;
}

// Reads only the first port of each group, so the counts must already be levelled by
// GroupPortCounts with the same N. Four ports of 100 give 400. Ports left over after the last full
// group add no total, and each controller keeps its row even when that row is empty.
TArrayofArrayofInteger GroupPixelTotals(const TArrayofArrayofInteger& Counts, int32_t N)
{
    TArrayofArrayofInteger totals;
    for (const auto& ports : Counts) {
        auto& list = totals.emplace_back();
        if (N < 1)
            continue;
        for (size_t g = 0; g + static_cast<size_t>(N) <= ports.size(); g += static_cast<size_t>(N))
            list.push_back(N * ports[g]);
    }
    return totals;
}

// Message may be null and is written only on failure.
bool CheckPortsPerSub(int32_t PortsPerSub, QString* Message)
{
    if (PortsPerSub >= 1)
        return true;
    if (Message)
        *Message = QStringLiteral("第一个主控没有分控，无法输出");
    return false;
}
