/*
 * Answers HTTP requests over a real loopback socket, so client code can be tested against fixed
 * replies. The constructor hooks each accepted socket to Read, which gathers its bytes in buffers
 * until a whole request is in, records it in requests, and replies from routes. All of it runs on
 * Qt signals in the owner's thread, so a test must keep the event loop turning while it waits.
 * Routes must be filled before the request that needs them arrives.
 */
#pragma once
// A minimal HTTP/1.1 server on loopback: answers each request from a table by path and keeps
// what was asked.
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <utility>
#include <vector>

class TestHttpServer {
public:
    struct Request {
        QByteArray method, path, contentType, body;
        // The multipart form's fields, in order.
        std::vector<std::pair<QByteArray, QByteArray>> Fields() const
        {
            std::vector<std::pair<QByteArray, QByteArray>> fields;
            const int at = contentType.indexOf("boundary=");
            if (at < 0)
                return fields;
            QByteArray boundary = contentType.mid(at + 9);
            // A quoted boundary is taken to end in its closing quote, so one byte is dropped at
            // each end.
            if (boundary.startsWith('"'))
                boundary = boundary.mid(1, boundary.size() - 2);
            const QByteArray delimiter = "--" + boundary;
            // A part lies between two delimiters. The closing "--boundary--" contains the
            // delimiter too, so it ends the last part, and the search after it finds nothing.
            for (qsizetype from = body.indexOf(delimiter); from >= 0;) {
                const qsizetype next = body.indexOf(delimiter, from + delimiter.size());
                if (next < 0)
                    break;
                const QByteArray part = body.mid(from + delimiter.size(), next - from - delimiter.size());
                const qsizetype split = part.indexOf("\r\n\r\n");
                const QByteArray head = part.left(split);
                const qsizetype n = head.indexOf("name=\"");
                const QByteArray name = head.mid(n + 6, head.indexOf('"', n + 6) - n - 6);
                // Skips the blank line's 4 bytes and leaves off the CRLF before the next
                // delimiter. For the value "hi" the part is split + 8 bytes long, so 2 are kept.
                fields.emplace_back(name, part.mid(split + 4, part.size() - split - 6));
                from = next;
            }
            return fields;
        }
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        // A hostile server: the length it declares in place of the body's own (empty: the
        // body's), and whether it then holds the connection open without sending more.
        QByteArray declaredLength;
        bool stall = false;
    };

    TestHttpServer()
    {
        // Port 0 lets the system pick a free port, which Base() then reports.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    int Count(const QByteArray& path) const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.path == path;
        return n;
    }

    std::map<QByteArray, Response> routes;
    std::vector<Request> requests;

private:
    void Read(QTcpSocket* s)
    {
        QByteArray& buffer = buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // The header block may arrive in pieces; what came so far stays in buffers for the next
        // readyRead.
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request r;
        const QList<QByteArray> first = lines[0].trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-length")
                length = value.toLongLong();
            if (key == "content-type")
                r.contentType = value;
        }
        // Without a Content-Length, length is 0 and the header block alone completes the request.
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        // The reference buffer is dead from here on, so the body is copied out first.
        buffers.erase(s);
        requests.push_back(r);
        const auto route = routes.find(r.path);
        const Response response = route == routes.end() ? Response{404, "text/plain", "no"} : route->second;
        const QByteArray declared =
            response.declaredLength.isEmpty() ? QByteArray::number(response.body.size()) : response.declaredLength;
        s->write("HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Type: " + response.contentType +
                 "\r\nContent-Length: " + declared + "\r\nConnection: close\r\n\r\n" + response.body);
        // disconnectFromHost still sends the pending bytes before it closes.
        if (!response.stall)
            s->disconnectFromHost();
    }

    QTcpServer server;
    std::map<QTcpSocket*, QByteArray> buffers;
};
