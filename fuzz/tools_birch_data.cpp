// Datagrams that reach the Birch data reader while it reads a controller's data image: any host
// on the network can answer in the controller's place. The input is a run of datagrams (a 16-bit
// little-endian length, then that many bytes), handed to the reader one per wait; the image never
// grows beyond what a read can make, and a datagram after the read changes nothing.
#include <QCoreApplication>
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BirchData.h"
#include "CommandUI.h"
#include "LineUdp.h"

namespace {

class FeedingUI : public ICommandUI {
public:
    std::function<void()> OnWait;
    void Sleep(int32_t) override
    {
        if (OnWait)
            OnWait();
    }
    void ProcessMessages() override {}
    void DelayMicroseconds(int32_t) override {}
    void SetBusyCursor(bool) override {}
    void ShowMessage(const QString&, const QString&) override {}
};

// A bound socket that is never read: the read requests go there and are dropped, so no refusal
// comes back and nothing leaves the machine.
uint16_t g_devicePort = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    const int sink = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (sink < 0 || ::bind(sink, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(sink, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    g_devicePort = ntohs(a.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::span<const uint8_t>> datagrams;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        datagrams.emplace_back(data + at + 2, length);
        at += 2 + length;
    }
    FeedingUI ui;
    TLineUdp receiver;
    TBirchEndpoints endpoints;
    endpoints.DevicePort = g_devicePort;
    endpoints.ReplyPort = 0;
    TBirchDataReader reader(ui, receiver, endpoints);
    size_t next = 0;
    ui.OnWait = [&] {
        if (next < datagrams.size())
            reader.DataReceived(datagrams[next++]);
    };
    // Fewer waits than a whole read takes when the datagrams run out: the reader stops after its
    // second bad block.
    QByteArray image;
    reader.ReadAll(QStringLiteral("127.0.0.1"), image);
    if (static_cast<size_t>(image.size()) > birchdata::MaxImageBytes)
        __builtin_trap();
    const QByteArray read = image;
    while (next < datagrams.size())
        reader.DataReceived(datagrams[next++]);
    if (image != read)
        __builtin_trap();
    return 0;
}
