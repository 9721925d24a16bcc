#pragma once
// A pseudo-terminal for serial tests: the code under test opens the slave side by its path, the
// test reads and writes the master side. Both ends are raw, so bytes pass unchanged.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        tcgetattr(m_slave, &t);
        cfmakeraw(&t);
        tcsetattr(m_slave, TCSANOW, &t);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_name = QString::fromLocal8Bit(name);
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            close(m_master);
        if (m_slave >= 0)
            close(m_slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && !m_name.isEmpty(); }
    // The device goes away: the test's end closes, and the code's side can no longer be written.
    void Hangup()
    {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }
    // The line settings the code left on the device.
    termios LineSettings() const
    {
        termios t{};
        tcgetattr(m_master, &t);
        return t;
    }
    // The device path the code under test opens.
    QString SlavePath() const { return m_name; }

    void Write(std::span<const uint8_t> bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    void Write(const char* text) const { Write(std::span(reinterpret_cast<const uint8_t*>(text), strlen(text))); }

    // Everything the code wrote so far, without waiting.
    std::vector<uint8_t> Take()
    {
        std::vector<uint8_t> out;
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // Waits up to ms for Count bytes (or whatever came).
    std::vector<uint8_t> TakeAtLeast(size_t count, int ms = 2000)
    {
        std::vector<uint8_t> out = Take();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{m_master, POLLIN, 0};
            poll(&p, 1, 10);
            const std::vector<uint8_t> more = Take();
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
};
