#pragma once
// The base-station modem behind the remote inputs' clock sync: the main form's modem link,
// opened on the port the settings name the first time the clock is asked for, with the modem's
// echo switched off once it is open.
#include <QString>
#include <memory>

#include "CommandUI.h"
#include "ModemClockPort.h"
#include "RemoteInputs.h"

class TBTSModemClock : public IModemClock {
public:
    // UI runs the link's short waits; without one they are real sleeps.
    explicit TBTSModemClock(std::unique_ptr<ICommandUI> UI = nullptr);

    bool IsOpen() const override;
    bool Open(const QString& portName) override;
    double ReadClock(bool withDate) override;

    TBTSData& Link() { return m_link; }

private:
    std::unique_ptr<ICommandUI> m_ui;
    TBTSData m_link;
};
