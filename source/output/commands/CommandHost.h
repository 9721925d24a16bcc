#pragma once
// What the device commands take from the program that issues them, beside their TCommandScope:
// the output's abort flag, where their results go and, for the serial transfers, the card's
// sender and what its window follows. The output pipeline serves the first, the main form
// (IMainForm) the others; tests hand in doubles.
#include <QString>
#include <cstdint>

class IPlayForm;
class TCommSendData;
class TLEDView;
struct TMainFrmSettings;

// The output the commands run beside.
class ICommandOutput {
public:
    virtual ~ICommandOutput() = default;
    // The abort flag: raised by the dialogs to cancel a command (from any thread), cleared by a
    // command as it starts.
    virtual bool Aborted() const = 0;
    virtual void SetAborted(bool Value) = 0;
    // The output sends to the serial card (send mode 1); the serial transfers go only then.
    virtual bool IsCommOutput() const = 0;
};

// Where a device command's result goes besides its own box.
class ICommandResults {
public:
    virtual ~ICommandResults() = default;
    // False while the setup dialogs run a batch and this is not its last command: the command
    // then shows no result box.
    virtual bool ShowsResult() = 0;
    // Arms a timer of Interval ms that then closes the top-level window with this caption; the
    // command shows its modal box with that caption right after.
    virtual void AutoCloseMessageBox(const QString& Caption, int32_t Interval) = 0;
};

// What the serial transfers read from the program while they run. The screen, the play window and
// the window settings are asked for each time the card's window is sent: a transfer runs for
// seconds with the message queue running, and the window it sends at its end must be the one the
// card is to show then.
class ISerialHost : public ICommandResults {
public:
    // The one serial sender; null until the program has created it.
    virtual TCommSendData* CommSender() = 0;
    // The current screen; null before a program file or the default screen exists.
    virtual TLEDView* CurrentView() = 0;
    // The play window; null while there is none.
    virtual IPlayForm* PlayForm() = 0;
    // The settings as they stand now: the sending switch, the port and the window's offsets, fold
    // and expansion.
    virtual const TMainFrmSettings& Settings() = 0;
    // Claims the report of a port that did not open; false while another report is being shown,
    // which then stands for this one too.
    virtual bool ClaimCommErrorReport() = 0;
    // Ends the claimed report.
    virtual void EndCommErrorReport() = 0;
};
