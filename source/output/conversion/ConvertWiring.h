#pragma once
// Wiring extraction: the converter's and the sender's inputs, taken from the layout document
// when output starts.
#include <QString>
#include <cstdint>
#include <vector>

#include "Convert.h"

class TLEDControlHelper;
class TRGBDatas;

// Points per controller and port: the first n nodes of each port (n limited by white mode 1 and
// copy mode), each followed by its copy point on a copy-mode port. A copy-mode port gets no
// points (and stays black) when CopyModeScale gives no usable copy coordinate.
TArrayofArrayOfArrayOfPoint BuildMasterPoints(const TLEDControlHelper& Doc, float CopyModeScale);
TArrayofArrayOfArrayOfPoint BuildPlainPoints(const TLEDControlHelper& Doc, float CopyModeScale);
TArrayofArrayofInteger BuildMasterCounts(const TLEDControlHelper& Doc);
TArrayofArrayofInteger BuildPlainCounts(const TLEDControlHelper& Doc);
TArrayofArrayofInteger BuildPortCodes(const TLEDControlHelper& Doc);
TArrayofArrayofInteger BuildPlainPortCodes(const TLEDControlHelper& Doc);
TArrayofArrayofArrayofInteger BuildNodeCodes(const TLEDControlHelper& Doc);
TArrayofArrayofInteger BuildChipCodeLists(const TLEDControlHelper& Doc);
TArrayofArrayofInteger BuildBirchCounts(const TLEDControlHelper& Doc);
// From the same region rule the converter uses (whole 512 or 1024 slots); a controller with a
// port that has no slot counts 0 bytes.
std::vector<int32_t> GetControllerBytes(const TLEDControlHelper& Doc);
TChannelMaps BuildChannelMaps(const TRGBDatas& Maps);
// The channel codes of an order's pins (pixel n, channel c as 4 x n + c, 255 for none) as byte
// positions within a group of source pixels of 3 bytes, or of 4 with white.
std::vector<uint8_t> ChannelBytePositions(const std::vector<uint8_t>& Pins, bool White);
int32_t GetPortsPerSub(const TLEDControlHelper& Doc);
// With N below 1 every port keeps its own count.
TArrayofArrayofInteger GroupPortCounts(const TArrayofArrayOfArrayOfPoint& Points, int32_t N);
std::vector<int32_t> SumControllerBytes(const TArrayofArrayofInteger& Counts);
// With N below 1 there are no groups.
TArrayofArrayofInteger GroupPixelTotals(const TArrayofArrayofInteger& Counts, int32_t N);
// The Larch start cannot group ports without sub-controllers: false, with a message.
bool CheckPortsPerSub(int32_t PortsPerSub, QString* Message);
