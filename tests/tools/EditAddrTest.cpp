/*
 * Runs the address writers against a UDP peer on the loopback and compares the datagrams that
 * arrive with hand-worked byte sequences. In the writer tests a virtual clock replaces real
 * waiting: the writer asks it to sleep, the clock jumps ahead and empties the peer's socket, and
 * the send hook stamps the outgoing packet with the virtual time, so gaps between packets can be
 * checked without delay. The last two tests go through the dialog pages instead, where a worker
 * thread sends in real time and its end reaches the page through the Qt event loop. The redirect
 * variable has to be in the environment before a writer sends, and once set it holds for the rest
 * of the process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdlib>

#include "DmxAddressPage.h"
#include "EditAddrUnit.h"
#include "IDSetup.h"
#include "ParamUnit.h"
#include "SetupFakes.h"
#include "VrLEDChipControls.h"

namespace {

using ByteList = std::vector<uint8_t>;

// Virtual time; every wait first empties the fake controller's inbox, so long runs never
// overflow its buffer.
class FakeWriterClock : public IWriterClock {
public:
    // Microseconds since the start of the run. Only the wait calls move it, so the difference
    // between two stamps is exactly the waiting the writer asked for, however slow the machine is.
    int64_t Now = 0;
    // May stay empty: Wait checks it first, and the stop test uses the clock without a hook.
    std::function<void()> OnWait;
    int64_t NowUs() override { return Now; }
    void SleepUs(int64_t us) override
    {
        Now += us;
        Wait();
    }
    void SpinUntil(int64_t deadline) override
    {
        // A deadline that has already passed must not turn the clock back, hence the maximum.
        Now = std::max(Now, deadline);
        Wait();
    }

private:
    void Wait()
    {
        if (OnWait)
            OnWait();
    }
};

// At is virtual time in microseconds. Data is a copy, because the span given to the send hook does
// not own its bytes.
struct Sent {
    int64_t At;
    ByteList Data;
};

// A writer run against a fake controller on the loopback: what arrived there, and when each
// datagram left by the fake clock.
struct WriterRun {
    LoopbackPeer controller;
    FakeWriterClock clock;
    std::vector<Sent> sent;
    // Filled from the peer's socket, while sent is filled by the writer's own hook. Comparing wire
    // proves delivery; sent adds the times that a received datagram does not carry.
    std::vector<ByteList> wire;
    TWriteResult result = TWriteResult::Done;

    // The last argument overwrites a value already in the environment.
    WriterRun() { ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1); }
    // The id comes last here so that it can default to 140, but first in the writer's own Run. The
    // hooks capture this object, so it must stay in place while the writer runs, and they replace
    // an OnSent set by the caller.
    void Run(TCustomEditAddress& w, uint16_t start, uint16_t channels, uint16_t id = 140, std::stop_token stop = {})
    {
        w.SetDestination(QString(), controller.Port);
        w.SetClock(&clock);
        w.OnSent = [this](std::span<const uint8_t> p) { sent.push_back({clock.Now, ByteList(p.begin(), p.end())}); };
        clock.OnWait = [this] { Drain(); };
        result = w.Run(id, start, channels, stop);
        // Packets sent after the last wait are still in the socket, so one more pass is needed
        // before wire is complete.
        Drain();
    }
    void Drain()
    {
        for (auto& d : controller.ReceiveAll())
            wire.push_back(std::move(d));
    }
};

// Pre-roll is off by default so that packet 0 is the first address packet. The first, next and
// extra delays are 7, 3 and 11 ms; being different, they show up in the gaps if two of them are
// swapped.
std::unique_ptr<TCustomEditAddress> Writer(uint8_t type, int32_t preRoll = 0, bool subnet = false)
{
    auto w = subnet ? CreateEditAddressEx(type) : CreateEditAddress(type);
    w->PreRollMs = preRoll;
    w->SetDelays(7, 3, 11);
    return w;
}

// Reversing twice gives the byte back, so the same helper builds expected wire bytes and decodes
// received ones.
uint8_t Rev(uint8_t b) { return TCustomEditAddress::ReverseBits(b); }

// The address in a UCS512 / UCS512C code from its last two bytes.
int UcsAddress(const uint8_t* lastTwo) { return (Rev(lastTwo[0]) & 0x3F) << 6 | (Rev(lastTwo[1]) & 0x3F); }

// A 32-byte header followed by a map counting 0, 1, 2 and so on. The default 224 bytes leave room
// for 192 map entries, 0 to 191, so a position in the map can be told from its value.
ByteList PinFile(uint8_t channels, uint8_t flags, uint8_t pins, size_t size = 224)
{
    ByteList b(size, 0);
    for (size_t i = 32; i < size; ++i)
        b[i] = static_cast<uint8_t>(i - 32);
    // Index 18 is the last header field, so 19 bytes is the smallest file that gets them. A file
    // of 18 bytes stays all zero.
    if (size > 18)
        b[16] = channels, b[17] = flags, b[18] = pins;
    return b;
}

// The file object closes as the function returns, which flushes the bytes before the caller opens
// the path. The directory object must outlive the use of that path, as it removes its contents
// when destroyed.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const ByteList& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

}  // namespace

TEST(EditAddress, UCS512CWritesTwoPassesOfSixChunksCoveringEveryChip)
{
    WriterRun run;
    auto w = Writer(1);
    run.Run(*w, 1, 3);
    ASSERT_EQ(run.result, TWriteResult::Done);
    ASSERT_EQ(run.wire.size(), 12u);
    std::vector<int> addresses[2];
    for (size_t k = 0; k < 12; ++k) {
        const ByteList& p = run.wire[k];
        ASSERT_EQ(p.size(), 773u);
        // The chunk index in byte 5 starts again at 0 in the second pass, so packets 0 and 6
        // differ in their codes but not in this header.
        EXPECT_EQ((ByteList{p[0], p[1], p[2], p[3], p[4], p[5]}), (ByteList{0x35, 0, 140, 0xFF, 0xFF, uint8_t(k % 6)})) << k;
        // Five chunks of 86 codes and one of 82 make 512.
        const size_t codes = k % 6 == 5 ? 82 : 86;
        for (size_t c = 0; c < codes; ++c) {
            const uint8_t* code = &p[6 + c * 8];
            EXPECT_EQ((ByteList(code, code + 5)), (ByteList{Rev(0xAA), Rev(0xF0), Rev(0x34), Rev(0x55), Rev(0xAC)}));
            // The sixth code byte is what tells the passes apart: 0x80 in the first, 0xC0 in the
            // second, before bit reversal.
            EXPECT_EQ(Rev(code[5]), k < 6 ? 0x80 : 0xC0);
            addresses[k / 6].push_back(UcsAddress(code + 6));
        }
        // The last chunk ends at 6 + 82 * 8 = 662, four codes earlier than the others. Codes left
        // over from the chunk before it would show up here.
        EXPECT_TRUE(std::all_of(p.begin() + 6 + codes * 8, p.end(), [](uint8_t b) { return b == 0; })) << k;
    }
    for (const auto& a : addresses) {
        ASSERT_EQ(a.size(), 512u);
        // Start address 1 goes out as 0, so chip i of three channels has 3 * i, up to 1533 for
        // chip 511.
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], int(3 * i)) << i;
    }
    // First delay after the first chunk of a pass, the next delay after every other.
    for (size_t k = 1; k < run.sent.size(); ++k)
        EXPECT_GE(run.sent[k].At - run.sent[k - 1].At, (k % 6 == 1 ? 7 : 3) * 1000) << k;
}

TEST(EditAddress, UcsChipCountsAroundTheEndOfTheUniverse)
{
    // 513 writes the full 512 like every start past the universe, not nothing.
    const struct {
        uint8_t type;
        uint16_t start;
        size_t packetsPerPass;
        int lastCodeAddress;
    } cases[] = {
        {1, 512, 1, 511}, {1, 513, 6, 512 + 511 * 3}, {1, 514, 6, 513 + 511 * 3},
        {2, 512, 1, 511}, {2, 513, 3, 512 + 511 * 3}, {2, 1, 3, 511 * 3},
    };
    for (const auto& c : cases) {
        WriterRun run;
        auto w = Writer(c.type);
        run.Run(*w, c.start, 3);
        // Both types send two passes, hence twice the packets of one.
        ASSERT_EQ(run.wire.size(), 2 * c.packetsPerPass) << int(c.type) << " " << c.start;
        // The last packet of the first pass holds the highest address.
        const ByteList& last = run.wire[c.packetsPerPass - 1];
        const size_t codeSize = c.type == 1 ? 8 : 4;
        // Skips the 6-byte header, then steps code by code until a leading byte is zero. This
        // relies on a code never starting with zero, while the padding does. The address is then
        // in the two bytes before end.
        size_t end = 6;
        while (end + codeSize <= last.size() && last[end] != 0)
            end += codeSize;
        EXPECT_EQ(UcsAddress(&last[end - 2]), c.lastCodeAddress) << int(c.type) << " " << c.start;
    }
}

TEST(EditAddress, SM1651XSendsStartAndChannelsWithItsCodes)
{
    // Start 300 leaves fewer codes than start 1, and it also exceeds a byte: header byte 3 carries
    // only its low part, 300 - 256 = 44.
    for (const auto& [start, codes] : {std::pair<uint16_t, size_t>{1, 255}, {300, 155}}) {
        WriterRun run;
        auto w = Writer(3);
        run.Run(*w, start, 3);
        ASSERT_EQ(run.wire.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const ByteList& p = run.wire[k];
            EXPECT_EQ((ByteList{p[0], p[3], p[4], p[5]}), (ByteList{0x35, uint8_t(start), 3, uint8_t(k)}));
            // A = S: 0x3000 set, and 0x8000 because bit 11 is clear.
            const uint16_t w0 = uint16_t(start | 0xB000);
            // The word goes out low byte first: start 300 is 0x012C, with 0xB000 it becomes 0xB12C
            // and is sent as 2C B1. The third byte differs between the two packets, and 0x2D is
            // the bitwise inverse of 0xD2.
            EXPECT_EQ((ByteList{p[6], p[7], p[8]}), (ByteList{uint8_t(w0), uint8_t(w0 >> 8), uint8_t(k == 0 ? 0xD2 : 0x2D)}));
            // Together with the next check this pins the code count: the last expected code ends
            // in a non-zero byte and nothing follows it.
            EXPECT_NE(p[6 + codes * 3 - 1], 0);
            EXPECT_TRUE(std::all_of(p.begin() + 6 + codes * 3, p.end(), [](uint8_t b) { return b == 0; }));
        }
        EXPECT_GE(run.sent[1].At - run.sent[0].At, 7000);
    }
    // Bit 11 set: no 0x8000.
    WriterRun run;
    auto w = Writer(3);
    // 0x800 with 0x3000 gives 0x3800, sent as 00 38.
    run.Run(*w, 0x800, 3);
    EXPECT_EQ((ByteList{run.wire[0][6], run.wire[0][7]}), (ByteList{0x00, 0x38}));
}

TEST(EditAddress, APNWrites765CodesInThreePackets)
{
    WriterRun run;
    auto w = Writer(5);
    run.Run(*w, 1, 3);
    ASSERT_EQ(run.wire.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const ByteList& p = run.wire[k];
        EXPECT_EQ((ByteList{p[0], p[3], p[4], p[5]}), (ByteList{0x35, 0xFF, 0xFF, uint8_t(k)}));
        // 255 codes of 3 bytes fill 765 bytes after the header, and three such packets give the
        // 765 codes. The third byte is the same in each code.
        for (size_t c = 0; c < 255; ++c)
            ASSERT_EQ(p[6 + c * 3 + 2], 0x4B) << k << " " << c;
    }
    // A = 1: Rev(0x01), Rev(0xF0); A = 1 + 3 * 100 = 301 = 0x12D: Rev(0x2D), Rev(0xE1).
    EXPECT_EQ((ByteList{run.wire[0][6], run.wire[0][7]}), (ByteList{0x80, 0x0F}));
    // Offset 306 is 6 + 100 * 3, the code with index 100. In both samples the second byte, before
    // reversal, has the inverse of its low nibble on top: F0 for 0, E1 for 1.
    EXPECT_EQ((ByteList{run.wire[0][306], run.wire[0][307]}), (ByteList{0xB4, 0x87}));
}

TEST(EditAddress, ThreeHSetsUpCodesEveryChipAndCloses)
{
    WriterRun run;
    auto w = Writer(4);
    run.Run(*w, 1, 3);
    ASSERT_EQ(run.wire.size(), 3u + 512u + 1u);
    // Only the first eight bytes: the 6-byte header and the start of the command. Header byte 4 is
    // the command's length, 2 for E1 89, 9 for a chip code and 1 for C1.
    const auto head = [&](size_t k) {
        const ByteList& p = run.wire[k];
        return ByteList{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    };
    EXPECT_EQ(head(0), (ByteList{0x35, 0, 140, 0xFF, 2, 0, 0xE1, 0x89}));
    // The first setup packet is sent twice with index 0; the third repeats the command with index
    // 1, so the chips start at index 2.
    EXPECT_EQ(head(1), head(0));
    EXPECT_EQ(head(2), (ByteList{0x35, 0, 140, 0xFF, 2, 1, 0xE1, 0x89}));
    for (size_t i = 0; i < 512; ++i) {
        const ByteList& p = run.wire[3 + i];
        ASSERT_EQ(p[4], 9);
        // The index is one byte and wraps: chip 253 has 255, chip 254 has 0 and chip 511 has 513 -
        // 512 = 1.
        ASSERT_EQ(p[5], uint8_t(i + 2)) << i;  // 2 .. 255, 0, 1 .. 1
        const uint16_t a = uint16_t(1 + 3 * i);
        // Nine bytes: the command, the address high byte first, the channel count, four zeros and
        // the sum of the first four bytes. The zeros do not change the sum.
        const ByteList code{0xF1, uint8_t(a >> 8), uint8_t(a), 3, 0, 0, 0, 0,
                         TCustomEditAddress::Sum8(std::vector<uint8_t>{0xF1, uint8_t(a >> 8), uint8_t(a), 3})};
        ASSERT_EQ(ByteList(p.begin() + 6, p.begin() + 15), code) << i;
    }
    EXPECT_EQ(head(3), (ByteList{0x35, 0, 140, 0xFF, 9, 2, 0xF1, 0x00}));
    // F1 + 00 + 01 + 03 = F5 for the first chip.
    EXPECT_EQ(run.wire[3][14], 0xF5);
    EXPECT_EQ(head(515), (ByteList{0x35, 0, 140, 0xFF, 1, 2, 0xC1, 0}));
    // The setup's third packet is followed by the first delay.
    EXPECT_GE(run.sent[3].At - run.sent[2].At, 7000);
}

TEST(EditAddress, ThreeHGroupsStopAtTheLastAddress)
{
    WriterRun run;
    auto w = Writer(4);
    // 4 chips of 500 channels: 1, 501, 1001 fit, 1501 + 500 passes 1536; then 2 of 10: 1501, 1511.
    w->SetChannelGroups({500, 10}, {4, 2});
    // The groups take the place of the channel count 3 passed here.
    run.Run(*w, 1, 3);
    ASSERT_EQ(run.wire.size(), 3u + 5u + 1u);
    const std::pair<int, int> chips[] = {{1, 500}, {501, 500}, {1001, 500}, {1501, 10}, {1511, 10}};
    for (size_t i = 0; i < 5; ++i) {
        const ByteList& p = run.wire[3 + i];
        // The chip that does not fit is dropped without using up its address or index, so the next
        // group begins at 1501 with index 5. The channel field is one byte: 500 arrives as 500 -
        // 256 = 244.
        EXPECT_EQ((ByteList{p[5], p[7], p[8], p[9]}),
                  (ByteList{uint8_t(i + 2), uint8_t(chips[i].first >> 8), uint8_t(chips[i].first), uint8_t(chips[i].second)}));
    }
    // The chips used indices 2 to 6, so the closing index does not continue from the last chip.
    EXPECT_EQ(run.wire.back()[5], 2);  // the closing index as without groups
}

TEST(EditAddress, MHDMXSendsSetupChipAndClosingFrames)
{
    QTemporaryDir dir;
    auto w = CreateEditAddress(7);
    // Pin files belong to this writer type only, so the factory's base pointer has to be cast
    // before one can be loaded.
    auto* mh = dynamic_cast<TEAMHDMX*>(w.get());
    ASSERT_TRUE(mh->LoadPinFile(WriteFile(dir, "four.pin", PinFile(4, 0x0B, 4))));
    w->SetDelays(7, 3, 11);
    WriterRun run;
    run.Run(*w, 1, 3);
    ASSERT_EQ(run.wire.size(), 10u + 512u + 1u);
    // The 200-byte frame sits behind the 6-byte header, in packet bytes 6 to 205.
    const auto frameOf = [&](size_t k) { return ByteList(run.wire[k].begin() + 6, run.wire[k].begin() + 206); };
    const auto checks = [](const ByteList& f) {
        // The order matters: the first check covers bytes 0 to 197, and the second covers bytes 1
        // to 198, which includes the first check byte.
        return ByteList{TEAMHDMX::NegSum(std::span(f).first(198)), TEAMHDMX::NegSum(std::span(f).subspan(1, 198))};
    };
    for (size_t k = 0; k < 10; ++k) {
        const ByteList& p = run.wire[k];
        EXPECT_EQ((ByteList{p[0], p[1], p[2], p[3], p[4], p[5]}), (ByteList{0x35, 0x00, 0xFE, 0, 0, 0}));
        const ByteList f = frameOf(k);
        // Bytes 4 and 5 are the channel count and flags loaded from the pin file. The ten setup
        // frames carry address 1.
        EXPECT_EQ((ByteList{f[0], f[1], f[2], f[3], f[4], f[5], f[6]}), (ByteList{0xE1, 0x12, 0, 1, 4, 0x0B, 0}));
        EXPECT_EQ((ByteList{f[198], f[199]}), checks(f));
    }
    for (size_t i = 0; i < 512; ++i) {
        const ByteList& p = run.wire[10 + i];
        ASSERT_EQ(p[5], 1);
        const ByteList f = frameOf(10 + i);
        // Addresses advance by the pin file's 4 channels, not by the 3 passed to Run: chip 1 gets
        // 5 and chip 511 gets 2045.
        const uint16_t a = uint16_t(1 + 4 * i);
        ASSERT_EQ(ByteList(f.begin(), f.begin() + 10), (ByteList{0xE1, 0x12, uint8_t(a >> 8), uint8_t(a), 4, 0x0B, 0, 1, 2, 3}));
        ASSERT_EQ(f[10], 0);
        ASSERT_EQ((ByteList{f[198], f[199]}), checks(f)) << i;
    }
    // The closing frame keeps the check bytes of the empty frame (E1 13 ...): 0x0C, 0xE1.
    const ByteList& c = run.wire.back();
    EXPECT_EQ((ByteList{c[3], c[4], c[5]}), (ByteList{0, 0xFF, 1}));
    const ByteList f = frameOf(run.wire.size() - 1);
    EXPECT_EQ(ByteList(f.begin(), f.begin() + 8), (ByteList{0xE1, 0x13, 0, 0, 0, 0, 1, 2}));
    // The body counts from 1 at byte 6 to 192 at byte 197.
    EXPECT_EQ(f[197], 192);
    // E1 + 13 = F4, whose negative is 0C; then 13 + 0C = 1F, whose negative is E1. The counting
    // body takes no part in either sum.
    EXPECT_EQ((ByteList{f[198], f[199]}), (ByteList{0x0C, 0xE1}));
}

TEST(EditAddress, PinFilesAreReadWithinTheirBytesAndZeroChannelsRefused)
{
    // A loaded map is as long as the smallest of the pin count, 192 and the bytes after the
    // 32-byte header: 64 pins in a 40-byte file give 8. After a refusal the map has 192 entries.
    const struct {
        const char* what;
        ByteList file;
        bool loaded;
        size_t mapBytes;
    } cases[] = {
        {"four pins", PinFile(4, 8, 4), true, 4},
        {"pin count above the map", PinFile(4, 8, 250), true, 192},
        {"map cut by the file's end", PinFile(4, 8, 64, 40), true, 8},
        {"header only", PinFile(4, 8, 9, 19), true, 0},
        {"no pins: empty map", PinFile(4, 8, 0), true, 0},
        {"0 channels per chip", PinFile(0, 8, 4), false, 192},
        {"too short for its header", PinFile(4, 8, 4, 18), false, 192},
    };
    for (const auto& c : cases) {
        // A new writer for each case, so a map loaded by one cannot satisfy the next.
        TEAMHDMX w;
        EXPECT_EQ(w.LoadPinBytes(c.file), c.loaded) << c.what;
        EXPECT_EQ(w.PinMap.size(), c.mapBytes) << c.what;
    }
    TEAMHDMX w;
    EXPECT_FALSE(w.LoadPinFile(QStringLiteral("/nonexistent/x.pin")));
}

TEST(EditAddress, ThreeGCommandsCarryTheirSumsAndTheFillPacket)
{
    WriterRun run;
    auto w = Writer(6);
    run.Run(*w, 1, 3);
    ASSERT_EQ(run.wire.size(), 5u);
    ByteList first(773, 0);
    first[0] = 0x35, first[2] = 140, first[4] = 10, first[5] = 100;
    EXPECT_EQ(run.wire[0], first);
    // The fill value runs to the end of the packet, beyond the header and the zero at byte 6,
    // unlike the zero padding of the other packets.
    ByteList fill(773, 0x33);
    fill[0] = 0x35, fill[1] = 0, fill[2] = 140, fill[3] = 0x06, fill[4] = 0x00, fill[5] = 28, fill[6] = 0;
    EXPECT_EQ(run.wire[1], fill);
    const ByteList fixed{0x65, 0xC3, 0x0F, 0x63, 0x50, 0x06, 0xA3, 0xF5, 0x88, 0x3C};
    // Bytes 2 to 5 hold start 1 and 3 channels, high byte first. Byte 8 is the low byte of the sum
    // of the eight before it: 65 + C3 + 01 + 03 + FF = 22B, so 2B. The fixed command sums to 388,
    // so 88.
    const ByteList start{0x65, 0xC3, 0x00, 0x01, 0x00, 0x03, 0xFF, 0x00, 0x2B, 0x3C};
    for (size_t k = 2; k < 5; ++k) {
        ByteList p(773, 0);
        p[0] = 0x35, p[2] = 140, p[4] = 10, p[5] = 1;
        // The start command goes out between two copies of the fixed one.
        const ByteList& cmd = k == 3 ? start : fixed;
        std::copy(cmd.begin(), cmd.end(), p.begin() + 6);
        EXPECT_EQ(run.wire[k], p) << k;
    }
    // First, extra, next, next delays.
    const int64_t gaps[] = {7000, 11000, 3000, 3000};
    for (size_t k = 1; k < 5; ++k)
        EXPECT_GE(run.sent[k].At - run.sent[k - 1].At, gaps[k - 1]) << k;
}

TEST(EditAddress, PreRollAlternatesAndThenTheSequenceFollows)
{
    WriterRun run;
    auto w = Writer(5, 3000);
    run.Run(*w, 1, 3);
    // One packet per 40 ms, counting both ends: 3000 / 40 + 1 = 76.
    ASSERT_EQ(run.wire.size(), 76u + 3u);
    for (size_t k = 0; k < 76; ++k) {
        ByteList p(773, 0);
        // The first three packets are alike and the alternation begins with packet 3.
        p[0] = (k >= 3 && k % 2 == 1) ? 0x33 : 0x30;
        ASSERT_EQ(run.wire[k], p) << k;
    }
    // 74 intervals are 2960 ms, one interval less than the full pre-roll, so the bound leaves some
    // slack.
    EXPECT_GE(run.sent[75].At - run.sent[0].At, 74 * 40000);
    EXPECT_EQ(run.wire[76][0], 0x35);
}

TEST(EditAddress, SubnetTransportSwapsGroupsAndRepeatsPerController)
{
    WriterRun run;
    auto w = Writer(5, 120, true);
    // Has to follow the choice of transport, which puts the count back to one.
    w->ControllerCount = 3;
    run.Run(*w, 1, 3, 0x1234);
    // Pre-roll once each: 0x30, 0x30, 0x30, 0x0F; then 3 packets x 3 controllers.
    ASSERT_EQ(run.wire.size(), 4u + 9u);
    // 120 ms at 40 ms per packet gives 120 / 40 + 1 = 4 packets. They are 779 bytes long, six more
    // than on the other transport.
    for (size_t k = 0; k < 4; ++k) {
        ByteList p(779, 0);
        p[0] = k == 3 ? 0x0F : 0x30;
        EXPECT_EQ(run.wire[k], p) << k;
    }
    for (size_t k = 0; k < 9; ++k) {
        const ByteList& p = run.wire[4 + k];
        // The header takes 12 bytes here. An index goes to controllers 1, 2 and 3 before the next
        // index starts, so packet 4 is index 1 for controller 2. The id 0x1234 is sent high byte
        // first.
        ASSERT_EQ(p.size(), 779u);
        // [9..11] were FF, FF, index.
        EXPECT_EQ((ByteList{p[0], p[1], p[2], p[3], p[4], p[5], p[9], p[10], p[11]}),
                  (ByteList{0x30, uint8_t(k % 3 + 1), 1, 0, 0x12, 0x34, uint8_t(k / 3), 0xFF, 0xFF}))
            << k;
    }
    // Every code is a group of three: the first one, 80 0F 4B, arrives reversed.
    EXPECT_EQ((ByteList{run.wire[4][12], run.wire[4][13], run.wire[4][14]}), (ByteList{0x4B, 0x0F, 0x80}));
    // Changing the transport starts again from one controller.
    w->SelectTransport(false);
    EXPECT_EQ(w->ControllerCount, 1);
    EXPECT_EQ(w->Transport().PacketSize, 773u);
}

TEST(EditAddress, RefusalsFailuresAndStopsEndTheRunBetweenPackets)
{
    {  // SM1651X with no channels per chip would divide by zero.
        WriterRun run;
        auto w = Writer(3);
        run.Run(*w, 1, 0);
        EXPECT_EQ(run.result, TWriteResult::Refused);
        EXPECT_TRUE(run.wire.empty());
    }
    {  // A send that fails ends the run as a failure; nothing follows it.
        WriterRun run;
        auto w = Writer(5);
        w->SetDestination(QStringLiteral("no.such.address"), 0);
        run.Run(*w, 1, 3);
        EXPECT_EQ(run.result, TWriteResult::Failed);
        EXPECT_TRUE(run.sent.empty());
    }
    {  // A stop asked for while the third packet leaves: nothing after it.
        // Set up by hand because WriterRun would replace the counting hook. The redirect variable
        // set by the runs above still applies.
        LoopbackPeer controller;
        FakeWriterClock clock;
        auto w = Writer(4);
        std::stop_source stop;
        int sent = 0;
        w->SetClock(&clock);
        w->SetDestination(QString(), controller.Port);
        w->OnSent = [&](std::span<const uint8_t>) {
            // The request comes from inside the send of packet 3, so the writer must notice it
            // before packet 4, although its setup has just ended and 512 chips remain.
            if (++sent == 3)
                stop.request_stop();
        };
        EXPECT_EQ(w->Run(140, 1, 3, stop.get_token()), TWriteResult::Aborted);
        EXPECT_EQ(controller.ReceiveAll().size(), 3u);
    }
    // Types 0 and 8, just outside the range used here, give a null pointer.
    EXPECT_EQ(CreateEditAddress(0), nullptr);
    EXPECT_EQ(CreateEditAddress(8), nullptr);
    EXPECT_EQ(CreateEditAddressEx(7)->Transport().Port, 50000);
}

namespace {

// Processes events until done or two seconds passed.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    // The worker's end is delivered by this thread's event loop, so sleeping instead of processing
    // events would never see it.
    while (!done() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is evaluated once more after it held, so it must stay true when called again.
    return done();
}

}  // namespace

TEST(EditAddress, TheDmxPagesRunTheWriterOnAWorkerAndShowAFailure)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    LoopbackPeer controller;
    FakeSetupHost host;
    // These tests wait in real time, so the delays are kept to a few milliseconds. The rows follow
    // the page's chip list, not the writer types: AP-N is row 4 here but writer type 5.
    host.Delays[1][0] = 2, host.Delays[1][1] = 1;  // UCS512C
    host.Delays[4][0] = 2, host.Delays[4][1] = 1;  // AP-N
    TParamFrm param(host);
    TIDSetupFrm id(host);
    auto master = std::make_unique<TMasterControl>();
    master->ModelCode = 25;
    for (int i = 0; i < 2; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetLayout(4, 512, false);
        sub->SetMaster(master.get());
    }
    // Ownership moves to the document, so the two sub-controllers have to be attached before this.
    // The dialogs already exist and must take the receivers into account later.
    host.Doc.AddControl(std::move(master));

    const struct {
        const char* what;
        TDmxAddressPage* page;
        int radio;
        size_t packets, size;
        uint8_t command;
    } cases[] = {
        {"parameter dialog, UCS512C", param.Dmx, TDmxAddressPage::ctUCS512C, 12, 773, 0x35},
        {"ID dialog, AP-N to two receivers", id.Dmx, TDmxAddressPage::ctAPN, 6, 779, 0x30},
    };
    for (const auto& c : cases) {
        TDmxAddressPage& page = *c.page;
        page.DestinationPort = controller.Port;
        // Without this the first datagram would be a pre-roll packet and the counts below would
        // not hold.
        page.spnPreRoll->setValue(0);
        page.rgChipType[c.radio]->setChecked(true);
        std::vector<TWriteResult> ends;
        page.OnWriteFinished = [&](TWriteResult r) { ends.push_back(r); };
        page.btnWriteAddr->click();
        // No events have been processed since the click, so the run still counts as active even if
        // the worker has already finished. The disabled button prevents a second run beside it.
        EXPECT_TRUE(page.Writing()) << c.what;
        EXPECT_FALSE(page.btnWriteAddr->isEnabled()) << c.what;
        ASSERT_TRUE(WaitFor([&] { return !ends.empty(); })) << c.what;
        EXPECT_EQ(ends, std::vector<TWriteResult>{TWriteResult::Done}) << c.what;
        EXPECT_TRUE(page.btnWriteAddr->isEnabled()) << c.what;
        const auto got = controller.ReceiveAll();
        // AP-N takes three packets, sent once to each of the two receivers, which makes 6.
        ASSERT_EQ(got.size(), c.packets) << c.what;
        EXPECT_EQ(got[0].size(), c.size) << c.what;
        EXPECT_EQ(got[0][0], c.command) << c.what;
        EXPECT_TRUE(host.Ui.Boxes.empty()) << c.what;
    }

    // A failed send is shown, never taken for success.
    TDmxAddressPage& page = *param.Dmx;
    page.DestinationHost = QStringLiteral("no.such.address");
    std::vector<TWriteResult> ends;
    page.OnWriteFinished = [&](TWriteResult r) { ends.push_back(r); };
    page.btnWriteAddr->click();
    ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<TWriteResult>{TWriteResult::Failed});
    ASSERT_EQ(host.Ui.Boxes.size(), 1u);
    EXPECT_EQ(host.Ui.Boxes[0], (std::pair<QString, QString>{"发送失败", "错误"}));

    // An unusable pin file is refused before anything is sent.
    QTemporaryDir dir;
    page.rgChipType[TDmxAddressPage::ctMHDMX]->setChecked(true);
    page.edtPinFile->setText(WriteFile(dir, "zero.pin", PinFile(0, 8, 4)));
    page.btnWriteAddr->click();
    // The file is checked during the click itself, so there is no end to wait for.
    EXPECT_FALSE(page.Writing());
    // The boxes accumulate in the host, so the message from the failed send is still the first.
    ASSERT_EQ(host.Ui.Boxes.size(), 2u);
    EXPECT_EQ(host.Ui.Boxes[1], (std::pair<QString, QString>{"文件格式错误", "警告"}));
}

TEST(EditAddress, ClosingTheDialogStopsTheRun)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    LoopbackPeer controller;
    FakeSetupHost host;
    host.Delays[5][0] = 60000, host.Delays[5][1] = 60000;  // 3H: a minute between packets
    // Declared before the dialog, so it outlives the page whose hook refers to it.
    std::vector<TWriteResult> ends;
    TIDSetupFrm id(host);
    TDmxAddressPage& page = *id.Dmx;
    page.DestinationPort = controller.Port;
    page.spnPreRoll->setValue(0);
    page.rgChipType[TDmxAddressPage::ct3H]->setChecked(true);
    id.show();
    page.OnWriteFinished = [&](TWriteResult r) { ends.push_back(r); };
    page.btnWriteAddr->click();
    size_t arrived = 0;
    // Once a packet has arrived the worker faces its minute-long delay, which is the wait that
    // closing has to break. The counter only grows, so the condition stays true when it is
    // evaluated again.
    ASSERT_TRUE(WaitFor([&] { return (arrived += controller.ReceiveAll().size()) > 0; }));
    QElapsedTimer t;
    t.start();
    id.close();
    EXPECT_LT(t.elapsed(), 1000);
    // No events are processed between close and this check, so the page has to report the abort
    // before close returns.
    EXPECT_EQ(ends, std::vector<TWriteResult>{TWriteResult::Aborted});
    EXPECT_FALSE(page.Writing());
    EXPECT_TRUE(page.btnWriteAddr->isEnabled());
    EXPECT_EQ(arrived, 1u);
    EXPECT_TRUE(controller.ReceiveAll().empty());
    // The worker's own end, posted before it stopped, changes nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.size(), 1u);
}
