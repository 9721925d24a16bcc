#pragma once
// What a play request starts, by the layout document's send mode: each controller family makes
// its converter and sender from the document and the main form's settings in a start function of
// its own unit (BirchOutput, AlderOutput, AspenOutput, LarchOutput), without threads; the send
// mode table below says which family serves which mode. The output pipeline runs the result.
// A new send mode is one entry in the table and its family's start.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "Convert.h"
#include "SendMode.h"

class TLEDControlHelper;
class TLEDControl;
struct TMainFrmSettings;

// Send modes of the layout document (its first controller).
enum : int32_t {
    smSerial = 1,
    smBirch = 2,
    smAlder = 3,
    smBirchFirst = 4,  // 4..8 are Birch models too
    smBirchLast = 8,
    smAspen = 9,
    smLarch = 10,
};

// A family's start: the converter and the sender to run and the shortest sending period its
// controllers take, or, refused, neither of them and why nothing can be sent.
struct TOutputStart {
    std::unique_ptr<TConvertData> Converter;
    std::unique_ptr<TSendData> Sender;
    int32_t MinPeriod = 0;  // milliseconds
    QString Refusal;

    bool Refused() const { return !Converter || !Sender; }
    static TOutputStart Ready(std::unique_ptr<TConvertData> Converter, std::unique_ptr<TSendData> Sender,
                              int32_t MinPeriod);
    static TOutputStart Refuse(QString Message);
};

// Reads the document and the settings; may fill in a setting left at an invalid value.
using TOutputFamilyStart = TOutputStart (*)(const TLEDControlHelper& Doc, TMainFrmSettings& Settings);

enum class TSendFamily { Birch, Alder, Aspen, Larch };

// Mapping upload blocks per unit of the Birch controllers, small and large.
inline constexpr int32_t SmallUnitBlocks = 48;
inline constexpr int32_t LargeUnitBlocks = 96;

struct TSendModeEntry {
    int32_t FirstMode;
    int32_t LastMode;
    TOutputFamilyStart Start;
    // Refused before anything is made when no port holds a lamp node.
    bool NeedsLampNodes;
    // The current program's brightness (percent) is stretched to 0..255 when the play request
    // names none; other families take the percent as it is.
    bool StretchItemBrightness;
    // A brightness the operator sets while the output runs (a program's, the test pattern's) goes
    // out as the percent itself; other families take it stretched to 0..255. Only the Alder
    // family does so, although the Aspen family also starts on the program's percent as it is.
    bool PercentBrightness;
    TSendFamily Family;
    bool Serial;
    bool OfflineExport;
    // 0: the controllers take no mapping upload.
    int32_t MappingBlocks;
    TPolledUnits PolledUnits;
};

// The entry serving Mode, or nullptr for a mode no family sends.
const TSendModeEntry* FindSendMode(int32_t Mode);

// Sending periods: the Birch controllers take a frame every 20 ms, the others every 40 ms.
inline constexpr int32_t BirchMinPeriod = 20;
inline constexpr int32_t NetMinPeriod = 40;

// ----- parts the family starts share --------------------------------------------------------

// The controller's name in messages: its display name, its name, else "C<n>".
QString ControllerText(const TLEDControl* Control, int32_t Index);
// The subnet broadcast once per controller when the first controller is a master of Model;
// empty otherwise.
QStringList SubnetHosts(const TLEDControlHelper& Doc, uint8_t Model);
// The first controller's first chip code, 0 without one.
uint8_t FirstChipCode(const TArrayofArrayofInteger& Codes);
// The mapping, port and node codes, channel maps and gamma of the master families; false with
// Refusal set when the mapping does not fit.
bool WireMasters(TConvertDataAlder& Conv, const TLEDControlHelper& Doc, const TMainFrmSettings& Settings,
                 TArrayofArrayOfArrayOfPoint Points, TArrayofArrayofInteger Counts, bool Exact, QString& Refusal);
// The same with every master port's own points and counts.
bool WireMasters(TConvertDataAlder& Conv, const TLEDControlHelper& Doc, const TMainFrmSettings& Settings,
                 QString& Refusal);
