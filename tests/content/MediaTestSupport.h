#pragma once
// Helpers of the media tests: waiting for a condition with a bound, and a stream served on
// 127.0.0.1 as a camera serves its picture.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VideoFixtures.h"

// For tests that need decoded frames: libVLC may be unable to decode in a stripped environment.
#define SKIP_WITHOUT_FRAMES(ok) \
    if (!(ok))                  \
    GTEST_SKIP() << "libVLC delivers no frames in this environment"

namespace {

template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Serves one file over HTTP on 127.0.0.1 to every connection, as a camera serves its stream.
class TLoopbackHttp {
public:
    explicit TLoopbackHttp(QByteArray body) : m_body(std::move(body))
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(m_fd, 4) == 0) {
            socklen_t len = sizeof(a);
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
            m_port = ntohs(a.sin_port);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~TLoopbackHttp()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            const int c = accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            char request[2048];
            pollfd r{c, POLLIN, 0};
            if (poll(&r, 1, 500) == 1)
                (void)recv(c, request, sizeof(request), 0);
            const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                                    QByteArray::number(m_body.size()) + "\r\n\r\n";
            const QByteArray all = head + m_body;
            for (qsizetype sent = 0; sent < all.size() && !m_stop;) {
                const ssize_t n = send(c, all.constData() + sent, size_t(all.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            close(c);
        }
    }

    QByteArray m_body;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A camera's stream on 127.0.0.1: a short clip of numbered frames, written in a home of its own
// and served over HTTP.
struct TLoopbackCameraStream {
    // Fails the test where the clip cannot be written or served.
    void Start()
    {
        clip.Path = home.File("cam.ts");
        clip.Frames = 50;
        ASSERT_EQ(WriteTestVideo(clip), "");
        QFile file(clip.Path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        server = std::make_unique<TLoopbackHttp>(file.readAll());
        ASSERT_NE(server->Port(), 0);
    }
    uint16_t Port() const { return server->Port(); }

    TempHome home;
    TTestVideo clip;
    std::unique_ptr<TLoopbackHttp> server;
};

}  // namespace
