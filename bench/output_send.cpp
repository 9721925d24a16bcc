// Birch packets of a 1920x1080 frame: built into a sink, and built and sent through the sender's
// socket to a loopback listener; plus plain sendto against sendmmsg for the same datagrams.
#include "BenchLoad.h"
#include "Convert.h"
#include "sysTool.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The 1 Gb/s wire carries about 149,000 packets of this size a second; building should be at
// least ten times faster so that the sender is never the limit.
constexpr double kWirePacketsPerSecond = 149000.0;
constexpr double kBuildGoal = 10 * kWirePacketsPerSecond;
// Full packets at the 10 Gb/s line rate: the goal of building and sending on one core.
constexpr double kLineRateGoal = 1490000.0;

// 1920 x 1080 pixels in whole 6144-byte blocks.
constexpr int32_t kFrameBytes = (1920 * 1080 + 2047) / 2048 * 6144;

class CountingSink : public TPacketSink {
public:
    void Packet(int, const QString&, uint16_t, std::span<const uint8_t> Bytes) override
    {
        ++count;
        benchmark::DoNotOptimize(Bytes.data());
    }
    int64_t count = 0;
};

// Receives and drops datagrams on 127.0.0.1 until stopped.
class DrainingListener {
public:
    DrainingListener()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int size = 8 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            std::vector<uint8_t> buf(2048);
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (poll(&p, 1, 20) == 1 && recv(m_fd, buf.data(), buf.size(), 0) > 0)
                    ++received;
            }
        });
    }
    ~DrainingListener()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    uint16_t Port() const { return m_port; }
    std::atomic<int64_t> received{0};

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void Prepare(TSendDataBirch& s, uint16_t port)
{
    s.Setup(1, {kFrameBytes}, nullptr);
    s.SetTarget(port, QString::fromLatin1(birch::BroadcastHost));
    std::vector<uint8_t> frame(static_cast<size_t>(kFrameBytes));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 13);
    s.PutFrame(frame);
}

void BM_BirchBuildPackets1080p(benchmark::State& state)
{
    CountingSink sink;
    TSendDataBirch s;
    s.SetPacketSink(&sink);
    Prepare(s, birch::Port);
    std::vector<uint8_t> frame(static_cast<size_t>(kFrameBytes), 0x33);
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        s.PutFrame(frame);  // a new frame each cycle, so every cycle builds its packets
        auto t0 = std::chrono::steady_clock::now();
        s.Send();
        total += std::chrono::steady_clock::now() - t0;
    }
    const double perSecond = static_cast<double>(sink.count) / std::chrono::duration<double>(total).count();
    state.SetItemsProcessed(sink.count);
    state.counters["packets_per_frame"] = static_cast<double>(sink.count) / static_cast<double>(state.iterations());
    state.counters["ratio_to_10x_wire"] = perSecond / kBuildGoal;
}
BENCHMARK(BM_BirchBuildPackets1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Build and send of the same 1080p frame every run (8,100 data packets and the colour-table
// packet), with segmented sends (1) or sendmmsg only (0). A send cycle sends the packets prepared
// before and builds the next frame's, so both are inside the timing.
void BM_BirchSendLoopback1080p(benchmark::State& state)
{
    DrainingListener listener;
    TSendDataBirch s;
    s.DefaultSocket().SetSegmentation(state.range(0) != 0);
    Prepare(s, listener.Port());
    std::vector<uint8_t> frame(static_cast<size_t>(kFrameBytes));
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        s.PutFrame(frame);  // a new frame each cycle, so every cycle builds its packets
        auto t0 = std::chrono::steady_clock::now();
        s.Send();
        total += std::chrono::steady_clock::now() - t0;
    }
    const double packets = static_cast<double>(state.iterations()) * (kFrameBytes / 768 + 1);
    const double perSecond = packets / std::chrono::duration<double>(total).count();
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.counters["packets_per_s"] = perSecond;
    state.counters["ratio_to_line_rate"] = perSecond / kLineRateGoal;
    state.counters["segmented_sends"] = static_cast<double>(s.DefaultSocket().SegmentedSends());
    state.counters["send_errors"] = static_cast<double>(s.SendErrors());
    state.SetLabel(state.range(0) ? "segmented" : "sendmmsg");
    ReportLoad(state);
}
BENCHMARK(BM_BirchSendLoopback1080p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 773-byte datagrams, one sendto each against batches of 64 through sendmmsg.
void SendRaw(benchmark::State& state, bool batched)
{
    DrainingListener listener;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(listener.Port());
    constexpr int kBatch = 64;
    std::vector<uint8_t> packets(kBatch * birch::PacketSize, 0x5A);
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> msgs(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        iov[i] = {packets.data() + i * birch::PacketSize, birch::PacketSize};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = &to;
        msgs[i].msg_hdr.msg_namelen = sizeof to;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int64_t sent = 0;
    for (auto _ : state) {
        if (batched) {
            const int n = sendmmsg(fd, msgs.data(), kBatch, 0);
            sent += n > 0 ? n : 0;
        } else {
            for (int i = 0; i < kBatch; ++i)
                sent += sendto(fd, iov[i].iov_base, birch::PacketSize, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
        }
    }
    close(fd);
    state.SetItemsProcessed(sent);
}

// The same 64 datagrams through the client: one segmented send.
void BM_LoopbackSegmented(benchmark::State& state)
{
    DrainingListener listener;
    TUdpSocketClient c;
    c.RemoteHost = QStringLiteral("127.0.0.1");
    c.RemotePort = listener.Port();
    c.SetActive(true);
    constexpr int kBatch = 64;
    std::vector<uint8_t> packets(kBatch * birch::PacketSize, 0x5A);
    std::vector<std::span<const uint8_t>> spans;
    for (int i = 0; i < kBatch; ++i)
        spans.emplace_back(packets.data() + i * birch::PacketSize, birch::PacketSize);
    int64_t sent = 0;
    for (auto _ : state)
        sent += std::max(c.SendMany(spans), 0);
    state.SetItemsProcessed(sent);
    state.counters["segmented_sends"] = static_cast<double>(c.SegmentedSends());
}
BENCHMARK(BM_LoopbackSegmented)->UseRealTime();

void BM_LoopbackSendto(benchmark::State& state) { SendRaw(state, false); }
void BM_LoopbackSendmmsg(benchmark::State& state) { SendRaw(state, true); }
BENCHMARK(BM_LoopbackSendto)->UseRealTime();
BENCHMARK(BM_LoopbackSendmmsg)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Every datagram stays on this machine, and the Birch sender sees one network.
    setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    glimora::SetHostActions(std::make_shared<TRecordingSystemActions>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
