#pragma once
// Helpers of the remote-input tests: byte fixtures and waiting on the event loop for loopback
// traffic.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "TestSupport.h"

namespace remotetest {

inline QByteArray Hex(const char* hex)
{
    const std::vector<uint8_t> b = HexBytes(hex);
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// Runs the event loop until done() holds or ms have passed; what done() says then.
template <class Done>
bool SpinUntil(Done done, int ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Lets the event loop run for ms (for traffic that is expected to change nothing).
inline void Settle(int ms)
{
    SpinUntil([] { return false; }, ms);
}

}  // namespace remotetest
