#pragma once
// The remote inputs of the main form in one place: the UDP listeners, the DMX desk, the console
// link and the order client, wired to the main form through IRemoteHost. The main form makes one
// at start-up and frees it before the screens; everything here runs on the main thread except the
// order client's polling.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "ConsoleLink.h"
#include "DmxConsole.h"
#include "OrderClient.h"
#include "RemoteListeners.h"

class IRemoteHost;
class TLEDView;
class TQvTimeThread;

// The base-station modem's clock on its serial port.
class IModemClock {
public:
    virtual ~IModemClock() = default;
    virtual bool IsOpen() const = 0;
    // Opens the port and switches the modem's echo off; false when the port cannot be opened.
    virtual bool Open(const QString& portName) = 0;
    // The modem's date and time (withDate) or its time of day, as a TDateTime; 0 or less when it
    // gave none.
    virtual double ReadClock(bool withDate) = 0;
};

class TRemoteInputs : public QObject {
public:
    // Message boxes of the console link open over messageParent.
    // actions: where the clock is set; nullptr: the actions the program installed.
    explicit TRemoteInputs(IRemoteHost& host, TRemotePorts ports = {}, QWidget* messageParent = nullptr,
                           std::shared_ptr<SystemActions> actions = nullptr);
    ~TRemoteInputs() override;

    // Binds the listeners. False when a port could not be bound (the others still listen).
    bool Start();
    // Closing the main form: no more DMX packets, the console says goodbye, polling ends.
    void Stop();

    TRemoteListeners& Listeners() { return *m_listeners; }
    TDMXConsole& DMXConsole() { return m_dmx; }
    TConsoleLink& Console() { return *m_console; }

    // The screen's program-end event goes here; a screen that replaces the old one is attached
    // again.
    void AttachView(TLEDView* view);
    void ViewProgramChanged();
    // The desk data of a DMX packet.
    void ApplyDMXPacket(const QByteArray& desk);
    void DMXStop();
    void DMXSelectProgram();
    void DMXLevelChanged();

    // Playback's hooks: the console's status and the order client's start.
    bool ConsoleConnected();
    void ReportToConsole();
    void SetOrderClientPlaying();

    // Sets the PC's clock from the base-station modem ("BTSCom"); true when the PC's time of day
    // then agrees with the modem's to less than 5 ms. False without a modem link.
    bool SyncClockWithBTS(bool wait);
    void SetModemClock(std::unique_ptr<IModemClock> modem) { m_modem = std::move(modem); }

    // The order feature: on, the polling thread runs and the screen's end of an overlay returns
    // the order; off, both end. Nothing happens when the value does not change.
    void SetWeiXined(bool value);
    bool WeiXined() const { return m_weiXined; }
    THttpData& OrderClient() { return *m_orderClient; }
    // Event 0x414: an order is ready.
    void WMWebOrder(int32_t goodsId);
    // Shows the order the client holds, once.
    void ShowWebOrder();
    // The screen's end-of-overlay callback.
    void WebOrderShown();
    // The work of the polling thread.
    void HttpThreadTick();

    // Milliseconds of a monotonic clock; tests pass their own.
    void SetTickSource(std::function<int64_t()> source) { m_tick = std::move(source); }
    int64_t LastDMXTick() const { return m_lastDmxTick; }

protected:
    bool event(QEvent* e) override;

private:
    IRemoteHost& m_host;
    std::shared_ptr<SystemActions> m_actions;
    std::unique_ptr<TRemoteListeners> m_listeners;
    std::unique_ptr<TConsoleLink> m_console;
    TDMXConsole m_dmx;
    std::function<int64_t()> m_tick;
    int64_t m_lastDmxTick = 0;
    TLEDView* m_view = nullptr;
    std::unique_ptr<THttpData> m_orderClient;
    std::unique_ptr<TQvTimeThread> m_httpThread;
    bool m_weiXined = false;
    QString m_lastShownOrder;
    bool m_orderOnScreen = false;
    std::unique_ptr<IModemClock> m_modem;
};
