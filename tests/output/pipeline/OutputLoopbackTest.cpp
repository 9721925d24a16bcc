// The pipeline end to end over real sockets: every datagram is redirected to 127.0.0.1
// (GLIMORA_UDP_REDIRECT), where a listener on the family's port takes it.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "Convert.h"
#include "OutputPipeline.h"
#include "PipelineFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

TColor32 PixelAt(int x, int y) { return Color32(static_cast<uint8_t>(4 * x + 1), static_cast<uint8_t>(7 * y + 3), static_cast<uint8_t>(x ^ y)); }

// Collects every datagram on the port on a thread of its own, with its arrival time.
class Recorder {
public:
    explicit Recorder(uint16_t port) : m_listener(port)
    {
        if (m_listener.Bound())
            m_thread = std::thread([this] {
                while (!m_done) {
                    PortListener::Datagram d = m_listener.Receive(20);
                    if (d.Bytes.empty())
                        continue;
                    std::lock_guard lock(m_lock);
                    m_all.push_back(std::move(d));
                }
            });
    }
    ~Recorder()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Bound() const { return m_listener.Bound(); }
    std::vector<PortListener::Datagram> Since(Clock::time_point t)
    {
        std::lock_guard lock(m_lock);
        std::vector<PortListener::Datagram> r;
        for (const auto& d : m_all)
            if (d.At >= t)
                r.push_back(d);
        return r;
    }

private:
    PortListener m_listener;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<PortListener::Datagram> m_all;
};


bool AllZero(const std::vector<uint8_t>& b, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < b.size(); ++i)
        if (b[i])
            return false;
    return true;
}

// What a family's packets look like to the listener.
struct Family {
    const char* Name;
    uint16_t Port;
    std::function<void(TLEDControlHelper&)> Layout;
    std::function<bool(const std::vector<uint8_t>&)> IsData;
    size_t DataOffset;
    // The payload the first data packet of a frame must carry.
    std::function<std::vector<uint8_t>()> FirstPayload;
    std::function<bool(const std::vector<uint8_t>&)> IsFirstOfFrame;
};

// Two ports of 64 nodes; node i of port p at (i, p). The wiring puts port 0's nodes, then port
// 1's, as R, G, B.
std::vector<uint8_t> WiredPixels(int ports)
{
    std::vector<uint8_t> b;
    for (int p = 0; p < ports; ++p)
        for (int i = 0; i < 64; ++i) {
            const TColor32 c = PixelAt(i, p);
            b.insert(b.end(), {RedComponent(c), GreenComponent(c), BlueComponent(c)});
        }
    return b;
}

const Family kFamilies[] = {
    {"Birch", birch::Port,
     [](TLEDControlHelper& d) { AddMaster(d, 9, 2, 1024, 64, 64); },
     [](const std::vector<uint8_t>& b) { return b.size() == birch::PacketSize && b[0] == birch::DataCommand; },
     birch::DataOffset,
     [] {
         // Slice 0: the first 256 pixels of the canvas in raster order.
         std::vector<uint8_t> b;
         for (int p = 0; p < 256; ++p) {
             const TColor32 c = PixelAt(p % 64, p / 64);
             b.insert(b.end(), {RedComponent(c), GreenComponent(c), BlueComponent(c)});
         }
         return b;
     },
     [](const std::vector<uint8_t>& b) { return b[1] == 0 && b[2] == 0; }},
    {"Alder", alder::Port,
     [](TLEDControlHelper& d) {
         TMasterControl* m = AddMaster(d, 8, 2, 512, 64, 64);
         m->SubsFromZero = 1;
         m->HasAddress = 1;
         m->Address = 0x0100007F;  // 127.0.0.1
     },
     [](const std::vector<uint8_t>& b) { return b.size() == alder::DataSize && b[0] == alder::DataCommand; },
     alder::DataOffset,
     [] {
         // Block 0, first half: port 0's region (512 pixels, 64 wired).
         std::vector<uint8_t> b = WiredPixels(1);
         b.resize(alder::SliceBytes, 0);
         return b;
     },
     [](const std::vector<uint8_t>& b) { return b[1] == 0 && AllZero(b, 4, 6) && b.size() == alder::DataSize; }},
    {"Larch", larch::Port,
     [](TLEDControlHelper& d) { AddMaster(d, 28, 2, 512, 64, 64); },
     [](const std::vector<uint8_t>& b) { return b.size() == larch::PacketSize && b[0] == larch::DataCommand; },
     larch::DataOffset,
     // One group of the two ports, 128 pixels, exact regions: a single short slice.
     [] { return WiredPixels(2); },
     [](const std::vector<uint8_t>& b) { return b[1] == 0 && b[2] == 0 && b[3] == 0; }},
};

class OutputLoopbackTest : public ::testing::TestWithParam<Family> {
protected:
    RegisteredServices services;
    FakeMainForm main;
};

}  // namespace

