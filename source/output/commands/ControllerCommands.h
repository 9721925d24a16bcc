#pragma once
// Controller commands over the network: parameters (command 49), IP setting (16), the mapping
// upload in 256-byte blocks (50), the parameter request (55) and the firmware upgrades of the
// Birch (32) and Aspen (34) families. The setup dialogs start them over the document of a
// TCommandScope; they run on the main thread, keep the scope's status line and gauge moving, let
// the message queue run in their waits (the dialog cancels through the output's abort flag)
// and end with their result box.
//
// Each command opens its own UDP client (so the redirect policy applies to every datagram),
// gives the PC static neighbour entries for the controllers where they are missing, and warms the
// controllers up with a lead-in before the command packets, which carry the guard word.
//
// Every command returns true only when it went out whole: a cancel, a failed send, a missing or
// invalid address list or a mapping that cannot be cut into whole blocks ends it with its
// failure message (shown, like the success message, only while the issuer's show-result switch
// is on), so a batch of dialog steps can stop there. The timings are the settings of the scope,
// taken when the command was made.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "CommandUI.h"
#include "UiText.h"

class ICommandOutput;
class ICommandProgress;
class ICommandResults;
class SystemActions;
class TLEDControlHelper;
class TPacketSink;
class TUdpSocketClient;

// The texts follow the interface language: read them when they are shown.
extern const QString& SInfo;             // "信息"
extern const QString& SWarning;          // "警告"
extern const QString& SParamRGB;         // status "发送RGB"
extern const QString& SParamSetupIP;     // status "设置IP"
extern const QString& SParamSculpt;      // status "发送造型数据"
extern const QString& SParamIC;          // status "发送IC文件"
extern const QString& SNoLine;           // "没有造型"
extern const QString& SSetupIP;          // "Birch IP 设置成功"
extern const glimora::TUiString SSetupIPFail;     // "Birch IP 设置失败"
extern const QString& SSetupParamOK;     // "参数设置成功"
extern const glimora::TUiString SSetupParamFail;  // "参数设置失败"
extern const QString& SSendFail;         // "发送失败"
extern const QString& SUpdateBirchICOK;  // "Birch IC升级成功"
extern const QString& SUpdateBirchICFail;
extern const QString& SUpdateICOK;  // " IC升级成功"
extern const QString& SUpdateICFail;

// An address a controller can have: the base's network and a last part below 255.
bool SameSubnetBelow255(const QString& ip, const uint8_t base[4]);

// The self-closing result box closes after this many milliseconds.
inline constexpr int32_t ResultBoxMs = 2000;

class TControllerCommands {
public:
    // Results: the show-result switch and the self-closing box; Output: the abort flag; Actions:
    // the machine's neighbour table goes through them.
    TControllerCommands(ICommandResults& Results, ICommandOutput& Output, ICommandUI& UI, const TCommandScope& Scope,
                        SystemActions& Actions);

    // Status "发送RGB", then SendDataByNet with the 29 parameter bytes of the order index.
    bool SendParamsByNet(const QString& Host, int32_t Index, int32_t Value1, int32_t Value2, int32_t Value3,
                         int32_t Value4);
    // The parameter packet (Value1: byte 5; Value4, Value3, Value2: bytes 11..13) to Host, or to
    // every unit address counted up from Host when the layout has several units.
    bool SendDataByNet(const QString& Host, std::span<const uint8_t> Data, uint8_t Value1, uint8_t Value2,
                       uint8_t Value3, uint8_t Value4);
    // Gives the first enabled unit its address IP (advanced by that unit's position), broadcast;
    // the document keeps IP as the installation's address once the packet went out.
    bool SetBirchIPByNet(const QString& IP);
    // One request packet to Host, then a second of abortable wait; false when the send failed.
    bool SendParamRequest(const QString& Host);
    // The mapping of the document (the port-order mapping with NetOldSended; the identity
    // mapping of Width x Height when the document has none) in 256-byte blocks to every unit.
    bool SendMappingByNet(const QString& Host, int32_t Width, int32_t Height);
    // Nothing (false) when the file is missing; else the transfer and its result box.
    bool UpgradeBirchICByNet(const QString& FileName, const QString& Host);
    bool SendBirchICFileByNet(std::span<const uint8_t> File, const QString& Host);
    bool UpgradeICByNet(const QString& FileName, const QString& Host);
    bool SendICFileByNet(std::span<const uint8_t> File, const QString& Host);

    // The lead-ins: Steps packets 40 ms apart, alternating two commands, broadcast to the
    // family's port; the gauge goes from Start over Span. False on a cancel or a failed send.
    bool LeadIn(int32_t Start, int32_t Span, TUdpSocketClient& Client, int32_t Steps);
    bool LeadInAspen(int32_t Start, int32_t Span, TUdpSocketClient& Client, int32_t Steps);

    TProgressSteps ProgressSteps() const;

    // Told about every datagram before it is sent (destination as addressed, before the
    // redirect policy); not owned.
    TPacketSink* Monitor = nullptr;

private:
    struct TRoute;
    enum class TAddressCheck { Ok, Missing, PastEnd };

    bool Aborted() const;
    bool Wait(int32_t Milliseconds);
    bool Send(TUdpSocketClient& Client, std::span<const uint8_t> Packet, const QString& Host, uint16_t Port);
    bool SendAll(TUdpSocketClient& Client, std::span<const uint8_t> Packet, const TRoute& Route);
    bool RunLeadIn(const TRoute& Route, size_t PacketSize, uint8_t Even, uint8_t Odd, int32_t Start, int32_t Span,
                   TUdpSocketClient& Client, int32_t Steps);
    // Shows the gauge and runs the lead-in over P, the lead-in's share of a
    // command that then waits ClearSteps.
    bool ClearingLeadIn(TUdpSocketClient& Client, int32_t& P);
    bool FirmwareTransfer(std::span<const uint8_t> File, bool Aspen);
    // The unit addresses counted up from Base; Missing when the document gives none.
    TAddressCheck UnitAddressList(const QString& Base, QStringList& List) const;
    // Ends a command whose address list is not Ok: the range warning for PastEnd, else FailText.
    bool RefuseAddresses(TAddressCheck Check, const QString& FailText);
    void EnsureNeighbors(const QString& StartIP, int32_t Count, bool ClearFirst);
    void SetStatus(const QString& Text);
    void ShowResult(bool Ok, const QString& OkText, const QString& FailText, bool AutoClose);
    bool Fail(const QString& Text, bool AutoClose = true);
    std::optional<std::vector<uint8_t>> LoadFile(const QString& FileName) const;

    ICommandResults& m_results;
    ICommandOutput& m_output;
    ICommandUI& m_ui;
    TCommandScope m_scope;
    SystemActions& m_actions;
};
