#pragma once
// Parameter and mapping blocks of the SD-card controllers (a master of model 19 with its
// sub-controllers, or stand-alone controllers of models 21 to 23): the 29 parameter bytes of a
// channel order, the 512-byte parameter and mapping records that the serial link sends and the
// SD-card export writes into "para.par", and the mapping bytes (for every output pixel the canvas
// pixel it shows) that the network upload cuts into 256-byte blocks.
//
// Every builder is a function of the layout document and a TParamSettings value. One that cannot
// build returns its message and no bytes, so nothing half-built is ever sent or written.
// Multi-byte values are big-endian.
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class IParamForm;
class TLEDControl;
class TLEDControlHelper;
struct TMainFrmSettings;

namespace paramblock {
inline constexpr size_t RecordSize = 512;
inline constexpr size_t ParamBytes = 29;  // order block (4) and option block (25)
inline constexpr size_t OrderBlockBytes = 4;
inline constexpr size_t OptionBlockBytes = 25;
inline constexpr int32_t OrderCount = 6;     // "RGB", "RBG", "GRB", "GBR", "BRG", "BGR"
inline constexpr int32_t WhiteOffset = 6;    // "白在后面" adds it to the order index
inline constexpr uint8_t WhiteBit = 0x10;    // bit 4 of the order block's byte 0

// Parameter record
inline constexpr uint8_t ParamCommand = 49;
inline constexpr size_t CommandOffset = 4;
inline constexpr size_t FirstParamOffset = 8;   // byte 0 of the parameter bytes
inline constexpr uint8_t NoParamsByte = 2;
inline constexpr size_t Value2Offset = 9;
inline constexpr size_t Value1Offset = 15;      // three times
inline constexpr size_t DataOffset = 18;
inline constexpr size_t TrailerOffset = 502;    // first record: unit count, then the screen rectangle
inline constexpr size_t DataRoom = TrailerOffset - DataOffset;

// Mapping record
inline constexpr uint8_t MappingCommand = 50;
inline constexpr size_t BlockNumberOffset = 7;
inline constexpr size_t MappingOffset = 8;
inline constexpr size_t MappingBlockBytes = 256;

// Mapping bytes
inline constexpr size_t IndexBytes = 3;
inline constexpr uint8_t NoPixel = 0xFF;
inline constexpr size_t SmallUnitBytes = 12288;  // model 21: 8 ports of 512 pixels
inline constexpr size_t LargeUnitBytes = 24576;  // models 22 and 23
inline constexpr int32_t IdentityUnitPixels = 4096;
inline constexpr int64_t MaxIndex = 0xFFFFFF;
}  // namespace paramblock

// The range of unit addresses would run past .254.
extern const QString& SIPMaxStr;
// The document has no unit that takes a parameter file.
extern const QString& SNoParamUnits;
// Parameter bytes longer than a record holds.
extern const QString& SParamDataError;
// A copy-mode port whose copy scale places no copy pixel, or a canvas too large for 24-bit
// indices.
extern const QString& SMappingError;

// What the builders take from the parameter dialog and the main form's settings.
struct TParamSettings {
    QString BaseAddress = QStringLiteral("192.168.1.20");  // the dialog's IP box: the first unit's address
    int32_t ChannelOrderIndex = 0;                         // the dialog's channel-order list
    int32_t WhiteChannelIndex = 0;                         // the dialog's white-channel list
    double CopyModeScale = 1.0;
};
// The dialog's fields when it is registered (else the defaults) and the copy scale.
TParamSettings ParamSettingsOf(const IParamForm* Form, const TMainFrmSettings& Settings);

struct TBlockBytes {
    std::vector<uint8_t> Bytes;
    QString Error;  // empty when built
    bool Ok() const { return Error.isEmpty(); }
};

// The 29 parameter bytes of an order index 0..11 (any other index counts as 0).
void BuildRGBParams(int32_t Index, std::vector<uint8_t>& Bytes);
// The order index of the dialog's two lists: an order outside 0..5 counts as 0; a white channel
// above 0 adds 6.
int32_t ParamOrderIndex(int32_t ChannelOrder, int32_t WhiteChannel);

// The units of a document: the sub-controllers of a first master of model 19, or all
// controllers when the first is a stand-alone controller of model 21 or 22 (or 21 to 23 for the
// mapping bytes); none for any other document.
std::vector<TLEDControl*> ParamUnits(const TLEDControlHelper& Doc, bool MappingBytes);

// One parameter record per unit. Data longer than a record holds is refused.
TBlockBytes BuildDataBlocks(const TLEDControlHelper& Doc, const TParamSettings& Settings, int32_t X, int32_t Value1,
                            int32_t Value2, std::span<const uint8_t> Data, int32_t Y);
// BuildDataBlocks with the parameter bytes of the dialog's order index.
TBlockBytes BuildParamBlock(const TLEDControlHelper& Doc, const TParamSettings& Settings, int32_t X, int32_t Value1,
                            int32_t Value2, int32_t Y);
// The mapping records, block-major: for every 256-byte block the records of all units.
TBlockBytes BuildMappingStream(const TLEDControlHelper& Doc, const TParamSettings& Settings);
TBlockBytes BuildParamFile(const TLEDControlHelper& Doc, const TParamSettings& Settings);
// Writes the parameter file whole (temporary file and rename). Returns the message of a build
// or write failure, empty on success; a document without units is a failure, so no empty file
// is ever written.
QString SaveParamFile(const TLEDControlHelper& Doc, const TParamSettings& Settings, const QString& FileName);

// One block of 0xFF per unit, then per port of the unit the 24-bit canvas index of every node in
// wiring order (a copy-mode port: its first pixel-count div 2 nodes, each followed by its copy).
// A port writes no more than its share of the block, and no port goes past its unit's block.
TBlockBytes BuildMappingData(const TLEDControlHelper& Doc, double CopyModeScale);
// Over all ports of the document, port i of a pixels: i * a + k for every pixel k (copy mode: the
// first half, each followed by its copy). Empty when no port holds a node.
TBlockBytes BuildPortOrderMapping(const TLEDControlHelper& Doc, double CopyModeScale);
// 12288 (SmallUnits) or 24576 bytes of 0xFF per started 4096 pixels, then the indices
// 0 .. Width * Height - 1 from the start.
TBlockBytes BuildIdentityMapping(int32_t Width, int32_t Height, bool SmallUnits);

// The index of the copy of a pixel: mode 1 copies across the width, mode 2 across the height,
// mode 0 is the pixel itself, any other mode 0. Nothing when the copy scale places no copy.
std::optional<int32_t> MirrorIndex(int32_t Mode, int32_t Col, int32_t GridH, int32_t GridW, int32_t Row,
                                   double CopyModeScale);

// IP advanced by the position of the first enabled unit.
QString ResolveUnitIP(const TLEDControlHelper* Doc, const QString& IP);

// The low 24 bits of Value, high byte first.
void PutInt24BE(int32_t Value, uint8_t* P);
