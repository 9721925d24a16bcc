#pragma once
// The layout editor's shared UDP receiver. One socket serves several users in turn: each sets
// the local port it listens on and the handler its datagrams go to, and leaves them set until
// the next user moves them. Datagrams are read on the thread that owns the object, from its
// event loop, so handlers run between other events and never inside a send.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class QSocketNotifier;

class TLineUdp : public QObject {
public:
    // Sender address in host order (a << 24 | ... | d) and port.
    using TDataHandler = std::function<void(std::span<const uint8_t> data, uint32_t fromAddress, uint16_t fromPort)>;

    explicit TLineUdp(QObject* parent = nullptr);
    ~TLineUdp() override;

    // Listens on every interface at port; keeps the socket when it already listens there. False
    // when the port cannot be bound (then nothing is received until the next successful call).
    bool Listen(uint16_t port);
    void Close();
    bool Listening() const { return m_socket >= 0; }
    // The port asked for; for port 0 the one the system chose.
    uint16_t LocalPort() const { return m_port; }
    void SetHandler(TDataHandler handler) { m_handler = std::move(handler); }

    // Reads every datagram waiting now; the notifier calls this, tests may too.
    void ReadPending();

private:
    int m_socket = -1;
    uint16_t m_port = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    TDataHandler m_handler;
};

namespace glimora {
// The layout editor's receiver, which the controller detection, the monitors, the data read and
// the played effects share in turn: made on first use and kept for the run, whether or not the
// layout window was ever opened.
TLineUdp& SharedLineUdp();
// Ends it with the layout editor frame (tests start each case with fresh ones).
void ReleaseSharedLineUdp();
}  // namespace glimora
