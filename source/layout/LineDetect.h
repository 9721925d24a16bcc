#pragma once
// Controller detection of the layout editor: the Art-Net poll that finds the controllers' IPv4
// addresses and writes them into the layout, and the link probes that mark each controller or
// sub-controller as answered or silent. Every exchange runs as a small state machine on the
// owner's thread: it sends, arms its timer and returns; replies arrive through the shared
// receiver and timeouts through the timer, so nothing ever waits inside an event handler.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "AspenWire.h"
#include "BirchWire.h"
#include "Line.h"

class TLineUdp;
class TUdpSocketClient;
class QTimer;

// A one-shot timer; Start re-arms it.
class IDetectTimer {
public:
    virtual ~IDetectTimer() = default;
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    std::function<void()> OnTimeout;
};

class TQtDetectTimer : public IDetectTimer {
public:
    TQtDetectTimer();
    ~TQtDetectTimer() override;
    void Start(int ms) override;
    void Stop() override;

private:
    std::unique_ptr<QTimer> m_timer;
};

class TLineDetector {
public:
    enum class TExchange { None, ArtNet, SubControllers, Controllers };

    // Poll window, reply window of one try (two rounds of 20 ms), tries per unit and the quiet
    // time after the wake-up burst.
    static constexpr int ArtNetWaitMs = 500;
    static constexpr int ReplyWindowMs = 40;
    static constexpr int Tries = 3;
    static constexpr int WakePackets = 200;
    static constexpr int WakeWaitMs = 3000;
    static constexpr int OpeningPackets = 10;
    static constexpr int SlowUnitsToStop = 2;

    TLineDetector(TLineFrame& frame, TLineUdp& udp, IDetectTimer& timer);
    ~TLineDetector();
    TLineDetector(const TLineDetector&) = delete;
    TLineDetector& operator=(const TLineDetector&) = delete;

    // Where the exchanges send and listen. The defaults are the controllers' own; tests move
    // them to free ports on the loopback.
    uint16_t ArtNetPort = 6454;        // poll destination
    uint16_t ArtNetListenPort = 6454;  // the receiver's port during the poll
    uint16_t ProbeListenPort = 60000;  // the receiver's port during the probes
    uint16_t BirchPort = birch::Port;
    uint16_t AspenPort = aspen::Port;
    QString ArtNetTarget = QStringLiteral("192.168.1.255");
    QString AspenTarget = QStringLiteral("192.168.1.255");
    QString WakeTarget = QStringLiteral("255.255.255.255");

    // Adds one controller of the frame's current family; AddControllerOfCurrentModel unless
    // replaced (the layout window hands in its placement's).
    std::function<void(TLineFrame&)> AddController;
    // The first address of the per-address probe ("IP" of the "Newsculpt" settings).
    std::function<QString()> BaseAddress;
    // Hourglass on while a probe runs.
    std::function<void(bool busy)> OnBusyChanged;
    // The tree shows the link states.
    std::function<void()> OnHighlight;
    std::function<void(TExchange)> OnFinished;
    // A detection that ran to its end: the units that answered and the units asked (-1 for the
    // Art-Net poll, which asks the whole network; 0 when there was nothing to probe).
    std::function<void(int32_t answered, int32_t asked)> OnResult;

    // The detect button: by the frame's model family.
    void Detect();
    void DetectArtNetControllers();
    void ProbeSubControllers();
    void ProbeControllers();
    // Ends a running exchange without writing anything.
    void Cancel();

    bool Busy() const { return m_exchange != TExchange::None; }
    TExchange Exchange() const { return m_exchange; }
    // The address the running per-address probe waits on; empty otherwise.
    QString ProbedAddress() const;
    // 1 answered, 0 not; one per unit of the last probe.
    const std::vector<uint8_t>& Results() const { return m_results; }

    // The receiver's handlers.
    void ArtPollReplyReceived(std::span<const uint8_t> data);
    void BirchReplyReceived(std::span<const uint8_t> data, uint32_t fromAddress);
    void AspenReplyReceived(std::span<const uint8_t> data);

private:
    enum class TStep { Idle, Collect, FirstTry, WakeWait, Try };

    // Clears the link states and points the receiver at us; false while another exchange runs.
    bool Begin(TExchange exchange, uint16_t listenPort, std::function<void(std::span<const uint8_t>, uint32_t, uint16_t)> handler);
    void StartByAddress(const QString& base, std::vector<TLEDControl*> units);
    void StartByNumber(std::vector<TLEDControl*> units);
    void SendTry();
    void TryAnswered();
    void TimedOut();
    void NextUnit(bool answered);
    void FinishArtNet();
    void FinishProbe();
    void End();
    void SetBusy(bool busy);
    bool StillInDocument(const TLEDControl* unit) const;

    TLineFrame& m_frame;
    TLineUdp& m_udp;
    IDetectTimer& m_timer;
    std::unique_ptr<TUdpSocketClient> m_client;
    TExchange m_exchange = TExchange::None;
    TStep m_step = TStep::Idle;
    bool m_windowOpen = false;
    bool m_busy = false;
    // The units of the running probe, as they were when it began, and their addresses.
    std::vector<TLEDControl*> m_units;
    QStringList m_addresses;
    std::vector<uint8_t> m_results;
    size_t m_unit = 0;
    int m_try = 0;
    int m_slowUnits = 0;
    uint32_t m_probed = 0;
};