TEST_P(OutputLoopbackTest, PlayStopAndQuickStop)
{
    const Family& f = GetParam();
    Recorder rx(f.Port);
    GLIMORA_REQUIRE_PORT(rx.Bound(), f.Port);
    TLEDControlHelper& doc = services.Layout.Doc;
    doc.SetGridSize(64, 32, false);
    f.Layout(doc);
    main.Play.Paint = [](TBitmap32& b) {
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                b.SetPixel(x, y, PixelAt(x, y));
    };
    TOutputPipeline out(main);
    out.ThreadStartDelayMs = 0;

    auto started = Clock::now();
    ASSERT_TRUE(out.SetOutputActive(true)) << out.LastError().toStdString();
    // A second start while playing does nothing.
    TSendData* sender = out.Sender();
    EXPECT_FALSE(out.SetOutputActive(true));
    EXPECT_EQ(out.Sender(), sender);

    // Playing: the frame's pixels through the wiring.
    const std::vector<uint8_t> expected = f.FirstPayload();
    auto framed = [&] {
        for (const auto& d : rx.Since(started))
            if (f.IsData(d.Bytes) && f.IsFirstOfFrame(d.Bytes) &&
                std::equal(expected.begin(), expected.end(), d.Bytes.begin() + static_cast<std::ptrdiff_t>(f.DataOffset)))
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(framed)) << f.Name;

    // Stop: about 300 ms of black, then silence.
    const auto stopAt = Clock::now();
    out.SetOutputActive(false);
    const auto stoppedAt = Clock::now();
    EXPECT_GE(stoppedAt - stopAt, Ms(290));
    EXPECT_FALSE(out.Running());
    std::this_thread::sleep_for(Ms(150));
    Clock::time_point firstBlack{}, lastBlack{};
    for (const auto& d : rx.Since(stopAt + Ms(60))) {
        ASSERT_LT(d.At, stoppedAt + Ms(20)) << f.Name << ": a packet after the stop";
        if (!f.IsData(d.Bytes))
            continue;
        EXPECT_TRUE(AllZero(d.Bytes, f.DataOffset, d.Bytes.size())) << f.Name;
        if (firstBlack == Clock::time_point{})
            firstBlack = d.At;
        lastBlack = d.At;
    }
    EXPECT_GE(lastBlack - firstBlack, Ms(150)) << f.Name << ": black frames for most of the 300 ms";

    // Quick stop: no data once the stop has returned, and no black frames meanwhile.
    started = Clock::now();
    ASSERT_TRUE(out.SetOutputActive(true)) << out.LastError().toStdString();
    ASSERT_TRUE(PumpUntil(framed)) << f.Name;
    out.SetQuickStop(true);
    const auto quickAt = Clock::now();
    out.SetOutputActive(false);
    const auto quickDone = Clock::now();
    EXPECT_LT(quickDone - quickAt, Ms(100));
    std::this_thread::sleep_for(Ms(150));
    for (const auto& d : rx.Since(quickAt))
        EXPECT_LT(d.At, quickDone + Ms(20)) << f.Name << ": a packet after the quick stop";
}

INSTANTIATE_TEST_SUITE_P(Families, OutputLoopbackTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.Name); });

namespace {

// Every frame shown carries its number in the first canvas row, one white or black pixel a bit.
// Showing one takes a few milliseconds of the main thread, as painting a real window would.
class NumberedPlayForm : public FakePlayForm {
public:
    static constexpr int Bits = 16;
    std::atomic<uint32_t> Number{0};
    void ShowNext(TOutputPipeline& out)
    {
        const uint32_t n = ++Number;
        for (int bit = 0; bit < Bits; ++bit)
            Frame.SetPixel(bit, 0, (n >> bit) & 1 ? 0xFFFFFFFF : 0xFF000000);
        std::this_thread::sleep_for(Ms(5));
        out.OfferFrame(Frame);
    }
};

}  // namespace

// A sending cycle that is slow now and then (here every other one) must neither drop the frame
// converted meanwhile nor send its predecessor a second time: the receiver sees the frame numbers
// one after the other.
TEST(OutputHandOver, EveryConvertedFrameGoesOutOnceInOrder)
{
    Recorder rx(birch::Port);
    GLIMORA_REQUIRE_PORT(rx.Bound(), birch::Port);
    RegisteredServices services;
    services.Layout.Doc.SetGridSize(64, 32, false);
    AddMaster(services.Layout.Doc, 9, 2, 1024, 64, 64);
    FakeMainForm main;
    NumberedPlayForm play;
    main.PlayWindow = &play;
    TOutputPipeline out(main);
    out.ThreadStartDelayMs = 0;
    std::atomic<int> sends{0};
    out.SetSendProgressEvent([&](TSendData*) {
        if (++sends % 2 == 0)
            std::this_thread::sleep_for(Ms(15));
    });
    const auto started = Clock::now();
    // Each conversion cycle first has a new frame shown on the main thread, as the test dialog's
    // tick paints one: every cycle then converts a frame of its own.
    ASSERT_TRUE(out.SetOutputWithHook(
        true, 40, [&](TQvThread*) { TQvThread::Synchronize([&] { play.ShowNext(out); }); }, 255))
        << out.LastError().toStdString();

    std::vector<uint32_t> numbers;
    auto collect = [&] {
        numbers.clear();
        for (const auto& d : rx.Since(started)) {
            if (d.Bytes.size() != birch::PacketSize || d.Bytes[0] != birch::DataCommand || d.Bytes[1] || d.Bytes[2])
                continue;
            uint32_t n = 0;
            for (int bit = 0; bit < NumberedPlayForm::Bits; ++bit)
                if (d.Bytes[birch::DataOffset + 3 * static_cast<size_t>(bit)] > 127)
                    n |= 1u << bit;
            if (n != 0)
                numbers.push_back(n);
        }
        return numbers.size() >= 30;
    };
    const bool enough = PumpUntil(collect, 20000);
    out.SetQuickStop(true);
    out.SetOutputActive(false);
    ASSERT_TRUE(enough) << numbers.size() << " frames received";
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "frame " << i << " of " << numbers.size();
}
