#pragma once
// The main form's transfers to the serial sending card of send mode 1: the window the card takes
// from the video output, gamma tables, parameters (command 18), the mapping (19), the IP setting
// and controller firmware (both framed by command 1). They mirror the network commands
// (ControllerCommands.h): they work on the document of their TCommandScope, run on the main
// thread, keep the scope's status line and gauge moving, let the message queue run in their waits
// (the dialog cancels through the output's abort flag) and end with their result box where
// there is one. Their timings are the settings of the scope; the card's port, sender and window
// come from their ISerialHost as they are used.
//
// Every transfer returns true only when all of its frames went out: a port that does not open, a
// write the line did not take in time (which closes the port), a cancel, or data that cannot be
// cut into whole blocks ends it. While one transfer runs, no second one starts and the window is
// not refreshed, so nothing is written between its frames.
#include <QString>
#include <cstdint>
#include <functional>
#include <span>

#include "CommandHost.h"
#include "CommandUI.h"
#include "UiText.h"
#include "ConvertSerial.h"

class TLEDControlHelper;

extern const QString& SNoCommPort;       // "没有串口"
extern const QString& SCommPortInUse;    // "串口在用"
extern const QString SHdmiSuffix;        // "[HDMI]"
extern const glimora::TUiString SCommWindowFailed;  // the window did not reach the card

// A failed open's box closes itself after this many milliseconds.
inline constexpr int32_t CommErrorBoxMs = 1000;

// The rectangle the card takes: the play window's place (the screen record's without a play
// window) plus the HDMI offsets; the screen's size, folded to LineWidth columns when that is set,
// or the whole expanded picture from (0, 0) at ExpandWidth when expanded.
TCommWindow CommWindowOf(ISerialHost& Host);

// Opens the card's port on the COMName setting (always true with sending off); a failed open is
// reported once, in a self-closing box when ShowError, and its message left in Failure.
bool OpenCommPort(ISerialHost& Host, ICommandUI& UI, bool ShowError, QString* Failure = nullptr);
// The window frame once, then 20 ms for the card; false when the port is closed, the write failed
// or no screen exists.
bool SendWindowByComm(ISerialHost& Host, ICommandUI& UI);
// OpenCommPort, then SendWindowByComm; refused while a transfer runs.
bool SendCommWindow(ISerialHost& Host, ICommandUI& UI, bool ShowError, QString* Failure = nullptr);

class TSerialCommands {
public:
    TSerialCommands(ISerialHost& Host, ICommandOutput& Output, ICommandUI& UI, const TCommandScope& Scope);

    bool OpenCommPort(bool ShowError);
    // The abort flag is raised when the port has closed (a cancel is kept); returns the flag.
    bool IsCommLost();
    // In serial output, when the port opens: the window frame.
    bool RefreshCommWindow(bool ShowError);
    // The same frame Count times; false at the first failed write.
    bool WriteCommRepeated(std::span<const uint8_t> Frame, int32_t Count);
    bool SendWindowByComm();
    bool SendGammaByComm(uint8_t Channel, float GammaR, float GammaG, float GammaB);
    // Parameter records (Data as the parameter bytes) for every unit, as command-18 frames.
    bool SendDataByComm(std::span<const uint8_t> Data, int32_t Value1, int32_t Value2);
    // The parameter records of the dialog's channel order.
    bool SendParamsByComm(const QString& Host, int32_t Value1, int32_t Value2);
    bool SendMappingByComm();
    bool SetBirchIPByComm(const QString& IP);
    // Nothing (false) when the file is missing; else the transfer and its result box.
    bool UpgradeICByComm(const QString& FileName, const QString& Host);
    bool SendICFileByComm(std::span<const uint8_t> File, const QString& Host);

private:
    class TTransfer;
    TCommSendData* Sender() const;
    bool Aborted() const;
    bool Wait(int32_t Milliseconds);
    bool Write(std::span<const uint8_t> Frame);
    bool WriteStart(uint8_t Command);
    bool WriteEnd(uint8_t Command);
    // The port opens (its failure reported) and the output is serial.
    bool SerialReady();
    // SerialReady, else the abort flag is raised.
    bool ReadyOrAbort();
    void SetStatus(const QString& Text);
    void ShowResult(bool Ok, const QString& OkText, const QString& FailText);
    // A warning box after the pending messages; false.
    bool Warn(const QString& Text);
    bool SendParamRecords(std::span<const uint8_t> Records, bool CheckLost);

    ISerialHost& m_host;
    ICommandOutput& m_output;
    ICommandUI& m_ui;
    TCommandScope m_scope;
};
