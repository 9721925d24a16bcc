/*
 * Adapts the modem link to the clock interface: Open must succeed before ReadClock is of use.
 */
#include "ModemClock.h"

TBTSModemClock::TBTSModemClock(std::unique_ptr<ICommandUI> UI)
    : m_ui(UI ? std::move(UI) : std::make_unique<TSystemCommandUI>()), m_link(*m_ui)
{
}

bool TBTSModemClock::IsOpen() const { return m_link.GetActive(); }

bool TBTSModemClock::Open(const QString& portName)
{
    m_link.SetPortName(portName);
    m_link.SetActive(true);
    // SetActive reports nothing here, so success is read back; the echo command goes out only on
    // an open port.
    if (!m_link.GetActive())
        return false;
    m_link.SendEchoOff();
    return true;
}

double TBTSModemClock::ReadClock(bool withDate) { return m_link.ReadClock(withDate); }
